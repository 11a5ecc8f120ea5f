// Grain cloud set-up. The grain renderer joins process().
#include "engine/voice/DoraziCloud.h"

#include <cmath>

namespace tembra
{
void DoraziCloud::configure(double newSampleRate, int grains) noexcept
{
    sampleRate = newSampleRate >= 1.0 ? newSampleRate : 1.0;
    grainCount = grains < 1 ? 1 : (grains > maxGrains ? maxGrains : grains);
    // Gain falls with the square root of the grain count: 4 grains give about 0.784, 8 about
    // 0.555. The clamp to at least one grain keeps the divisor above zero.
    outputGain = 1.0f / std::sqrt(static_cast<float>(grainCount) * 0.40635f);
    lastFrequency = -1.0;
}

void DoraziCloud::setSettings(float newAmount, float newSizeMs, float newSpread, float newTravel) noexcept
{
    auto clampTo = [](float v, float lo, float hi, float fallback) {
        // NaN would fail both range comparisons and pass through unchanged, so it is caught first;
        // infinities also take the fallback, not the nearest limit.
        if (!std::isfinite(v))
            return fallback;
        return v < lo ? lo : (v > hi ? hi : v);
    };
    // Unlike the other three, amount gets no range limit here; only a non-finite value is
    // replaced, by 0.
    amount = std::isfinite(newAmount) ? newAmount : 0.0f;
    sizeMs = clampTo(newSizeMs, 15.0f, 250.0f, 80.0f);
    spread = clampTo(newSpread, 0.0f, 1.0f, 0.65f);
    travel = clampTo(newTravel, 0.0f, 1.0f, 0.35f);
}

void DoraziCloud::clear(std::uint32_t newSeed) noexcept
{
    grains = {};
    lastFrequency = -1.0;
    seed = newSeed;
    cursor = -1;
    ready = false;
    instrumentReady = false;
}

void DoraziCloud::process(const WavetableBank&, double, float, float, float& left, float& right) noexcept
{
    left = 0.0f;
    right = 0.0f;
}
} // namespace tembra
