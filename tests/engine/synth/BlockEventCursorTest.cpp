/*
 * Runs lists of event offsets through a BlockEventCursor and checks at which sample each event
 * comes out. The walk helper builds the events, steps the cursor through a whole block and returns
 * what was taken, in order. The tests compare that with pairs written by hand, or probe the cursor
 * directly for lists without events.
 */
#include "engine/synth/BlockEventCursor.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using tembra::BlockEventCursor;
using tembra::MidiEvent;

// (note, sample taken) for every event of a block.
std::vector<std::pair<int, int>> walk(const std::vector<int>& offsets, int numSamples)
{
    std::vector<MidiEvent> events;
    for (std::size_t i = 0; i < offsets.size(); ++i)
    {
        MidiEvent e;
        // The list index serves as the note, so the result shows which event was taken, even when
        // offsets repeat.
        e.note = static_cast<int>(i);
        e.sampleOffset = offsets[i];
        events.push_back(e);
    }
    std::vector<std::pair<int, int>> taken;
    BlockEventCursor cursor(events.data(), static_cast<int>(events.size()), numSamples);
    for (int s = 0; s < numSamples; ++s)
        cursor.takeDue(s, [&](const MidiEvent& e) { taken.emplace_back(e.note, s); });
    // A non-fatal check, since ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(cursor.finished());
    return taken;
}

TEST(BlockEventCursor, InRangeEventsPlayAtTheirOffsets)
{
    const auto taken = walk({ 0, 100, 100, 255 }, 256);
    const std::vector<std::pair<int, int>> expected { { 0, 0 }, { 1, 100 }, { 2, 100 }, { 3, 255 } };
    EXPECT_EQ(taken, expected);
}

TEST(BlockEventCursor, BadOffsetsAreClampedAndKeepListOrder)
{
    // 50 then 20: both at 50. 300 in a 256-sample block: the last sample, and
    // the events after it are not lost. Negative: sample 0.
    const auto taken = walk({ -7, 50, 20, 300, 10, 1 << 30 }, 256);
    // Event 4 asks for sample 10 but follows event 3, already held to 255, so it also comes out at
    // 255.
    const std::vector<std::pair<int, int>> expected { { 0, 0 }, { 1, 50 }, { 2, 50 }, { 3, 255 }, { 4, 255 }, { 5, 255 } };
    EXPECT_EQ(taken, expected);
}

TEST(BlockEventCursor, NullOrNegativeListsHaveNoEvents)
{
    BlockEventCursor none(nullptr, 5, 64);
    EXPECT_TRUE(none.finished());
    MidiEvent e;
    BlockEventCursor negative(&e, -1, 64);
    int calls = 0;
    // 63 is the last sample of the 64-sample block, the latest a clamped offset can fall.
    negative.takeDue(63, [&](const MidiEvent&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
