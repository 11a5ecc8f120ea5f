// The telemetry hand-over between the audio thread and readers on other
// threads, built with ThreadSanitizer: a reader never sees a torn record and
// the hand-over has no data race.
#include "engine/records/VisualTelemetry.h"
#include "engine/synth/TelemetryPublication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace
{
using Publication = tembra::TelemetryPublication<tembra::VisualTelemetry>;

// A record whose every field says n.
tembra::VisualTelemetry stamped(int n)
{
    tembra::VisualTelemetry t {};
    t.activeVoiceCount = n;
    t.note = n;
    t.velocity = static_cast<float>(n);
    t.scope.fill(static_cast<float>(n));
    t.heldKeyVelocity.fill(static_cast<std::uint8_t>(n & 0xff));
    t.frame.lfoRate.fill(static_cast<float>(n));
    return t;
}

bool consistent(const tembra::VisualTelemetry& t)
{
    const int n = t.activeVoiceCount;
    if (t.note != n || t.velocity != static_cast<float>(n))
        return false;
    for (float v : t.scope)
        if (v != static_cast<float>(n))
            return false;
    for (auto v : t.heldKeyVelocity)
        if (v != static_cast<std::uint8_t>(n & 0xff))
            return false;
    for (float v : t.frame.lfoRate)
        if (v != static_cast<float>(n))
            return false;
    return true;
}
} // namespace

TEST(TelemetryPublication, ConcurrentReadersNeverSeeATornRecord)
{
    auto publication = std::make_unique<Publication>();
    constexpr int writes = 5000;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, complete { 0 };
    std::atomic<std::uint32_t> lastSeen { 0 };

    auto reader = [&] {
        auto record = std::make_unique<tembra::VisualTelemetry>();
        std::uint32_t previous = 0;
        while (!done.load(std::memory_order_acquire))
        {
            std::uint32_t number = 0;
            if (!publication->read(*record, number))
                continue;
            if (!consistent(*record) || number < previous || (number & 1u) != 0)
                torn.fetch_add(1);
            previous = number;
            complete.fetch_add(1);
            lastSeen.store(number);
        }
    };
    std::thread a(reader), b(reader);
    auto record = std::make_unique<tembra::VisualTelemetry>();
    // At least `writes` records, and on until the readers have looked a while
    // (a busy machine may start them late).
    int written = 0;
    for (int n = 1; n <= writes || (complete.load() < 200 && n <= 5'000'000); ++n)
    {
        *record = stamped(n);
        publication->publish(*record);
        written = n;
        // Past the burst, gaps between writes: under the sanitizer a reader
        // may otherwise overlap every write and never finish one read.
        if (n > writes)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done.store(true, std::memory_order_release);
    a.join();
    b.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(complete.load(), 0);
    // Two per publication, for the life of the publication.
    EXPECT_EQ(publication->currentSequence(), static_cast<std::uint32_t>(2 * written));
    std::uint32_t number = 0;
    ASSERT_TRUE(publication->read(*record, number));
    EXPECT_EQ(number, static_cast<std::uint32_t>(2 * written));
    EXPECT_EQ(record->note, written);
}
