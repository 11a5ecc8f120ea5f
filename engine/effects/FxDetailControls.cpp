// Detail controls by type, the circuit validation tables and the default
// records; the tables themselves are generated (FxDetailControlTables.h).
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxDetailControlTables.h"
#include "engine/effects/ChromaSetControls.h"

#include "engine/core/TableBuilds.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{

using namespace fxDetailTables;

// Answers which secondary controls a type has, and uses that with the catalogue to assemble a
// complete default record. makeDetailSpec copies a generated array of any length into the
// fixed-size spec and records how many entries are in use, so callers loop to controlCount and
// ignore the rest. The specs are built once and returned by reference. Converting a tempo division
// to milliseconds is independent of these tables.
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
    // Built at run time on the first call, because coreFxNormalizedControls is not constexpr.
    static const FxDetailSpec core = [] {
        countTableBuild();
        FxDetailSpec spec {};
        const auto normalised = coreFxNormalizedControls(false);
        for (int i = 0; i < 16; ++i)
        {
            spec.controls[static_cast<std::size_t>(i)] = normalised[static_cast<std::size_t>(i)];
            // Overrides the catalogue default, which is 0.3 for the first control, so these
            // details all start at zero.
            spec.controls[static_cast<std::size_t>(i)].defaultValue = 0.0f;
        }
        spec.controlCount = 16;
        return spec;
    }();

    // Covers types 34 to 41; higher core types go on to the switch, where only vectorEnsemble has
    // details.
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
        // A controlCount of 0 lets callers loop over the result without a special case.
        default: return empty;
    }
}

const std::array<FxControlSpec, 7>& fxStackUnisonControlSpecs() noexcept { return stackUnisonValidation; }
const std::array<FxControlSpec, 13>& fxTankControlSpecs() noexcept { return spectrumTankControls; }
const std::array<FxControlSpec, 25>& fxBandsControlSpecs() noexcept { return spectrumBandsControls; }
const std::array<FxControlSpec, 7>& fxPeakControlSpecs() noexcept { return spectrumPeakControls; }

// Entries beyond either count keep the record's own initial values. The main controls use the
// clamped catalogue lookup, while the detail lookup does not clamp: type 5 gets the control
// defaults of type 14 but no detail defaults.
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

double expandedFxSyncLengthMs(const ExpandedFxParameters& record) noexcept
{
    static constexpr double groupBeats[5] = {0.0625, 0.125, 0.25, 0.5, 1.0};
    const int d = std::clamp<int>(record.division, 0, 12);
    // Divisions come in threes: straight, dotted, triplet. Division 7 is group 2 with remainder 1,
    // so 0.25 beats becomes 0.375, or 187.5 ms at 120 BPM. Division 12 is the straight form of the
    // last group, which has no dotted or triplet entry.
    double beats = groupBeats[d / 3];
    if (d % 3 == 1)
        beats *= 1.5;
    else if (d % 3 == 2)
        beats *= 2.0 / 3.0;
    // The finiteness test comes before the clamp because a NaN would pass through it; the lower
    // bound also keeps the division below away from zero.
    const double bpm = std::isfinite(record.tempoBpm) ? std::clamp(record.tempoBpm, 20.0, 400.0) : 120.0;
    return beats * 60000.0 / bpm;
}
} // namespace tembra
