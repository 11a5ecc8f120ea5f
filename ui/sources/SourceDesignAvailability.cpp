// The source design inspector's rules: unit texts of the design controls,
// the heading's status text (why the oscillator is silent), and which
// partial designer and wave circuit controls are greyed because nothing
// else lets them be heard. The rules read what the knobs display (their own
// value under the mouse, else the modulated value), so modulation can bring
// a control back.
#include "ui/sources/Tembra3SourceDesignPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ControlValueText.h"
#include "ui/sources/SamplePopOverKit.h"

#include <cmath>

namespace kit = tembra::ui::sampleinspector;
using Choice = Tembra3OscillatorEngineSelection::Choice;

namespace
{
// Levels at or below this are silent.
constexpr float silentLevel = 0.000001f;
// LEVEL at -100 dB or lower counts as muted; the comparison includes the limit itself.
constexpr float mutedDb = -100.0f;
constexpr float fullDorazi = 99.999f;

// Partial designer controls (1-based, as the parameter IDs count them).
enum PartialControl : int
{
    // These numbers are the ones in the parameter IDs, while the dial array starts at zero: TILT
    // START is P4 and sits at controlDials[3]. Changing a number here moves a rule to another
    // control.
    tiltStart = 4,
    tilt = 5,
    shapeA = 7,
    shapeB = 8,
    shapeMorph = 9,
    shapeDepth = 10,
    section = 11,
    windowMode = 12,
    windowPosition = 13,
    windowSize = 14,
    windowGain = 15,
    clusterSize = 16,
    clusterDensity = 17,
    clusters = 18,
    randomDepth = 19,
    randomRate = 20,
    periodicDepth = 21,
    periods = 22,
    ratioFm = 23,
    partialModRatio = 24,
    partialSourceLevel = 25,
    windowFm = 26,
    clusterPosition = 27,
    partialModCoarse = 28,
    partialModFine = 29,
    oddPan = 30,
    evenPan = 31,
    imaging = 32,
    partialMixerLevel = 34,
    partialModTuning = 35,
    partialModHz = 36,
    partialModWave = 38,
};

// Wave circuit controls (1-based).
enum WaveControl : int
{
    // The same numbering as above, but for the other table. The two sets overlap, so a number
    // means something only together with its designer.
    phaseSkew = 1,
    fold = 2,
    phaseMod = 3,
    freqMod = 4,
    waveModRatio = 5,
    waveModHz = 6,
    waveModTuning = 7,
    waveModCoarse = 8,
    waveModFine = 9,
    phaseShape = 10,
    foldShape = 11,
    waveModWave = 12,
    modType = 13,
    waveMixerLevel = 17,
    modLevel = 18,
    pulseWidth = 19,
    widthShape = 21,
    fmRange = 22,
    noiseMod = 25,
    noiseTone = 26,
    noiseLevel = 27,
    skewMod = 30,
    foldMod = 31,
    modInput = 39,
};

// MOD TUNING and IMAGING modes.
constexpr int ratioTuning = 3, hzTuning = 2;
// Choice indices of IMAGING. Each imaging control below belongs to exactly one of these modes.
constexpr int splitImaging = 0, randomImaging = 1, periodicImaging = 2;

// Stored values pass through the parameters' step snapping in float, so a
// default of 0, 0.5 or 1 may read a few ulps off; anything closer than a
// tenth of the finest control step counts as that value.
constexpr double sameValue = 0.00001;

bool isZero(double value)
{
    // The test uses the magnitude, so a negative depth such as -0.3 counts as active, while
    // 0.000004 still counts as zero.
    return std::abs(value) <= sameValue;
}

bool differ(double a, double b)
{
    return std::abs(a - b) > sameValue;
}

int nearest(double value)
{
    // A modulated choice can rest between two entries; rounding gives the rules one definite mode.
    // With the default rounding, 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<int>(std::nearbyint(value)); // halves go to the even integer
}

// The reason is shown only while the dial is greyed. Enabling it clears the help text, so an old
// reason does not linger.
void setAvailable(Tembra3Dial& dial, bool enabled, const char* whyNot)
{
    dial.setEnabled(enabled);
    dial.setHelpText(enabled ? juce::String() : juce::String(whyNot));
}

juce::String idOf(int oscillator, const char* family, int control)
{
    // Builds the stored ID from the 1-based number. Oscillator 1 with "WaveCircuit" and 17 gives
    // "osc2WaveCircuitP17V19". The spelling must match the registered parameters, otherwise the
    // reads in statusText return their fallback.
    return kit::prefixOf(oscillator) + family + "P" + juce::String(control) + "V19";
}
} // namespace

juce::String Tembra3SourceDesignPanel::controlUnit(bool partial, int index)
{
    // Callers count dials from zero and the cases count from one, so index 14 is WINDOW GAIN and
    // returns "dB". The same number can carry different units in the two designers, hence the two
    // switches. Controls without a unit return an empty string.
    const int k = index + 1;
    if (partial)
    {
        switch (k)
        {
            case windowGain: return "dB";
            case clusterDensity:
            case randomDepth:
            case periodicDepth:
            case 33: return "%"; // KEY FOLLOW
            case partialModCoarse:
            case 37: return "st"; // TUNE OFFSET
            case partialModFine: return "ct";
            case partialModHz: return "Hz";
            default: return {};
        }
    }
    switch (k)
    {
        case waveModHz:
        case 32: return "Hz"; // DC CUT
        case waveModCoarse:
        case 20: return "st"; // TUNE OFFSET
        case waveModFine: return "ct";
        case 16: // KEY FOLLOW
        case 24: return "%"; // MOD RANDOM
        case 23: return "deg"; // MOD PHASE
        default: return {};
    }
}

// Returns the first reason found, or an empty string when none applies, so the order is a
// priority: the power switch, then the designer's own levels, then LEVEL, then DORAZI. It reads
// stored values, unlike the availability rules below. The fallbacks (enabled, level 1, 0 dB, no
// cloud) keep a missing parameter from being reported as a cause of silence.
juce::String Tembra3SourceDesignPanel::statusText(Tembra3AudioProcessor& processor, int oscillator, bool partial)
{
    auto& state = processor.getParameterState();
    const auto prefix = kit::prefixOf(oscillator);
    const int c = processor.getOscillatorEngineChoice(oscillator);
    const juce::String letter = juce::String::charToString(static_cast<juce::juce_wchar>('A' + oscillator));

    if (kit::rawValue(state, prefix + "Enabled", 1.0f) < 0.5f)
        return "Source is off. Enable OSC " + letter + " in Sources.";
    // The partial levels are left out for choice 1 and for the overtone choice, so a zero there is
    // not blamed for silence in those two cases.
    if (partial && c != 1 && c != Choice::overtone)
    {
        if (kit::rawValue(state, idOf(oscillator, "PartialStructure", partialMixerLevel), 1.0f) <= silentLevel)
            return "MIXER LEVEL is zero. Raise it on the Harmonics page to hear this oscillator.";
        if (kit::rawValue(state, idOf(oscillator, "PartialStructure", partialSourceLevel), 1.0f) <= silentLevel)
            return "SOURCE LEVEL is zero. Raise it on the Harmonics page to hear this oscillator.";
    }
    if (!partial && (c == Choice::waveCircuit || c == Choice::zadedWavetable)
        && kit::rawValue(state, idOf(oscillator, "WaveCircuit", waveMixerLevel), 1.0f) <= silentLevel)
        return "MIXER LEVEL is zero. Raise it on the Shape / Fold page.";
    // The first oscillator's level has an ID without a prefix, the same special case as in the
    // source panel's basicParameterId.
    const auto levelId = oscillator == 0 ? juce::String("oscillatorGain") : prefix + "Gain";
    if (kit::rawValue(state, levelId, 0.0f) <= mutedDb)
        return "Oscillator output is muted. Raise LEVEL in Sources.";
    if (kit::rawValue(state, "doraziAmount", 0.0f) >= fullDorazi)
        return "DORAZI is at 100%. Lower it to hear the dry oscillator.";
    return {};
}

void Tembra3SourceDesignPanel::updateDesignAvailability()
{
    const auto count = static_cast<int>(controlDials.size());
    // Takes the 1-based control number and does no range check. The count tests below must
    // therefore pass before dial() or v() is called.
    auto dial = [this](int k) -> Tembra3Dial& { return *controlDials[static_cast<std::size_t>(k - 1)]; };
    auto v = [&dial](int k) { return tembra::ui::displayedParameterValue(dial(k).knob); };

    if (partialDesign && count == partialControlCount)
    {
        // Either depth, positive or negative, brings the modulator into the signal. The tuning and
        // MOD WAVE rules further down all depend on this.
        const bool fm = !isZero(v(ratioFm)) || !isZero(v(windowFm));
        const bool shaped = !isZero(v(shapeDepth));
        const double morph = v(shapeMorph), window = v(windowMode);
        const int image = nearest(v(imaging));
        const int tuning = nearest(v(partialModTuning));

        setAvailable(dial(tiltStart), !isZero(v(tilt)), "TILT START sets the pivot when TILT is above or below zero.");
        // SHAPE MORPH runs between Shape A at -1 and Shape B at +1. At +1 only B remains and A is
        // greyed; at -1 it is the reverse; at 0 both are editable. The small margin lets a value a
        // few ulps off the end count as the end.
        setAvailable(dial(shapeA), shaped && morph < 1.0 - sameValue, "Raise SHAPE DEPTH and include Shape A in SHAPE MORPH.");
        setAvailable(dial(shapeB), shaped && morph > -1.0 + sameValue, "Raise SHAPE DEPTH and include Shape B in SHAPE MORPH.");
        // Morphing between two equal shapes changes nothing, so the shapes must differ as well.
        setAvailable(dial(shapeMorph), shaped && differ(v(shapeA), v(shapeB)),
            "Use different shapes and raise SHAPE DEPTH to hear the morph.");
        setAvailable(dial(section), shaped, "SECTION shifts the spectral profile when SHAPE DEPTH is above zero.");
        // Position and size matter when the window does something: a nonzero gain in amplitude
        // mode, or WINDOW FM in either mode. In cluster mode with a gain of 6 dB and no WINDOW FM
        // they stay greyed.
        const bool windowed = (window < 0.5 && !isZero(v(windowGain))) || !isZero(v(windowFm));
        for (const int k : { windowPosition, windowSize })
            setAvailable(dial(k), windowed, "Raise WINDOW GAIN in amplitude mode or use WINDOW FM.");
        setAvailable(dial(windowGain), window < 0.5, "WINDOW GAIN applies in amplitude window mode.");
        for (const int k : { clusterSize, clusterDensity, clusters, clusterPosition })
            setAvailable(dial(k), window >= 0.5, "This control applies in cluster window mode.");
        setAvailable(dial(randomDepth), image == randomImaging, "Set IMAGING to random to edit its depth.");
        // Depth is editable as soon as its mode is chosen, while the rate also waits for a depth
        // above zero. The periodic pair below works the same way.
        setAvailable(dial(randomRate), image == randomImaging && v(randomDepth) > sameValue,
            "Random imaging uses RATE when RANDOM DEPTH is above zero.");
        setAvailable(dial(periodicDepth), image == periodicImaging, "Set IMAGING to periodic to edit its depth.");
        setAvailable(dial(periods), image == periodicImaging && v(periodicDepth) > sameValue,
            "Periodic imaging uses PERIODS when PERIODIC DEPTH is above zero.");
        setAvailable(dial(oddPan), image == splitImaging, "ODD PAN applies in split imaging mode.");
        setAvailable(dial(evenPan), image == splitImaging, "EVEN PAN applies in split imaging mode.");
        setAvailable(dial(partialModRatio), fm && tuning == ratioTuning,
            "Set MOD TUNING to Ratio and raise RATIO FM or WINDOW FM.");
        setAvailable(dial(partialModHz), fm && tuning == hzTuning, "Set MOD TUNING to Hz and raise RATIO FM or WINDOW FM.");
        // Modes below 2 track the note and use coarse and fine. Mode 2 uses the Hz value and mode
        // 3 the ratio, so at most one of the three groups is enabled.
        for (const int k : { partialModCoarse, partialModFine })
            setAvailable(dial(k), fm && tuning < hzTuning,
                "Coarse and fine tune the tracked modulator. Raise a modulation depth.");
        setAvailable(dial(partialModWave), fm, "MOD WAVE shapes modulation when RATIO FM or WINDOW FM is active.");
        return;
    }

    // A dial count that does not match the designer's table means the numbers above would reach
    // the wrong dials or run past the end, so nothing is changed.
    if (partialDesign || count != waveControlCount)
        return;
    // Any one of these five amounts above zero makes the modulator count. The tests are one-sided,
    // unlike the partial designer's, which also accept negative depths.
    const bool modulating
        = v(phaseMod) > sameValue || v(freqMod) > sameValue || v(modLevel) > sameValue || v(skewMod) > sameValue
          || v(foldMod) > sameValue;
    // With another modulation input selected, the internal modulator's tuning and wave have no
    // effect, whatever the depths are.
    const bool internal = v(modInput) < 0.5 && modulating;
    const int tuning = nearest(v(waveModTuning));

    setAvailable(dial(waveModRatio), internal && tuning == ratioTuning,
        "Select internal modulation and Ratio tuning, then raise a modulation depth or MOD LEVEL.");
    setAvailable(dial(waveModHz), internal && tuning == hzTuning,
        "Select internal modulation and Hz tuning, then raise a modulation depth or MOD LEVEL.");
    for (const int k : { waveModCoarse, waveModFine })
        setAvailable(dial(k), internal && tuning < hzTuning,
            "Coarse and fine tune the tracked internal modulator when it contributes to the signal.");
    setAvailable(dial(phaseShape), v(phaseSkew) > sameValue || v(skewMod) > sameValue,
        "PHASE SHAPE applies when PHASE SKEW or SKEW MOD is active.");
    setAvailable(dial(foldShape), v(fold) > sameValue || v(foldMod) > sameValue, "FOLD SHAPE applies when FOLD or FOLD MOD is active.");
    setAvailable(dial(waveModWave), internal, "MOD WAVE describes the internal modulator. Raise its depth or level.");
    // The centre is 0.5. A width of 0.500004 still counts as centred and greys the shape; 0.51
    // enables it.
    setAvailable(dial(widthShape), differ(v(pulseWidth), 0.5),
        "WIDTH SHAPE applies when PULSE WIDTH differs from its center value.");
    // The range belongs to the linear type, the first entry of the type choice, and needs some
    // frequency modulation to scale.
    setAvailable(dial(fmRange), v(freqMod) > sameValue && v(modType) < 0.5, "FM RANGE scales linear frequency modulation.");
    setAvailable(dial(noiseTone), v(noiseLevel) > sameValue || (internal && v(noiseMod) > sameValue),
        "Raise NOISE LEVEL or use noise modulation to hear NOISE TONE.");
}
