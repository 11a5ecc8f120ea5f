/*
 * Turns a route's parameters into a plain value and works out which shape slots that value needs
 * when it is placed on a route. Source, via and targets are read through the route encoding, and
 * the remaining fields are copied as stored. Planning changes no parameter: it compares the
 * snapshot's curves with the stored ones and returns slot numbers and rewrite flags for the caller
 * to carry out. Shape number 0 means none throughout, and a snapshot that names shapes must be
 * captured with them before it is planned.
 */
#include "ui/modulation/MatrixRouteSnapshot.h"

#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/Tembra3ModulationTransferPanel.h"

#include <array>
#include <cmath>
#include <optional>

namespace tembra::ui
{
namespace
{
constexpr int shapeSlots = Tembra3ModulationTransferPanel::shapeCount;

// Keeps a missing parameter, nullopt, apart from a stored 0. NaN and infinity become 0, so they
// cannot be carried into another route.
std::optional<float> rawValue(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    const auto* value = state.getRawParameterValue(id);
    if (value == nullptr)
        return std::nullopt;
    const float v = value->load(std::memory_order_relaxed);
    return std::isfinite(v) ? v : 0.0f;
}

float rawOrZero(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return rawValue(state, id).value_or(0.0f);
}

// The result can index an array of shapeSlots + 1 entries directly: 3.9 gives 3 and -1 gives 0.
int shapeReference(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return juce::jlimit(0, shapeSlots, static_cast<int>(std::trunc(rawOrZero(state, id))));
}
} // namespace

MatrixRouteSnapshot readMatrixRouteSnapshot(const juce::AudioProcessorValueTreeState& state, int route, bool withShapes,
                                            const MacroRouteRange& macroRange)
{
    const auto prefix = modulationRoutePrefix(route);
    if (prefix.isEmpty())
        return {};
    static constexpr const char* core[] = { "Enabled", "Source", "Polarity", "Via", "Destination",
                                            "FxTarget", "Amount", "CurveMode", "Curve", "SmoothingMs" };
    // Names and values share an index, so values[6] is Amount. Inserting a name in the middle
    // shifts the numbers used below.
    std::array<float, std::size(core)> values {};
    for (size_t k = 0; k < values.size(); ++k)
    {
        const auto value = rawValue(state, prefix + core[k]);
        if (!value)
            return {};
        values[k] = *value;
    }

    MatrixRouteSnapshot s;
    s.valid = true;
    s.enabled = values[0];
    // Entries 1, 3, 4 and 5 of values serve only to prove that the parameters exist; the fields
    // themselves come from the decoding readers.
    s.source = static_cast<float>(readRouteSource(state, prefix, false));
    s.polarity = values[2];
    s.via = static_cast<float>(readRouteSource(state, prefix, true));
    s.synthTarget = static_cast<float>(readSynthTarget(state, prefix));
    s.fxTarget = static_cast<float>(readFxTarget(state, prefix));
    s.amount = values[6];
    s.curveMode = values[7];
    s.curve = values[8];
    s.smoothingMs = values[9];
    // From here on a missing parameter reads as 0 and does not invalidate the snapshot, unlike the
    // core fields.
    s.sourceCurve = rawOrZero(state, prefix + "SourceCurveV2");
    s.viaCurve = rawOrZero(state, prefix + "ViaCurveV2");
    s.squaredFxOutput = rawOrZero(state, prefix + "SquaredFxOutputV2");
    s.rateTarget = rawOrZero(state, prefix + "RateTargetV6");
    s.viaInverted = rawOrZero(state, prefix + "ViaInvertedV90");
    s.sourceTransfer = shapeReference(state, prefix + "SourceTransferV89");
    s.viaTransfer = shapeReference(state, prefix + "ViaTransferV89");
    if (withShapes)
    {
        s.sourceShape = readTransferShape(state, s.sourceTransfer);
        s.viaShape = readTransferShape(state, s.viaTransfer);
    }
    s.macroRangeEnabled = macroRange.enabled;
    s.macroRangeMin = macroRange.minimum;
    s.macroRangeMax = macroRange.maximum;
    return s;
}

bool transferShapesEqual(const BreakpointCurve& a, const BreakpointCurve& b)
{
    if (a.pointCount != b.pointCount)
        return false;
    // The bound is clamped so that a wrong point count cannot lead past the arrays. Points beyond
    // the count are ignored.
    const int count = juce::jlimit(0, BreakpointCurve::maximumPoints, a.pointCount);
    for (size_t k = 0; k < static_cast<size_t>(count); ++k)
        if (std::abs(a.pointX[k] - b.pointX[k]) > 1.0e-6f || std::abs(a.pointY[k] - b.pointY[k]) > 1.0e-6f
            || std::abs(a.pointShape[k] - b.pointShape[k]) > 1.0e-4f)
            return false;
    return true;
}

TransferSlotPlan planTransferSlots(const juce::AudioProcessorValueTreeState& state, int route,
                                   const MatrixRouteSnapshot& snapshot)
{
    // Slots 1..16 named by any other route.
    std::array<bool, shapeSlots + 1> used {};
    // Routes without a shape mark entry 0, which is not consulted because the searches start at 1.
    for (int other = 0; other < modulationRouteCount; ++other)
        if (other != route)
            for (const char* field : { "SourceTransferV89", "ViaTransferV89" })
                used[static_cast<size_t>(shapeReference(state, modulationRoutePrefix(other) + field))] = true;

    // Curves this plan has already assigned. The stored copy still shows a slot's old content, so
    // without this the via shape could match a slot the source is about to overwrite.
    std::array<std::optional<BreakpointCurve>, shapeSlots + 1> chosen;
    std::array<BreakpointCurve, shapeSlots + 1> stored;
    for (int n = 1; n <= shapeSlots; ++n)
        stored[static_cast<size_t>(n)] = readTransferShape(state, n);

    TransferSlotPlan plan;
    // The first pass looks for a slot that already holds the curve, even one other routes share;
    // the second takes the lowest unused slot. It returns false when both fail.
    const auto choose = [&](const BreakpointCurve& shape, int& slot, bool& rewrite) {
        slot = 0;
        for (int n = 1; n <= shapeSlots && slot == 0; ++n)
        {
            const auto& taken = chosen[static_cast<size_t>(n)];
            if (taken && !transferShapesEqual(*taken, shape))
                continue;
            if (transferShapesEqual(stored[static_cast<size_t>(n)], shape))
                slot = n;
        }
        for (int n = 1; n <= shapeSlots && slot == 0; ++n)
            if (!used[static_cast<size_t>(n)] && !chosen[static_cast<size_t>(n)])
                slot = n;
        if (slot == 0)
            return false;
        used[static_cast<size_t>(slot)] = true;
        chosen[static_cast<size_t>(slot)] = shape;
        rewrite = !transferShapesEqual(stored[static_cast<size_t>(slot)], shape);
        return true;
    };

    if (snapshot.sourceTransfer > 0 && !choose(snapshot.sourceShape, plan.sourceSlot, plan.rewriteSource))
    {
        plan.blocked = true;
        return plan;
    }
    if (snapshot.viaTransfer > 0)
    {
        // Without this case a new curve used for both would take two slots, because the stored
        // copy does not yet contain it.
        if (plan.sourceSlot > 0 && transferShapesEqual(snapshot.viaShape, snapshot.sourceShape))
            plan.viaSlot = plan.sourceSlot; // one curve, one slot (written once, for the source)
        else if (!choose(snapshot.viaShape, plan.viaSlot, plan.rewriteVia))
            plan.blocked = true;
    }
    return plan;
}

bool isPitchBendPitchRoute(int source, int synthTarget, int fxTarget)
{
    constexpr int pitchBend = 22;
    // An effect target takes precedence over the synth target, so a route that has one does not
    // count here.
    return fxTarget <= 0 && source == pitchBend
           && (synthTarget == 5 || synthTarget == 6 || synthTarget == 19 || synthTarget == 20 || synthTarget == 31);
}
} // namespace tembra::ui
