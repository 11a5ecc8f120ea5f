// FX slot effect: memory one slot holds after prepare (object plus heap) at
// common rates, the total for the two racks' 32 slots (goal: under 256 MB at
// 48 kHz), and the cost of the character delay per sample in each character.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

int main()
{
    using tembra::ExpandedFx;

    std::printf("ExpandedFx object: %zu bytes\n", sizeof(ExpandedFx));
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        // A new slot for each rate, so the count can't include memory kept from an earlier
        // prepare.
        auto fx = std::make_unique<ExpandedFx>();
        fx->prepare(rate);
        const double perSlot = static_cast<double>(sizeof(ExpandedFx) + fx->memoryBytes());
        // Megabytes here are 10^6 bytes, and only the 48 kHz row is judged: 256 MB over 32 slots
        // means each must stay under 8 MB.
        std::printf("%6.0f Hz: %8.3f MB per slot, %8.2f MB for 32 slots%s\n", rate, perSlot / 1.0e6,
                    32.0 * perSlot / 1.0e6, rate == 48000.0 ? (32.0 * perSlot < 256.0e6 ? "  (goal met)" : "  (OVER GOAL)") : "");
    }

    const double rate = 48000.0;
    const int samples = 48000 * 4;
    std::printf("\nCharacter delay at 48 kHz, 4 s of noise (best of 3):\n");
    for (int mode = 0; mode < 10; ++mode)
    {
        auto fx = std::make_unique<ExpandedFx>();
        fx->prepare(rate);
        tembra::ExpandedFxParameters r = tembra::expandedFxDefaults(15);
        r.mode = mode;
        r.details[7] = 30.0f; // some repeat diffusion
        fx->setParameters(15, r);
        double best = 1e300;
        float sink = 0.0f;
        for (int run = 0; run < 3; ++run)
        {
            // Each run restarts the seed and so gets the same noise, while fx is not reset: runs
            // two and three carry on from the state the one before left.
            std::uint32_t seed = 1u;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < samples; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits give 0 to 16777215, which a float holds exactly, and the scaling
                // maps them to -1 up to just under 1. The first seed, 1015568748, gives 3967065
                // and so about -0.527.
                float l = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
                float rr = -l;
                fx->processSample(l, rr);
                sink += l + rr;
            }
            const auto stop = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double>(stop - start).count());
        }
        // A best run of 0.0192 s over 192000 samples prints 100 ns/sample and 4 / 0.0192, about
        // 208 x.
        const double nsPerSample = best * 1.0e9 / samples;
        std::printf("  mode %d: %7.1f ns/sample, real-time factor %7.1f x per slot (sink %g)\n", mode, nsPerSample,
                    (samples / rate) / best, static_cast<double>(sink));
    }
    return 0;
}
