// The modulation mirror of the feedback pass: every parameter a modulation
// destination reaches gets the engine's offset, converted into the
// parameter's own unit, added to the value the scene step left in the map; a
// sounding voice's live value replaces the offset where the telemetry has
// one. Only map entries are written, never a parameter; non-finite results
// are dropped by set().
#include "ui/feedback/EffectiveParameterFeedback.h"

#include "engine/effects/ChromaSetControls.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxTankParameterIds.h"
#include "engine/effects/FxWarpedModulation.h"
#include "engine/modulation/AdditionalModValue.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/filters/FilterPreviewReader.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
// A level destination's offset x as dB: the factor 1 + x held to 0..2, with a
// -60 dB floor and silence shown as -100 dB.
double levelOffsetDb(double x)
{
    // The result is a dB offset to add: x = 0 gives 0 dB, x = 1 about +6 dB, x = -0.5 about -6 dB,
    // and x = -1 gives -100. A tiny factor such as 0.0005 would be -66 dB and is raised to -60.
    const double f = std::clamp(1.0 + x, 0.0, 2.0);
    return f > 0.0 ? std::max(20.0 * std::log10(f), -60.0) : -100.0;
}

double liveLevelDb(double linear)
{
    // An absolute level, to be set and not added. There is no upper limit here, and zero, negative
    // or NaN input fails the comparison and shows as -100 dB.
    return linear > 0.0 ? std::max(20.0 * std::log10(linear), -60.0) : -100.0;
}

// A value moved along a curve linear in log1p space (curve constant c); see
// warpedModulation. `clampFirst` holds the base inside the range first.
double curveLaw(double v, double x, double c, double lo, double hi, bool clampFirst = false)
{
    const double base = clampFirst ? std::clamp(v, lo, hi) : v;
    return warpedModulation(static_cast<float>(base), static_cast<float>(x), static_cast<float>(lo),
                            static_cast<float>(hi), static_cast<float>(c));
}

// Live voice values the telemetry carries, by role. The engine publishes no
// live warp, FM or ring amount: those parameters take the offset law always.
struct LiveVoice
{
    // Held by reference, so a LiveVoice must not outlive the telemetry it was made from.
    const VisualTelemetry& t;
    bool sounding() const { return t.activeVoiceCount >= 1; }
    float wavePosition(int k) const { return t.oscillatorPosition[static_cast<std::size_t>(k)]; }
    // The index layout must match what fills the telemetry: mixerDisplay holds pans at 4..7,
    // levels at 8..11, the pitch offset at 14 and the FM bank index at 15.
    float pan(int k) const { return t.mixerDisplay[static_cast<std::size_t>(4 + k)]; }
    float level(int k) const { return t.mixerDisplay[static_cast<std::size_t>(8 + k)]; }
    float pitchOffset() const { return t.mixerDisplay[14]; }
    float fmBankIndex() const { return t.mixerDisplay[15]; }
    float oscillatorFmIndex(int k) const { return t.fmBankModulation[static_cast<std::size_t>(k)]; }
    float cutoff(int f) const { return t.filterDisplay[static_cast<std::size_t>(f)]; }
    // filterDisplay holds the two cutoffs first, then the two resonances at 2 and 3.
    float resonance(int f) const { return t.filterDisplay[static_cast<std::size_t>(2 + f)]; }
};

constexpr int firstMacroSource = 8, lastMacroSource = 15;
constexpr int vortrixType = 11, ferrixType = 12, glowmeltType = 13;
// Both ends are inclusive; applyFxSlotModulation tests this range before it asks for a catalogue
// spec.
constexpr int firstCatalogueType = 14, lastCatalogueType = 56;
} // namespace

// Works through the destinations in numbered steps, reading and rewriting map entries, so a later
// step builds on an earlier one. The map must hold fresh scene values on entry: a second run over
// the same map would add the offsets again.
void EffectiveParameterFeedback::applyModulation(const VisualTelemetry& telemetry)
{
    const ModulationFrame& m = telemetry.frame;
    const LiveVoice live { telemetry };
    // Reads the current entry and writes the sum back, so repeated calls for one ID accumulate.
    const auto add = [this](const juce::String& id, double offset) { set(id, get(id) + offset); };
    // For values that move by ratio: an offset of 1 doubles the entry, -1 halves it and 0 leaves
    // it as it is.
    const auto scale = [this](const juce::String& id, double octaves) { set(id, get(id) * std::exp2(octaves)); };
    const juce::String lfo = "lfo", env = "env", slotPrefix = "fxSlot";

    // 1. LFO rate bases (a negative base means none is in use).
    for (int n = 1; n <= 8; ++n)
    {
        const juce::String id = lfo + juce::String(n) + "RateBaseV6";
        if (const double b = get(id); b >= 0.0)
            set(id, std::clamp(b + m.lfoRateTarget[static_cast<std::size_t>(n - 1)], 0.0, 1.0));
    }

    // 2. The response and slope filters 1 and 2 really run.
    for (int f = 0; f < 2; ++f)
    {
        const FilterPreviewState state = effectiveFilterState(f);
        // With classic modes both V2 entries keep the values they already have.
        if (state.classicModes)
            continue;
        const juce::String prefix = "filter" + juce::String(f + 1);
        // A response of 0 is left at 0; only a nonzero choice is replaced by the one that matches
        // the running mode.
        if (static_cast<int>(get(prefix + "ResponseV2")) != 0)
            set(prefix + "ResponseV2", filterpreview::responseChoiceOf(state.mode));
        set(prefix + "SlopeV2", state.slope24 ? 1.0 : 0.0);
    }

    // 3-4. FM index: the live modulation, or with no voice a macro source.
    const auto macroDepth = [this](const juce::String& sourceId, const juce::String& depthId) -> std::optional<double> {
        // The truncated source code is tested against 8..15, and an empty result tells the caller
        // that the source is not a macro.
        const int s = static_cast<int>(get(sourceId));
        if (s < firstMacroSource || s > lastMacroSource)
            return std::nullopt;
        // Code 8 maps to macro 1. Both factors are percentages: a macro at 50 with a depth of 40
        // gives 0.2, which the callers turn into +20 on the index.
        return get("macro" + juce::String(s - 7)) * 0.01 * get(depthId) * 0.01;
    };
    {
        double t = live.sounding() ? live.fmBankIndex() : 0.0;
        // The macro product is used only at a voice count of zero, so it is not added to the live
        // index. When the source is not a macro, t stays 0 and the stored index is just clamped.
        if (telemetry.activeVoiceCount == 0)
            t = macroDepth("fm4ModSource", "fm4ModDepth").value_or(t);
        set("fm4Index", std::clamp(get("fm4Index") + 100.0 * t, 0.0, 100.0));
    }
    for (int n = 1; n <= 4; ++n)
    {
        const juce::String prefix = "osc" + juce::String(n);
        double t = live.sounding() ? live.oscillatorFmIndex(n - 1) : 0.0;
        if (telemetry.activeVoiceCount == 0)
            t = macroDepth(prefix + "Fm4ModSource", prefix + "Fm4ModDepth").value_or(t);
        // With FmOwn off the modulation counts as 0, but the entry is still written back, held to
        // 0..100.
        const double own = get(prefix + "FmOwn") >= 0.5 ? t : 0.0;
        set(prefix + "Fm4Index", std::clamp(get(prefix + "Fm4Index") + 100.0 * own, 0.0, 100.0));
    }

    // 5. Oscillators.
    for (int k = 0; k < 4; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        const juce::String n(k + 1);
        const juce::String wave = processor.getOscillatorSourceParameterId(k, "Wave");
        const juce::String position = oscId(k, "wavetablePosition", "WavetablePosition");
        // For engine numbers from 7 up, the wavetable position is first copied into the wave
        // entry. This must come before the step below, which adds its offset to whatever that
        // entry holds.
        if (processor.getOscillatorEngine(k) >= 7)
            set(wave, get(position));
        // The live position is absolute and replaces the entry, while the frame offsets are
        // relative: 0.1 for this oscillator plus 0.05 for all of them adds 15.
        if (live.sounding())
            set(wave, 100.0 * live.wavePosition(k));
        else
            add(wave, 100.0 * (m.oscWave[u] + m.allOscWave));
        add(processor.getOscillatorSourceParameterId(k, "Character"), 100.0 * m.oscCharacter[u]);
        add(processor.getOscillatorSourceParameterId(k, "Drift"), m.oscDrift[u]);
        // The live pitch is itself an offset, so it joins the matrix offsets instead of replacing
        // the stored semitones.
        add(oscId(k, "coarseSemitones", "CoarseSemitones"),
            m.oscPitch[u] + m.allOscPitch + (live.sounding() ? live.pitchOffset() : 0.0f));
        const juce::String pan = oscId(k, "pan", "Pan"), level = oscId(k, "oscillatorGain", "Gain");
        if (live.sounding())
        {
            set(pan, 100.0 * live.pan(k));
            set(level, liveLevelDb(live.level(k)));
        }
        else
        {
            add(pan, 100.0 * m.oscPan[u]);
            // Adding decibels equals multiplying the gain, so the level factor becomes a plain sum
            // here.
            add(level, levelOffsetDb(m.oscLevel[u]));
        }
        add("osc" + n + "WarpAmount", 100.0 * (m.oscWarp[u] + m.allOscWarp));
    }

    // 6-8. Levels, unison, formant filters.
    add("subGain", levelOffsetDb(m.subLevel));
    add("noiseGain", levelOffsetDb(m.noiseLevel));
    add("masterGain", levelOffsetDb(m.ampLevel));
    // Added without the factor 100 because this offset is already in the parameter's unit; the
    // percent parameters around it are fed from fractions and need the factor.
    add("detuneCents", m.unisonDetune);
    add("stereoSpread", 100.0 * m.unisonStereoSpread);
    add("unisonCurve", 100.0 * m.unisonCurve);
    add("unisonRandomDetune", m.unisonRandomDetune);
    add("unisonRandomPan", 100.0 * m.unisonRandomPan);
    add("filter1VowelMorph", 100.0 * m.filter1VowelMorph);
    add("filter1FormantShift", m.filter1FormantShift);
    add("filter2VowelMorph", 100.0 * m.filter2VowelMorph);
    add("filter2FormantShift", m.filter2FormantShift);

    // 9. LFOs 1..4, then their envelopes.
    for (int k = 0; k < 4; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        const juce::String base = lfo + juce::String(k + 1);
        const float rate = telemetry.lfoRateHz[u];
        // The published rate doubles as the running flag: a rate that is zero, negative or not
        // finite selects the offset branch below.
        const bool running = std::isfinite(rate) && rate > 0.0f;
        if (running)
        {
            set(base + "Amount", std::clamp(100.0 * telemetry.lfoAmount[u], 0.0, 100.0));
            set(base + "RateHz", rate);
            set(base + "RateHz2", rate);
        }
        else
        {
            add(base + "Amount", 100.0 * m.lfoAmount[u]);
            // Rate offsets are in octaves, so 2 Hz with an offset of 1 shows as 4 Hz. Both rate
            // entries get the same factor.
            scale(base + "RateHz", m.lfoRate[u]);
            scale(base + "RateHz2", m.lfoRate[u]);
        }
        // Without an offset the phase is left untouched, so a stored 360 is not wrapped to 0.
        if (m.lfoPhase[u] != 0.0f)
        {
            // Subtracting the floored number of turns also wraps negative phases: 30 degrees with
            // an offset of -0.25 gives -60, which becomes 300.
            const double phase = get(base + "PhaseDegrees") + 360.0 * m.lfoPhase[u];
            set(base + "PhaseDegrees", phase - 360.0 * std::floor(phase / 360.0));
        }

        // The first envelope has its own IDs, "ampEnv" for the amount and unprefixed stage names;
        // the others use "env2" to "env4".
        const juce::String envelope = k == 0 ? juce::String("ampEnv") : env + juce::String(k + 1);
        set(envelope + "Amount", std::clamp(live.sounding() ? 100.0 * telemetry.envelopeAmounts[u]
                                                            : get(envelope + "Amount") + 100.0 * m.envAmount[u],
                                            0.0, 100.0));
        // The order of both name arrays must follow the second index of envTime, because s picks
        // the name and the offset together.
        const char* stages[] = { "AttackMs", "DecayMs", "ReleaseMs" };
        const char* firstStages[] = { "attackMs", "decayMs", "releaseMs" };
        for (std::size_t s = 0; s < 3; ++s)
            scale(k == 0 ? juce::String(firstStages[s]) : env + juce::String(k + 1) + stages[s], m.envTime[u][s]);
    }

    // 10. FM and ring.
    add("fmAmount", 100.0 * m.fmAmount);
    add("ringAmount", 100.0 * m.ringAmount);

    // 11. Filters 1 and 2.
    for (int f = 0; f < 2; ++f)
    {
        // Filter 1 uses the bare prefix "filter" for cutoff, resonance, drive and key tracking,
        // but "filter1" for its mix, which is why the mix line builds its own ID.
        const juce::String prefix = f == 0 ? "filter" : "filter2";
        const float cutoff = f == 0 ? m.filter1Cutoff : m.filter2Cutoff;
        const float resonance = f == 0 ? m.filter1Resonance : m.filter2Resonance;
        if (live.sounding())
        {
            set(prefix + "CutoffHz", live.cutoff(f));
            set(prefix + "Resonance", 100.0 * live.resonance(f));
        }
        else
        {
            // Cutoff offsets are in semitones and become octaves: 7 for this filter plus 5 for
            // both makes 12, so the cutoff doubles.
            scale(prefix + "CutoffHz", (cutoff + m.bothFilterCutoff) / 12.0);
            add(prefix + "Resonance", 100.0 * (resonance + m.bothFilterResonance));
        }
        // Drive, mix and key tracking stand outside the branch and take the matrix offset even
        // while a voice sounds.
        add(prefix + "DriveDb", f == 0 ? m.filter1Drive : m.filter2Drive);
        add("filter" + juce::String(f + 1) + "Mix", 100.0 * (f == 0 ? m.filter1Mix : m.filter2Mix));
        add(prefix + "KeyTracking", 100.0 * (f == 0 ? m.filter1KeyTrack : m.filter2KeyTrack));
    }
    add("filterStereoSpread", 100.0 * m.filterStereoSpread);
    add("filter1CutoffSpread", m.filter1CutoffSpread);
    add("filter2CutoffSpread", m.filter2CutoffSpread);
    add("filterBalance", 100.0 * m.filterBalance);

    // 12. FX slots.
    for (int n = 1; n <= 16; ++n)
    {
        const auto s = static_cast<std::size_t>(n - 1);
        const juce::String prefix = slotPrefix + juce::String(n);
        add(prefix + "InputDb", m.fxInput[s]);
        add(prefix + "OutputDb", m.fxOutput[s]);
        add(prefix + "Mix", 100.0 * m.fxMix[s]);
        // Input, output and mix are moved whatever the slot holds; what else moves depends on its
        // type.
        applyFxSlotModulation(n, m);
    }

    // 13. Additional destinations, the first list then the second.
    for (const auto* list : { &telemetry.voiceAdditional, &telemetry.globalAdditional })
        applyAdditionalModulation(*list);
}

// Moves the entries that belong to the effect in slot n, counted from 1. Types with their own
// frame fields return first, then circuits that are switched on, and the remaining catalogue
// effects reach the loop at the end.
void EffectiveParameterFeedback::applyFxSlotModulation(int n, const ModulationFrame& m)
{
    const auto s = static_cast<std::size_t>(n - 1);
    const juce::String prefix = "fxSlot" + juce::String(n);
    const auto add = [&](const char* suffix, double offset) { set(prefix + suffix, get(prefix + suffix) + offset); };
    const auto octaves = [&](const char* suffix, double x) { set(prefix + suffix, get(prefix + suffix) * std::exp2(x)); };
    const auto& p = m.fxParameter[s];
    // Controls are numbered from 1 as in the parameter IDs; P(0) would wrap to a huge index.
    const auto P = [&](int c) { return static_cast<double>(p[static_cast<std::size_t>(c - 1)]); };
    // An offset of 1 spans the whole range of the row: with limits 0 and 100, an offset of 0.25
    // adds 25 before the clamp.
    const auto linear = [&](const juce::String& id, double x, const FxControlSpec& row) {
        set(id, std::clamp(get(id) + x * (row.maximum - row.minimum), static_cast<double>(row.minimum),
                           static_cast<double>(row.maximum)));
    };
    const auto curved = [&](const juce::String& id, double x, double c, double lo, double hi, bool clampFirst = false) {
        set(id, curveLaw(get(id), x, c, lo, hi, clampFirst));
    };

    // A circuit's control rows: warped where the row has a curve, else linear.
    const auto circuitRows = [&](const FxControlSpec* rows, int count, const auto& idOf) {
        // One index serves the row, the offset and the ID, so the table must follow the control
        // numbering and hold at least `count` rows.
        for (int i = 1; i <= count; ++i)
        {
            const auto& row = rows[i - 1];
            if (row.curve > 0.0f)
                curved(idOf(i), P(i), row.curve, row.minimum, row.maximum);
            else
                linear(idOf(i), P(i), row);
        }
    };

    // The processor counts slots from 0, this method from 1.
    const int type = processor.getFxSlotType(n - 1);
    switch (type)
    {
        case vortrixType:
            add("VortrixTwist", 100.0 * m.vortrixTwist[s]);
            add("VortrixBite", 100.0 * m.vortrixBite[s]);
            add("VortrixCoupling", 100.0 * m.vortrixCoupling[s]);
            octaves("VortrixBodyHz", m.vortrixBody[s]);
            return;
        case ferrixType:
            add("FerrixMetal", 100.0 * m.ferrixMetal[s]);
            add("FerrixAttack", 100.0 * m.ferrixAttack[s]);
            add("FerrixRaw", 100.0 * m.ferrixRaw[s]);
            octaves("FerrixToneHz", m.ferrixTone[s]);
            return;
        case glowmeltType:
            add("GlowmeltHeat", 100.0 * m.glowmeltHeat[s]);
            add("GlowmeltBody", 100.0 * m.glowmeltBody[s]);
            add("GlowmeltPressure", 100.0 * m.glowmeltPressure[s]);
            octaves("GlowmeltToneHz", m.glowmeltTone[s]);
            return;
        default: break;
    }
    // Must stay ahead of the spec lookup: other types have no controls to move here.
    if (type < firstCatalogueType || type > lastCatalogueType)
        return;

    const ExpandedFxSpec& spec = expandedFxSpec(type);
    const juce::String stem = prefix + spec.id;
    const auto circuitOn = [&](const char* suffix) { return get(prefix + suffix) >= 0.5; };
    // In each case, break means the circuit is off and the generic control loop takes over; return
    // means the circuit's own entries were moved and the loop must not move the slot again.
    switch (type)
    {
        case 14:
            if (!circuitOn("TankCircuitV42"))
                break;
            // The count comes from the ID table, so spectrumTankControls needs at least as many
            // rows.
            circuitRows(spectrumTankControls.data(), static_cast<int>(tankParameterIds.size()),
                        [&](int i) { return prefix + tankParameterIds[static_cast<std::size_t>(i - 1)]; });
            return;
        case 17:
            if (!circuitOn("MixerCircuitV45"))
                break;
            set(prefix + "MixerLevelV45", std::clamp(get(prefix + "MixerLevelV45") + 100.0 * P(1), 0.0, 100.0));
            return;
        case 19:
            // Control 1 covers 0..48 linearly. Control 2 is a frequency over four octaves, so an
            // offset of 0.25 doubles it before the clamp to 200..20000.
            if (!circuitOn("DriveCircuitV38"))
                break;
            set(prefix + "DriveAmountV41", std::clamp(get(prefix + "DriveAmountV41") + 48.0 * P(1), 0.0, 48.0));
            set(stem + "P2", std::clamp(get(stem + "P2") * std::exp2(4.0 * P(2)), 200.0, 20000.0));
            return;
        case 26:
        {
            if (!circuitOn("ContourEQV39"))
                break;
            // Three controls per band: band 1 takes 1, 2 and 3, band 4 takes 10, 11 and 12. The
            // first of each is the curved one.
            for (int b = 1; b <= 4; ++b)
            {
                // Band 1 runs from 50 to 500, the other three from 40 to 20000.
                const double lo = b == 1 ? 50.0 : 40.0, span = b == 1 ? 450.0 : 19960.0;
                curved(stem + "P" + juce::String(3 * b - 2), P(3 * b - 2), 6.0, lo, lo + span, true);
                for (int c : { 3 * b - 1, 3 * b })
                    linear(stem + "P" + juce::String(c), P(c), spec.controls[static_cast<std::size_t>(c - 1)]);
            }
            // Controls 13 to 16 follow the four bands. The linear factors are the widths of the
            // clamps: 36 for -18..18, 14.9 for 0.1..15 and 100 for 0..100.
            curved(prefix + "ContourEQFrequencyV39", P(13), 6.0, 1000.0, 10000.0, true);
            set(prefix + "ContourEQGainV39", std::clamp(get(prefix + "ContourEQGainV39") + 36.0 * P(14), -18.0, 18.0));
            set(prefix + "ContourEQQV39", std::clamp(get(prefix + "ContourEQQV39") + 14.9 * P(15), 0.1, 15.0));
            set(prefix + "ContourEQScaleV39", std::clamp(get(prefix + "ContourEQScaleV39") + 100.0 * P(16), 0.0, 100.0));
            return;
        }
        case 27:
            if (!circuitOn("BandsCircuitV43"))
                break;
            circuitRows(spectrumBandsControls.data(), 16,
                        [&](int i) { return prefix + "BandsP" + juce::String(i) + "V43"; });
            return;
        case 28:
            if (!circuitOn("PeakCircuitV44"))
                break;
            circuitRows(spectrumPeakControls.data(), 7, [&](int i) { return prefix + "PeakP" + juce::String(i) + "V44"; });
            return;
        default: break;
    }

    // The catalogue's controls: Hz controls move in units of four octaves.
    for (int c = 1; c <= spec.controlCount; ++c)
    {
        const auto& row = spec.controls[static_cast<std::size_t>(c - 1)];
        const juce::String id = stem + "P" + juce::String(c);
        // The unit must match " Hz" exactly, with its leading space, or the control moves
        // linearly. An offset of 0.5 is two octaves, so 500 becomes 2000 before the clamp.
        const double v = juce::String(row.unit) == " Hz" ? get(id) * std::exp2(4.0 * P(c))
                                                         : get(id) + P(c) * (row.maximum - row.minimum);
        set(id, std::clamp(v, static_cast<double>(row.minimum), static_cast<double>(row.maximum)));
    }
}

// Applies one list of extra offsets, entry by entry. Each entry's row selects a descriptor that
// names the parameter and its scale.
void EffectiveParameterFeedback::applyAdditionalModulation(const AdditionalModulation& list)
{
    // The count is held to the array size, so a bad value cannot read past the entries.
    const int count = std::clamp(static_cast<int>(list.count), 0, static_cast<int>(list.entries.size()));
    auto& state = processor.getParameterState();
    for (int e = 0; e < count; ++e)
    {
        const auto& entry = list.entries[static_cast<std::size_t>(e)];
        if (entry.row < 0 || entry.row >= additionalModRowCount)
            continue;
        const AdditionalModDescriptor& d = additionalModDescriptors[static_cast<std::size_t>(entry.row)];
        const juce::String id(d.parameterId);
        const auto* parameter = state.getParameter(id);
        // The parameter supplies the range for the final clamp, so an ID the layout does not
        // declare is skipped.
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getNormalisableRange();
        double x = get(id);
        // MSEG point times spread evenly while the sound ignores the stored ones.
        if (id.startsWith("mseg") && id.contains("Time") && !id.contains("Duration"))
        {
            // The first five characters name the owner, which assumes a one-digit number:
            // "mseg2Time3" gives "mseg2", and the digits after "Time" give point 3.
            const juce::String owner = id.substring(0, 5);
            if (get(owner + "UsePointTimes") < 0.5)
            {
                const int p = id.fromFirstOccurrenceOf("Time", false, false).getIntValue();
                const int points = std::max(static_cast<int>(get(owner + "PointCount")), 0);
                // With 3 points the divisor is 4, so points 1, 2 and 3 fall at 0, 25 and 50.
                // Holding the count to 0 or more keeps the divisor at least 1.
                x = (p - 1) * 100.0 / (points + 1);
            }
        }
        // The descriptor works in scaled units: the value is multiplied by s going in and divided
        // by s coming out, before the range is applied.
        const double s = d.parameterScale;
        const double v = additionalModulatedValue(static_cast<float>(s * x), entry.value, d) / s;
        // Tested before the clamp, which would otherwise turn an infinite result into a plausible
        // range end; the entry then keeps its earlier value.
        if (std::isfinite(v))
            set(id, std::clamp(v, static_cast<double>(range.start), static_cast<double>(range.end)));
    }
}
} // namespace tembra::ui
