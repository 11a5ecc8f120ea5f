// Character filter: the all-pass network models (phaser-like chains with
// feedback or a short delayed feedback ring) and their gain law.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterShared.h"
#include "engine/filters/character/CharacterFilterTables.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

using characterFilterTables::phaseGainDb;
using characterFilterTables::phaseGainKnots;

// A NaN is ignored, so the former feedback and gain stay. The stored value may reach 0.98 either
// way, while the ring path and the gain law stop at 0.975.
void CharacterFilter::setPhaseFeedback(float value) noexcept
{
    if (value != value)
        return;
    const float v = clampFloat(value, -0.98f, 0.98f);
    if (v == phaseFeedback)
        return;
    phaseFeedback = v;
    networkGain = phaseNetworkGain(v);
}

void CharacterFilter::setPhaseNetwork(bool enabled, int delaySamples) noexcept
{
    // Keeps index minus delay plus ring length positive, so the modulo in processAllpassNetwork
    // yields a valid slot.
    const int delay = std::clamp(delaySamples, 1, phaseRingLength - 1);
    if (enabled == phaseNetworkEnabled && delay == phaseNetworkDelay)
        return;
    phaseNetworkEnabled = enabled;
    phaseNetworkDelay = delay;
    networkGain = phaseNetworkGain(phaseFeedback);
    // Old samples would otherwise feed back at the wrong delay. A call that changes nothing has
    // returned above and leaves the ring intact.
    phaseNetworkRing = {};
    phaseNetworkIndex = 0;
    phaseFeedbackMemory = 0.0f;
}

void CharacterFilter::setAllpassStages(int stages) noexcept
{
    allpassStages = std::clamp(stages, 1, maxAllpassStages);
}

float CharacterFilter::phaseNetworkGain(float feedback) noexcept
{
    float x = std::fabs(feedback);
    // Negated so that NaN also lands on 0.975.
    if (!(x <= 0.975f))
        x = 0.975f;
    // Finds the segment holding x; i stops at 5, so knot 6 is the last one read.
    int i = 0;
    while (i < 5 && x > phaseGainKnots[i + 1])
        ++i;
    const float t = (x - phaseGainKnots[i]) / (phaseGainKnots[i + 1] - phaseGainKnots[i]);
    const float db = phaseGainDb[i] + t * (phaseGainDb[i + 1] - phaseGainDb[i]);
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

float CharacterFilter::processAllpassNetwork(float d) noexcept
{
    const float a = allpassCoefficient;
    const int stages = std::clamp(static_cast<int>(allpassStages), 1, maxAllpassStages);
    auto chain = [&](float in)
    {
        for (int i = 0; i < stages; ++i)
        {
            float& z = allpassStates[static_cast<size_t>(i)];
            const float out = a * in + z;
            // For an impulse of 1 with a = 0.5 and z = 0, out is 0.5 and z becomes 0.75, which the
            // next sample puts out.
            z = flush(in - a * out);
            in = out;
        }
        return in;
    };
    if (phaseNetworkEnabled)
    {
        const float c = clampFloat(phaseFeedback, -0.975f, 0.975f);
        const int tap = (phaseNetworkIndex - phaseNetworkDelay + phaseRingLength) % phaseRingLength;
        const float in = d + c * phaseNetworkRing[static_cast<size_t>(tap)];
        const float y = chain(in);
        // Stored after the tap is read, so a delay of 1 gets the previous sample's output.
        phaseNetworkRing[static_cast<size_t>(phaseNetworkIndex)] = flush(y);
        phaseNetworkIndex = (phaseNetworkIndex + 1) % phaseRingLength;
        // The dry half is in, feedback included, not d as in the path below.
        return model == FilterModel::phaseNegative ? 0.5f * (in - y) * networkGain : 0.5f * (in + y) * networkGain;
    }
    const float in = phaseFeedback != 0.0f ? flush(d + phaseFeedback * phaseFeedbackMemory) : d;
    const float y = chain(in);
    if (phaseFeedback != 0.0f)
        phaseFeedbackMemory = y;
    switch (model)
    {
        case FilterModel::diffuserCascade: return y;
        case FilterModel::phasePositive: return 0.5f * (d + y);
        case FilterModel::phaseNegative: return 0.5f * (d - y);
        default:
        {
            // Takes the low part off y. With state 0, coefficient 0.25 and y = 1, low is 0.25, the
            // state moves twice as far to 0.5, and 0.75 is returned.
            const float low = onePoleState + (y - onePoleState) * poleCoefficient;
            onePoleState = flush(low + (y - onePoleState) * poleCoefficient);
            return y - low;
        }
    }
}
} // namespace tembra
