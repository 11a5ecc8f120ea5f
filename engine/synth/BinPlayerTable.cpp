/*
 * Owns the players through a grid of atomic pointers: reserve() fills an oscillator's row, slots()
 * hands out one voice's part of it, and the destructor frees what was installed. No method here
 * empties a slot earlier, so reserve() may be repeated and only fills gaps.
 */
#include "engine/synth/BinPlayerTable.h"
#include "engine/core/EngineLimits.h"

#include <memory>

// The header states its own counts; these checks stop the build if they drift from the engine
// limits.
static_assert(tembra::SpectralPlayerTable::oscillatorCount == tembra::limits::oscillatorCount);
static_assert(tembra::SpectralPlayerTable::voiceCount == tembra::limits::voiceCount);
static_assert(tembra::SpectralPlayerTable::copyCount == tembra::limits::unisonCopies);

namespace tembra
{
SpectralPlayerTable::~SpectralPlayerTable()
{
    for (auto& row : slots_)
        for (auto& slot : row)
            delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

void SpectralPlayerTable::reserve(int oscillator)
{
    if (oscillator < 0 || oscillator >= oscillatorCount)
        return;
    for (auto& slot : slots_[static_cast<std::size_t>(oscillator)])
    {
        if (slot.load(std::memory_order_acquire) != nullptr)
            continue;
        // If this allocation throws, players installed so far stay and a later call resumes at the
        // gaps.
        auto player = std::make_unique<VectorSpectralPlayback>();
        VectorSpectralPlayback* expected = nullptr;
        if (slot.compare_exchange_strong(expected, player.get(), std::memory_order_acq_rel, std::memory_order_acquire))
            (void)player.release(); // installed: the table owns it now
    }
}

std::atomic<VectorSpectralPlayback*>* SpectralPlayerTable::slots(int oscillator, int voice) noexcept
{
    if (oscillator < 0 || oscillator >= oscillatorCount || voice < 0 || voice >= voiceCount)
        return nullptr;
    // Voice 2 starts at index 32, and 32 to 47 are its copies.
    return &slots_[static_cast<std::size_t>(oscillator)][static_cast<std::size_t>(voice * copyCount)];
}

int SpectralPlayerTable::installed(int oscillator) const noexcept
{
    if (oscillator < 0 || oscillator >= oscillatorCount)
        return 0;
    int n = 0;
    for (const auto& slot : slots_[static_cast<std::size_t>(oscillator)])
        n += slot.load(std::memory_order_acquire) != nullptr ? 1 : 0;
    return n;
}
} // namespace tembra
