// Space reverb (FX type 14): real-time factor of one slot at 48 kHz in each
// mode and circuit (defaults, and with the quality switch), and the worst
// block of the shimmer at +12 semitones, where the pitch shifters' alignment
// searches run, against the block's real-time budget.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/ShimmerPitchShifter.h"

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// CPU time of this thread: on a shared machine, time other processes take
// from this one does not count.
double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
}

struct Variant
{
    const char* name;
    int mode;
    bool tank, moving;
};

constexpr Variant variants[] = {
    {"Room", 0, false, false},    {"Hall", 1, false, false},      {"Plate", 2, false, false},
    {"Spring", 3, false, false},  {"Cave", 4, false, false},      {"Cosmic", 5, false, false},
    {"Shimmer", 6, false, false}, {"Reverse", 7, false, false},   {"Gated", 8, false, false},
    {"Dual", 9, false, false},    {"Ducked", 10, false, false},   {"Distorted", 11, false, false},
    {"Tank circuit", 0, true, false}, {"Moving allpass", 1, false, true},
};

float nextNoise(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}
} // namespace

int main()
{
    const double rate = 48000.0;
    const int samples = 48000 * 4;
    std::printf("Space reverb, one slot at 48 kHz, 4 s of noise (best of 3, thread CPU time):\n");
    std::printf("  %-16s %12s %10s %12s %10s\n", "mode", "ns/sample", "RTF", "quality ns", "RTF");
    for (const Variant& v : variants)
    {
        double result[2] = {0.0, 0.0};
        for (int q = 0; q < 2; ++q)
        {
            auto fx = std::make_unique<tembra::ExpandedFx>();
            fx->prepare(rate);
            tembra::ExpandedFxParameters r = tembra::expandedFxDefaults(14);
            r.mode = v.mode;
            r.tankCircuit = v.tank;
            r.movingSpace = v.moving;
            r.quality = q == 1;
            fx->setParameters(14, r);
            double best = 1e300;
            float sink = 0.0f;
            for (int run = 0; run < 3; ++run)
            {
                std::uint32_t seed = 1u;
                const double start = threadSeconds();
                for (int i = 0; i < samples; ++i)
                {
                    float l = nextNoise(seed), rr = nextNoise(seed);
                    fx->processSample(l, rr);
                    sink += l + rr;
                }
                best = std::min(best, threadSeconds() - start);
            }
            result[q] = best;
            if (sink == 12345.0f)
                std::printf("!");
        }
        std::printf("  %-16s %12.1f %10.1f %12.1f %10.1f\n", v.name, result[0] * 1e9 / samples, (samples / rate) / result[0],
                    result[1] * 1e9 / samples, (samples / rate) / result[1]);
    }

    // Worst block of the shimmer (cascade on, +12 semitones, quality on: four
    // heads in each of its two shifters), 128-sample blocks over 20 s (10 s at 192 kHz).
    // Each pass renders the same input from a fresh slot; a block's time is
    // its fastest pass (thread CPU time), so a pre-emption of this process
    // does not count. The
    // search radius grows with the rate (25 ms) while a block's budget shrinks.
    for (const double blockRate : {48000.0, 96000.0, 192000.0})
    {
        const int block = 128;
        const int blocks = static_cast<int>(blockRate * (blockRate > 100000.0 ? 10.0 : 20.0)) / block;
        std::vector<double> fastest(static_cast<std::size_t>(blocks), 1e300);
        for (int pass = 0; pass < 5; ++pass)
        {
            auto fx = std::make_unique<tembra::ExpandedFx>();
            fx->prepare(blockRate);
            tembra::ExpandedFxParameters r = tembra::expandedFxDefaults(14);
            r.mode = 6;
            r.quality = true;
            r.shimmerCascade = true;
            r.controls[9] = 12.0f;
            r.controls[10] = 100.0f;
            fx->setParameters(14, r);
            std::uint32_t seed = 7u;
            for (int b = 0; b < blocks; ++b)
            {
                const double start = threadSeconds();
                for (int i = 0; i < block; ++i)
                {
                    float l = nextNoise(seed) * 0.3f, rr = nextNoise(seed) * 0.3f;
                    fx->processSample(l, rr);
                }
                const double t = threadSeconds() - start;
                fastest[static_cast<std::size_t>(b)] = std::min(fastest[static_cast<std::size_t>(b)], t);
            }
        }
        double worst = 0.0, total = 0.0;
        for (const double t : fastest)
        {
            worst = std::max(worst, t);
            total += t;
        }
        const double budget = block / blockRate;
        std::printf("\nShimmer at +12 st, cascade and quality on, %.0f Hz, %d-sample blocks:\n", blockRate, block);
        std::printf("  mean block %.1f us, worst block %.1f us, budget %.1f us (worst = %.1f %% of budget)\n",
                    total / blocks * 1e6, worst * 1e6, budget * 1e6, 100.0 * worst / budget);
    }

    // One alignment search alone (the heaviest single step of a shifter).
    std::printf("\n");
    for (const double searchRate : {48000.0, 96000.0, 192000.0})
    {
        tembra::ShimmerPitchShifter shifter;
        shifter.prepare(searchRate);
        std::uint32_t seed = 3u;
        const int history = static_cast<int>(0.17 * searchRate);
        for (int i = 0; i < history; ++i)
        {
            float l = nextNoise(seed), rr = nextNoise(seed);
            shifter.processSample(l, rr, 0.0f, 0.0f, false);
        }
        double best = 1e300, sink = 0.0;
        const double centre = 0.0625 * searchRate, reference = 0.04 * searchRate;
        for (int run = 0; run < 20; ++run)
        {
            const double start = threadSeconds();
            sink += shifter.alignHead(centre, reference + run);
            best = std::min(best, threadSeconds() - start);
        }
        std::printf("One alignment search at %.0f Hz (radius %d samples): %.1f us (sink %g)\n", searchRate,
                    static_cast<int>(0.025 * searchRate), best * 1e6, sink);
    }
    return 0;
}
