// Fixed pool of voices that never move.
//
// The voices live in one zeroed allocation (LargeZeroedBlock: huge pages where
// the system has them), each constructor running on zeroed memory, in index
// order. The engine reaches them only through the slot pointers; the
// polyphony limit reorders those pointers (swaps), never the voices
// themselves, so a voice's identity and memory stay put for the engine's
// whole life.
//
// Built on first sound, the pool builds no voice up front: a voice's memory
// stays untouched (unmapped) until build() runs its constructor, and until
// then every query reads one idle stand-in the pool builds instead. The stand-in
// answers as a voice that never sounded (not active, no key, age 0); what is
// written to it is lost. Whoever makes a voice sound asks for it with
// sounding(), which builds it through the build hook first.
//
// Templated on the voice type as well as the count so the pool and the
// allocation logic built on it can be exercised with small stand-in voices.
#pragma once

#include "engine/core/LargeZeroedBlock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace tembra
{
template <class VoiceT, int Count>
class StableVoicePool
{
public:
    static constexpr int size = Count;
    static_assert(Count >= 1 && Count <= 64, "one bit per voice");

    struct BuiltOnFirstSound
    {
        // Bytes of storage for each voice's own use (extraStorage()), in small
        // pages so that what a voice leaves untouched stays unmapped.
        std::size_t extraBytesPerVoice = 0;
    };

    // [message] Builds every voice; on a failure the voices built so far are
    // destroyed in reverse order, the storage is released and the failure
    // propagates.
    StableVoicePool()
    {
        reserve(0);
        int built = 0;
        try
        {
            for (; built < Count; ++built)
                build(built);
        }
        catch (...)
        {
            while (built > 0)
                voiceAt(--built).~VoiceT();
            storage = nullptr;
            builtMask = 0;
            throw;
        }
    }

    // [message] Builds the idle stand-in only; the voices wait for build().
    explicit StableVoicePool(BuiltOnFirstSound onFirstSound)
    {
        reserve(onFirstSound.extraBytesPerVoice);
        idle = std::make_unique<VoiceT>();
    }

    ~StableVoicePool()
    {
        for (int i = Count; i-- > 0;)
            if (isBuilt(i))
                voiceAt(i).~VoiceT();
    }

    StableVoicePool(const StableVoicePool&) = delete;
    StableVoicePool& operator=(const StableVoicePool&) = delete;

    // [audio] The voice in slot i (0..Count-1); the stand-in while it is not built.
    VoiceT& operator[](int slot) noexcept { return voice(voiceIndexInSlot(slot)); }
    const VoiceT& operator[](int slot) const noexcept { return voice(voiceIndexInSlot(slot)); }

    // [audio] The voice built as number i, whatever slot it sits in now; the
    // stand-in while it is not built.
    VoiceT& voice(int index) noexcept { return isBuilt(index) ? voiceAt(index) : *idle; }
    const VoiceT& voice(int index) const noexcept { return isBuilt(index) ? voiceAt(index) : *idle; }

    // The stand-in voices never built read as (null when all were built at once).
    VoiceT* standIn() noexcept { return idle.get(); }

    // [any] Whether voice i (by index) was built.
    bool isBuilt(int index) const noexcept { return ((builtMask >> index) & 1u) != 0; }
    int builtCount() const noexcept
    {
        int n = 0;
        for (int i = 0; i < Count; ++i)
            n += isBuilt(i) ? 1 : 0;
        return n;
    }

    // [audio] The voice in slot i, built first (through the build hook, or
    // with its default constructor without one) if it never was.
    VoiceT& sounding(int slot) noexcept
    {
        const int index = voiceIndexInSlot(slot);
        if (!isBuilt(index))
        {
            if (buildHook != nullptr)
                return buildHook(buildContext, index);
            build(index);
        }
        return voiceAt(index);
    }

    // Called by sounding() for a voice never built; builds it with build().
    using BuildHook = VoiceT& (*)(void* context, int index) noexcept;
    void setBuildHook(BuildHook hook, void* context) noexcept
    {
        buildHook = hook;
        buildContext = context;
    }

    // Runs voice i's constructor with `args` (once; a built voice is returned
    // as it is). Allocation-free when the constructor is.
    template <class... Args>
    VoiceT& build(int index, Args&&... args)
    {
        if (!isBuilt(index))
        {
            ::new (static_cast<void*>(storage + static_cast<std::size_t>(index) * sizeof(VoiceT))) VoiceT(std::forward<Args>(args)...);
            builtMask |= std::uint64_t { 1 } << index;
        }
        return voiceAt(index);
    }

    // [audio] A stop (forceStop) meant for every voice reached voices never
    // built: the owner of their history takes it with takeUnbuiltStop().
    void noteUnbuiltStop() noexcept { unbuiltStopped = true; }
    bool takeUnbuiltStop() noexcept { return std::exchange(unbuiltStopped, false); }

    // [any] The storage kept for voice i (extraBytesPerVoice, aligned to 64), or null.
    void* extraStorage(int index) const noexcept
    {
        return extraBytes == 0 ? nullptr : static_cast<unsigned char*>(extraMemory.data()) + static_cast<std::size_t>(index) * extraBytes;
    }

    // [audio] Index the voice in slot i was built with.
    int voiceIndexInSlot(int slot) const noexcept { return slots[static_cast<std::size_t>(slot)]; }

    // [audio] Exchanges two slot entries; the voices stay where they are.
    void swapSlots(int a, int b) noexcept
    {
        std::swap(slots[static_cast<std::size_t>(a)], slots[static_cast<std::size_t>(b)]);
    }

private:
    static constexpr std::size_t roundUp(std::size_t n) noexcept { return (n + 63) & ~std::size_t { 63 }; }

    void reserve(std::size_t extraBytesPerVoice)
    {
        static_assert(alignof(VoiceT) <= 64, "the block is aligned to 64 bytes");
        extraBytes = roundUp(extraBytesPerVoice);
        memory = LargeZeroedBlock(sizeof(VoiceT) * static_cast<std::size_t>(Count));
        if (extraBytes != 0)
            extraMemory = LargeZeroedBlock(extraBytes * static_cast<std::size_t>(Count), LargeZeroedBlock::Pages::small);
        storage = static_cast<unsigned char*>(memory.data());
        for (int i = 0; i < Count; ++i)
            slots[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }

    VoiceT& voiceAt(int index) const noexcept
    {
        return *std::launder(reinterpret_cast<VoiceT*>(storage + static_cast<std::size_t>(index) * sizeof(VoiceT)));
    }

    LargeZeroedBlock memory;
    LargeZeroedBlock extraMemory;
    unsigned char* storage = nullptr;
    std::size_t extraBytes = 0;
    std::uint64_t builtMask = 0;
    bool unbuiltStopped = false;
    std::unique_ptr<VoiceT> idle;
    BuildHook buildHook = nullptr;
    void* buildContext = nullptr;
    std::array<std::uint8_t, static_cast<std::size_t>(Count)> slots {};
};

} // namespace tembra
