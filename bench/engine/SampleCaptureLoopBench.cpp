// Loop search cost of the guided sample capture in its worst case: 192 kHz
// input (the largest window and search radius) over a take that never loops
// (noise), so both passes run to the end. The recorder runs one search every
// 0.22 s of take on the message thread; the figure shows how much of that
// interval it takes. Best of several rounds, since the machine is shared.
#include "engine/sampling/GuidedSampleCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

int main()
{
    using tembra::sampling::GuidedSampleCapture;
    constexpr double rate = 192000.0;
    for (const int note : { 24, 48, 96 })
    {
        GuidedSampleCapture capture;
        capture.arm(rate, note, 0.008f, true, 8.0, true);
        const int frames = static_cast<int>(rate * 1.5);
        std::uint32_t seed = 12345u;
        for (int n = 0; n < frames; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const float s = static_cast<float>(static_cast<std::int32_t>(seed)) * (0.4f / 2147483648.0f);
            capture.take.frames.push_back({ s, -s });
        }
        double fastest = 1.0e30;
        int found = 0;
        for (int round = 0; round < 20; ++round)
        {
            const auto start = std::chrono::steady_clock::now();
            found += capture.detectLoop(frames) ? 1 : 0;
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            fastest = std::min(fastest, us);
        }
        std::printf("detectLoop 192 kHz note %3d: %8.1f us per search (%.2f %% of a 0.22 s check interval)%s\n", note,
                    fastest, 100.0 * fastest / 220000.0, found != 0 ? " [found a loop]" : "");
    }
    return 0;
}
