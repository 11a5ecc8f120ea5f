// The output analysis tap's publication under ThreadSanitizer: one writer
// publishing block readings while readers copy them. Every reading a reader
// gets is whole: its four values belong to one block.
#include "plugin/processor/output/Tembra3OutputAnalysisTap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(OutputAnalysisTapTsan, ConcurrentReadersSeeWholeReadings)
{
    Tembra3OutputAnalysisTap tap;
    tap.prepare(48000.0);
    tap.setEnabled(true);
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, fresh { 0 };

    auto reader = [&] {
        std::uint32_t last = 0;
        while (!done.load(std::memory_order_acquire))
        {
            const auto r = tap.read();
            if (r.sequence == 0 || r.leftRms == 0.0f) // torn-read fallback, or the zeros of prepare
                continue;
            // Left and right carry the same signal at fixed ratios: a mixed copy breaks them.
            if (std::abs(r.rightRms - 0.5f * r.leftRms) > 1.0e-6f * std::max(r.leftRms, 1.0f) || r.correlation < 0.999f)
                torn.fetch_add(1);
            if (r.sequence != last)
                fresh.fetch_add(1);
            last = r.sequence;
        }
    };
    std::thread a(reader), b(reader);

    std::vector<float> l(64), r(64);
    for (int block = 0; block < 20000; ++block)
    {
        const float level = 0.1f + 0.8f * (float) (block % 50) / 50.0f;
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = level * ((i % 2) != 0 ? 1.0f : -1.0f);
            r[i] = 0.5f * l[i];
        }
        tap.process(l.data(), r.data(), 64);
    }
    done.store(true, std::memory_order_release);
    a.join();
    b.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(fresh.load(), 0);
}
