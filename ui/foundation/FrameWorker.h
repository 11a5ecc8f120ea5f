// Frames of a moving picture drawn on a thread of their own. The owner keeps
// three frames and fills a free one on the message thread; the worker runs
// the owner's draw on it; when it lands the owner's `landed` runs on the
// message thread and the frame is the shown one until a newer one lands.
// The message thread never waits: while a frame is queued or being drawn
// no other is handed out.
//
// Three frames: the shown one, at most one queued or being drawn, and one
// landed and not yet picked up. [message, worker]
#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace tembra::ui
{
class FrameWorker : private juce::Thread, private juce::AsyncUpdater
{
public:
    static constexpr int frameCount = 3;

    // `draw` runs on the worker with a frame's index; `landed` on the message
    // thread after a frame lands.
    FrameWorker(const juce::String& name, std::function<void(int)> draw, std::function<void()> landed);
    ~FrameWorker() override; // stops the worker (waits for a frame being drawn)

    // Message thread. A free frame's index, or -1 while one is queued or
    // being drawn.
    int begin() const noexcept;
    // Queues the frame `begin` gave.
    void submit(int frame);
    // Makes the frame `begin` gave, drawn by the caller, the shown one now.
    void showNow(int frame);
    // The shown frame's index, or -1.
    int shown() const noexcept;
    // Whether a frame is queued or being drawn, or landed and not yet shown.
    bool busy() const noexcept;

private:
    enum class FrameState : int
    {
        free,
        queued, // the worker's until it lands
        landed,
        shown
    };

    void run() override;
    void handleAsyncUpdate() override;
    void show(std::size_t frame);

    std::array<std::atomic<FrameState>, frameCount> states;
    std::array<std::uint64_t, frameCount> sequences {};
    std::uint64_t nextSequence = 1;
    std::function<void(int)> onDraw;
    std::function<void()> onLanded;
};
} // namespace tembra::ui
