// Audio envelope follower of ENV 5..8: follows the level of one of the
// voice's tap points with separate attack and release times, a gain and a
// threshold, so an envelope slot can act as a modulation source driven by the
// voice's own sound. Coefficients are derived only when a setting changes.
#pragma once

#include "engine/modulation/AudioEnvelopeFollowerParameters.h"

#include <cmath>

namespace tembra
{
class AudioEnvelopeFollower
{
public:
    // [audio] Rate at least 1 Hz; forces the next settings to be derived again.
    void prepare(double newSampleRate) noexcept
    {
        sampleRate = newSampleRate >= 1.0 ? newSampleRate : 1.0;
        attackMs = releaseMs = gainDb = thresholdDb = sentinel;
    }

    // [audio] Gain 0..24 dB, attack 0..1000 ms, release 5..10000 ms, threshold -50..0 dB.
    void setParameters(const AudioEnvelopeFollowerParameters& p) noexcept
    {
        const float newGainDb = p.gain;
        const float newAttackMs = p.attackMs;
        const float newReleaseMs = p.releaseMs;
        const float newThresholdDb = p.thresholdDb;
        const float a = std::isfinite(newAttackMs) ? std::fmin(std::fmax(newAttackMs, 0.0f), 1000.0f) : 5.0f;
        if (a != attackMs)
        {
            attackMs = a;
            attackCoefficient = a > 0.0f ? static_cast<float>(std::exp(-1000.0 / (sampleRate * a))) : 0.0f;
        }
        const float r = std::isfinite(newReleaseMs) ? std::fmin(std::fmax(newReleaseMs, 5.0f), 10000.0f) : 300.0f;
        if (r != releaseMs)
        {
            releaseMs = r;
            releaseCoefficient = static_cast<float>(std::exp(-5000.0 / (sampleRate * r)));
        }
        const float g = (std::isfinite(newGainDb) && newGainDb > 0.0f) ? std::fmin(newGainDb, 24.0f) : 0.0f;
        if (g != gainDb)
        {
            gainDb = g;
            gain = std::pow(10.0f, g / 20.0f);
        }
        const float t = std::isfinite(newThresholdDb) ? std::fmin(std::fmax(newThresholdDb, -50.0f), 0.0f) : -50.0f;
        if (t != thresholdDb)
        {
            thresholdDb = t;
            threshold = std::pow(10.0f, t / 20.0f);
        }
    }

    // [audio] One sample of a stereo tap.
    void process(float left, float right) noexcept
    {
        auto clean = [](float v) { return std::isfinite(v) ? std::fmin(std::fmax(v, -128.0f), 128.0f) : 0.0f; };
        const float l = clean(left);
        const float r = clean(right);
        float m = gain * std::sqrt(l * l + r * r);
        m = m < threshold ? 0.0f : std::fmin(m, 1.0f);
        const float c = m > level ? attackCoefficient : releaseCoefficient;
        level = m + c * (level - m);
        if (level < 1.0e-20f)
            level = 0.0f;
    }

    void reset() noexcept { level = 0.0f; }

    // Settings as stored
    double sampleRate = 48000.0;
    float attackMs = sentinel, releaseMs = sentinel, gainDb = sentinel, thresholdDb = sentinel;
    // Coefficients
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, gain = 1.0f, threshold = 0.0f;
    // Output
    float level = 0.0f;

private:
    static constexpr float sentinel = -1.0e30f;
};
} // namespace tembra
