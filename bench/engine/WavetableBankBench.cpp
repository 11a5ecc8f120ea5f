// Wavetable bank build cost: time to build a 256-frame bank from frames on
// one core (goal: under 50 ms), the factory bank, a sample bank with spectral
// analysis, and the memory a frame takes.
#include "engine/oscillators/WavetableBank.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace
{
// Calls work the given number of times and keeps the shortest wall time, because interruptions can
// only lengthen a run. Whatever the callable does counts, including freeing a bank that goes out
// of scope in it.
template <typename F>
double bestMilliseconds(int runs, F&& work)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return best;
}
} // namespace

int main()
{
    using tembra::WavetableBank;

    std::vector<std::vector<float>> frames(256, std::vector<float>(2048));
    for (int f = 0; f < 256; ++f)
        for (int i = 0; i < 2048; ++i)
        {
            // One sine cycle spans the 2048 samples. The second term equals half of harmonic 4
            // plus half of harmonic 10, scaled by f / 255: frame 0 is a pure sine, frame 255 has
            // both at 0.5, so no two frames are alike.
            const double t = 2.0 * std::numbers::pi * i / 2048.0;
            frames[static_cast<std::size_t>(f)][static_cast<std::size_t>(i)] =
                static_cast<float>(std::sin(t) + (f / 255.0) * std::sin(7.0 * t) * std::cos(3.0 * t));
        }

    // Each timed build adds to this sum and it is printed at the end, so the results count as
    // used.
    std::size_t sink = 0;
    const double fromFramesMs = bestMilliseconds(5, [&] {
        auto bank = WavetableBank::fromFrames(frames, "bench", false);
        sink += static_cast<std::size_t>(bank->frameCount());
    });
    // Same frames as above with only the last argument changed, so the two times compare directly.
    const double preserveMs = bestMilliseconds(5, [&] {
        auto bank = WavetableBank::fromFrames(frames, "bench", true);
        sink += static_cast<std::size_t>(bank->frameCount());
    });
    const double factoryMs = bestMilliseconds(3, [&] {
        WavetableBank bank;
        sink += static_cast<std::size_t>(bank.frameCount());
    });

    tembra::SamplePlaybackData data;
    data.left.resize(10 * 48000);
    for (std::size_t i = 0; i < data.left.size(); ++i)
        data.left[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 48000.0));
    data.right = data.left;
    // The left channel starts at sin(0) = 0, so this one sample is enough to make the channels
    // differ.
    data.right[0] = 0.1f; // stereo: both channels analysed
    data.sampleRate = 48000.0;
    data.spectralAnalysis = true;
    const double sampleMs = bestMilliseconds(3, [&] {
        auto bank = WavetableBank::fromSample(data, "sample");
        // Reads through spectralFrames without a check, so spectralAnalysis has to stay set above.
        sink += static_cast<std::size_t>(bank->sample()->spectralFrames->frames.size());
    });

    // Counts the Frame object itself; heap memory it might own would not show in sizeof.
    const std::size_t bytesPerFrame = sizeof(WavetableBank::Frame);
    std::printf("fromFrames, 256 frames (normalised):     %8.2f ms\n", fromFramesMs);
    std::printf("fromFrames, 256 frames (preserve level): %8.2f ms\n", preserveMs);
    std::printf("factory bank (4 frames, additive):       %8.2f ms\n", factoryMs);
    std::printf("fromSample, 10 s stereo with analysis:   %8.2f ms\n", sampleMs);
    std::printf("memory: %zu bytes per frame, %.2f MiB for 256 frames\n", bytesPerFrame,
                static_cast<double>(bytesPerFrame) * 256.0 / (1024.0 * 1024.0));
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
