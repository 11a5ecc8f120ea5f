// FX slot: real-time factor at 48 kHz of the pitch, stereo, modulation and
// time types (16-18, 21-25, 30, 31), every mode at its default record with
// 4 s of stereo noise, best of 3; then the quality switch per type.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace
{
struct Result
{
    double nsPerSample, realTimeFactor;
};

Result measure(int type, const tembra::ExpandedFxParameters& record)
{
    constexpr double rate = 48000.0;
    constexpr int samples = 48000 * 4;
    auto fx = std::make_unique<tembra::ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(type, record);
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
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (sink == 12345.0f)
        std::printf(" ");
    return {best * 1.0e9 / samples, (samples / rate) / best};
}
} // namespace

int main()
{
    std::printf("Pitch, stereo, modulation and time types at 48 kHz (4 s of noise, best of 3)\n");
    for (const int type : {16, 17, 18, 21, 22, 23, 24, 25, 30, 31})
    {
        const tembra::ExpandedFxSpec& spec = tembra::expandedFxSpec(type);
        std::printf("type %d \"%s\"\n", type, spec.displayName);
        for (int mode = 0; mode < spec.modeCount; ++mode)
        {
            tembra::ExpandedFxParameters p = tembra::expandedFxDefaults(type);
            p.mode = mode;
            const Result r = measure(type, p);
            std::printf("  %-20s %8.1f ns/sample  real-time factor %8.1f x\n", spec.modeNames[static_cast<std::size_t>(mode)], r.nsPerSample, r.realTimeFactor);
        }
        tembra::ExpandedFxParameters q = tembra::expandedFxDefaults(type);
        q.quality = true;
        const Result r = measure(type, q);
        std::printf("  %-20s %8.1f ns/sample  real-time factor %8.1f x\n", "(mode 0, quality)", r.nsPerSample, r.realTimeFactor);
        if (type == 23)
        {
            tembra::ExpandedFxParameters s = tembra::expandedFxDefaults(type);
            s.stackUnison = true;
            s.stackUnisonControls[0] = 8.0f;
            const Result u = measure(type, s);
            std::printf("  %-20s %8.1f ns/sample  real-time factor %8.1f x\n", "(stack unison, 8)", u.nsPerSample, u.realTimeFactor);
        }
    }
    return 0;
}
