/*
 * Checks when a shared-pointer slot lets go of a replaced value, and that loads stay valid while
 * another thread stores. The first test counts destructor calls; the second reads rising numbers
 * until the writer sets a stop flag.
 */
#include "engine/core/NativeAtomicSharedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(NativeAtomicSharedPtr, PublishesAndReleasesTheOldValueOnTheStoringThread)
{
    struct Tracked
    {
        explicit Tracked(std::atomic<int>& d) : destroyed(d) {}
        ~Tracked() { destroyed.fetch_add(1); }
        std::atomic<int>& destroyed;
    };
    std::atomic<int> destroyed { 0 };
    tembra::platform::NativeAtomicSharedPtr<const Tracked> slot(std::make_shared<const Tracked>(destroyed));
    auto held = slot.load();
    slot.store(std::make_shared<const Tracked>(destroyed));
    EXPECT_EQ(destroyed.load(), 0) << "a reader's copy keeps the old value alive";
    // The slot dropped the old value at the store, so this copy is its last owner.
    held.reset();
    EXPECT_EQ(destroyed.load(), 1);
    auto previous = slot.exchange(nullptr);
    EXPECT_NE(previous, nullptr);
    EXPECT_EQ(slot.load(), nullptr);
}

TEST(NativeAtomicSharedPtr, ConcurrentLoadsAlwaysSeeAWholeValue)
{
    tembra::platform::NativeAtomicSharedPtr<const int> slot(std::make_shared<const int>(0));
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int i = 1; i < 20000; ++i)
            slot.store(std::make_shared<const int>(i));
        stop = true;
    });
    int last = 0;
    bool ordered = true;
    while (!stop)
    {
        const auto v = slot.load();
        ASSERT_NE(v, nullptr);
        // The writer only stores rising numbers, so a smaller one would mean an older value came
        // back after a newer one.
        ordered = ordered && *v >= last;
        last = *v;
    }
    writer.join();
    EXPECT_TRUE(ordered);
}
