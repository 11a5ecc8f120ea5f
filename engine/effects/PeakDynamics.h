// Peak dynamics: a stereo-linked peak compressor with a soft knee and an
// optional automatic makeup (-0.707 x (1 - 1/ratio) x threshold dB). The set
// attack is stretched by 1.15 and the release shortened to 0.56 of the set
// time. Owners clear `envelope` and `reductionDb` in their reset.
#pragma once

#include <algorithm>
#include <cmath>

namespace tembra
{
class PeakDynamics
{
public:
    // [message] Stores the rate (8000..384000) and clears the state.
    void prepare(double newSampleRate) noexcept;
    // [audio] Threshold -60..20 dB, ratio 1..100, attack 0.01..1000 ms,
    // release 1..2000 ms, knee 0..24 dB, output -24..24 dB.
    void set(float threshold, float newRatio, float attackMs, float releaseMs, float knee, float outputDb,
             bool autoGain) noexcept;
    void reset() noexcept
    {
        envelope = 0.0f;
        reductionDb = 0.0f;
    }

    // [audio] One stereo sample in place (sanitised input).
    void process(float& left, float& right) noexcept
    {
        const float level = std::max(std::fabs(left), std::fabs(right));
        const float k = level > envelope ? attackCoefficient : releaseCoefficient;
        envelope = k * envelope + (1.0f - k) * level;
        const float over = 20.0f * std::log10(std::max(envelope, 1.0e-12f)) - thresholdDb;
        float reduction = std::max(over, 0.0f);
        if (kneeDb > 0.0f)
        {
            if (over <= -0.5f * kneeDb)
                reduction = 0.0f;
            else if (over < 0.5f * kneeDb)
                reduction = (over + 0.5f * kneeDb) * (over + 0.5f * kneeDb) / (2.0f * kneeDb);
        }
        reductionDb = reduction * (1.0f - 1.0f / ratio);
        const float g = makeupGain * std::pow(10.0f, -reductionDb / 20.0f);
        left *= g;
        right *= g;
    }

    // Settings
    double sampleRate = 48000.0;
    float thresholdDb = -18.0f, ratio = 4.0f, kneeDb = 0.0f;
    // Coefficients
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, makeupGain = 1.0f;
    // Audio state
    float envelope = 0.0f;
    float reductionDb = 0.0f;
};
} // namespace tembra
