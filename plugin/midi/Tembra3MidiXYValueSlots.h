// The 27 MIDI XY value slots: one per target (0-3 scene layers, 4 the vector,
// 5-8 factory scenes 1-4) and component (0 X, 1 Y, 2 depth). The audio thread
// writes a pending word (value 0..1 as float bits in bits 0-31, the batch's
// sequence number in bits 32-63); the message thread copies a word it has
// handled into the applied slot. A slot is pending while the two differ, so
// writing the same value again still counts as new, and a word is compared
// whole, so a half-written value is never applied.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

class Tembra3MidiXYValueSlots
{
public:
    static constexpr int targetCount = 9;
    static constexpr int componentCount = 3;
    static constexpr int slotCount = targetCount * componentCount;
    static constexpr int vectorTarget = 4;

    static constexpr int slot(int target, int component) noexcept { return target * componentCount + component; }
    static float valueOf(std::uint64_t word) noexcept { return std::bit_cast<float>(static_cast<std::uint32_t>(word)); }
    static std::uint64_t makeWord(float value, std::uint32_t sequence) noexcept
    {
        return (static_cast<std::uint64_t>(sequence) << 32) | std::bit_cast<std::uint32_t>(value);
    }

    // [any]
    std::uint64_t pendingWord(int s) const noexcept { return pending[index(s)].load(std::memory_order_acquire); }
    bool isPending(int s) const noexcept { return pendingWord(s) != applied[index(s)].load(std::memory_order_acquire); }
    // The pending value of a slot, or the fallback when nothing is pending. [any]
    float held(int target, int component, float fallback) const noexcept
    {
        if (target < 0 || target >= targetCount || component < 0 || component >= componentCount)
            return fallback;
        const int s = slot(target, component);
        const auto word = pendingWord(s);
        return word != applied[index(s)].load(std::memory_order_acquire) ? valueOf(word) : fallback;
    }

    // [audio]
    void store(int s, float value, std::uint32_t sequence) noexcept
    {
        pending[index(s)].store(makeWord(value, sequence), std::memory_order_release);
    }

    // [message] Marks a handled word as applied.
    void markApplied(int s, std::uint64_t word) noexcept { applied[index(s)].store(word, std::memory_order_release); }
    // [message] Every pending word becomes applied: nothing pending is ever written.
    void discard() noexcept
    {
        for (int s = 0; s < slotCount; ++s)
            markApplied(s, pendingWord(s));
    }

private:
    static constexpr std::size_t index(int s) noexcept { return static_cast<std::size_t>(s); }

    std::array<std::atomic<std::uint64_t>, slotCount> pending {};
    std::array<std::atomic<std::uint64_t>, slotCount> applied {};
};
