// The round-robin and choke-group choice of one note of a sampled instrument,
// handed by the voice to the sample playback of an oscillator's unison copies.
// With a valid selection the playback plays only the listed round-robin
// position of each sequence group and cuts its voices when a choke group they
// listen to ("off_by") is triggered again, i.e. when the linked counter of that
// group moves past the value recorded here. Plain record, zero-initialised.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct SampleSequenceSelection
{
    static constexpr int maxEntries = 16;
    static constexpr int sequenceGroupCount = 1024; // groups 1..1024
    static constexpr int chokeGroupCount = 128;     // groups 1..128

    std::array<std::int32_t, maxEntries> sequenceGroups {};
    std::array<std::int32_t, maxEntries> sequencePositions {}; // 1..seq_length
    std::int32_t sequenceCount = 0;
    std::array<std::int32_t, maxEntries> offByGroups {};
    std::array<std::uint64_t, maxEntries> offByCounts {};
    // The shared trigger counters; entry h - 1 counts choke group h.
    const std::uint64_t* groupCountersLink = nullptr;
    std::int32_t offByCount = 0;

    // [any] Trigger count of choke group h (1..128) now; 0 without a link or outside the range.
    std::uint64_t currentGroupCount(std::int32_t h) const noexcept
    {
        return groupCountersLink != nullptr && h >= 1 && h <= chokeGroupCount
                   ? groupCountersLink[static_cast<std::size_t>(h - 1)]
                   : 0u;
    }
};
} // namespace tembra
