// The frame worker's lanes: owners sharing the one thread get their frames
// drawn, landed and shown apart, and one lane's frame in flight does not
// hold another lane's back; LFO tiles coming and going keep getting lanes.
#include "ui/foundation/FrameWorker.h"
#include "ui/tiles/LfoCurvePainter.h"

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

TEST(FrameWorkerLanes, LfoTilesThatLeaveAndComeBackStillDrawOnTheWorker)
{
    using tembra::ui::tiles::LfoCurvePainter;
    constexpr int tiles = 2;
    LfoCurvePainter painter(tiles);
    int landed = 0;
    // One frame through the worker: it lands and is the lane's shown one.
    const auto sendThrough = [&](int lane)
    {
        auto* frame = painter.begin(lane, 24, 16);
        ASSERT_NE(frame, nullptr) << "lane " << lane;
        frame->pixels = { 0, 0, 24, 16 };
        frame->plot = tembra::ui::tiles::lfoPlot({ 0.0f, 0.0f, 24.0f, 16.0f });
        frame->points.assign({ { 2.0f, 8.0f }, { 12.0f, 3.0f }, { 22.0f, 8.0f } });
        frame->role = juce::Colours::white;
        const int before = landed;
        painter.submit(*frame);
        runLoopUntil([&] { return landed > before && !painter.busy(lane); });
        EXPECT_EQ(landed, before + 1) << "lane " << lane;
        EXPECT_EQ(painter.shown(lane), frame) << "lane " << lane;
    };

    // A tile that holds its lane throughout; the other comes and goes
    // many more times than there are lanes.
    const int held = painter.join([&] { ++landed; });
    ASSERT_GE(held, 0);
    for (int round = 0; round < 4 * tiles; ++round)
    {
        const int lane = painter.join([&] { ++landed; });
        ASSERT_GE(lane, 0) << "round " << round;
        EXPECT_NE(lane, held) << "round " << round;
        sendThrough(lane);
        sendThrough(held);
        painter.leave(lane);
    }
    const int another = painter.join([] {});
    const int extra = painter.join([] {});
    EXPECT_GE(another, 0);
    EXPECT_EQ(extra, -1) << "every lane is held";
}
} // namespace frame_worker_test
