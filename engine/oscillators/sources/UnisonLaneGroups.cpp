// Unison copies side by side: a group of eight (up to `widest`) or four
// copies in a row whose lane plans agree renders through the engine's lane
// renderer, any other copy renders alone; the sums are made copy after copy
// either way, so the buses hold the bits of copy-by-copy rendering.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorLanes.h"

#include <algorithm>

namespace tembra
{
void Oscillator::addLaneGroups(std::span<Oscillator> copies, int widest, LanePlanOf planOf, LaneRenderer renderLanes,
                               float position, const float* phaseModulation, OscWarpMode warpMode,
                               float warpAmount, float* left, float* right, const float* leftGains,
                               const float* rightGains, int n) noexcept
{
    constexpr int chunk = laneGroupBlock;
    const auto count = static_cast<int>(copies.size());
    const float target = oscillatorSteps::clampUnit(position, 0.0f);
    float samples[widestLaneGroup][chunk];
    const auto planAt = [&](int c) {
        return (copies[static_cast<std::size_t>(c)].*planOf)(target, warpMode, warpAmount);
    };
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        int c = 0;
        while (c < count)
        {
            // The widest group from c whose plans agree: the first four's,
            // then (where eight may go together) the next four's.
            int plan = -1, lanes = 1;
            if (widest >= laneGroupSize && c + laneGroupSize <= count)
            {
                plan = planAt(c);
                for (int l = 1; l < laneGroupSize && plan >= 0; ++l)
                    if (planAt(c + l) != plan)
                        plan = -1;
                if (plan >= 0)
                {
                    lanes = laneGroupSize;
                    bool eight = widest >= widestLaneGroup && c + widestLaneGroup <= count;
                    for (int l = laneGroupSize; l < widestLaneGroup && eight; ++l)
                        eight = planAt(c + l) == plan;
                    if (eight)
                        lanes = widestLaneGroup;
                }
            }
            if (plan < 0)
            {
                copies[static_cast<std::size_t>(c)].addSamples(position, phaseModulation[c], warpMode, warpAmount,
                                                                left + done, right + done, leftGains[c],
                                                                rightGains[c], m);
                ++c;
                continue;
            }
            renderLanes(&copies[static_cast<std::size_t>(c)], phaseModulation + c, plan, lanes, samples, m);
            oscillatorSteps::addCopyTerms(left + done, right + done, samples[0], chunk, leftGains + c,
                                          rightGains + c, lanes, m);
            c += lanes;
        }
    }
}
} // namespace tembra
