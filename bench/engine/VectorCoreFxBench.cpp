// Vector core effects in the FX slot: real-time factor per type and mode at
// 48 kHz (2 s of noise, best of 3), with the controls at the variant's
// defaults, and the heap each processor adds to a slot.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

int main()
{
    using namespace tembra;
    const double rate = 48000.0;
    const int samples = 2 * 48000;
    const FxType types[] = {34, 36, 39, 40, 45, 46, 47, 48, 53, 54};

    {
        auto fx = std::make_unique<ExpandedFx>();
        fx->prepare(rate);
        std::printf("Vector core effects: %zu bytes of heap per slot at 48 kHz\n\n", fx->vectorCoreEffects().memoryBytes());
    }
    std::printf("Real-time factor per slot at 48 kHz (2 s of noise, best of 3):\n");
    for (const FxType type : types)
    {
        const ExpandedFxSpec& spec = expandedFxSpec(type);
        for (int mode = 0; mode < spec.modeCount; ++mode)
        {
            ExpandedFxParameters p = expandedFxDefaults(type);
            p.mode = mode;
            const CoreFxSpec core = coreFxSpec(type, mode);
            for (int j = 0; j < core.controlCount; ++j)
            {
                const float n = coreFxNormalizeValue(core.controls[static_cast<std::size_t>(j)], core.controls[static_cast<std::size_t>(j)].defaultValue);
                if (j < 16)
                    p.controls[static_cast<std::size_t>(j)] = n;
                else
                    p.details[static_cast<std::size_t>(j - 16)] = n;
            }
            auto fx = std::make_unique<ExpandedFx>();
            fx->prepare(rate);
            fx->setParameters(type, p);
            double best = 1e300;
            float sink = 0.0f;
            for (int run = 0; run < 3; ++run)
            {
                fx->reset();
                std::uint32_t seed = 1u;
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < samples; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    float l = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
                    float r = -0.7f * l;
                    fx->processSample(l, r);
                    sink += l + r;
                }
                const auto stop = std::chrono::steady_clock::now();
                best = std::min(best, std::chrono::duration<double>(stop - start).count());
            }
            std::printf("  %2d %-20s %-22s %7.1f ns/sample  real-time factor %8.1f x  (sink %g)\n", type, spec.displayName,
                        spec.modeNames[static_cast<std::size_t>(mode)], best * 1.0e9 / samples, (samples / rate) / best,
                        static_cast<double>(sink));
        }
    }
    return 0;
}
