// Timing of one FX slot type at 48 kHz for the effect benches: 4 s of stereo
// noise (right = 0.7 x left), best of 3 passes, each after a reset.
#pragma once

#include "engine/effects/ExpandedFx.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

namespace tembra::bench
{
struct FxSlotTiming
{
    double nsPerSample = 0.0;
    double realTimeFactor = 0.0; // N: the slot runs N times faster than real time
    float sink = 0.0f;           // keeps the output alive
};

inline FxSlotTiming timeFxSlot(int type, const ExpandedFxParameters& record)
{
    constexpr double rate = 48000.0;
    constexpr int samples = 48000 * 4;
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(type, record);
    double best = 1e300;
    float sink = 0.0f;
    for (int pass = 0; pass < 3; ++pass)
    {
        fx->reset();
        std::uint32_t seed = 1u;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < samples; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            float l = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            float r = 0.7f * l;
            fx->processSample(l, r);
            sink += l + r;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return {best * 1.0e9 / samples, (samples / rate) / best, sink};
}
} // namespace tembra::bench
