// Character filter: the transistor ladder and the two-pole OTA models.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

void CharacterFilter::setLadderCircuit(bool flag) noexcept
{
    if (flag == ladderCircuitEnabled)
        return;
    ladderCircuitEnabled = flag;
    spectrumLadder.reset();
    ladderMatchCountdown = 0;
    raiseDeclick();
}

float CharacterFilter::processLadder(float d) noexcept
{
    const float G = poleCoefficient;
    const float r = resonance;
    auto& s = ladderStates;
    auto& t = ladderTanh;
    const float a = std::tanh(d - 3.85f * r * s[3]);
    const float y1 = s[0] + G * (a - t[0]);
    t[0] = std::tanh(y1);
    const float y2 = s[1] + G * (t[0] - t[1]);
    t[1] = std::tanh(y2);
    const float y3 = s[2] + G * (t[1] - t[2]);
    t[2] = std::tanh(y3);
    const float y4 = s[3] + G * (t[2] - std::tanh(s[3]));
    const float ys[3] = {y1, y2, y3};
    for (size_t i = 0; i < 3; ++i)
    {
        s[i] = flush(ys[i]);
        if (s[i] != ys[i])
            t[i] = 0.0f;
    }
    s[3] = flush(y4);
    switch (mode)
    {
        case FilterMode::lowPass: return slope24 ? s[3] : s[1];
        case FilterMode::highPass: return d - s[3];
        case FilterMode::bandPass: return s[1] - s[3];
        default: return d;
    }
}

void CharacterFilter::processLadderPairRun(CharacterFilter& left, CharacterFilter& right, const float* dL,
                                           const float* dR, float* yL, float* yR, int m) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        yL[j] = left.processLadder(dL[j]);
        yR[j] = right.processLadder(dR[j]);
    }
}

void CharacterFilter::processOtaPairRun(CharacterFilter& left, CharacterFilter& right, const float* dL,
                                        const float* dR, float* yL, float* yR, int m) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        yL[j] = left.processOTA(dL[j]);
        yR[j] = right.processOTA(dR[j]);
    }
}

float CharacterFilter::processOTA(float d) noexcept
{
    const float G = poleCoefficient;
    auto& s = otaStates;
    const float a = std::tanh(d - 1.85f * resonance * s[1]);
    const float y1 = s[0] + G * (a - s[0]);
    const float b = std::tanh(1.15f * y1);
    const float y2 = s[1] + G * (b - s[1]);
    s[0] = flush(y1);
    s[1] = flush(y2);
    switch (mode)
    {
        case FilterMode::lowPass: return s[1];
        case FilterMode::highPass: return d - s[1];
        case FilterMode::bandPass: return s[0] - s[1];
        case FilterMode::notch: return d - 2.0f * (s[0] - s[1]);
        default: return d;
    }
}
} // namespace tembra
