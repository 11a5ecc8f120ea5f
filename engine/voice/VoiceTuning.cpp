// Voice pitch law: the frequency of every oscillator copy and of the sub, the
// independent law of stacked and ratio-tuned oscillators, the glide, the
// scale quantiser of pitch modulation and the start phases of a note.
//
// Pitches are MIDI note numbers in double precision; one exp2 per copy.
#include "engine/voice/Voice.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tembra
{
namespace
{
// Seven-voice detune positions, copy 0..6 (copy 3 is the centre).
constexpr std::array<double, 7> sevenVoiceDetunePositions { -1.0, -0.6, -0.2, 0.0, 0.2, 0.6, 1.0 };

// Chord voicings 1..12 as intervals with their lengths.
constexpr std::array<std::array<int, 5>, 12> chordRows { { { 0, 0, 0, 0, 0 },
                                                           { 0, 7, 0, 0, 0 },
                                                           { 0, 3, 7, 0, 0 },
                                                           { 0, 3, 7, 10, 0 },
                                                           { 0, 3, 7, 10, 14 },
                                                           { 0, 4, 7, 0, 0 },
                                                           { 0, 4, 7, 10, 0 },
                                                           { 0, 4, 7, 11, 0 },
                                                           { 0, 4, 7, 11, 14 },
                                                           { 0, 4, 7, 9, 14 },
                                                           { 0, 2, 7, 0, 0 },
                                                           { 0, 5, 7, 0, 0 } } };
// The length tells a sounding 0 from the padding zeros of a row, so it must change together with
// chordRows.
constexpr std::array<int, 12> chordLengths { 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 3, 3 };

// Stack intervals 1..4 for eight copies.
constexpr std::array<std::array<int, 8>, 4> intervalRows { { { 0, 12, 24, 36, 48, 60, 72, 84 },
                                                             { 0, 7, 12, 19, 24, 31, 36, 43 },
                                                             { 0, 5, 7, 12, 17, 19, 24, 29 },
                                                             { 0, 3, 7, 12, 15, 19, 24, 27 } } };

// The upper 24 bits map to -1 up to just below 1: state 0 gives -1, 0x80000000 gives 0. The low
// bits of a linear congruential generator are its weakest and are dropped.
double bipolar(std::uint32_t state) noexcept
{
    return 2.0 * static_cast<double>(state >> 8) / 16777216.0 - 1.0;
}
} // namespace

// Note 69 gives 440 Hz and 81 gives 880 Hz; fractional notes are valid.
double Voice::midiNoteToFrequency(double note) noexcept
{
    return 440.0 * std::exp2((note - 69.0) / 12.0);
}

// Moves a pitch modulation, not the note itself, to the nearest allowed semitone, so the scale
// counts from the unmodulated pitch. Bit n of the mask allows n semitones above it in any octave:
// with bits 0, 4 and 7 set, 2.4 becomes 4. An empty mask or a non-finite value returns the input
// unchanged.
double Voice::snapToScale(double modulation, std::uint32_t mask) noexcept
{
    mask &= 0xFFFu;
    if (mask == 0u || !std::isfinite(modulation))
        return modulation;
    // Bounds the value before the conversion to int, which is undefined for a double out of range.
    modulation = std::clamp(modulation, -2400.0, 2400.0);
    const int b = static_cast<int>(std::floor(modulation));
    double best = 100.0;
    double result = modulation;
    // An octave to either side holds every pitch class, so a mask that is not empty always finds a
    // note.
    for (int j = b - 12; j <= b + 12; ++j)
    {
        // The remainder of a negative number is negative in C++: j = -1 gives -1, which the second
        // step turns into 11.
        const int pitchClass = ((j % 12) + 12) % 12;
        if ((mask & (1u << pitchClass)) == 0u)
            continue;
        const double distance = std::fabs(modulation - j);
        // The strict comparison while j rises gives a tie to the lower note: 0.5 between 0 and 1
        // becomes 0.
        if (distance < best)
        {
            best = distance;
            result = j;
        }
    }
    return result;
}

namespace
{
// Per-oscillator fields of the parameter copy that OSC 1 keeps unprefixed.
struct OscillatorTuningFields
{
    double coarse;
    double fine;
};

OscillatorTuningFields tuningFields(const SynthVoiceParameters& p, int slot) noexcept
{
    if (slot == 0)
        return { static_cast<double>(p.coarseSemitones), static_cast<double>(p.fineCents) };
    const auto& b = p.oscillatorBasics[static_cast<std::size_t>(slot - 1)];
    return { static_cast<double>(b.coarseSemitones), static_cast<double>(b.fineCents) };
}

// Decides which law independentFrequency follows for position, detune and stack offset, and
// whether a note start may reset eight copies.
bool isStacked(const OscillatorSourceParameters& s) noexcept
{
    return s.waveCircuitEnabled || s.synthesisCore == SynthesisCore::spectralTable;
}

// Wave-circuit control by its 1-based number.
float waveControl(const OscillatorSourceParameters& s, int number) noexcept
{
    return s.waveCircuit[static_cast<std::size_t>(number - 1)];
}
} // namespace

// Frequency in Hz of one copy under the shared unison law. Slots in the independent mask or with
// ratio tuning are handed to independentFrequency; for the rest all terms are summed in semitones
// and converted once at the end.
double Voice::tunedFrequency(int slot, int copy) const noexcept
{
    slot = std::clamp(slot, 0, oscillatorCount - 1);
    const auto k = static_cast<std::size_t>(slot);
    if ((unison.independentMask & (1u << slot)) != 0u || details.ratioTuning[k])
        return independentFrequency(slot, copy);

    const int n = std::clamp(unison.counts[k], 1, maxUnisonVoices);
    const int i = std::clamp(copy, 0, maxUnisonVoices - 1);

    // Unison position in cents.
    double d = 0.0;
    // A lone copy stays at the centre, without random detune, and the division by n - 1 is
    // avoided.
    if (n > 1)
    {
        const double p = 2.0 * i / (n - 1) - 1.0;
        // The curve bends the spread while keeping its sign and outer ends: at curve 1 the
        // exponent is 3 and -0.5 becomes -0.125. The test for 0 holds the centre copy in place
        // whatever the exponent.
        const double shaped = p == 0.0 ? 0.0 : std::copysign(std::pow(std::fabs(p), 1.0 + 2.0 * unison.curve), p);
        d = shaped * unison.detune + static_cast<double>(unisonRandomDetune[static_cast<std::size_t>(i)]) * unison.randomDetune;
    }

    // Key, offset and slot tuning.
    double key;
    const int fixedNote = parameters.fixedPitchNote[k];
    // A fixed note replaces the gliding pitch and the vector offset; slot tuning, coarse, fine,
    // bend and modulation still apply to it.
    if (fixedNote >= 0)
        key = fixedNote;
    else
    {
        key = currentPitch;
        if (parameters.vectorPitchOffset != 0.0f)
            key += parameters.vectorPitchOffset;
    }
    // The mask keeps the index within eight entries, so voices 0 and 8 share one tuning, given in
    // cents.
    const float slotTuning = parameters.voiceTuning[static_cast<std::size_t>(slotIndex & 7)];
    if (slotTuning != 0.0f)
        key += slotTuning * 0.01;

    const auto fields = tuningFields(parameters, slot);
    // Detune and fine are cents, the rest semitones: detune 10, key 60, coarse 12, fine -5 and no
    // bend give 72.05.
    const double s = d / 100.0 + key + fields.coarse + fields.fine / 100.0 + pitchBendSemitones;

    double m = controlFrame.oscPitch[k];
    // Only the slot's own modulation is snapped; the modulation common to all oscillators and the
    // master tuning are added afterwards and stay continuous.
    if (parameters.pitchQuantize[k])
        m = snapToScale(m, static_cast<std::uint32_t>(parameters.pitchQuantizeScale[k]));

    // Even copies, copy 0 included, go up an octave, but only when there is more than one copy.
    const double octave = (n > 1 && (parameters.oscillatorOctaveStackMask & (1 << slot)) != 0 && (i % 2) == 0) ? 12.0 : 0.0;
    const double all = static_cast<double>(controlFrame.allOscPitch) + masterTuning;
    return midiNoteToFrequency(s + m + all + octave);
}

// Frequency in Hz for slots with their own unison or ratio tuning. It finds the copy's position e,
// a detune u and a stack offset, adds them to the plain pitch in semitones, or applies them as a
// factor to a frequency derived from a reference oscillator.
double Voice::independentFrequency(int slot, int copy) const noexcept
{
    slot = std::clamp(slot, 0, oscillatorCount - 1);
    const auto k = static_cast<std::size_t>(slot);
    const auto& source = parameters.oscillatorSources[k];
    const bool stacked = isStacked(source);
    const int i = std::max(copy, 0);
    // Last valid indices of the seven-voice and the eight-copy tables; higher copies repeat the
    // last entry.
    const int j6 = std::min(i, 6);
    const int j7 = std::min(i, 7);
    const int b = std::clamp(static_cast<int>(parameters.oscillatorUnisonVoices[k]), 1, maxUnisonVoices);

    // Copy position.
    double e;
    // A positive control is a copy count that may be fractional, and replaces the slot's own count
    // for the spread.
    const double fractional = waveControl(source, 34);
    if (stacked && fractional > 0.0)
    {
        const double f = std::clamp(fractional, 1.0, 8.0);
        const double whole = std::floor(f);
        // Copies beyond the whole count wait at the upper edge, where the next full spread has its
        // last copy.
        if (i >= static_cast<int>(whole))
            e = 1.0;
        else
        {
            const double t = whole == 1.0 ? 0.0 : 2.0 * i / (whole - 1.0) - 1.0;
            // Blends from the spread of whole copies to that of one more. At 2.5, copy 1 lies
            // halfway between 1 and 0, at 0.5; at 3 it reaches 0, so the spread moves without a
            // jump.
            e = t + (2.0 * i / whole - 1.0 - t) * (f - whole);
        }
    }
    else
        e = b == 1 ? 0.0 : 2.0 * std::min(i, b - 1) / (b - 1) - 1.0;

    // Octave stack.
    const double octave = ((parameters.oscillatorOctaveStackMask & (1 << slot)) != 0 && b > 1 && (i % 2) == 0) ? 12.0 : 0.0;

    // Snapped pitch modulation of an oscillator.
    auto snapped = [this](std::size_t osc) {
        double m = controlFrame.oscPitch[osc];
        if (parameters.pitchQuantize[osc])
            m = snapToScale(m, static_cast<std::uint32_t>(parameters.pitchQuantizeScale[osc]));
        return m;
    };

    // Detune amount in cents.
    const float stackDetune = waveControl(source, 38);
    double o;
    // The vector stack's detune comes first, then a stacked source's own control if it is not
    // negative, then the slot's prepared detune.
    if (details.vectorStack[k])
    {
        const double v = parameters.vectorDetune[k];
        // Half way gives about 84 cents and the top 200. Negative values are caught first, as a
        // fractional power of one is NaN.
        o = v < 0.0 ? 0.0 : 200.0 * std::pow(std::min(v, 1.0), 1.25);
    }
    else if (stacked && stackDetune >= 0.0f)
    {
        const double s = std::min(static_cast<double>(stackDetune), 1.0);
        // An exponential curve from 0 to 600 cents, fine at the bottom: 0.5 gives about 60. The
        // rounding to float is part of the resulting pitch.
        o = static_cast<float>(600.0 * (std::exp(4.39 * s) - 1.0) / (std::exp(4.39) - 1.0));
    }
    else
        o = details.oscillatorDetuneCents[k];

    // Detune and stack offset in semitones.
    const bool sevenVoice = waveControl(source, 36) >= 0.5f;
    // The ratio grows with the cube of the control and reaches slightly further down than up: at 1
    // the outer copies lie about 2.05 semitones below and 1.73 above the centre.
    auto sevenVoiceDetune = [&] {
        const double g = sevenVoiceDetunePositions[static_cast<std::size_t>(j6)];
        const double s = std::clamp(static_cast<double>(stackDetune), 0.0, 1.0);
        const double c = g < 0.0 ? 0.11156 : 0.105012;
        return 12.0 * std::log2(1.0 + g * c * s * s * s);
    };
    const double interval = waveControl(source, 40);
    auto intervalOffset = [&] {
        // Truncated, so 2.9 still selects the second row; values below 1 or from 5 on give no
        // offset.
        const int r = static_cast<int>(interval) - 1;
        return (r >= 0 && r <= 3) ? static_cast<double>(intervalRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(j7)]) : 0.0;
    };
    const double voicing = source.zadedChordVoicing;
    auto chordOffset = [&] {
        // Rounded to the nearest voicing and held to the twelve rows.
        const int n = static_cast<int>(std::floor(voicing + 0.5));
        const int r = n <= 0 ? 0 : std::min(n - 1, 11);
        const int length = chordLengths[static_cast<std::size_t>(r)];
        // Copies beyond the chord's length repeat it an octave higher: voicing 3 has three notes,
        // so copy 4 takes 3 + 12 = 15.
        return static_cast<double>(chordRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(j7 % length)] + 12 * (j7 / length));
    };

    double u = 0.0;
    double stackOffset = 0.0;
    // An unstacked source uses the plain spread only; the seven-voice switch, intervals and chords
    // do not reach it.
    if (!stacked)
        u = e * o / 100.0;
    else if (source.synthesisCore != SynthesisCore::spectralTable)
    {
        u = sevenVoice ? sevenVoiceDetune() : e * o / 100.0;
        stackOffset = intervalOffset();
    }
    else
    {
        // The seven-voice detune has precedence. Otherwise a chord stack with an interval or
        // voicing chosen drops the detune, which leaves its notes at exact intervals.
        if (sevenVoice)
            u = sevenVoiceDetune();
        else if (source.spectrumChordStack && std::max(interval, voicing) >= 0.5)
            u = 0.0;
        else
            u = e * o / 100.0;
        // A voicing from 0.5 on replaces the interval row; the two are not added.
        stackOffset = voicing >= 0.5 ? chordOffset() : intervalOffset();
    }

    // Base note of an oscillator.
    const float slotTuning = parameters.voiceTuning[static_cast<std::size_t>(slotIndex & 7)];
    auto baseNote = [&](std::size_t osc) {
        double m;
        if (parameters.fixedPitchNote[osc] >= 0)
            m = parameters.fixedPitchNote[osc];
        else
        {
            m = currentPitch;
            if (parameters.vectorPitchOffset != 0.0f)
                m += parameters.vectorPitchOffset;
        }
        if (slotTuning != 0.0f)
            m += slotTuning / 100.0;
        return m;
    };
    const double all = static_cast<double>(controlFrame.allOscPitch) + masterTuning;
    // Leaves out octave stack, detune and stack offset, so a ratio follows the reference
    // oscillator's centre and not one of its copies.
    auto plainPitch = [&](std::size_t osc) {
        const auto fields = tuningFields(parameters, static_cast<int>(osc));
        return baseNote(osc) + fields.coarse + fields.fine / 100.0 + pitchBendSemitones + snapped(osc) + all;
    };

    const double stackTerm = octave + u + stackOffset;
    if (!details.ratioTuning[k])
        return midiNoteToFrequency(plainPitch(k) + stackTerm);

    // Ratio tuning.
    const int reference = details.ratioReference[k];
    double r;
    // A slot that names itself starts from 0 Hz, which leaves the Hz offset alone to set its
    // frequency. Another slot gives its plain pitch, without its own ratio, so slots that refer to
    // each other cannot loop. A reference outside 0..3 falls back to the slot's own pitch.
    if (reference == slot)
        r = 0.0;
    else if (reference >= 0 && reference <= 3)
        r = midiNoteToFrequency(plainPitch(static_cast<std::size_t>(reference)));
    else
        r = midiNoteToFrequency(plainPitch(k));
    const double p = source.vectorPitchRatio;
    double ratio;
    // From -1 to 1 the ratio is exponential: -1 gives 0.25, 0 gives 0.5, and it reaches 1 where
    // the literal ratios begin, so both joins are continuous. Literal values stop at 64.
    if (!std::isfinite(p))
        ratio = 1.0;
    else if (p < -1.0)
        ratio = 0.25;
    else if (p >= 1.0)
        ratio = std::min(p, 64.0);
    else
        ratio = std::exp2(p - 1.0);
    const double offset = std::isfinite(source.vectorPitchHz) ? static_cast<double>(source.vectorPitchHz) : 0.0;
    // The absolute value folds a negative result back: 220 Hz times 2 minus 500 gives 60 Hz. The
    // limit applies before the stack factor, which then scales ratio and offset together.
    return std::exp2(stackTerm / 12.0) * std::min(std::fabs(r * ratio + offset), 200000.0);
}

// Follows glide, bend, master and slot tuning, but neither fixed notes nor pitch modulation.
double Voice::subFrequency() const noexcept
{
    double c = currentPitch + 12.0 * parameters.subOctave + pitchBendSemitones + masterTuning;
    if (parameters.vectorPitchOffset != 0.0f)
        c += parameters.vectorPitchOffset;
    const float slotTuning = parameters.voiceTuning[static_cast<std::size_t>(slotIndex & 7)];
    if (slotTuning != 0.0f)
        c += slotTuning * 0.01;
    return midiNoteToFrequency(c);
}

// Advances the glide by one step per call; with no steps left it changes nothing.
void Voice::updateGlide() noexcept
{
    if (glideSamplesLeft < 1)
        return;
    currentPitch += glideIncrement;
    // Landing on the target itself removes the rounding error gathered by the increments.
    if (--glideSamplesLeft == 0)
        currentPitch = targetPitch;
    // Retunes when the steps left are a multiple of the interval: 40 steps at interval 16 retune
    // at 32, 16 and 0. As 0 is always a multiple, the final pitch is never missed. The lower bound
    // of 1 avoids a remainder by zero.
    if (glideSamplesLeft % std::max(tuningInterval, 1) == 0)
        updateOscillatorTuning();
}

namespace
{
float phaseParameter(const SynthVoiceParameters& p, int slot) noexcept
{
    return slot == 0 ? p.phase : p.oscillatorBasics[static_cast<std::size_t>(slot - 1)].phase;
}
} // namespace

// All slots draw on the one noteRandom, so repeated calls within a note agree. The result may lie
// outside 0..1.
float Voice::sharedResetPhase(int slot, int copy) const noexcept
{
    const int n = std::max(unison.sharedCount, 1);
    const double h = n == 1 ? 0.0 : (2.0 * copy / (n - 1) - 1.0) * 0.5;
    const double r = static_cast<double>(noteRandom) * parameters.randomPhase;
    const double w = h * parameters.unisonPhaseSpread;
    const double base = phaseParameter(parameters, slot);
    // Each slot weighs the random part and the spread differently, so the oscillators do not shift
    // together. With base 0, r = 0.2 and w = 0.4 they start at 0.6, -0.4, 0.17 and 0.23.
    switch (slot)
    {
    case 0: return static_cast<float>(base + r + w);
    case 1: return static_cast<float>(base - r - 0.5 * w);
    case 2: return static_cast<float>(base + 0.35 * r + 0.25 * w);
    default: return static_cast<float>(base - 0.35 * r + 0.75 * w);
    }
}

// Not const: one of its three sources of h advances unisonRandomState, and there the order of
// calls decides which copy gets which phase.
double Voice::independentPhase(int slot, int copy) noexcept
{
    slot = std::clamp(slot, 0, oscillatorCount - 1);
    const auto k = static_cast<std::size_t>(slot);
    const bool stream = slot == 0 ? parameters.osc1PhaseStream : parameters.phaseStream[k];
    double h;
    if (stream)
        h = phaseStreamTable[k][static_cast<std::size_t>(std::clamp(copy, 0, 15))];
    else if (unison.independentMask == 0u || parameters.independentUnison)
    {
        unisonRandomState = lcgStep(unisonRandomState);
        h = 0.5 * bipolar(unisonRandomState) + 0.5;
    }
    else
    {
        // A hash of slot, copy and the note's random bits needs no state, so the result does not
        // depend on the order of calls. The + 1 keeps the multiplier's product from being 0 for
        // the first copy.
        const std::uint32_t x = lowbias32((0x9E3779B9u * static_cast<std::uint32_t>(16 * slot + copy + 1))
                                          ^ std::bit_cast<std::uint32_t>(noteRandom));
        // Folds the top byte into the low bits of a 24-bit number, then scales it to 0 up to just
        // below 1.
        h = static_cast<double>((x >> 8) ^ (x >> 24)) * (1.0 / 16777216.0);
    }
    return phaseParameter(parameters, slot) + h * parameters.stackRandomPhase[k];
}

// Three passes, where a later one overrides an earlier: the shared start, the independent start,
// then the contiguous phases. Accumulators, slot outputs and coupling values are cleared first, so
// nothing from the last note feeds the new one.
void Voice::resetOscillatorPhases() noexcept
{
    controlInputsTouched = true;
    phaseInputs = {};
    phaseTargets = {};
    phaseGlide = false;
    fmAccumulators = {};
    slotOutputs = {};
    previousSlotOutputs = {};
    couplingValues = {};

    // The shared pass is left out only when all four slots are independent and independentUnison
    // is off.
    const bool sharedSkipped = unison.independentMask == 0xFu && !parameters.independentUnison;
    if (!sharedSkipped)
    {
        const int n = std::clamp(unison.sharedCount, 1, maxUnisonVoices);
        for (int slot = 0; slot < oscillatorCount; ++slot)
        {
            const bool voltage = parameters.oscillatorSources[static_cast<std::size_t>(slot)].engine == SourceEngine::voltage;
            for (int c = 0; c < n; ++c)
            {
                auto& copy = oscillators[static_cast<std::size_t>(slot)][static_cast<std::size_t>(c)];
                const double start = sharedResetPhase(slot, c);
                // The voltage engine is not reset: a voice already active keeps its phase, and an
                // idle one moves on from its present phase by a random amount of up to half a
                // cycle plus the start.
                if (!voltage)
                    copy.reset(start);
                else if (!wasActiveAtNoteOn)
                {
                    unisonRandomState = lcgStep(unisonRandomState);
                    copy.syncPhase(copy.phase() + 0.5 * bipolar(unisonRandomState) + start);
                }
            }
        }
    }

    for (int slot = 0; slot < oscillatorCount; ++slot)
    {
        const auto k = static_cast<std::size_t>(slot);
        // Slots outside the mask keep their shared start, unless that pass was left out.
        if (!sharedSkipped && (unison.independentMask & (1u << slot)) == 0u)
            continue;
        const auto& source = parameters.oscillatorSources[k];
        int count;
        // With a fractional count all eight copies get a start, since independentFrequency lets
        // that count reach 8.
        if (isStacked(source) && waveControl(source, 34) > 0.0f)
            count = 8;
        else if (parameters.independentUnison)
            count = unison.sharedCount;
        else
            count = unison.counts[k];
        count = std::min(count, maxUnisonVoices);
        for (int j = 0; j < count; ++j)
            oscillators[k][static_cast<std::size_t>(j)].reset(independentPhase(slot, j));
    }

    for (int slot = 0; slot < oscillatorCount; ++slot)
    {
        const auto k = static_cast<std::size_t>(slot);
        if (!parameters.contiguousPhase[k])
            continue;
        // Covers every copy, not only those counted above, and comes last so that no reset undoes
        // it.
        for (std::size_t j = 0; j < maxUnisonVoices; ++j)
            oscillators[k][j].syncPhase(contiguousPhases[k][j]);
    }

    for (auto& d : graphSendDecimators)
        d.reset();
    subOscillator.reset(0.0);
}

// Copy j of slot k is at k * maxUnisonVoices + j, whether or not it sounds.
std::array<float, Voice::oscillatorCount * Voice::maxUnisonVoices> Voice::oscillatorPhases() const noexcept
{
    std::array<float, oscillatorCount * maxUnisonVoices> phases {};
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        for (std::size_t j = 0; j < maxUnisonVoices; ++j)
            phases[k * maxUnisonVoices + j] = static_cast<float>(oscillators[k][j].phase());
    return phases;
}
} // namespace tembra
