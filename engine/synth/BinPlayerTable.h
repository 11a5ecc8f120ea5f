// The synth engine's phase-vocoder players: one slot per oscillator, voice
// and unison copy. Players are large, so they are built only when an
// oscillator selects a bank that carries spectral frames: reserve() runs on
// the message thread, builds the missing players and installs each with a
// compare-and-swap from null (a player another thread installed first wins
// and the new one is dropped). The audio thread loads the slots with acquire
// ordering; an empty slot means silence. Players live as long as the table.
#pragma once

#include "engine/oscillators/samples/VectorBinPlayback.h"

#include <array>
#include <atomic>

namespace tembra
{
class SpectralPlayerTable
{
public:
    static constexpr int oscillatorCount = 4;
    static constexpr int voiceCount = 64;
    static constexpr int copyCount = 16;
    static constexpr int slotsPerOscillator = voiceCount * copyCount;

    SpectralPlayerTable() = default;
    ~SpectralPlayerTable();
    SpectralPlayerTable(const SpectralPlayerTable&) = delete;
    SpectralPlayerTable& operator=(const SpectralPlayerTable&) = delete;

    // [message] Every slot of oscillator 0..3 holds a player afterwards (other values: nothing).
    void reserve(int oscillator);
    // [any] The slots of one voice's oscillator, copyCount in a row; null for an index out of range.
    std::atomic<VectorSpectralPlayback*>* slots(int oscillator, int voice) noexcept;
    // [any] How many slots of an oscillator hold a player.
    int installed(int oscillator) const noexcept;

private:
    std::array<std::array<std::atomic<VectorSpectralPlayback*>, slotsPerOscillator>, oscillatorCount> slots_ {};
};
} // namespace tembra
