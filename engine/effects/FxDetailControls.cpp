// Detail control tables, circuit validation tables and the default records.
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/SpectrumSetControls.h"

#include "engine/core/TableBuilds.h"

namespace tembra
{
namespace
{

constexpr FxControlSpec spaceDetails[] = {
    {"LOW DECAY", " x", 0.25f, 4.0f, 1.0f, 0.001f},
    {"HIGH DECAY", " x", 0.1f, 4.0f, 0.7f, 0.001f},
    {"LOW CROSSOVER", " Hz", 80.0f, 1200.0f, 250.0f, 0.001f},
    {"HIGH CROSSOVER", " Hz", 1200.0f, 12000.0f, 4500.0f, 0.001f},
    {"EARLY / LATE", " %", 0.0f, 100.0f, 25.0f, 0.001f},
    {"MOD DEPTH", " ms", 0.0f, 2.0f, 0.18f, 0.001f},
    {"MOD RATE", " Hz", 0.01f, 3.0f, 0.17f, 0.001f},
    {"BUILDUP", " %", 0.0f, 100.0f, 35.0f, 0.001f},
    {"SPRING TENSION", " %", 0.0f, 100.0f, 60.0f, 0.001f},
    {"SPRINGS", "", 1.0f, 3.0f, 3.0f, 1.0f},
    {"GATE HOLD", " ms", 10.0f, 2000.0f, 250.0f, 0.001f},
    {"GATE FADE", " ms", 5.0f, 2000.0f, 120.0f, 0.001f},
    {"REVERSE RISE", " ms", 20.0f, 2000.0f, 400.0f, 0.001f},
    {"EARLY SPREAD", " %", 0.0f, 100.0f, 75.0f, 0.001f},
    {"DUAL BALANCE", " %", 0.0f, 100.0f, 50.0f, 0.001f},
    {"DUAL DECAY", " x", 0.25f, 4.0f, 1.37f, 0.001f},
    {"LOW LEVEL", " dB", -12.0f, 12.0f, 0.0f, 0.01f},
    {"MID LEVEL", " dB", -12.0f, 12.0f, 0.0f, 0.01f},
    {"HIGH LEVEL", " dB", -12.0f, 12.0f, 0.0f, 0.01f},
    {"EARLY TONE", " Hz", 500.0f, 20000.0f, 20000.0f, 1.0f},
    {"TANK DRIVE", " dB", 0.0f, 24.0f, 0.0f, 0.01f},
    {"HIGH CUT", " Hz", 20.0f, 20000.0f, 20000.0f, 1.0f},
};
constexpr FxControlSpec echoDetails[] = {
    {"MOTION DEPTH", " ms", 0.0f, 8.0f, 0.0f, 0.001f},
    {"MOTION RATE", " Hz", 0.01f, 8.0f, 0.35f, 0.001f},
    {"REPEAT TONE", " Hz", 500.0f, 20000.0f, 18000.0f, 1.0f},
    {"REPEAT LOW CUT", " Hz", 10.0f, 1000.0f, 20.0f, 1.0f},
    {"DRIVE", " dB", 0.0f, 24.0f, 0.0f, 0.01f},
    {"FLUTTER", " %", 0.0f, 100.0f, 15.0f, 0.001f},
    {"CROSS FEED", " %", 0.0f, 100.0f, 0.0f, 0.001f},
    {"REPEAT DIFFUSION", " %", 0.0f, 100.0f, 0.0f, 0.001f},
    {"REGEN", " %", 0.0f, 100.0f, 0.0f, 0.01f},
    {"RISE", " ms", 100.0f, 6000.0f, 1500.0f, 1.0f},
};
constexpr FxControlSpec pitchDetails[] = {
    {"SHIFT B", " st", -24.0f, 24.0f, -12.0f, 0.01f},
    {"DELAY A", " ms", 0.0f, 1000.0f, 80.0f, 0.001f},
    {"DELAY B", " ms", 0.0f, 1000.0f, 120.0f, 0.001f},
    {"FEEDBACK B", " %", 0.0f, 85.0f, 25.0f, 0.001f},
    {"BALANCE A/B", " %", 0.0f, 100.0f, 50.0f, 0.001f},
    {"CROSS FEED", " %", 0.0f, 60.0f, 0.0f, 0.001f},
    {"SMEAR", " %", 0.0f, 100.0f, 35.0f, 0.001f},
    {"REVERB", " %", 0.0f, 100.0f, 30.0f, 0.001f},
    {"REVERB DECAY", " s", 0.1f, 20.0f, 3.0f, 0.001f},
    {"REVERSE A", " ms", 20.0f, 1000.0f, 300.0f, 0.001f},
    {"REVERSE B", " ms", 20.0f, 1000.0f, 450.0f, 0.001f},
    {"WIDTH", " %", 0.0f, 100.0f, 100.0f, 0.001f},
    {"DETUNE A OFFSET", " ct", -50.0f, 50.0f, 0.0f, 0.01f},
    {"DETUNE B OFFSET", " ct", -50.0f, 50.0f, 0.0f, 0.01f},
    {"TONE", " Hz", 500.0f, 20000.0f, 14000.0f, 1.0f},
    {"MOTION DEPTH", " ct", 0.0f, 25.0f, 0.0f, 0.01f},
    {"MOTION RATE", " Hz", 0.01f, 5.0f, 0.13f, 0.001f},
    {"MICRO DELAY A", " ms", 0.0f, 250.0f, 0.0f, 0.01f},
    {"MICRO DELAY B", " ms", 0.0f, 250.0f, 0.0f, 0.01f},
    {"LOW CUT", " Hz", 20.0f, 1000.0f, 20.0f, 1.0f},
};
constexpr FxControlSpec ensembleDetails[] = {
    {"TONE", " Hz", 500.0f, 20000.0f, 14000.0f, 1.0f},
    {"LOW CUT", " Hz", 10.0f, 1000.0f, 20.0f, 1.0f},
    {"DRIFT", " %", 0.0f, 100.0f, 20.0f, 0.001f},
    {"STEREO PHASE", " deg", 0.0f, 180.0f, 62.28f, 0.01f},
    {"SECOND RATE", " Hz", 0.01f, 8.0f, 0.17f, 0.001f},
    {"SECOND DEPTH", " ms", 0.0f, 4.0f, 0.2f, 0.001f},
    {"DEPTH L", " %", 0.0f, 150.0f, 100.0f, 0.001f},
    {"DEPTH C", " %", 0.0f, 150.0f, 100.0f, 0.001f},
    {"DEPTH R", " %", 0.0f, 150.0f, 100.0f, 0.001f},
    {"CROSS FEED", " %", 0.0f, 50.0f, 15.0f, 0.001f},
    {"CENTER LEVEL", " dB", -12.0f, 6.0f, 0.0f, 0.01f},
    {"DRIVE", " dB", 0.0f, 18.0f, 0.0f, 0.01f},
};
constexpr FxControlSpec phaserDetails[] = {
    {"STAGE SPREAD", " oct", 0.0f, 3.0f, 0.65f, 0.001f},
    {"FEEDBACK TONE", " Hz", 500.0f, 20000.0f, 10000.0f, 1.0f},
    {"LOW CUT", " Hz", 10.0f, 1000.0f, 40.0f, 1.0f},
    {"DRIVE", " dB", 0.0f, 18.0f, 0.0f, 0.01f},
    {"ENVELOPE DEPTH", " %", -100.0f, 100.0f, 0.0f, 0.001f},
    {"DEPTH MOTION", " %", 0.0f, 100.0f, 0.0f, 0.001f},
    {"RATE MOTION", " %", 0.0f, 100.0f, 0.0f, 0.001f},
    {"MOTION RATE", " Hz", 0.01f, 8.0f, 0.13f, 0.001f},
};
constexpr FxControlSpec flangerDetails[] = {
    {"FEEDBACK TONE", " Hz", 500.0f, 20000.0f, 10000.0f, 1.0f},
    {"LOW CUT", " Hz", 10.0f, 1000.0f, 40.0f, 1.0f},
    {"DRIVE", " dB", 0.0f, 18.0f, 0.0f, 0.01f},
    {"SECOND DEPTH", " ms", 0.0f, 4.0f, 0.0f, 0.001f},
    {"SECOND RATE", " Hz", 0.01f, 8.0f, 0.17f, 0.001f},
    {"TZ INVERT", "", 0.0f, 1.0f, 1.0f, 1.0f},
};
constexpr FxControlSpec ensemblePhaseDetails[] = {
    {"STORED INITIAL PHASES", "", 0.0f, 1.0f, 0.0f, 1.0f},
    {"INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f},
    {"REFERENCE DIMENSION", "", 0.0f, 1.0f, 0.0f, 1.0f},
};

// 7 rows
constexpr std::array<FxControlSpec, 7> stackUnisonValidation {{
    {"VOICES", "", 1.0f, 8.0f, 5.0f, 0.001f},
    {"DETUNE", " %", 0.0f, 100.0f, 30.0f, 0.001f},
    {"RATE", " Hz", 0.0f, 1.0f, 0.5f, 0.001f},
    {"WIDTH", " %", 0.0f, 100.0f, 100.0f, 0.001f},
    {"HIGH PASS", " Hz", 10.0f, 20000.0f, 20.0f, 0.001f},
    {"LOW PASS", " Hz", 20.0f, 22000.0f, 20000.0f, 0.001f},
    {"RETRIGGER", "", 0.0f, 1.0f, 1.0f, 0.001f},
}};
template <std::size_t N>
constexpr FxDetailSpec makeDetailSpec(const FxControlSpec (&rows)[N]) noexcept
{
    FxDetailSpec spec {};
    for (std::size_t i = 0; i < N; ++i)
        spec.controls[i] = rows[i];
    spec.controlCount = static_cast<int>(N);
    return spec;
}

} // namespace

const FxDetailSpec& expandedFxDetailSpec(int type) noexcept
{
    static constexpr FxDetailSpec space = makeDetailSpec(spaceDetails);
    static constexpr FxDetailSpec echo = makeDetailSpec(echoDetails);
    static constexpr FxDetailSpec pitch = makeDetailSpec(pitchDetails);
    static constexpr FxDetailSpec ensemble = makeDetailSpec(ensembleDetails);
    static constexpr FxDetailSpec phaser = makeDetailSpec(phaserDetails);
    static constexpr FxDetailSpec flanger = makeDetailSpec(flangerDetails);
    static constexpr FxDetailSpec ensemblePhase = makeDetailSpec(ensemblePhaseDetails);
    static constexpr FxDetailSpec empty {};
    static const FxDetailSpec core = [] {
        countTableBuild();
        FxDetailSpec spec {};
        const auto normalised = coreFxNormalizedControls(false);
        for (int i = 0; i < 16; ++i)
        {
            spec.controls[static_cast<std::size_t>(i)] = normalised[static_cast<std::size_t>(i)];
            spec.controls[static_cast<std::size_t>(i)].defaultValue = 0.0f;
        }
        spec.controlCount = 16;
        return spec;
    }();

    if (type >= FxKind::vectorSet && type <= FxKind::vectorTap)
        return core;
    switch (type)
    {
        case fxType(FxKind::space): return space;
        case fxType(FxKind::echo): return echo;
        case fxType(FxKind::pitch): return pitch;
        case fxType(FxKind::ensemble): return ensemble;
        case fxType(FxKind::sweep): return phaser;
        case fxType(FxKind::comb): return flanger;
        case fxType(FxKind::vectorEnsemble): return ensemblePhase;
        default: return empty;
    }
}

const std::array<FxControlSpec, 7>& fxStackUnisonControlSpecs() noexcept { return stackUnisonValidation; }
const std::array<FxControlSpec, 13>& fxTankControlSpecs() noexcept { return spectrumTankControls; }
const std::array<FxControlSpec, 25>& fxBandsControlSpecs() noexcept { return spectrumBandsControls; }
const std::array<FxControlSpec, 7>& fxPeakControlSpecs() noexcept { return spectrumPeakControls; }

ExpandedFxParameters expandedFxDefaults(int type) noexcept
{
    ExpandedFxParameters record {};
    const ExpandedFxSpec& spec = expandedFxSpec(type);
    for (int i = 0; i < spec.controlCount; ++i)
        record.controls[static_cast<std::size_t>(i)] = spec.controls[static_cast<std::size_t>(i)].defaultValue;
    const FxDetailSpec& details = expandedFxDetailSpec(type);
    for (int i = 0; i < details.controlCount; ++i)
        record.details[static_cast<std::size_t>(i)] = details.controls[static_cast<std::size_t>(i)].defaultValue;
    return record;
}

} // namespace tembra
