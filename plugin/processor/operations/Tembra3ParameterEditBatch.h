// Tembra3ParameterEditBatch: brackets message-thread operations that rewrite
// several parameters the audio thread must see together. A nesting depth
// (message thread only) and a 64-bit sequence that is odd while the outermost
// batch is open. The audio thread reads the sequence before and after it
// fills a guarded share of the parameter record and keeps its last
// consistent copy when the sequence was odd or moved.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class Tembra3ParameterEditBatch
{
public:
    // onOutermostOpen runs right after the outermost batch opens (the pending
    // MIDI XY values are written there, before the batch's first write).
    explicit Tembra3ParameterEditBatch(std::function<void()> onOutermostOpen = {});

    // [message]
    void enter();
    void leave();
    int depth() const noexcept { return depth_; }

    // [any] Acquire load of the sequence.
    std::uint64_t readSequence() const noexcept { return sequence_.load(std::memory_order_acquire); }
    const std::atomic<std::uint64_t>& sequence() const noexcept { return sequence_; }

    // [any] True when nothing was batch-edited between two readings.
    static constexpr bool quiet(std::uint64_t before, std::uint64_t after) noexcept
    {
        return (before & 1u) == 0 && before == after;
    }

    // Enters on construction and leaves on destruction, also when an exception leaves the scope.
    class Scope
    {
    public:
        explicit Scope(Tembra3ParameterEditBatch& b) : batch(b) { batch.enter(); }
        ~Scope() { batch.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Tembra3ParameterEditBatch& batch;
    };

private:
    std::function<void()> outermostOpened;
    int depth_ = 0;
    std::atomic<std::uint64_t> sequence_ { 0 };
};
