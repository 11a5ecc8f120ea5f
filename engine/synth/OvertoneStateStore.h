// The voices' Overtone engine state, built per oscillator slot on demand.
//
// Every unison copy of every voice needs about 50 KB of state for the
// Overtone engine alone (its overtone bank and partial core); held for all
// four slots of 64 voices that was some 200 MiB whatever played. The store
// builds the state of a slot's 64 x 16 copies only when asked, off the audio
// thread, and keeps it for its own life; the audio thread lends new states to
// the voices after one counter read per block and never allocates. A voice
// oscillator without a state plays the Overtone engine as silence.
#pragma once

#include "engine/core/LargeZeroedBlock.h"
#include "engine/oscillators/Oscillator.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tembra
{
class OvertoneStateStore
{
public:
    static constexpr int slotCount = 4;
    static constexpr int copiesPerVoice = 16;

    explicit OvertoneStateStore(int voiceCount) noexcept : voices(voiceCount) {}
    ~OvertoneStateStore()
    {
        for (std::size_t k = 0; k < states.size(); ++k)
            if (states[k] != nullptr)
                std::destroy_n(states[k], stateCount());
    }
    OvertoneStateStore(const OvertoneStateStore&) = delete;
    OvertoneStateStore& operator=(const OvertoneStateStore&) = delete;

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
            memory = LargeZeroedBlock(stateCount() * sizeof(OvertoneEngineState));
            auto* first = static_cast<OvertoneEngineState*>(memory.data());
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

    // [any] The oscillator slots whose source plays the Overtone engine.
    template <class Sources>
    static std::uint32_t slotsPlaying(const Sources& oscillatorSources) noexcept
    {
        std::uint32_t mask = 0;
        for (int k = 0; k < slotCount && k < static_cast<int>(oscillatorSources.size()); ++k)
            if (oscillatorSources[static_cast<std::size_t>(k)].engine == static_cast<std::int32_t>(SourceEngine::overtone))
                mask |= 1u << k;
        return mask;
    }

private:
    std::size_t stateCount() const noexcept { return static_cast<std::size_t>(voices) * copiesPerVoice; }
    int voices;
    std::array<LargeZeroedBlock, slotCount> blocks;
    std::array<OvertoneEngineState*, slotCount> states {}; // written once each, before its bit
    std::atomic<std::uint32_t> published { 0 };
    std::uint32_t lent = 0; // audio thread
};
} // namespace tembra
