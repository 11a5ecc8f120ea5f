/*
 * Hands frames between the message thread and one worker through an atomic state per frame,
 * without a lock. A frame goes from free to queued in submit, to landed in run once drawn, and to
 * shown in handleAsyncUpdate, which frees the one shown before; showNow goes straight to shown
 * without the worker. The caller takes an index from begin, fills that frame, then passes the
 * index to submit or showNow.
 */
#include "ui/foundation/FrameWorker.h"

#include <algorithm>
#include <utility>

namespace tembra::ui
{
FrameWorker::FrameWorker(const juce::String& name, std::function<void(int)> draw, std::function<void()> landed)
    : FrameWorker(
          name, 1, [draw = std::move(draw)](int, int frame) { draw(frame); },
          [landed = std::move(landed)](int)
          {
              // The wrapper around it is never empty, so the check in handleAsyncUpdate cannot
              // catch an empty `landed`.
              if (landed)
                  landed();
          })
{
}

FrameWorker::FrameWorker(const juce::String& name, int lanes, std::function<void(int, int)> draw,
                         std::function<void(int)> landed)
    : juce::Thread(name),
      laneCount(std::max(lanes, 1)),
      laneStates(new Lane[static_cast<std::size_t>(laneCount)]),
      onDraw(std::move(draw)),
      onLanded(std::move(landed))
{
    // Before C++20 a default-constructed atomic holds no defined value. The thread starts last
    // because run reads the states and onDraw.
    for (int l = 0; l < laneCount; ++l)
        for (auto& s : laneAt(l).states)
            s.store(FrameState::free);
    startThread();
}

FrameWorker::~FrameWorker()
{
    signalThreadShouldExit();
    notify();
    stopThread(10000);
    // Comes after the stop, since a running worker could still trigger another update.
    cancelPendingUpdate();
}

int FrameWorker::begin(int lane) const noexcept
{
    const auto& states = laneAt(lane).states;
    for (const auto& s : states)
        if (s.load(std::memory_order_acquire) == FrameState::queued)
            return -1;
    for (std::size_t k = 0; k < states.size(); ++k)
        if (states[k].load(std::memory_order_relaxed) == FrameState::free)
            return static_cast<int>(k);
    // With 0 shown and both 1 and 2 landed, none is free until handleAsyncUpdate shows one and
    // frees the others.
    return -1;
}

void FrameWorker::submit(int frame, int lane)
{
    auto& l = laneAt(lane);
    const auto k = static_cast<std::size_t>(frame);
    l.sequences[k] = l.nextSequence++;
    // The release pairs with the acquire in run, so the worker sees everything written to the
    // frame before submit.
    l.states[k].store(FrameState::queued, std::memory_order_release);
    notify();
}

void FrameWorker::showNow(int frame, int lane)
{
    auto& l = laneAt(lane);
    const auto k = static_cast<std::size_t>(frame);
    l.sequences[k] = l.nextSequence++;
    show(l, k);
}

int FrameWorker::shown(int lane) const noexcept
{
    const auto& states = laneAt(lane).states;
    for (std::size_t k = 0; k < states.size(); ++k)
        if (states[k].load(std::memory_order_relaxed) == FrameState::shown)
            return static_cast<int>(k);
    return -1;
}

bool FrameWorker::busy(int lane) const noexcept
{
    for (const auto& s : laneAt(lane).states)
        if (const auto state = s.load(std::memory_order_acquire); state == FrameState::queued || state == FrameState::landed)
            return true;
    return false;
}

void FrameWorker::run()
{
    while (!threadShouldExit())
    {
        // A notify that comes during the scan below is kept, so the next wait returns at once and
        // the new frame is found.
        wait(-1);
        for (int lane = 0; lane < laneCount; ++lane)
        {
            auto& states = laneAt(lane).states;
            for (std::size_t k = 0; k < states.size() && !threadShouldExit(); ++k)
                if (states[k].load(std::memory_order_acquire) == FrameState::queued)
                {
                    onDraw(lane, static_cast<int>(k));
                    states[k].store(FrameState::landed, std::memory_order_release);
                    triggerAsyncUpdate();
                }
        }
    }
}

// Every landed or shown frame of the lane but `frame` is freed; a frame
// still queued stays the worker's.
void FrameWorker::show(Lane& lane, std::size_t frame)
{
    auto& states = lane.states;
    for (std::size_t k = 0; k < states.size(); ++k)
        if (k != frame)
            if (const auto s = states[k].load(std::memory_order_relaxed); s == FrameState::shown || s == FrameState::landed)
                states[k].store(FrameState::free, std::memory_order_relaxed);
    states[frame].store(FrameState::shown, std::memory_order_relaxed);
}

// One message picks up what landed in every lane.
void FrameWorker::handleAsyncUpdate()
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        auto& l = laneAt(lane);
        // size() stands for none found. If 1 and 2 landed before this message ran, with sequences
        // 5 and 6, 2 is shown and 1 is freed.
        std::size_t newest = l.states.size();
        for (std::size_t k = 0; k < l.states.size(); ++k)
            if (l.states[k].load(std::memory_order_acquire) == FrameState::landed
                && (newest == l.states.size() || l.sequences[k] > l.sequences[newest]))
                newest = k;
        if (newest == l.states.size())
            continue;
        // Comes before the callback, so that shown(lane) already gives the new frame inside it.
        show(l, newest);
        if (onLanded)
            onLanded(lane);
    }
}
} // namespace tembra::ui
