/*
 * Derives the scene states the editor shows from one base state. Copies are moved and put through
 * deriveHomePerformance, so the base stays as loaded. The macro offsets shape the applied state,
 * the motion offset the takeover state, which is left at its defaults when live.
 */
#include "ui/feedback/SceneFeedbackState.h"

#include "engine/modulation/HomeSceneDerivation.h"

namespace tembra
{
namespace
{
float unit(float v) noexcept
{
    // The finite test comes first because std::clamp lets NaN through.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

float finiteOrZero(float v) noexcept
{
    return std::isfinite(v) ? v : 0.0f;
}

HomeSceneAudioState derived(const HomeSceneAudioState& base, float motionX, float motionY)
{
    HomeSceneAudioState out = base;
    deriveHomePerformance(out, base, motionX, motionY);
    return out;
}
} // namespace

float activeSceneAmount(const HomeSceneAudioState& state) noexcept
{
    const auto& perf = state.performance;
    if (perf.layered)
        return perf.layerDepth[static_cast<std::size_t>(std::clamp(perf.bank, 0, 3))];
    return state.vectorAmount;
}

SceneFeedbackStates deriveSceneFeedbackStates(const HomeSceneAudioState& base, const VoiceModulationFrame& macros,
                                              bool live, ScenePoint motion)
{
    SceneFeedbackStates s;
    s.base = base;
    s.staticState = derived(base, 0.0f, 0.0f);

    s.moved = base;
    const float dx = finiteOrZero(macros.vectorX);
    const float dy = finiteOrZero(macros.vectorY);
    const float morph = finiteOrZero(macros.vectorMorph);
    // Without offsets to apply, the static result is reused instead of deriving again.
    if (live || (dx == 0.0f && dy == 0.0f && morph == 0.0f))
        s.applied = s.staticState;
    else
    {
        auto& perf = s.moved.performance;
        if (perf.layered)
        {
            const auto k = static_cast<std::size_t>(std::clamp(perf.bank, 0, 3));
            perf.layerDepth[k] = unit(perf.layerDepth[k] + morph);
            perf.layerPosition[k] = { unit(perf.layerPosition[k].x + dx), unit(perf.layerPosition[k].y + dy) };
            // Copies the moved layer position to the pad's XY so that both agree before deriving.
            s.moved.vectorX = perf.layerPosition[k].x;
            s.moved.vectorY = perf.layerPosition[k].y;
        }
        else
        {
            s.moved.vectorX = unit(s.moved.vectorX + dx);
            s.moved.vectorY = unit(s.moved.vectorY + dy);
            // Bank 0 starts from vectorAmount, other banks from perf.amount; 0.8 with a morph of
            // 0.5 is held at 1 and stored in both.
            const float amount = unit((perf.bank == 0 ? s.moved.vectorAmount : perf.amount) + morph);
            s.moved.vectorAmount = amount;
            perf.amount = amount;
        }
        s.applied = derived(s.moved, 0.0f, 0.0f);
    }

    if (!live)
    {
        const bool moving = base.motionEnabled;
        s.takeover = derived(base, moving ? motion.x : 0.0f, moving ? motion.y : 0.0f);
    }
    return s;
}
} // namespace tembra
