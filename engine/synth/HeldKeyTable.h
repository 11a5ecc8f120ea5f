// Held keys of the monophonic voice modes.
//
// Every pressed key keeps its velocity, channel, the fixed-velocity switch of
// the moment and a press stamp; when the sounding key is released the mono
// voice returns to the most recently pressed key still held (last-note
// priority), with that key's own velocity and channel.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace tembra
{
struct HeldKeyTable
{
    static constexpr int keyCount = 128;

    std::array<bool, keyCount> heldKeys {};
    std::array<float, keyCount> heldVelocities {};
    std::array<bool, keyCount> heldFixedVelocity {};
    std::array<std::int32_t, keyCount> heldChannels {};
    std::array<std::uint64_t, keyCount> heldOrder {};
    std::uint64_t monoPressCounter = 0;
    std::int32_t monoNote = -1;

    HeldKeyTable() noexcept { clearHeldNotes(); }

    static int clampNote(int note) noexcept { return note < 0 ? 0 : (note > keyCount - 1 ? keyCount - 1 : note); }
    static int clampChannel(int channel) noexcept { return channel < 1 ? 1 : (channel > 16 ? 16 : channel); }

    // [audio] Releases every key and forgets the mono note.
    void clearHeldNotes() noexcept
    {
        monoNote = -1;
        heldKeys.fill(false);
        heldVelocities.fill(0.0f);
        heldFixedVelocity.fill(false);
        heldChannels.fill(1);
        heldOrder.fill(0);
    }

    // [audio] Marks a key held; returns the clamped key.
    int press(int note, float velocity, int channel, bool fixedVelocity) noexcept
    {
        const int k = clampNote(note);
        const auto i = static_cast<std::size_t>(k);
        heldKeys[i] = true;
        heldVelocities[i] = !std::isfinite(velocity) || velocity < 0.0f ? 0.0f : (velocity > 1.0f ? 1.0f : velocity);
        heldFixedVelocity[i] = fixedVelocity;
        heldChannels[i] = clampChannel(channel);
        heldOrder[i] = ++monoPressCounter;
        return k;
    }

    // [audio] Clears a key's held flag; returns the clamped key.
    int release(int note) noexcept
    {
        const int k = clampNote(note);
        heldKeys[static_cast<std::size_t>(k)] = false;
        return k;
    }

    // [audio] Clears the held flags of the keys held on `channel` (every key
    // when channel <= 0).
    void releaseChannel(int channel) noexcept
    {
        for (int k = 0; k < keyCount; ++k)
            if (channel <= 0 || heldChannels[static_cast<std::size_t>(k)] == channel)
                heldKeys[static_cast<std::size_t>(k)] = false;
    }

    // [audio] The held key pressed last; the lower note on equal stamps; -1
    // when no key is held.
    int chooseMostRecentHeldNote() const noexcept
    {
        int best = -1;
        for (int k = 0; k < keyCount; ++k)
        {
            const auto i = static_cast<std::size_t>(k);
            if (heldKeys[i] && (best < 0 || heldOrder[i] > heldOrder[static_cast<std::size_t>(best)]))
                best = k;
        }
        return best;
    }
};

} // namespace tembra
