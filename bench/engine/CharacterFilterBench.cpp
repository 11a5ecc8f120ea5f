// Character filter throughput and footprint.
//
// Prints the bytes one character filter takes (it owns no heap memory of its
// own; kernels with delay lines would add theirs in prepare) and, per model,
// the samples per second one filter processes on one core at 2x oversampling
// (prepared at 96 kHz for a 48 kHz host), with a moving cutoff.
#include "engine/filters/CharacterFilter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
volatile float sink = 0.0f;

double samplesPerSecond(tembra::FilterModel model, bool slope24)
{
    auto filter = std::make_unique<tembra::CharacterFilter>();
    filter->prepare(96000.0, 48000.0);
    filter->setModel(model);
    filter->setMode(tembra::FilterMode::lowPass);
    filter->setSlope24(slope24);
    filter->setCircuitParameters({0.3f, 0.25f, 1, 0});
    filter->setCutoffAndResonance(1200.0f, 0.6f);

    constexpr int block = 64;
    constexpr int samples = 2'000'000;
    float phase = 0.0f, acc = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < samples; n += block)
    {
        filter->setCutoffAndResonance(1200.0f + 400.0f * std::sin(0.001f * static_cast<float>(n)), 0.6f);
        for (int i = 0; i < block; ++i)
        {
            phase += 0.0123f;
            if (phase > 1.0f)
                phase -= 2.0f;
            acc += filter->processSample(0.5f * phase, 2.0f, tembra::DriveStyle::tanh);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sink = acc;
    return samples / seconds;
}
} // namespace

int main()
{
    std::printf("CharacterFilter: %zu bytes per filter (same at 48 kHz and at 4x oversampling; no heap)\n",
                sizeof(tembra::CharacterFilter));
    std::printf("512 filters (64 voices x 8): %.1f MB\n", 512.0 * sizeof(tembra::CharacterFilter) / 1.0e6);
    std::printf("%-6s %-10s %14s\n", "model", "slope", "Msamples/s");
    for (int m = 0; m <= 20; ++m)
        for (bool s24 : {false, true})
        {
            if (s24 && !(m == 0 || m == 1 || m == 4 || m == 11))
                continue;
            std::printf("%-6d %-10s %14.2f\n", m, s24 ? "24 dB" : "12 dB",
                        samplesPerSecond(static_cast<tembra::FilterModel>(m), s24) / 1.0e6);
        }
    return 0;
}
