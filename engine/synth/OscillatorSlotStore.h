// Per-copy state of the voices' oscillators, built per oscillator slot on demand.
//
// Some state only one kind of source reads (the Overtone engine's banks, the
// players of a bank's recording) and is held for every unison copy of every
// voice: 64 x 16 copies per slot. The store builds a slot's states only when
// asked, off the audio thread, and keeps them for its own life; the audio
// thread lends new states to the voices after one counter read per block and
// never allocates.
#pragma once

#include "engine/core/LargeZeroedBlock.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tembra
{
template <class State>
class OscillatorSlotStore
{
public:
    static constexpr int slotCount = 4;
    static constexpr int copiesPerVoice = 16;
    static constexpr std::uint32_t allSlots = (1u << slotCount) - 1u;

    explicit OscillatorSlotStore(int voiceCount) noexcept : voices(voiceCount) {}
    ~OscillatorSlotStore()
    {
        for (std::size_t k = 0; k < states.size(); ++k)
            if (states[k] != nullptr)
                std::destroy_n(states[k], stateCount());
    }
    OscillatorSlotStore(const OscillatorSlotStore&) = delete;
    OscillatorSlotStore& operator=(const OscillatorSlotStore&) = delete;

    // [message] Builds the states of the slots in slotMask that have none
    // (never two calls at once; never the audio thread). Returns the slots built.
    int build(std::uint32_t slotMask)
    {
        int built = 0;
        const std::uint32_t done = published.load(std::memory_order_acquire);
        for (int k = 0; k < slotCount; ++k)
        {
            const std::uint32_t bit = 1u << k;
            if ((slotMask & bit) == 0 || (done & bit) != 0)
                continue;
            auto& memory = blocks[static_cast<std::size_t>(k)];
            memory = LargeZeroedBlock(stateCount() * sizeof(State));
            auto* first = static_cast<State*>(memory.data());
            std::uninitialized_value_construct_n(first, stateCount());
            states[static_cast<std::size_t>(k)] = first;
            published.fetch_or(bit, std::memory_order_acq_rel);
            ++built;
        }
        return built;
    }

    // [any] Slots whose states are built.
    std::uint32_t builtMask() const noexcept { return published.load(std::memory_order_acquire); }

    // [audio] lend(slot, voice, states) with the 16 states of each voice for
    // every slot built since the last call (one counter read when none was).
    template <class Lend>
    void lendNew(Lend&& lend) noexcept
    {
        const std::uint32_t mask = published.load(std::memory_order_acquire);
        if (mask == lent)
            return;
        for (int k = 0; k < slotCount; ++k)
            if ((mask & ~lent & (1u << k)) != 0)
                for (int v = 0; v < voices; ++v)
                    lend(k, v, states[static_cast<std::size_t>(k)] + static_cast<std::ptrdiff_t>(v) * copiesPerVoice);
        lent = mask;
    }

    // [audio] The 16 states of `voice` for slot k as lent so far (null: not lent yet).
    State* lentStates(int slot, int voice) const noexcept
    {
        if ((lent & (1u << slot)) == 0)
            return nullptr;
        return states[static_cast<std::size_t>(slot)] + static_cast<std::ptrdiff_t>(voice) * copiesPerVoice;
    }
    // [audio] Slots lent so far.
    std::uint32_t lentMask() const noexcept { return lent; }

private:
    std::size_t stateCount() const noexcept { return static_cast<std::size_t>(voices) * copiesPerVoice; }
    int voices;
    std::array<LargeZeroedBlock, slotCount> blocks;
    std::array<State*, slotCount> states {}; // written once each, before its bit
    std::atomic<std::uint32_t> published { 0 };
    std::uint32_t lent = 0; // audio thread
};
} // namespace tembra
