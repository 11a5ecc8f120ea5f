// The modulation matrix: evaluates the 72 routes of a patch.
//
// Each route reads a source (and optionally a via source), converts polarity,
// runs the value through a custom transfer curve or an exponential shape and
// a power / S-curve, scales it by its amount (or maps a macro onto a range),
// multiplies by the via depth and smooths it. The result goes to
//   - a fixed destination (1..92), summed into a frame field x its scale;
//   - an FX destination (global evaluation only), summed into the FX part;
//   - an LFO-rate target (LFO 1..8);
//   - an additional destination (93..2026), summed into AdditionalModulation,
//     which ScopedAdditionalModulation applies to the synth parameters.
//
// The matrix does not know where it runs: each voice owns one and loads the
// per-voice routes, the engine owns one for the global routes, the editor
// builds its own to preview macros. setSlots prepares everything that does
// not depend on the source values (route lists, polarities, curve constants,
// smoothing coefficients), so the per-sample evaluation only visits effective
// routes, reads sources and sums. Evaluation allocates nothing and takes no
// lock; a matrix belongs to one thread at a time.
#pragma once

#include "engine/modulation/AdditionalModulation.h"
#include "engine/modulation/BreakpointCurve.h"
#include "engine/modulation/ModulationFrame.h"
#include "engine/modulation/ModulationSlot.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tembra
{
struct PreparedModCurve
{
    float amount;   // clamped to -1..1
    float exponent; // 2^(2 amount); 1 for the S-curve and the identity
    bool identity;  // |amount| <= 1e-6: values pass unchanged, not even clamped
};

// [any] Clamp to the source's range, then convert by the route's polarity mode.
float applyModPolarity(float value, ModSourcePolarity sourcePolarity, ModPolarityMode mode) noexcept;
// [any]
PreparedModCurve prepareModCurve(ModCurveMode mode, float amount) noexcept;
// [any] `polarity` is the route's output polarity.
float applyPreparedModCurve(float value, ModSourcePolarity polarity, ModCurveMode mode,
                            const PreparedModCurve& curve) noexcept;
// [any] prepareModCurve and applyPreparedModCurve in one call.
float applyModCurve(float value, ModSourcePolarity polarity, ModCurveMode mode, float amount) noexcept;
// [any] Via value as a 0..1 depth (bipolar v becomes 0.5v + 0.5).
float modulationViaDepth(float value, ModSourcePolarity viaPolarity) noexcept;

using ModulationSlots = std::array<ModulationSlot, modulationSlotCount>;

class ModulationMatrix
{
public:
    struct PreparedRoute
    {
        ModSourcePolarity sourcePolarity;
        ModSourcePolarity outputPolarity;
        ModSourcePolarity viaPolarity;
        PreparedModCurve curve;
        float amount;
        float rangeMinimum;
        float rangeMaximum;
        std::uint64_t sourceBit; // 0 for codes above 63
        bool useRange;
        bool smooth;
        bool direct; // plain clamped source x amount
        // Targets resolved once: float index into the voice frame (-1 none)
        // with its scale, and float index into the FX part (-1 none).
        std::int16_t frameIndex;
        std::int16_t fxIndex;
        float frameScale;
        float fxScale;
    };

    void prepare(double newSampleRate);             // [audio] or [message], owner's thread
    void setSlots(const ModulationSlots& newSlots); // cheap when little changed
    void reset();                                   // clears every smoother
    // [any] Custom curve `index` to write; counts as a change of the routes.
    BreakpointCurve& writeCurve(std::size_t index) noexcept
    {
        ++routesGeneration;
        return curves[index];
    }
    // [any] Moves on at every setSlots, prepare and writeCurve: what was
    // derived from the routes or curves under another value is stale.
    std::uint64_t generation() const noexcept { return routesGeneration; }

    ModulationFrame evaluate(const ModulationSources& sources);
    void evaluate(const ModulationSources& sources, ModulationFrame& frame);
    VoiceModulationFrame evaluateVoice(const ModulationSources& sources);
    void evaluateVoice(const ModulationSources& sources, VoiceModulationFrame& frame);
    // `steps`: samples since the last call (below 1 counts as 1).
    AdditionalModulation evaluateAdditional(const ModulationSources& sources, std::int32_t steps);
    void evaluateAdditional(const ModulationSources& sources, std::int32_t steps, AdditionalModulation& result);

    static float sourceValue(ModSource source, const ModulationSources& sources) noexcept;
    // Value of one route after smoothing; updates that route's smoother.
    float processSlotValue(int index, const ModulationSlot& slot, const ModulationSources& sources,
                           std::int32_t steps) noexcept;
    // [any] The value processSlotValue hands that route's smoother.
    float routeTarget(int index, const ModulationSlot& slot, const ModulationSources& sources) const noexcept;
    float smoothSlotValue(int index, float value, std::int32_t steps) noexcept;
    // [any] The value a frame evaluation hands route `index`'s smoother at
    // these sources (the plain clamped source x amount of a direct route).
    float evaluatedTarget(int index, const ModulationSources& sources) const noexcept;
    // [any] Every evaluation at these sources gives the route the same value:
    // it is unsmoothed, or its smoother's next step leaves it as it is.
    bool routeHolds(int index, const ModulationSources& sources) const noexcept;

    std::uint64_t routesGeneration = 0;
    // Storage, in declared order. The owner writes `curves` before evaluating
    // and may read the two route counts to skip evaluation when both are 0.
    bool hasAdditionalRoutes = false;
    ModulationSlots slots {};
    std::array<BreakpointCurve, modulationCustomCurveCount> curves {};
    std::array<float, modulationSlotCount> smoothedValue {};
    std::array<bool, modulationSlotCount> hasSmoothedValue {};
    std::array<std::uint8_t, modulationSlotCount> routeOrder {}; // frame routes from the front, additional from the back
    std::int32_t frameRouteCount = 0;
    // The frame routes the evaluations take while evaluatedCount >= 0 (some
    // of routeOrder's, in its order): the owner leaves out, for a while,
    // routes that add nothing and whose smoothers hold 0.
    std::array<std::uint8_t, modulationSlotCount> evaluatedOrder {};
    std::int32_t evaluatedCount = -1;
    // The frame routes an evaluation takes, in order.
    std::span<const std::uint8_t> evaluatedRoutes() const noexcept
    {
        return evaluatedCount >= 0 ? std::span<const std::uint8_t>(evaluatedOrder.data(), static_cast<std::size_t>(evaluatedCount))
                                   : std::span<const std::uint8_t>(routeOrder.data(), static_cast<std::size_t>(frameRouteCount));
    }
    std::int32_t additionalRouteCount = 0;
    std::uint64_t usedSources = 0; // bit s for every source or via code 1..63 of an effective route
    std::array<float, modulationSlotCount> smoothingCoefficient {};
    std::array<PreparedRoute, modulationSlotCount> prepared {};
    bool configured = false;
    double configuredSampleRate = 0.0;
    double sampleRate = 0.0;

    // The sources of n evaluations in a row: a record for the sources that
    // hold, and a row of per-evaluation values for those that move (by source
    // code). A `negatable` source (an envelope) arrives negated, as the
    // record's negatedSources marks it, where its value is below 0.
    struct SourceRows
    {
        const ModulationSources* held = nullptr;
        std::array<const float*, 64> rows {};
        std::uint64_t negatable = 0;
    };
    // [audio] n evaluations of the frame routes as n evaluateVoice calls take
    // them (each route's smoother steps once per evaluation), summing only
    // the frame floats `fields` (indices into VoiceModulationFrame): field f
    // of evaluation j in sums[f * stride + j], limited as the frame's are.
    void evaluateFieldRun(const SourceRows& sources, int n, const std::int16_t* fields, int fieldCount, float* sums,
                          std::size_t stride) noexcept;

private:
    float smooth(int index, float value, std::int32_t steps) noexcept;
    // n evaluations of direct route `index` (its source's row, or `held`
    // where it has none), added times the frame scale to `out` if given.
    void directRun(int index, const float* row, float held, int n, float* out) noexcept;
    // directRun of two routes with source rows and running smoothers, in one loop.
    void directRunPair(int first, const float* firstRow, float* firstOut, int second, const float* secondRow,
                       float* secondOut, int n) noexcept;
    template <bool global>
    void evaluateFrame(const ModulationSources& sources, VoiceModulationFrame& frame, ModulationFrame* fxFrame);
};
} // namespace tembra
