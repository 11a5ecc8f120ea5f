// The keyboard latch's on-screen toggles, its 128-note limit and what
// heldCount reports once release() ran.
#include "plugin/midi/Tembra3KeyboardLatch.h"

#include <gtest/gtest.h>

namespace
{
using T = tembra::MidiEventType;

tembra::MidiEvent note(int type, int channel, int number, float velocity = 0.8f)
{
    tembra::MidiEvent e;
    e.type = type;
    e.channel = channel;
    e.note = number;
    e.velocity = velocity;
    return e;
}

// Each test gets its own keyboard state and a latch already switched on, so notes start latching
// without further setup.
struct LatchToggles : ::testing::Test
{
    LatchToggles() { latch.setLatchOn(true); }

    // The event is a local copy, so whatever filter() rewrites in it is lost and only the pass or
    // drop answer comes back. A test that needs the rewritten event has to call filter() itself.
    bool pass(int type, int channel, int number)
    {
        auto e = note(type, channel, number);
        return latch.filter(e);
    }

    // Must stay declared before the latch, because members are built in declaration order and the
    // latch is constructed from it.
    juce::MidiKeyboardState keyboard;
    Tembra3KeyboardLatch latch { keyboard };
};
} // namespace

TEST_F(LatchToggles, ToggleNoteReleasesAHeldKeyThroughAPassedNoteOff)
{
    // The toggle only presses the key in the keyboard state. The note becomes latched when its
    // note-on goes through filter(), which the next pass() stands in for.
    latch.toggleNote(1, 60, 0.8f);
    ASSERT_TRUE(keyboard.isNoteOn(1, 60));
    ASSERT_TRUE(pass(T::noteOn, 1, 60)) << "the key's note-on latches";
    EXPECT_TRUE(latch.isLatched(1, 60));
    EXPECT_FALSE(pass(T::noteOff, 1, 60)) << "a plain key release of a latched note is dropped";

    // The note is latched now, so the same call works the other way: the key goes up, and the next
    // note-off is let through and unlatches the note. Without this toggle the identical note-off
    // was dropped above.
    latch.toggleNote(1, 60, 0.8f);
    EXPECT_FALSE(keyboard.isNoteOn(1, 60));
    EXPECT_TRUE(pass(T::noteOff, 1, 60)) << "the toggle's own note-off passes";
    EXPECT_FALSE(latch.isLatched(1, 60));
    EXPECT_EQ(latch.latchedCount(), 0);

    // Invalid toggles do nothing.
    latch.toggleNote(0, 61, 0.8f);
    // Channels run from 1 to 16 and notes from 0 to 127, so 0, 17 and 128 each lie one step
    // outside.
    latch.toggleNote(17, 61, 0.8f);
    latch.toggleNote(1, 128, 0.8f);
    // Channel 1 and note 61 are valid, so here it is the switched-off latch alone that makes the
    // toggle do nothing.
    latch.setLatchOn(false);
    latch.toggleNote(1, 61, 0.8f);
    EXPECT_FALSE(keyboard.isNoteOn(1, 61));
}

TEST_F(LatchToggles, TheHundredAndTwentyNinthLatchedNoteIsDropped)
{
    // This uses up every note number of channel 1. A further new note has to come from another
    // channel, since repeating one here would unlatch it.
    for (int n = 0; n < 128; ++n)
        ASSERT_TRUE(pass(T::noteOn, 1, n)) << n;
    EXPECT_EQ(latch.latchedCount(), 128);
    EXPECT_FALSE(pass(T::noteOn, 2, 0)) << "no room for a 129th note";
    EXPECT_FALSE(latch.isLatched(2, 0));
    EXPECT_EQ(latch.latchedCount(), 128);

    // Kept in a variable because filter() turns this note-on into a note-off in place. Unlatching
    // takes the count from 128 to 127, which makes room for the channel 2 note refused before.
    auto again = note(T::noteOn, 1, 5);
    ASSERT_TRUE(latch.filter(again)) << "a latched note still toggles off";
    EXPECT_EQ(again.type, T::noteOff);
    EXPECT_EQ(latch.latchedCount(), 127);
    EXPECT_TRUE(pass(T::noteOn, 2, 0));
}

TEST_F(LatchToggles, HeldCountAfterReleaseCountsOnlyHeldKeys)
{
    ASSERT_TRUE(pass(T::noteOn, 1, 60));
    ASSERT_TRUE(pass(T::noteOn, 3, 61));
    latch.toggleNote(1, 62, 0.8f);
    ASSERT_TRUE(pass(T::noteOn, 1, 62));
    latch.toggleNote(1, 64, 0.8f); // held, its note-on not yet filtered
    // Notes 60, 61 and 62 are latched. Note 62 is also down on the keyboard but counts once, and
    // 64 is only down, so 3 + 1 = 4.
    EXPECT_EQ(latch.heldCount(), 4) << "three latched plus one held key";

    latch.release();
    EXPECT_FALSE(keyboard.isNoteOn(1, 62));
    EXPECT_FALSE(keyboard.isNoteOn(1, 64));
    EXPECT_EQ(latch.heldCount(), 0) << "latched notes wait for the next block and no key is held";
    EXPECT_EQ(latch.latchedCount(), 3) << "the audio thread still has to stop them";

    latch.toggleNote(2, 70, 0.8f);
    EXPECT_EQ(latch.heldCount(), 1) << "a key held after the release still counts";
}
