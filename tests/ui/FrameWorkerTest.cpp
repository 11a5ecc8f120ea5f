// The frame worker's lanes: owners sharing the one thread get their frames
// drawn, landed and shown apart, and one lane's frame in flight does not
// hold another lane's back.
#include "ui/foundation/FrameWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace frame_worker_test
{
using tembra::ui::FrameWorker;

void runLoopUntil(const std::function<bool()>& done)
{
    for (int turn = 0; turn < 500 && !done(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

TEST(FrameWorkerLanes, EachLaneDrawsLandsAndShowsItsOwnFrames)
{
    juce::WaitableEvent laneZeroGate(true);
    std::array<std::atomic<int>, 3> drawnFrame { -1, -1, -1 };
    std::vector<int> landings;
    FrameWorker worker(
        "lanes", 3,
        [&](int lane, int frame)
        {
            if (lane == 0)
                laneZeroGate.wait(10000);
            drawnFrame[static_cast<size_t>(lane)].store(frame);
        },
        [&](int lane) { landings.push_back(lane); });
    ASSERT_EQ(worker.lanes(), 3);

    // Lane 0's frame is held on the worker; lane 1's goes after it.
    const int first = worker.begin(0);
    ASSERT_GE(first, 0);
    worker.submit(first, 0);
    EXPECT_EQ(worker.begin(0), -1) << "lane 0 has a frame in flight";
    const int second = worker.begin(1);
    ASSERT_GE(second, 0) << "lane 1 is free while lane 0's frame is in flight";
    worker.submit(second, 1);
    EXPECT_TRUE(worker.busy(0));
    EXPECT_TRUE(worker.busy(1));
    EXPECT_FALSE(worker.busy(2));
    EXPECT_EQ(worker.shown(2), -1);

    laneZeroGate.signal();
    runLoopUntil([&] { return !worker.busy(0) && !worker.busy(1); });
    EXPECT_EQ(drawnFrame[0].load(), first);
    EXPECT_EQ(drawnFrame[1].load(), second);
    EXPECT_EQ(drawnFrame[2].load(), -1) << "lane 2 sent nothing";
    EXPECT_EQ(worker.shown(0), first);
    EXPECT_EQ(worker.shown(1), second);
    EXPECT_EQ(worker.shown(2), -1);
    std::sort(landings.begin(), landings.end());
    EXPECT_EQ(landings, (std::vector<int> { 0, 1 }));

    // A newer frame of lane 1 replaces its shown one; lane 0's stays.
    const int third = worker.begin(1);
    ASSERT_GE(third, 0);
    EXPECT_NE(third, second) << "the shown frame is not handed out";
    worker.submit(third, 1);
    runLoopUntil([&] { return !worker.busy(1); });
    EXPECT_EQ(worker.shown(1), third);
    EXPECT_EQ(worker.shown(0), first);
    EXPECT_EQ(landings.size(), 3u);
    EXPECT_EQ(landings.back(), 1);

    // A frame drawn by the caller shows at once, in its lane alone.
    const int now = worker.begin(2);
    ASSERT_GE(now, 0);
    worker.showNow(now, 2);
    EXPECT_EQ(worker.shown(2), now);
    EXPECT_FALSE(worker.busy(2));
    EXPECT_EQ(worker.shown(1), third);
}
} // namespace frame_worker_test
