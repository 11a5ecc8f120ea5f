// Fixed pool of voices that never move.
//
// The voices are built once, in one zeroed allocation (LargeZeroedBlock: huge
// pages where the system has them), each constructor running on zeroed memory,
// in index order. The engine reaches them
// only through the slot pointers; the polyphony limit reorders those pointers
// (swaps), never the voices themselves, so a voice's identity and memory stay
// put for the engine's whole life.
//
// Templated on the voice type as well as the count so the pool and the
// allocation logic built on it can be exercised with small stand-in voices.
#pragma once

#include "engine/core/LargeZeroedBlock.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace tembra
{
template <class VoiceT, int Count>
class StableVoicePool
{
public:
    static constexpr int size = Count;

    // [message] Builds every voice; on a failure the voices built so far are
    // destroyed in reverse order, the storage is released and the failure
    // propagates.
    StableVoicePool()
    {
        static_assert(alignof(VoiceT) <= 64, "the block is aligned to 64 bytes");
        memory = LargeZeroedBlock(sizeof(VoiceT) * static_cast<std::size_t>(Count));
        storage = static_cast<VoiceT*>(memory.data());
        int built = 0;
        try
        {
            for (; built < Count; ++built)
                ::new (static_cast<void*>(storage + built)) VoiceT();
        }
        catch (...)
        {
            while (built > 0)
                storage[--built].~VoiceT();
            storage = nullptr;
            throw;
        }
        for (int i = 0; i < Count; ++i)
            slots[static_cast<std::size_t>(i)] = storage + i;
    }

    ~StableVoicePool()
    {
        for (int i = Count; i-- > 0;)
            storage[i].~VoiceT();
    }

    StableVoicePool(const StableVoicePool&) = delete;
    StableVoicePool& operator=(const StableVoicePool&) = delete;

    // [audio] The voice in slot i (0..Count-1).
    VoiceT& operator[](int slot) noexcept { return *slots[static_cast<std::size_t>(slot)]; }
    const VoiceT& operator[](int slot) const noexcept { return *slots[static_cast<std::size_t>(slot)]; }

    // [audio] The voice built as number i, whatever slot it sits in now.
    VoiceT& voice(int index) noexcept { return storage[index]; }
    const VoiceT& voice(int index) const noexcept { return storage[index]; }

    // [audio] Index the voice in slot i was built with.
    int voiceIndexInSlot(int slot) const noexcept
    {
        return static_cast<int>(slots[static_cast<std::size_t>(slot)] - storage);
    }

    // [audio] Exchanges two slot pointers; the voices stay where they are.
    void swapSlots(int a, int b) noexcept
    {
        std::swap(slots[static_cast<std::size_t>(a)], slots[static_cast<std::size_t>(b)]);
    }

private:
    LargeZeroedBlock memory;
    VoiceT* storage = nullptr;
    std::array<VoiceT*, static_cast<std::size_t>(Count)> slots {};
};

} // namespace tembra
