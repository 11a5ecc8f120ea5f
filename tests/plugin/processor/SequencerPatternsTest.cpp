// Step patterns (copy, paste, clear, seeded randomise, rotate), the pattern
// banks stored in the sound, and melody clips in "NoteClipV92".
#include "plugin/processor/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
// GoogleTest builds a new fixture object for each test, so each test starts with its own
// processor, parameter defaults and undo history. Nothing here prepares the processor for audio;
// the derived ClipPlayback does that.
struct Patterns : ::testing::Test
{
    // The id must name an existing parameter, because getRawParameterValue returns null for an
    // unknown one and the result is dereferenced at once.
    float plain(const juce::String& id) { return processor.getParameterState().getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float v) { processor.setParameterActualValueOnMessageThread(id, v); }
    // Steps count from 1 and lane 0 is the pitch: pitch(3) reads what set("seq3Pitch", ...) wrote.
    float pitch(int step) { return plain(Tembra3SequencerPatterns::laneId(step, 0)); }
    int undoSteps() { return processor.getUndoManager().getUndoDescriptions().size(); }
    // getChildWithName returns an invalid tree when the node is absent and adds nothing, so a test
    // can ask whether the banks exist without creating them.
    juce::ValueTree banks() { return processor.getParameterState().state.getChildWithName("PatternBanks"); }
    Tembra3SequencerPatterns& patterns() { return processor.getSequencerPatterns(); }

    Tembra3AudioProcessor processor;
};

// Builds a detached "Note" node with beat and length in beats. The null undo manager keeps the
// setup out of the undo history that the tests inspect.
juce::ValueTree note(double beat, double length, int pitch, float velocity = 1.0f, int channel = 1)
{
    juce::ValueTree n("Note");
    n.setProperty("beat", beat, nullptr);
    n.setProperty("length", length, nullptr);
    n.setProperty("pitch", pitch, nullptr);
    n.setProperty("velocity", velocity, nullptr);
    n.setProperty("channel", channel, nullptr);
    return n;
}
} // namespace

TEST_F(Patterns, CopyPasteAndClear)
{
    EXPECT_FALSE(patterns().pasteSequencerPattern()) << "nothing copied yet";
    const int steps = undoSteps();
    EXPECT_EQ(undoSteps(), steps);

    set("seq3Pitch", 7.0f);
    set("seq3Ratchet", 3.0f);
    set("seq32Gate", 20.0f);
    const auto captured = patterns().captureSequencerPattern();
    EXPECT_EQ(captured.getType().toString(), "PatternSnapshot");
    EXPECT_EQ(captured.getNumProperties(), 194);
    // The copy is taken before seqLength is set to 5, so the later paste has an older length to
    // bring back.
    patterns().copySequencerPattern();

    set("seqLength", 5.0f);
    // Clear writes a resting value per lane rather than zero throughout: pitch 0, ratchet 1, gate
    // 80, velocity 100.
    patterns().clearSequencerPattern();
    EXPECT_EQ(pitch(3), 0.0f);
    EXPECT_EQ(plain("seq3Ratchet"), 1.0f);
    EXPECT_EQ(plain("seq32Gate"), 80.0f);
    EXPECT_EQ(plain("seq1Velocity"), 100.0f);
    EXPECT_EQ(plain("seqLength"), 5.0f) << "clear keeps the pattern's length";

    EXPECT_TRUE(patterns().pasteSequencerPattern());
    EXPECT_EQ(pitch(3), 7.0f);
    EXPECT_EQ(plain("seq3Ratchet"), 3.0f);
    EXPECT_EQ(plain("seq32Gate"), 20.0f);
    EXPECT_NE(plain("seqLength"), 5.0f) << "the copied length comes back with the pattern";
    EXPECT_EQ(processor.getUndoManager().getUndoDescription(), "Paste sequencer pattern");

    // Undo of the paste brings the cleared pattern back.
    processor.getUndoManager().undo();
    // One undo() gives 0, the cleared pitch, and not the 7 from before the clear, so clear and
    // paste must sit in separate transactions.
    EXPECT_EQ(pitch(3), 0.0f);
}

TEST_F(Patterns, SeededRandomiseRepeatsAndStaysInRange)
{
    juce::Random a(1234);
    patterns().randomizeSequencerPattern(a);
    const auto first = patterns().captureSequencerPattern();
    // The pitch is looked up by exact float comparison, so a value such as 1 or -3 fails even
    // though it lies between -12 and 14.
    static const float semitones[] = { -12, -7, -5, -2, 0, 2, 3, 5, 7, 10, 12, 14 };
    for (int s = 1; s <= 32; ++s)
    {
        EXPECT_NE(std::find(std::begin(semitones), std::end(semitones), pitch(s)), std::end(semitones));
        const float velocity = plain("seq" + juce::String(s) + "Velocity");
        EXPECT_GE(velocity, 62.0f - 0.5f);
        EXPECT_LE(velocity, 100.0f + 0.5f);
        const float ratchet = plain("seq" + juce::String(s) + "Ratchet");
        EXPECT_TRUE(ratchet >= 1.0f && ratchet <= 3.0f);
    }
    EXPECT_EQ(processor.getUndoManager().getUndoDescription(), "Randomize sequencer pattern");

    // Clearing wipes the first result, so an equal capture has to come from the second run writing
    // the values again.
    patterns().clearSequencerPattern();
    // A new generator is needed because drawing numbers from a juce::Random moves its state on;
    // reusing the first one would not restart the sequence.
    juce::Random again(1234);
    patterns().randomizeSequencerPattern(again);
    EXPECT_TRUE(patterns().captureSequencerPattern().isEquivalentTo(first)) << "same seed, same pattern";

    juce::Random other(99);
    patterns().randomizeSequencerPattern(other);
    EXPECT_FALSE(patterns().captureSequencerPattern().isEquivalentTo(first));
}

TEST_F(Patterns, RotateWithinTheLength)
{
    for (int s = 1; s <= 5; ++s)
        set("seq" + juce::String(s) + "Pitch", (float) s);
    set("seqLength", 1.0f);
    // Counted after the parameter writes above, so that the comparison covers the rotation alone.
    const int steps = undoSteps();
    patterns().rotateSequencerPattern(1);
    EXPECT_EQ(pitch(1), 1.0f);
    EXPECT_EQ(undoSteps(), steps) << "a one-step pattern opens no transaction";

    set("seqLength", 4.0f);
    // A positive amount moves each step one place later and wraps the last one inside the length:
    // 1 2 3 4 becomes 4 1 2 3, while step 5 keeps its 5.
    patterns().rotateSequencerPattern(1);
    EXPECT_EQ(pitch(1), 4.0f);
    EXPECT_EQ(pitch(2), 1.0f);
    EXPECT_EQ(pitch(3), 2.0f);
    EXPECT_EQ(pitch(4), 3.0f);
    EXPECT_EQ(pitch(5), 5.0f) << "steps past the length stay";
    // Two turns to the left go from 4 1 2 3 through 1 2 3 4 to 2 3 4 1, so the second one also
    // tests the wrap from step 1 to step 4.
    patterns().rotateSequencerPattern(-1);
    patterns().rotateSequencerPattern(-1);
    EXPECT_EQ(pitch(1), 2.0f);
    EXPECT_EQ(pitch(2), 3.0f);
    EXPECT_EQ(pitch(3), 4.0f);
    EXPECT_EQ(pitch(4), 1.0f);
    EXPECT_EQ(processor.getUndoManager().getUndoDescription(), "Rotate sequencer left");
}

TEST_F(Patterns, BanksStoreLoadAndReplace)
{
    EXPECT_FALSE(patterns().hasPatternBank(2));
    EXPECT_FALSE(patterns().loadPatternBank(2));
    EXPECT_FALSE(banks().isValid()) << "loading does not create the node";

    set("seq1Pitch", 5.0f);
    patterns().storePatternBank(2);
    patterns().storePatternBank(0);
    set("seq1Pitch", -3.0f);
    patterns().storePatternBank(2);
    // An index past the end is limited, not refused or wrapped: 11 is stored as bank 7, where a
    // wrap over eight would give 3.
    patterns().storePatternBank(11);
    ASSERT_TRUE(banks().isValid());
    EXPECT_EQ(banks().getNumChildren(), 3);
    // Bank 2 was stored before bank 0, yet after its second store it is found at child 1, so a
    // child's position is not its order of first storing. Use bankIndex to tell the banks apart.
    const auto bank2 = banks().getChild(1);
    EXPECT_EQ((int) bank2.getProperty("bankIndex"), 2);
    // Names and undo texts count from 1 while bankIndex counts from 0, hence "Pattern 3" for index
    // 2 and "bank 1" for index 0.
    EXPECT_EQ(bank2.getProperty("name").toString(), "Pattern 3");
    EXPECT_EQ((int) banks().getChild(2).getProperty("bankIndex"), 7);
    EXPECT_EQ(banks().getChild(2).getProperty("name").toString(), "Pattern 8");

    set("seq1Pitch", 12.0f);
    EXPECT_TRUE(patterns().loadPatternBank(2));
    EXPECT_EQ(pitch(1), -3.0f) << "the second store replaced the first; its name and index are skipped";
    EXPECT_TRUE(patterns().loadPatternBank(0));
    EXPECT_EQ(pitch(1), 5.0f);
    EXPECT_EQ(processor.getUndoManager().getUndoDescription(), "Load sequencer bank 1");

    // The banks are part of the sound: they travel with the host state.
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    // This processor has stored no bank itself, so bank 7 can come only from the chunk.
    Tembra3AudioProcessor restored;
    restored.setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE(restored.getSequencerPatterns().hasPatternBank(7));
}

// buildClip turns the tree into a record without a processor. Of the seven children below three
// survive: pitches 60, 62 and 200, the last with its fields pulled into range.
TEST(NoteClipRecord, FieldsAreValidatedAndBounded)
{
    juce::ValueTree clip("NoteClipV92");
    clip.setProperty("length", 4.0, nullptr);
    clip.setProperty("loop", false, nullptr);
    clip.appendChild(note(0.0, 1.0, 60), nullptr);
    clip.appendChild(note(4.0, 1.0, 61), nullptr);   // starts at the clip's end: dropped
    clip.appendChild(note(1.0, 10.0, 62), nullptr);  // cut to the clip length
    clip.appendChild(note(2.0, 0.0, 63), nullptr);   // no length: dropped
    // Out-of-range fields are limited and the note is kept: pitch 200 becomes 127, velocity 1.7
    // becomes 1 and channel 0 becomes 1.
    clip.appendChild(note(2.5, 0.5, 200, 1.7f, 0), nullptr);
    clip.appendChild(juce::ValueTree("Marker"), nullptr);
    auto text = note(3.0, 0.5, 64);
    text.setProperty("beat", juce::String::repeatedString("9", 100000), nullptr); // never read as a number
    clip.appendChild(text, nullptr);

    const auto record = Tembra3NoteClipState::buildClip(clip);
    EXPECT_EQ(record->count, 3);
    EXPECT_FALSE(record->loop);
    EXPECT_EQ(record->notes[1].pitch, 62);
    // The limit is the whole clip length, not what is left after the start: a note at beat 1 keeps
    // 4 beats, not 3, and so runs on into the next cycle.
    EXPECT_EQ(record->notes[1].length, 4.0);
    EXPECT_EQ(record->notes[2].pitch, 127);
    EXPECT_EQ(record->notes[2].velocity, 1.0f);
    EXPECT_EQ(record->notes[2].channel, 1);

    juce::ValueTree tiny("NoteClipV92");
    tiny.setProperty("length", 0.001, nullptr);
    // The shortest clip is 1/64 beat, so 0.001 is raised to 0.015625.
    EXPECT_EQ(Tembra3NoteClipState::buildClip(tiny)->length, 0.015625);
    tiny.setProperty("length", "inf", nullptr);
    // A length that is not a finite number gives 4 beats; it is not limited to the longest clip.
    EXPECT_EQ(Tembra3NoteClipState::buildClip(tiny)->length, 4.0);

    juce::ValueTree many("NoteClipV92");
    many.setProperty("length", 1024.0, nullptr);
    for (int i = 0; i < 300; ++i)
        many.appendChild(note(i, 0.5, 60 + i % 12), nullptr);
    // The last note starts at beat 299, well inside the 1024 beats, so the cap of 256 notes alone
    // drops the other 44.
    EXPECT_EQ(Tembra3NoteClipState::buildClip(many)->count, 256);
}

TEST_F(Patterns, MelodyClipLoadsIntoTheSound)
{
    auto& clips = processor.getNoteClipState();
    EXPECT_EQ(clips.current(), nullptr);

    juce::ValueTree tooMany("NoteClipV92");
    for (int i = 0; i < 257; ++i)
        tooMany.appendChild(note(0.0, 0.25, 60), nullptr);
    // Loading is stricter than buildClip: 257 notes are refused outright, not cut to 256. The next
    // two calls offer a clip without notes and a tree of the wrong type that does hold a note. A
    // refusal must leave both the record and the state tree untouched.
    processor.loadMelodyClip(tooMany);
    processor.loadMelodyClip(juce::ValueTree("NoteClipV92"));
    processor.loadMelodyClip(juce::ValueTree("PatternSnapshot").getOrCreateChildWithName("Note", nullptr).getParent());
    EXPECT_EQ(clips.current(), nullptr);
    EXPECT_FALSE(processor.getParameterState().state.getChildWithName("NoteClipV92").isValid());

    set("seqEnabled", 1.0f);
    juce::ValueTree clip("NoteClipV92");
    clip.appendChild(note(0.0, 0.5, 60), nullptr);
    processor.loadMelodyClip(clip);
    ASSERT_NE(clips.current(), nullptr);
    EXPECT_EQ(clips.current()->notes[0].pitch, 60);
    // The sequencer was switched on before the load, so the 0 shows that loading a melody turns it
    // off as it turns the clip on.
    EXPECT_EQ(plain("seqEnabled"), 0.0f);
    EXPECT_EQ(plain("noteClipEnabledV92"), 1.0f);
    EXPECT_EQ(processor.getUndoManager().getUndoDescription(), "Load MIDI melody");
    // Kept across the next load and read again below, which relies on a replaced record not being
    // freed at once.
    const auto* first = clips.current();

    // A second clip replaces the first; the first record stays valid.
    juce::ValueTree second("NoteClipV92");
    second.appendChild(note(1.0, 0.5, 67), nullptr);
    processor.loadMelodyClip(second);
    EXPECT_EQ(clips.current()->notes[0].pitch, 67);
    EXPECT_EQ(first->notes[0].pitch, 60);
    EXPECT_EQ(processor.getParameterState().state.getChildWithName("NoteClipV92").getChild(0).getProperty("pitch").toString(), "67");

    // Restoring the same clip again keeps its record.
    const auto built = clips.builtCount();
    processor.restoreNoteClipV92();
    EXPECT_EQ(clips.builtCount(), built);

    // Without the node no clip plays.
    auto root = processor.getParameterState().state;
    // A ValueTree is a handle to shared data, so removing the child through this copy changes the
    // processor's own state.
    root.removeChild(root.getChildWithName("NoteClipV92"), nullptr);
    processor.restoreNoteClipV92();
    EXPECT_EQ(clips.current(), nullptr);
}

namespace
{
// A host transport under the test's control. It does not advance by itself: ClipPlayback::run
// moves the beat after each block, and a test may set it to make a jump.
struct Transport : juce::AudioPlayHead
{
    double beat = 0.0, bpm = 120.0;
    bool playing = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setPpqPosition(beat);
        return info;
    }
};

struct ClipPlayback : Patterns
{
    static constexpr int blockSize = 512;
    ClipPlayback()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, blockSize);
        processor.prepareToPlay(48000.0, blockSize);
        processor.setPlayHead(&transport);
    }
    // The transport belongs to this class and the processor to its base, so the transport is
    // destroyed first. Detaching it keeps the processor from holding a dangling play head.
    ~ClipPlayback() override { processor.setPlayHead(nullptr); }

    // Type 0 is a note-on and 1 a note-off. The sample counts from the fixture's first block, not
    // from the block the event fell in.
    struct Heard
    {
        int type, note;
        long long sample;
    };
    // Runs blocks and collects the note events the engine received, stamped
    // with their position from the start.
    float run(int blocks, std::vector<Heard>& heard, juce::MidiBuffer first = {})
    {
        float level = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            buffer.clear();
            juce::MidiBuffer midi = b == 0 ? first : juce::MidiBuffer();
            {
                // The guard's scope holds processBlock alone, so the buffers made above and the
                // growth of heard below are not counted.
                tembra::test::AllocationGuard guard;
                processor.processBlock(buffer, midi);
                allocations += guard.allocations();
            }
            const auto& events = processor.getLastBlockEvents();
            // Adding the block's start makes offsets comparable across blocks: an event at offset
            // 448 of block 46 is stamped 46 * 512 + 448 = 24000.
            for (int i = 0; i < events.size(); ++i)
                if (events[i].type <= 1)
                    heard.push_back({ events[i].type, events[i].note, position + events[i].sampleOffset });
            level = std::max(level, buffer.getMagnitude(0, blockSize));
            position += blockSize;
            // At 120 BPM a block of 512 samples is about 0.0213 beats. The beat moves on even
            // while playing is false.
            transport.beat += blockSize * transport.bpm / (60.0 * 48000.0);
        }
        return level;
    }

    Transport transport;
    // Never rewound, so stamps keep rising even when a test moves transport.beat backwards.
    long long position = 0;
    size_t allocations = 0; // by the blocks run so far
};
} // namespace

TEST_F(ClipPlayback, ALoadedMelodyPlaysThroughTheNoteClip)
{
    // 120 BPM at 48 kHz: a beat is 24,000 samples.
    juce::ValueTree clip("NoteClipV92");
    clip.setProperty("length", 4.0, nullptr);
    clip.appendChild(note(0.0, 0.5, 60), nullptr);
    clip.appendChild(note(1.0, 0.5, 64), nullptr);
    clip.appendChild(note(3.5, 1.0, 67), nullptr); // wraps: ends at beat 0.5 of the next cycle
    processor.loadMelodyClip(clip);

    std::vector<Heard> heard;
    // 240 blocks are 122,880 samples: one cycle of 96,000 and enough of the next to reach the
    // second start of note 64 at 120,000, but not its end at 132,000.
    const float level = run(240, heard); // 5.12 beats
    EXPECT_GT(level, 1.0e-3f) << "the clip's notes sound";
    const std::vector<Heard> expected = {
        { 0, 60, 0 }, { 1, 60, 12000 }, { 0, 64, 24000 }, { 1, 64, 36000 }, { 0, 67, 84000 },
        { 0, 60, 96000 }, { 1, 60, 108000 }, { 1, 67, 108000 }, { 0, 64, 120000 },
    };
    // Stops the test before the loop can index past the end of heard; further events after the
    // expected ones are allowed.
    ASSERT_GE(heard.size(), expected.size());
    // Events of one sample: note-offs before note-ons, then by note.
    std::stable_sort(heard.begin(), heard.end(), [](const Heard& a, const Heard& b) {
        // The types are swapped between the two sides, which sorts them in descending order and
        // puts note-offs (1) ahead of note-ons (0) at the same sample.
        return std::tie(a.sample, b.type, a.note) < std::tie(b.sample, a.type, b.note);
    });
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(heard[i].type, expected[i].type) << i;
        EXPECT_EQ(heard[i].note, expected[i].note) << i;
        EXPECT_EQ(heard[i].sample, expected[i].sample) << i;
    }

    EXPECT_EQ(allocations, 0u) << "clip playback allocates nothing";

    // Stopping the transport releases what sounds; nothing more plays.
    transport.playing = false;
    // Note 64 is still held at this point, so its release may appear here, but a note-on may not.
    heard.clear();
    run(4, heard);
    for (const auto& h : heard)
        EXPECT_EQ(h.type, 1);
}

TEST_F(ClipPlayback, PanicMutesTheClipUntilTheTransportStops)
{
    juce::ValueTree clip("NoteClipV92");
    clip.setProperty("length", 1.0, nullptr);
    clip.appendChild(note(0.0, 0.25, 72), nullptr);
    processor.loadMelodyClip(clip);
    std::vector<Heard> heard;
    // 50 blocks are 25,600 samples, just past the loop point at 24,000, so note 72 is sounding
    // when the panic comes.
    run(50, heard);
    ASSERT_FALSE(heard.empty());

    processor.requestPanic();
    heard.clear();
    // 51,200 samples span more than two loops, so an unmuted clip would have started its note
    // again.
    run(100, heard);
    EXPECT_TRUE(heard.empty()) << "muted while the host keeps playing";

    transport.playing = false;
    // One stopped block is enough to lift the mute. The list is cleared afterwards, so that only
    // events from the restarted transport count.
    run(1, heard);
    transport.playing = true;
    heard.clear();
    run(100, heard);
    EXPECT_FALSE(heard.empty());
}

TEST_F(ClipPlayback, AJumpReleasesAndChasesAndClipOnlyDropsLiveNotes)
{
    juce::ValueTree clip("NoteClipV92");
    clip.setProperty("length", 4.0, nullptr);
    clip.appendChild(note(0.0, 4.0, 70), nullptr);  // the whole loop
    clip.appendChild(note(1.5, 1.0, 72), nullptr);  // beats 1.5 .. 2.5 of each loop
    processor.loadMelodyClip(clip);
    set("noteClipInputV92", 1.0f); // clip only

    transport.beat = 9.5; // beat 1.5 of the third loop
    std::vector<Heard> heard;
    juce::MidiBuffer live;
    live.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 100), 0);
    // Four blocks move the beat to about 9.59, still inside both notes, so both are sounding when
    // the jump comes.
    run(4, heard, live);
    for (const auto& h : heard)
        EXPECT_NE(h.note, 50) << "a live key while the clip plays";

    // The host jumps back to beat 2 (inside both notes): what sounded ends
    // at offset 0 and both notes start again at offset 0.
    transport.beat = 2.0;
    heard.clear();
    const long long jumpBlock = position;
    run(1, heard);
    std::vector<std::pair<int, int>> atZero; // (type, note) at the block's first sample
    for (const auto& h : heard)
        if (h.sample == jumpBlock)
            atZero.push_back({ h.type, h.note });
    // Sorting makes this a check of which events fall on the first sample, not of the order in
    // which they arrived.
    std::sort(atZero.begin(), atZero.end());
    const std::vector<std::pair<int, int>> expected = { { 0, 70 }, { 0, 72 }, { 1, 70 }, { 1, 72 } };
    EXPECT_EQ(atZero, expected);
}

// Uses its own processor because it needs larger blocks than ClipPlayback prepares. The loop lasts
// 375 samples, so a block spans more than ten cycles of 256 note-ons and 256 note-offs, over 5,000
// events.
TEST(ClipOverflow, AFullEventListEndsEveryNoteOnTheLastSample)
{
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 4096);
    processor.prepareToPlay(48000.0, 4096);
    Transport transport;
    processor.setPlayHead(&transport);
    // 256 notes in a 1/64-beat loop: a 4096-sample block holds thousands of events.
    juce::ValueTree clip("NoteClipV92");
    clip.setProperty("length", 1.0 / 64.0, nullptr);
    for (int i = 0; i < 256; ++i)
        clip.appendChild(note(i / 20000.0, 1.0 / 200.0, 36 + i % 60), nullptr);
    processor.loadMelodyClip(clip);
    juce::AudioBuffer<float> buffer(2, 4096);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    const auto& events = processor.getLastBlockEvents();
    ASSERT_EQ(events.size(), Tembra3MidiInputConverter::capacity);
    // Exactly one all-sound-off must be in the list, on the last sample (4095) and with channel 0,
    // which is none of the MIDI channels 1 to 16. The list is no longer than its capacity, so this
    // event takes one of the regular places.
    int allSoundOff = 0;
    for (int i = 0; i < events.size(); ++i)
        if (events[i].type == tembra::MidiEventType::allNotesOff && events[i].controller == tembra::MidiEvent::allSoundOffController
            && events[i].sampleOffset == 4095 && events[i].channel == 0)
            ++allSoundOff;
    EXPECT_EQ(allSoundOff, 1);
    // The transport was declared after the processor and is destroyed before it, so it is detached
    // first.
    processor.setPlayHead(nullptr);
}
