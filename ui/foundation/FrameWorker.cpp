#include "ui/foundation/FrameWorker.h"

#include <utility>

namespace tembra::ui
{
FrameWorker::FrameWorker(const juce::String& name, std::function<void(int)> draw, std::function<void()> landed)
    : juce::Thread(name), onDraw(std::move(draw)), onLanded(std::move(landed))
{
    for (auto& s : states)
        s.store(FrameState::free);
    startThread();
}

FrameWorker::~FrameWorker()
{
    signalThreadShouldExit();
    notify();
    stopThread(10000);
    cancelPendingUpdate();
}

int FrameWorker::begin() const noexcept
{
    for (const auto& s : states)
        if (s.load(std::memory_order_acquire) == FrameState::queued)
            return -1;
    for (std::size_t k = 0; k < states.size(); ++k)
        if (states[k].load(std::memory_order_relaxed) == FrameState::free)
            return static_cast<int>(k);
    return -1;
}

void FrameWorker::submit(int frame)
{
    const auto k = static_cast<std::size_t>(frame);
    sequences[k] = nextSequence++;
    states[k].store(FrameState::queued, std::memory_order_release);
    notify();
}

void FrameWorker::showNow(int frame)
{
    const auto k = static_cast<std::size_t>(frame);
    sequences[k] = nextSequence++;
    show(k);
}

int FrameWorker::shown() const noexcept
{
    for (std::size_t k = 0; k < states.size(); ++k)
        if (states[k].load(std::memory_order_relaxed) == FrameState::shown)
            return static_cast<int>(k);
    return -1;
}

bool FrameWorker::busy() const noexcept
{
    for (const auto& s : states)
        if (const auto state = s.load(std::memory_order_acquire); state == FrameState::queued || state == FrameState::landed)
            return true;
    return false;
}

void FrameWorker::run()
{
    while (!threadShouldExit())
    {
        wait(-1);
        for (std::size_t k = 0; k < states.size() && !threadShouldExit(); ++k)
            if (states[k].load(std::memory_order_acquire) == FrameState::queued)
            {
                onDraw(static_cast<int>(k));
                states[k].store(FrameState::landed, std::memory_order_release);
                triggerAsyncUpdate();
            }
    }
}

// Every landed or shown frame but `frame` is freed; a frame still queued
// stays the worker's.
void FrameWorker::show(std::size_t frame)
{
    for (std::size_t k = 0; k < states.size(); ++k)
        if (k != frame)
            if (const auto s = states[k].load(std::memory_order_relaxed); s == FrameState::shown || s == FrameState::landed)
                states[k].store(FrameState::free, std::memory_order_relaxed);
    states[frame].store(FrameState::shown, std::memory_order_relaxed);
}

void FrameWorker::handleAsyncUpdate()
{
    std::size_t newest = states.size();
    for (std::size_t k = 0; k < states.size(); ++k)
        if (states[k].load(std::memory_order_acquire) == FrameState::landed
            && (newest == states.size() || sequences[k] > sequences[newest]))
            newest = k;
    if (newest == states.size())
        return;
    show(newest);
    if (onLanded)
        onLanded();
}
} // namespace tembra::ui
