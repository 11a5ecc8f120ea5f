// Filter pair configuration: filters 1..4 (left and right) from their pair
// records, the smoothed controls and the voice's per-voice modulation.
#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
void configure(CharacterFilter& filter, FilterModel model, FilterMode mode, bool slope24, float cutoffHz,
               float resonance) noexcept
{
    filter.setModel(model);
    filter.setMode(mode);
    filter.setSlope24(slope24);
    filter.setCutoffAndResonance(cutoffHz, resonance);
}

float cutoffFromLog2(float log2Hz, float semitones) noexcept
{
    const float hz = std::exp2(log2Hz + semitones / 12.0f);
    return std::isfinite(hz) ? hz : 1000.0f;
}
} // namespace

void Voice::updateFilterParameters(bool skipWhenUnchanged) noexcept
{
    const auto& pair = parameters.filterPair12;
    const auto& frame = modulationFrame;
    const auto& s = smoothers;
    const float res1 = std::clamp(s.filterResonance[0].current + frame.filter1Resonance + frame.bothFilterResonance, 0.0f, 1.0f);
    const float res2 = std::clamp(s.filterResonance[1].current + frame.filter2Resonance + frame.bothFilterResonance, 0.0f, 1.0f);
    const float cut1 = cutoffFromLog2(s.filterCutoff[0].current, frame.filter1Cutoff + frame.bothFilterCutoff);
    const float cut2 = cutoffFromLog2(s.filterCutoff[1].current, frame.filter2Cutoff + frame.bothFilterCutoff);

    // Reconfiguring costs coefficient maths in eight filters: skip it while
    // nothing it reads has moved.
    const std::array<float, 12> key { cut1, res1, cut2, res2, s.filter34Cutoff[0].current, s.filter34Cutoff[1].current,
                                      s.filter34Resonance[0].current, s.filter34Resonance[1].current,
                                      s.filter34Mix[0].current, s.filter34Mix[1].current, s.filter34Drive[0].current,
                                      s.filter34Drive[1].current };
    if (skipWhenUnchanged && filterConfigurationValid && key == filterConfigurationKey)
        return;
    filterConfigurationKey = key;
    filterConfigurationValid = true;
    configure(filter1Left, pair.model, pair.mode, pair.slope24, cut1, res1);
    configure(filter1Right, pair.model, pair.mode, pair.slope24, cut1, res1);
    configure(filter2Left, pair.modelB, pair.modeB, pair.slope24B, cut2, res2);
    configure(filter2Right, pair.modelB, pair.modeB, pair.slope24B, cut2, res2);

    if (filter3InUse || filter4InUse)
    {
        const auto& pair34 = parameters.filterPair34;
        const float cut3 = cutoffFromLog2(s.filter34Cutoff[0].current, 0.0f);
        const float cut4 = cutoffFromLog2(s.filter34Cutoff[1].current, 0.0f);
        const float res3 = std::clamp(s.filter34Resonance[0].current, 0.0f, 1.0f);
        const float res4 = std::clamp(s.filter34Resonance[1].current, 0.0f, 1.0f);
        configure(filters34[0], pair34.model, pair34.mode, pair34.slope24, cut3, res3);
        configure(filters34[1], pair34.model, pair34.mode, pair34.slope24, cut3, res3);
        configure(filters34[2], pair34.modelB, pair34.modeB, pair34.slope24B, cut4, res4);
        configure(filters34[3], pair34.modelB, pair34.modeB, pair34.slope24B, cut4, res4);
        filter34Mix = { s.filter34Mix[0].current, s.filter34Mix[1].current };
        filter34Drive = { s.filter34Drive[0].current, s.filter34Drive[1].current };
    }
}
} // namespace tembra
