// Hands replaced impulse responses from the audio thread to the message
// thread, so that the audio thread never drops the last reference of one
// (destroying a response frees large buffers; it must not happen inside the
// audio callback).
//
// Single producer (the rack's audio-thread intake), single consumer (the
// message thread's release call); a fixed ring of shared pointers with two
// atomic indices. push() moves a pointer in only when a slot is free and
// otherwise leaves it with the caller, who keeps using the old response and
// tries again with the next block. Moving a shared pointer into an empty slot
// neither allocates nor destroys anything.
#pragma once

#include "engine/fxrack/ImpulseReverb.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace tembra
{
class ImpulseRetireQueue
{
public:
    static constexpr std::size_t capacity = 64;

    ImpulseRetireQueue() = default;
    ImpulseRetireQueue(const ImpulseRetireQueue&) = delete;
    ImpulseRetireQueue& operator=(const ImpulseRetireQueue&) = delete;

    // [audio] True when the pointer was taken (it is then empty).
    bool push(std::shared_ptr<ImpulseReverb>& retired) noexcept
    {
        const std::size_t head = writeIndex.load(std::memory_order_relaxed);
        const std::size_t tail = readIndex.load(std::memory_order_acquire);
        if (head - tail >= capacity)
            return false;
        slots[head % capacity] = std::move(retired);
        writeIndex.store(head + 1, std::memory_order_release);
        return true;
    }

    // [message] Drops every queued pointer here; returns how many there were.
    std::size_t releaseAll() noexcept
    {
        std::size_t released = 0;
        std::size_t tail = readIndex.load(std::memory_order_relaxed);
        const std::size_t head = writeIndex.load(std::memory_order_acquire);
        while (tail != head)
        {
            std::shared_ptr<ImpulseReverb> dying = std::move(slots[tail % capacity]);
            dying.reset();
            ++tail;
            ++released;
            readIndex.store(tail, std::memory_order_release);
        }
        return released;
    }

    // [any] Pointers waiting for release.
    std::size_t pending() const noexcept
    {
        return writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
    }

private:
    std::array<std::shared_ptr<ImpulseReverb>, capacity> slots {};
    std::atomic<std::size_t> writeIndex {0};
    std::atomic<std::size_t> readIndex {0};
};
} // namespace tembra
