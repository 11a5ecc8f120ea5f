// CUSTOM scene lanes.
#include "engine/modulation/CustomScene.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
inline float clamp01(float v) noexcept
{
    return std::clamp(v, 0.0f, 1.0f);
}

bool isGainTarget(int t) noexcept
{
    // Targets 27 to 42 form four groups of four: (t - 27) / 4 is the index and (t - 27) % 4 the
    // field, where 3 is the gain. That makes 30, 34, 38 and 42 gain targets.
    return t == 5 || t == 8 || t == 9 || t == 12 || t == 16 || (t >= 27 && t <= 42 && (t - 27) % 4 == 3);
}

// Lane move in the target's unit: relative to corner A, or toward the lane value.
float moveValue(int target, float base, float laneValue, float cornerA, float amount, bool relative) noexcept
{
    const auto& t = homeSceneTargets[static_cast<std::size_t>(target)];
    // In relative mode a logarithmic target moves by a ratio: base 1000, corner A 200 and lane
    // value 400 give 2000 at full amount. The result can leave the target's range, hence the
    // clamp. The lane value must be above zero here, since its logarithm is taken unguarded.
    if (relative)
    {
        float r;
        if (t.logarithmic)
            r = std::exp(std::log(std::max(t.minimum, base))
                         + amount * (std::log(laneValue) - std::log(std::max(t.minimum, cornerA))));
        else
            r = base + amount * (laneValue - cornerA);
        return std::clamp(r, t.minimum, t.maximum);
    }
    if (t.logarithmic)
        return std::exp(std::log(std::max(t.minimum, base))
                        + amount * (std::log(laneValue) - std::log(std::max(t.minimum, base))));
    // The absolute form blends from the base to the lane value, so an amount of 1 lands on the
    // lane value whatever the base was.
    return base + amount * (laneValue - base);
}

// Gains are moved in dB; -60 dB or less is silence.
void moveGain(float& field, float baseGain, int target, float laneValue, float cornerA, float amount, bool relative)
{
    // The floor of 0.001 is -60 dB, which keeps the logarithm finite and lets a silent base be
    // raised. On a linear target, a gain of 0 moved halfway toward 0 dB ends at -30 dB, about
    // 0.032.
    const float b = 20.0f * std::log10(std::max(baseGain, 0.001f));
    const float r = moveValue(target, b, laneValue, cornerA, amount, relative);
    field = r <= -60.0f ? 0.0f : std::pow(10.0f, r / 20.0f);
}

void applyPitchLane(HomeSceneAudioState& out, const HomeSceneAudioState& base, float laneValue, float amount)
{
    // A zero lane value writes the base tuning back, which also replaces the coarse and fine
    // values left by an earlier pitch lane.
    if (laneValue == 0.0f)
    {
        out.coarseSemitones = base.coarseSemitones;
        out.fineCents = base.fineCents;
        return;
    }
    const float p = base.pitchOffset;
    if (p == 0.0f)
    {
        for (std::size_t k = 0; k < 4; ++k)
        {
            const float t = std::clamp(static_cast<float>(base.coarseSemitones[k]) + base.fineCents[k] / 100.0f
                                           + amount * laneValue,
                                       -25.0f, 25.0f);
            // The total may reach 25 semitones but the coarse part stops at 24, so the cents carry
            // the rest, up to 100. Coarse 7 with 30 cents, moved by half of 12, totals 13.3 and
            // splits into 13 and 30 cents.
            const float whole = std::clamp(std::round(t), -24.0f, 24.0f);
            out.coarseSemitones[k] = static_cast<std::int32_t>(whole);
            out.fineCents[k] = (t - whole) * 100.0f;
        }
        return;
    }
    // With a pitch offset present, it is taken out of each total and passed on separately to
    // foldPitchIntoTuning.
    std::array<float, 4> totals {};
    for (std::size_t k = 0; k < 4; ++k)
        totals[k] = std::clamp(static_cast<float>(base.coarseSemitones[k]) + 0.01f * base.fineCents[k] - p
                                   + amount * laneValue,
                               -25.0f, 25.0f);
    foldPitchIntoTuning(out, totals, p);
}
} // namespace

template <>
void applyCustomScene(HomeSceneAudioState& out, const HomePerformanceParameters& perf, float x, float y, float amount,
                      const std::array<float, 4>* manualWeights) noexcept
{
    // The negated test also turns away a NaN amount.
    if (!(amount > 0.0f))
        return;
    const SceneWeights w = homeSceneWeights(x, y, perf.activeAnchors);
    const bool relative = perf.customRelativeControls;
    // Fully at corner A, relative mode leaves every target but pitch untouched. Pitch still has to
    // run because applyPitchLane adds the lane value itself and takes no account of corner A.
    const bool onlyPitch = relative && w[0] == 1.0f;
    // Lanes read their starting values from this snapshot, so moves on the same target don't add
    // up: the later lane overwrites the earlier one.
    const HomeSceneAudioState base = out;
    const float m = amount;

    for (const CustomSceneLane& lane : perf.customLanes)
    {
        const int t = lane.target;
        // This range check must come before the target number is used as an index in moveValue.
        if (t < 1 || t >= homeSceneTargetCount || (onlyPitch && t != 1))
            continue;
        const SceneWeights laneWeights = laneCornerWeights(t == 1 && manualWeights != nullptr ? *manualWeights : w,
                                                           lane.curve);
        // Corners are blended in their normalised 0..1 form and only then converted to the
        // target's unit. Equal weights on corners 0, 0, 1 and 1 give u = 0.5, whatever the scale
        // of the target.
        float u = 0.0f;
        for (std::size_t c = 0; c < 4; ++c)
            u += laneWeights[c] * clamp01(lane.corners[c]);
        const float value = sceneTargetValue(t, clamp01(u));
        const float cornerA = sceneTargetValue(t, clamp01(lane.corners[0]));
        const auto move = [&](float b) { return moveValue(t, b, value, cornerA, m, relative); };

        if (t == 1)
        {
            applyPitchLane(out, base, value, m);
            continue;
        }
        if (isGainTarget(t))
        {
            if (t == 5 || t >= 27)
            {
                // Target 5 moves all four gains, while a grouped target moves one: 34 gives index
                // 1 for both ends of the loop.
                const int first = t == 5 ? 0 : (t - 27) / 4;
                const int last = t == 5 ? 3 : first;
                for (int k = first; k <= last; ++k)
                    moveGain(out.gain[static_cast<std::size_t>(k)], base.gain[static_cast<std::size_t>(k)], t, value,
                             cornerA, m, relative);
            }
            else if (t == 8)
                moveGain(out.subGain, base.subGain, t, value, cornerA, m, relative);
            else if (t == 9)
                moveGain(out.noiseGain, base.noiseGain, t, value, cornerA, m, relative);
            else if (t == 12)
                moveGain(out.filter1Drive, base.filter1Drive, t, value, cornerA, m, relative);
            else
                moveGain(out.filter2Drive, base.filter2Drive, t, value, cornerA, m, relative);
            continue;
        }
        if (t >= 27 && t <= 42)
        {
            const int k = (t - 27) / 4;
            const auto i = static_cast<std::size_t>(k);
            // Remainder 3 was handled as a gain above, so the default case can only be the pan.
            // Target 32, for example, is index 1 with remainder 1, the warp amount.
            switch ((t - 27) % 4)
            {
            case 0: out.position(k) = move(base.position(k)); break;
            case 1: out.warpAmount[i] = move(base.warpAmount[i]); break;
            default: out.pan[i] = move(base.pan[i]); break;
            }
            continue;
        }
        if (t >= 43)
        {
            // The slot index is bounded only by homeSceneTargetCount, so that count and the size
            // of fxSlots have to change together.
            const auto slot = static_cast<std::size_t>(t - 43);
            out.fxSlots[slot].mix = move(base.fxSlots[slot].mix);
            continue;
        }
        switch (t)
        {
        case 2:
            for (int k = 0; k < 4; ++k)
                out.position(k) = move(base.position(k));
            break;
        case 3:
            for (std::size_t k = 0; k < 4; ++k)
                out.warpAmount[k] = move(base.warpAmount[k]);
            break;
        case 4:
            for (std::size_t k = 0; k < 4; ++k)
                out.pan[k] = move(base.pan[k]);
            break;
        case 6: out.fmAmount = move(base.fmAmount); break;
        case 7: out.ringAmount = move(base.ringAmount); break;
        case 10:
            // The cutoff moves only if the base state has its scene cutoff flag set; otherwise the
            // lane has no effect.
            if (base.filter1SceneCutoff)
                out.filter1CutoffHz = move(base.filter1CutoffHz);
            break;
        case 11: out.filter1Resonance = move(base.filter1Resonance); break;
        case 13: out.filter1Mix = move(base.filter1Mix); break;
        case 14:
            if (base.filter2SceneCutoff)
                out.filter2CutoffHz = move(base.filter2CutoffHz);
            break;
        case 15: out.filter2Resonance = move(base.filter2Resonance); break;
        case 17: out.filter2Mix = move(base.filter2Mix); break;
        case 18:
            out.sculptAmount = move(base.sculptAmount);
            // If sculpt is off, the lane switches it on and sets the amount from zero, ignoring
            // the stored base amount: m = 0.5 and value 0.8 give 0.4. The mode is read from out,
            // not base, so a second sculpt lane finds it already on.
            if (out.sculptMode == 0)
            {
                out.sculptMode = perf.globalSculpt ? 3 : 2;
                out.sculptAmount = m * value;
            }
            else if (perf.globalSculpt && base.sculptAmount <= 1e-6f)
            {
                out.sculptMode = 3;
            }
            break;
        case 19: out.detuneCents = move(base.detuneCents); break;
        case 20: out.stereoSpread = move(base.stereoSpread); break;
        // The move is done in milliseconds, the unit in which this target's lane values are
        // compared, and converted back to seconds.
        case 21: out.attackSeconds = move(base.attackSeconds * 1000.0f) / 1000.0f; break;
        case 22: out.releaseSeconds = move(base.releaseSeconds * 1000.0f) / 1000.0f; break;
        case 23: out.doraziAmount = move(base.doraziAmount); break;
        case 24: out.doraziSizeMs = move(base.doraziSizeMs); break;
        case 25: out.doraziSpread = move(base.doraziSpread); break;
        case 26: out.doraziTravel = move(base.doraziTravel); break;
        default: break;
        }
    }
}

void evaluateCustomModulationLanes(const HomeSceneAudioState& state, float motionX, float motionY,
                                   std::array<float, 8>& values) noexcept
{
    const auto& perf = state.performance;
    const bool layered = perf.layered;
    // A layered performance takes position, depth and anchors together from layer index 3;
    // otherwise all three come from the plain XY state.
    const float px = layered ? perf.layerPosition[3].x : state.vectorX;
    const float py = layered ? perf.layerPosition[3].y : state.vectorY;
    const float depth = layered ? perf.layerDepth[3] : perf.amount;
    const SceneAnchors& anchors = layered ? perf.layerAnchors[3] : perf.activeAnchors;

    const float x = sceneMotionPosition(px, motionX, state.boundaryMode);
    const float y = sceneMotionPosition(py, motionY, state.boundaryMode);
    const SceneWeights w = homeSceneWeights(x, y, anchors);
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        const auto& lane = perf.customLanes[k];
        if (lane.modTarget == 0)
        {
            values[k] = 0.0f;
            continue;
        }
        const SceneWeights cw = laneCornerWeights(w, lane.curve);
        float v = 0.0f;
        for (std::size_t c = 0; c < 4; ++c)
            v += cw[c] * lane.corners[c];
        // The blend 0..1 is mapped to a bipolar value, so 0.5 gives 0, and 0.75 at depth 0.5 gives
        // 0.25. Corners are not clamped on this path, so the output range depends on their lying
        // in 0..1.
        values[k] = depth * (2.0f * v - 1.0f);
    }
}

void evaluateCustomModulationLanes(const HomeSceneAudioState& state, float motionX, float motionY,
                                   float* values) noexcept
{
    // A null destination is ignored; any other must have room for eight floats.
    if (values == nullptr)
        return;
    std::array<float, 8> lanes {};
    evaluateCustomModulationLanes(state, motionX, motionY, lanes);
    std::copy(lanes.begin(), lanes.end(), values);
}
} // namespace tembra
