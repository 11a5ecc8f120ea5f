// The note clip in time with the host: sample offsets from position and
// tempo, loops, jumps with chase, transport stop, "Clip only", a full clip of
// 256 notes, and hostile positions and tempi.
#include "plugin/processor/Tembra3NoteClipPlayer.h"
#include "tests/plugin/processor/LayoutOnlyHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using T = tembra::MidiEventType;

struct Clip : ::testing::Test
{
    Clip() { block.clip = clip.get(); }

    void addNote(double beat, double length, int pitch, float velocity = 0.8f)
    {
        auto& n = clip->notes[(size_t) clip->count++];
        n = { beat, length, pitch, 1, velocity };
    }
    // One block at the host position `beat`; returns the events the clip added.
    std::vector<tembra::MidiEvent> play(double beat, int n = 512, bool playing = true)
    {
        block.beat = beat;
        block.numSamples = n;
        block.hostPlaying = playing;
        juce::MidiBuffer empty;
        Tembra3MidiBlockContext context;
        context.numSamples = n;
        context.notePhaseContext = this;
        context.notePhase = [](void* self, Tembra3MidiInputConverter& events) {
            auto& f = *static_cast<Clip*>(self);
            return f.player.process(f.block, f.panicMute, events);
        };
        converter->convert(empty, settings, context, control, mappings, latch);
        std::vector<tembra::MidiEvent> out;
        for (int i = 0; i < converter->size(); ++i)
            out.push_back((*converter)[i]);
        return out;
    }
    double beatsPerSample() const { return block.bpm / (60.0 * block.sampleRate); }

    std::unique_ptr<tembra::NoteClipData> clip = std::make_unique<tembra::NoteClipData>();
    Tembra3NoteClipPlayer player;
    Tembra3NoteClipPlayer::Block block { nullptr, true, false, true, true, 0.0, 120.0, 48000.0, 512 };
    std::atomic<std::uint8_t> panicMute { 0 };
    std::unique_ptr<Tembra3MidiInputConverter> converter = std::make_unique<Tembra3MidiInputConverter>();
    Tembra3MidiInputSettings settings;
    Tembra3MidiControlState control;
    juce::MidiKeyboardState keyboard;
    Tembra3KeyboardLatch latch { keyboard };
    // No controller is mapped in these tests: one set of mappings serves them all.
    static Tembra3ParameterMidiMappings& sharedMappings()
    {
        static tembra::test::LayoutOnlyHost host;
        static Tembra3ParameterMidiMappings m { host.state };
        return m;
    }
    Tembra3ParameterMidiMappings& mappings = sharedMappings();
};

int count(const std::vector<tembra::MidiEvent>& events, int type)
{
    return (int) std::count_if(events.begin(), events.end(), [type](const auto& e) { return e.type == type; });
}
} // namespace

TEST_F(Clip, NotesStartAndEndAtTheirSampleOffsets)
{
    addNote(0.25, 0.5, 60);
    // 120 BPM at 48 kHz: 24,000 samples per beat; blocks of 512 from beat 0.
    std::vector<std::pair<int, std::int64_t>> seen;
    for (int b = 0; b < 60; ++b)
        for (const auto& e : play(b * 512 * beatsPerSample()))
            seen.push_back({ e.type, (std::int64_t) b * 512 + e.sampleOffset });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(T::noteOn, (std::int64_t) 6000));
    EXPECT_EQ(seen[1], std::make_pair(T::noteOff, (std::int64_t) 18000));
}

TEST_F(Clip, ALoopedNoteEndsInTheNextCycle)
{
    clip->length = 4.0;
    addNote(3.5, 1.0, 62);
    // Around beat 4.5 (one cycle plus half a beat) the note-off falls in the block.
    auto events = play(4.5 - 100 * beatsPerSample());
    ASSERT_EQ(count(events, T::noteOff), 1);
    const auto off = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.type == T::noteOff; });
    EXPECT_EQ(off->sampleOffset, 100);
    // Beat 0.5 of a later cycle is the same place.
    events = play(8.5 - 100 * beatsPerSample());
    EXPECT_EQ(count(events, T::noteOff), 1);
}

TEST_F(Clip, AJumpReleasesAndChases)
{
    clip->length = 16.0;
    addNote(9.0, 2.0, 64);  // sounding at beat 10
    addNote(1.5, 1.0, 65);  // covers beat 2
    play(10.0);
    EXPECT_EQ(player.soundingCount(), 1);
    const auto events = play(2.0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, T::noteOff);
    EXPECT_EQ(events[0].note, 64);
    EXPECT_EQ(events[0].sampleOffset, 0);
    EXPECT_EQ(events[1].type, T::noteOn);
    EXPECT_EQ(events[1].note, 65);
    EXPECT_EQ(events[1].sampleOffset, 0);
}

TEST_F(Clip, StoppingTheTransportReleasesAtTheFirstStoppedBlock)
{
    addNote(0.0, 2.0, 60);
    play(0.0);
    EXPECT_EQ(player.soundingCount(), 1);
    const auto events = play(0.1, 512, false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, T::noteOff);
    EXPECT_TRUE(play(0.2, 512, false).empty());
}

TEST_F(Clip, ClipOnlyRemovesLiveNotes)
{
    addNote(0.0, 1.0, 60);
    block.clipOnly = true;
    juce::MidiBuffer live;
    live.addEvent(juce::MidiMessage::noteOn(1, 72, 0.9f), 10);
    live.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64), 20);
    block.beat = 0.0;
    Tembra3MidiBlockContext context;
    context.numSamples = 512;
    context.notePhaseContext = this;
    context.notePhase = [](void* self, Tembra3MidiInputConverter& events) {
        auto& f = *static_cast<Clip*>(self);
        return f.player.process(f.block, f.panicMute, events);
    };
    converter->convert(live, settings, context, control, mappings, latch);
    bool liveNote = false, wheel = false;
    for (int i = 0; i < converter->size(); ++i)
    {
        liveNote = liveNote || (*converter)[i].note == 72;
        wheel = wheel || (*converter)[i].type == T::modWheel;
    }
    EXPECT_FALSE(liveNote);
    EXPECT_TRUE(wheel) << "controllers still pass";
}

TEST_F(Clip, AFullClipOf256NotesPlays)
{
    clip->length = 64.0;
    for (int i = 0; i < 256; ++i)
        addNote(i * 0.25, 0.125, 36 + i % 60);
    int on = 0, off = 0;
    const int n = 1024;
    for (int b = 0; b * n * beatsPerSample() < 64.0; ++b)
    {
        const auto events = play(b * n * beatsPerSample(), n);
        on += count(events, T::noteOn);
        off += count(events, T::noteOff);
        ASSERT_EQ(count(events, T::allNotesOff), 0);
    }
    EXPECT_EQ(on, 256);
    EXPECT_EQ(off, 256);
}

TEST_F(Clip, AnOverflowEndsWithAllNotesOffOnTheLastSample)
{
    // 256 notes, a tiny loop and a huge block: far more events than fit.
    clip->length = 1.0 / 64.0;
    for (int i = 0; i < 256; ++i)
        addNote(0.0, 1.0 / 128.0, 60);
    const auto events = play(0.0, 4096);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, T::allNotesOff);
    EXPECT_EQ(events.back().sampleOffset, 4095);
    EXPECT_FALSE(player.isActive());
}

TEST_F(Clip, HostilePositionsAndTempiStartNoStormAndHangNoNote)
{
    clip->length = 4.0;
    addNote(0.0, 1.0, 60);
    addNote(2.0, 1.0, 62);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double beat, bpm;
    };
    for (const Case c : { Case { nan, 120.0 }, Case { 0.5, nan }, Case { 0.5, -120.0 }, Case { 0.5, 0.0 },
                          Case { inf, 120.0 }, Case { -inf, 120.0 }, Case { 0.5, inf }, Case { 1.0e300, 120.0 },
                          Case { 0.5, 1.0e300 }, Case { -1.0e12, 120.0 } })
    {
        block.bpm = 120.0;
        play(0.5); // note 60 sounds
        ASSERT_EQ(player.soundingCount(), 1);
        block.bpm = c.bpm;
        const auto events = play(c.beat);
        // Either a handful of notes, or a full list that ends every note on its last sample.
        EXPECT_LE((int) events.size(), Tembra3MidiInputConverter::capacity);
        if (count(events, T::noteOn) > 2)
        {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back().type, T::allNotesOff) << c.beat << " " << c.bpm;
        }
        // Whatever happened, nothing stays hanging once the transport stops.
        block.bpm = 120.0;
        play(0.0, 512, false);
        EXPECT_EQ(player.soundingCount(), 0) << c.beat << " " << c.bpm;
        player.reset();
    }
}

TEST_F(Clip, ANegativePositionPlaysTheLoopBeforeZero)
{
    clip->length = 4.0;
    addNote(3.0, 0.5, 60);
    // Beat -1 is beat 3 of the cycle before zero; a looping clip is only played from cycle 0 on.
    const auto events = play(-1.0 - 10 * beatsPerSample());
    EXPECT_EQ(count(events, T::noteOn), 0);
    EXPECT_EQ(player.soundingCount(), 0);
}
