// MIDI files read and imported as step melodies and note clips: what the
// reader accepts, how notes pair, how they quantise to steps and gates, the
// reference note, the step window and pitch range, and the clip's length and
// note cap.
#include "content/melodies/MelodyFile.h"
#include "content/melodies/MidiMelodyImport.h"
#include "tests/content/melodies/MidiTestFiles.h"

#include <gtest/gtest.h>

namespace melody = tembra::melody;
namespace midi = tembra::test::midi;

namespace
{
melody::MidiMelody read(const juce::MemoryBlock& bytes)
{
    auto result = melody::readMidiBytes(bytes.getData(), bytes.getSize());
    EXPECT_TRUE(result.has_value());
    return result.value_or(melody::MidiMelody {});
}

melody::MidiImport importAll(const std::vector<std::vector<midi::Note>>& tracks, bool asSteps)
{
    return melody::importMidiMelody(read(midi::file(tracks)), 0xffff, asSteps);
}

std::vector<int> firstPitches(const melody::StepMelody& steps, int count)
{
    return { steps.pitches.begin(), steps.pitches.begin() + count };
}
} // namespace

TEST(MidiMelodyReader, RefusesTypeTwoSmpteAndOversizedFiles)
{
    const auto notes = midi::sixteenths({ 60, 62 });
    const auto type2 = midi::file({ notes }, 2);
    const auto smpte = midi::file({ notes }, 0, -(25 << 8 | 40));
    const auto noTicks = midi::file({ notes }, 0, 0);
    for (const auto* bytes : { &type2, &smpte, &noTicks })
        EXPECT_FALSE(melody::readMidiBytes(bytes->getData(), bytes->getSize()).has_value());
    EXPECT_TRUE(melody::readMidiBytes(midi::file({ notes }, 0).getData(), midi::file({ notes }, 0).getSize()).has_value());

    // Nine megabytes: a valid file padded with an unknown chunk is refused on its size.
    auto padded = midi::file({ notes }, 1);
    juce::MemoryOutputStream big;
    big << padded;
    big.write("XXXX", 4);
    const int padding = 9 * 1024 * 1024;
    big.writeIntBigEndian(padding);
    big.writeRepeatedByte(0, static_cast<size_t>(padding));
    EXPECT_FALSE(melody::readMidiBytes(big.getData(), big.getDataSize()).has_value());
    EXPECT_FALSE(melody::readMidiBytes("MThd", 4).has_value());
}

TEST(MidiMelodyReader, PairsEachNoteOnWithTheNextOffOrTheNextStartOfItsKey)
{
    // Running status and a note-on of velocity 0 as the note-off, then a key
    // started again before its note-off, then a note that never ends.
    const std::uint8_t track[] = { 0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0, // C4 0..480, running status off
                                   0x00, 64,   90, 0x60, 64,   80,         // E4 at 480, again at 576
                                   0x60, 0x80, 64, 0,                      // off at 672 ends the second E4
                                   0x00, 0x99, 36, 100,                    // a drum hit with no end
                                   0x00, 0xff, 0x2f, 0x00 };
    juce::MemoryOutputStream out;
    out.write("MThd", 4);
    out.writeIntBigEndian(6);
    out.writeShortBigEndian(0);
    out.writeShortBigEndian(1);
    out.writeShortBigEndian(480);
    out.write("MTrk", 4);
    out.writeIntBigEndian(static_cast<int>(sizeof(track)));
    out.write(track, sizeof(track));
    const auto m = melody::readMidiBytes(out.getData(), out.getDataSize());
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->notes.size(), 4u);
    EXPECT_EQ(m->notes[0].offTick, 480u);
    EXPECT_EQ(m->notes[1].onTick, 480u);
    EXPECT_EQ(m->notes[1].offTick, 576u) << "ended where the key starts again";
    EXPECT_EQ(m->notes[2].offTick, 672u);
    EXPECT_FALSE(m->notes[3].hasEnd);
    EXPECT_EQ(m->notes[3].channel, 10);
    EXPECT_EQ(m->channelsWithNotes(), (1u << 0) | (1u << 9));

    EXPECT_EQ(melody::importMidiMelody(*m, 1u << 9, false).error, melody::text::noEnd);
    EXPECT_TRUE(melody::importMidiMelody(*m, 1u, false).error.isEmpty()) << "channel 10 not selected";
}

TEST(MidiMelodyReader, NotesOnlyOnChannelTenMarkOnlyChannelTen)
{
    auto notes = midi::sixteenths({ 36, 38, 36, 38 });
    for (auto& n : notes)
        n.channel = 10;
    EXPECT_EQ(read(midi::file({ {}, notes })).channelsWithNotes(), 1u << 9);
}

TEST(MidiMelodyImport, EightSixteenthsBecomeEightStepsRelativeToTheFirst)
{
    const auto result = importAll({ midi::sixteenths({ 60, 64, 67, 71, 72, 71, 67, 64 }) }, true);
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(firstPitches(result.steps, 9), (std::vector<int> { 0, 4, 7, 11, 12, 11, 7, 4, melody::restPitch }));
    EXPECT_EQ(result.steps.length, 8);
    EXPECT_FLOAT_EQ(result.steps.gates[0], 100.0f);
    EXPECT_NEAR(result.steps.velocities[0], 100.0f * 100.0f / 127.0f, 1e-4);
    EXPECT_FLOAT_EQ(result.steps.gates[8], 80.0f) << "untouched steps keep the defaults";
    EXPECT_FLOAT_EQ(result.steps.velocities[8], 100.0f);
}

TEST(MidiMelodyImport, StepQuantisationAndGates)
{
    struct Case
    {
        std::uint32_t on, off; // ticks at 480 per beat
        int step;
        float gate;
    };
    const Case cases[] = {
        { 240, 360, 2, 100.0f },  // half a beat in: the third step, a sixteenth
        { 0, 60, 0, 50.0f },      // a thirty-second
        { 0, 15, 0, 12.5f },      // a 1/128 note
        { 0, 1, 0, 5.0f },        // shorter still: the shortest gate
        { 60, 120, 0, 50.0f },    // starts on step 0.5: halves go to the even step
        { 180, 240, 2, 50.0f },   // step 1.5 rounds to 2
    };
    for (const auto& c : cases)
    {
        const auto result = importAll({ { { c.on, c.off, 62 } } }, true);
        ASSERT_TRUE(result.error.isEmpty()) << c.on << ": " << result.error;
        EXPECT_EQ(result.steps.pitches[static_cast<size_t>(c.step)], 0) << c.on;
        EXPECT_FLOAT_EQ(result.steps.gates[static_cast<size_t>(c.step)], c.gate) << c.on;
        EXPECT_EQ(result.steps.length, c.step + 1) << c.on;
    }
}

TEST(MidiMelodyImport, APitchLandsOnTheStepItsNoteWasQuantisedTo)
{
    // Steps 0.5 and 1.5 quantise to 0 and 2: the pitches must be there, not
    // on step 1 (which no note marked) or overwriting each other.
    const auto result = importAll({ { { 60, 90, 60 }, { 180, 210, 67 } } }, true);
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(firstPitches(result.steps, 3), (std::vector<int> { 0, melody::restPitch, 7 }));
}

TEST(MidiMelodyImport, PassagesThatAreNotStepMelodiesAreRefusedAsSteps)
{
    const std::vector<std::vector<std::vector<midi::Note>>> refused = {
        { { { 0, 480, 60 } } },                           // a quarter note
        { { { 0, 120, 60 }, { 0, 120, 64 } } },           // a chord on one sixteenth
        { { { 3840, 3960, 60 } } },                       // past the eighth beat
        { { { 0, 120, 60 } }, { { 30, 150, 64 } } },      // two tracks meeting on step 0
    };
    for (const auto& tracks : refused)
    {
        EXPECT_EQ(importAll(tracks, true).error, melody::text::notSteps);
        EXPECT_TRUE(importAll(tracks, false).error.isEmpty()) << "a clip takes it";
    }
}

TEST(MidiMelodyImport, PitchRangeIsTwoOctavesAroundTheEarliestStep)
{
    // The earliest step's note is the reference even when it comes later in the file.
    const auto result = importAll({ { { 120, 240, 84 } }, { { 0, 120, 60 } } }, true);
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(firstPitches(result.steps, 2), (std::vector<int> { 0, 24 }));
    EXPECT_EQ(importAll({ { { 0, 120, 60 }, { 120, 240, 85 } } }, true).error, melody::text::pitchRange);
    EXPECT_EQ(importAll({ { { 0, 120, 60 }, { 120, 240, 35 } } }, true).error, melody::text::pitchRange);
}

TEST(MidiMelodyImport, AClipKeepsTimingAndRoundsItsLengthUpToASixteenth)
{
    // Last note ends at beat 9.1.
    const auto result = importAll({ { { 0, 480, 60, 127, 2 }, { 0, 4368, 64, 64, 3 } } }, false);
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    const auto& clip = result.clip;
    EXPECT_TRUE(clip.hasType("NoteClipV92"));
    EXPECT_DOUBLE_EQ(static_cast<double>(clip.getProperty("length")), 9.25);
    EXPECT_TRUE(static_cast<bool>(clip.getProperty("loop")));
    ASSERT_EQ(clip.getNumChildren(), 2);
    const auto second = clip.getChild(1);
    EXPECT_DOUBLE_EQ(static_cast<double>(second.getProperty("beat")), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(second.getProperty("length")), 9.1);
    EXPECT_EQ(static_cast<int>(second.getProperty("pitch")), 64);
    EXPECT_DOUBLE_EQ(static_cast<double>(second.getProperty("velocity")), 64.0 / 127.0);
    EXPECT_EQ(static_cast<int>(second.getProperty("channel")), 3);
    EXPECT_TRUE(melody::isPlayableClip(clip));
}

TEST(MidiMelodyImport, TheTwoHundredFiftySeventhNoteOrAnEndPastBeat1024StopsTheImport)
{
    std::vector<midi::Note> notes;
    for (std::uint32_t i = 0; i < 257; ++i)
        notes.push_back({ 120 * i, 120 * i + 60, 60 });
    EXPECT_EQ(importAll({ notes }, false).error, melody::text::tooMany);
    notes.pop_back();
    EXPECT_TRUE(importAll({ notes }, false).error.isEmpty());
    EXPECT_EQ(importAll({ { { 0, 1024 * 480 + 1, 60 } } }, false).error, melody::text::tooMany);
    EXPECT_TRUE(importAll({ { { 0, 1024 * 480, 60 } } }, false).error.isEmpty());
}

TEST(MidiMelodyImport, NothingSelectedGivesTheChannelMessageAndEmptyNotesAreSkipped)
{
    const auto m = read(midi::file({ midi::sixteenths({ 60 }) }));
    EXPECT_EQ(melody::importMidiMelody(m, 0, false).error, melody::text::noChannel);
    // A key struck twice on one tick: the first note ends where it starts and is skipped.
    const auto twice = importAll({ { { 120, 240, 60 }, { 120, 240, 60 } } }, true);
    EXPECT_TRUE(twice.error.isEmpty()) << twice.error;
    EXPECT_EQ(twice.clip.getNumChildren(), 1);
}
