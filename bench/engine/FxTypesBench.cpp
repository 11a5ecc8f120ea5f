// FX slot types: the real-time factor of one slot of every type 14-56 that
// the slot runs (14-31, 34-56) at 48 kHz on noise (the shared slot timing), each core type with its
// variant's default controls; then a rack of 16 slots of mixed types
// (Spectrum and Vector core effects among the expanded ones) at 48 kHz,
// parameter intake per 128-sample block included.
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/fxrack/FxRack.h"

#include "bench/engine/FxSlotBenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace tembra;

constexpr double rate = 48000.0;

ExpandedFxParameters record(int type)
{
    ExpandedFxParameters p = expandedFxDefaults(type);
    if (type >= FxKind::vectorSet)
    {
        const CoreFxSpec spec = coreFxSpec(type, p.mode);
        for (int j = 0; j < spec.controlCount; ++j)
        {
            const auto& c = spec.controls[static_cast<std::size_t>(j)];
            const float n = coreFxNormalizeValue(c, c.defaultValue);
            if (j < 16)
                p.controls[static_cast<std::size_t>(j)] = n;
            else
                p.details[static_cast<std::size_t>(j - 16)] = n;
        }
    }
    return p;
}
} // namespace

int main()
{
    std::printf("One slot per type, 48 kHz, 4 s of noise (best of 3):\n");
    float sink = 0.0f;
    for (int type = 14; type <= 56; ++type)
    {
        if (type == FxKind::impulse || type == FxKind::toneFilter)
            continue; // run by the rack itself
        const bench::FxSlotTiming t = bench::timeFxSlot(type, record(type));
        sink += t.sink;
        std::printf("  type %2d %-26s %8.1f ns/sample, real-time factor %8.1f x\n", type, fxTypeDisplayName(type),
                    t.nsPerSample, t.realTimeFactor);
    }

    // A rack of 16 mixed types.
    const int types[16] = {35, 37, 38, 43, 44, 56, 34, 41, 47, 53, 14, 15, 19, 23, 26, 28};
    auto p = std::make_unique<FxParameters>();
    for (int k = 0; k < 16; ++k)
    {
        auto& s = p->slots[static_cast<std::size_t>(k)];
        s.type = types[k];
        s.mix = 0.5f;
        s.bank(types[k]) = record(types[k]);
    }
    auto rack = std::make_unique<FxRack>(0);
    rack->prepare(rate);
    rack->setParameters(*p);
    rack->reset();
    constexpr int block = 128;
    const double audio = 10.0;
    const int blocks = static_cast<int>(audio * rate / block);
    std::vector<float> left(block), right(block);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        rack->setParameters(*p);
        rack->beginTelemetryBlock();
        for (int i = 0; i < block; ++i)
        {
            left[static_cast<std::size_t>(i)] = noise(rng);
            right[static_cast<std::size_t>(i)] = noise(rng);
        }
        rack->processBlock(left.data(), right.data(), block);
        sink += left[0];
        rack->endTelemetryBlock(block);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\nRack of 16 mixed types (");
    for (int k = 0; k < 16; ++k)
        std::printf(k ? " %d" : "%d", types[k]);
    std::printf("), 48 kHz, %d-sample blocks: %.3f s for %.0f s of audio, real-time factor %.1f x (%.2f%% of one core)%s\n",
                block, elapsed, audio, audio / elapsed, 100.0 * elapsed / audio, sink == 12345.0f ? " " : "");
    return 0;
}
