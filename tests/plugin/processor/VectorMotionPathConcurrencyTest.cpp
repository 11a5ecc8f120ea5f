// The audio thread's copy of the recorded path while the message thread keeps
// publishing: every copy the reader accepts is one whole publication, never a
// mix of two. Every publication writes points that all carry its own number
// and a count derived from it, so a torn copy shows at once. (Build with
// -fsanitize=thread to check the hand-over for data races as well.)
#include "plugin/state/Tembra3VectorMotionPathState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
tembra::RecordedVectorPath generation(int g)
{
    tembra::RecordedVectorPath p;
    p.count = 2 + g % 255;
    p.timed = (g % 2) == 1;
    p.cycleSeconds = 0.5f + (float) (g % 100);
    const float v = (float) g / 4096.0f; // exact, and below 1 for every g used
    for (int i = 0; i < p.count; ++i)
    {
        p.points[(size_t) i] = { v, -v };
        if (p.timed)
            p.times[(size_t) i] = (float) i / (float) (p.count - 1);
    }
    return p;
}
} // namespace

TEST(VectorPathConcurrency, TheReaderNeverSeesATornPath)
{
    juce::ValueTree tree("Tembra3State");
    Tembra3VectorMotionPathState state(tree);
    constexpr int publications = 3000;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, copies { 0 };

    std::thread reader([&] {
        std::uint64_t lastRevision = 0;
        while (!done.load(std::memory_order_acquire))
        {
            const auto& p = state.audioSnapshot();
            if (p.revision == lastRevision)
                continue;
            if (p.revision < lastRevision || (p.revision & 1u) != 0)
                torn.fetch_add(1);
            lastRevision = p.revision;
            if (p.count == 0)
                continue; // the construction's publication: no path stored yet
            copies.fetch_add(1);
            const float v = p.points[0].x;
            const auto expected = generation((int) std::lround(v * 4096.0f));
            bool whole = p.count == expected.count && p.timed == expected.timed && p.cycleSeconds == expected.cycleSeconds;
            for (int i = 0; i < p.count && whole; ++i)
                whole = p.points[(size_t) i].x == v && p.points[(size_t) i].y == -v
                        && (!p.timed || p.times[(size_t) i] == expected.times[(size_t) i]);
            if (!whole)
                torn.fetch_add(1);
        }
    });

    for (int g = 1; g <= publications; ++g)
        state.set(generation(g), nullptr);
    done.store(true, std::memory_order_release);
    reader.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(copies.load(), 0);
    // After the last publication the next block takes it whole.
    const auto& last = state.audioSnapshot();
    EXPECT_TRUE(last == [&] {
        auto p = generation(publications);
        p.revision = last.revision;
        return p;
    }());
}
