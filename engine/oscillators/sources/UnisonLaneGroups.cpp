// Unison copies four side by side: a group of four copies in a row whose
// lane plans agree renders through the engine's lane renderer, any other
// copy renders alone; the sums are made copy after copy either way, so the
// buses hold the bits of copy-by-copy rendering.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorLanes.h"

#include <algorithm>

namespace tembra
{
void Oscillator::addLaneGroups(std::span<Oscillator> copies, bool wide, LanePlanOf planOf, LaneRenderer renderLanes,
                               float position, const float* phaseModulation, OscWarpMode warpMode,
                               float warpAmount, float* left, float* right, const float* leftGains,
                               const float* rightGains, int n) noexcept
{
    constexpr int lanes = laneGroupSize;
    constexpr int chunk = laneGroupBlock;
    const auto count = static_cast<int>(copies.size());
    const float target = oscillatorSteps::clampUnit(position, 0.0f);
    float samples[lanes][chunk];
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        int c = 0;
        while (c < count)
        {
            int plan = -1;
            if (wide && c + lanes <= count)
            {
                plan = (copies[static_cast<std::size_t>(c)].*planOf)(target, warpMode, warpAmount);
                for (int l = 1; l < lanes && plan >= 0; ++l)
                    if ((copies[static_cast<std::size_t>(c + l)].*planOf)(target, warpMode, warpAmount) != plan)
                        plan = -1;
            }
            if (plan < 0)
            {
                copies[static_cast<std::size_t>(c)].addSamples(position, phaseModulation[c], warpMode, warpAmount,
                                                                left + done, right + done, leftGains[c],
                                                                rightGains[c], m);
                ++c;
                continue;
            }
            renderLanes(&copies[static_cast<std::size_t>(c)], phaseModulation + c, plan, samples, m);
            oscillatorSteps::addCopyTerms(left + done, right + done, samples[0], chunk, leftGains + c,
                                          rightGains + c, lanes, m);
            c += lanes;
        }
    }
}
} // namespace tembra
