// Frames of moving pictures drawn on a thread of their own. Each owner (a
// lane) keeps three frames and fills a free one on the message thread; the
// worker runs the draw on it; when it lands the `landed` of its lane runs on
// the message thread and the frame is the lane's shown one until a newer
// one of the lane lands. The message thread never waits: while a lane's
// frame is queued or being drawn no other of that lane is handed out.
// Several lanes share the one thread, which draws their queued frames in
// turn.
//
// Three frames a lane: the shown one, at most one queued or being drawn,
// and one landed and not yet picked up. [message, worker]
#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tembra::ui
{
class FrameWorker : private juce::Thread, private juce::AsyncUpdater
{
public:
    static constexpr int frameCount = 3;

    // One lane: `draw` runs on the worker with a frame's index; `landed` on
    // the message thread after a frame lands.
    FrameWorker(const juce::String& name, std::function<void(int)> draw, std::function<void()> landed);
    // `lanes` lanes (at least one): `draw` gets the lane and the frame,
    // `landed` the lane whose frame landed.
    FrameWorker(const juce::String& name, int lanes, std::function<void(int, int)> draw,
                std::function<void(int)> landed);
    ~FrameWorker() override; // stops the worker (waits for a frame being drawn)

    // Message thread; `lane` from 0 to lanes - 1. A free frame's index, or
    // -1 while one of the lane is queued or being drawn.
    int begin(int lane = 0) const noexcept;
    // Queues the frame `begin` gave.
    void submit(int frame, int lane = 0);
    // Makes the frame `begin` gave, drawn by the caller, the shown one now.
    void showNow(int frame, int lane = 0);
    // The lane's shown frame's index, or -1.
    int shown(int lane = 0) const noexcept;
    // Whether a frame of the lane is queued or being drawn, or landed and not yet shown.
    bool busy(int lane = 0) const noexcept;
    int lanes() const noexcept { return laneCount; }

private:
    enum class FrameState : int
    {
        free,
        queued, // the worker's until it lands
        landed,
        shown
    };

    struct Lane
    {
        std::array<std::atomic<FrameState>, frameCount> states;
        std::array<std::uint64_t, frameCount> sequences {};
        std::uint64_t nextSequence = 1;
    };

    void run() override;
    void handleAsyncUpdate() override;
    static void show(Lane& lane, std::size_t frame);
    Lane& laneAt(int lane) const noexcept { return laneStates[static_cast<std::size_t>(lane)]; }

    int laneCount;
    std::unique_ptr<Lane[]> laneStates;
    std::function<void(int, int)> onDraw;
    std::function<void(int)> onLanded;
};
} // namespace tembra::ui
