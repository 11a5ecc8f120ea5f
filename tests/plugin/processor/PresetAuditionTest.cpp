// The preset browser's audition: phrases on channel 16, the silence-load-play
// handshake, started and refused answers, the level guard, and no allocation
// on the audio thread.
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/audition/Tembra3PresetAudition.h"
#include "plugin/processor/output/Tembra3OutputChain.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using A = Tembra3PresetAudition;
using T = tembra::MidiEventType;

// One event as the player emitted it. `offset` counts from the start of its block and `at` from
// the start of the run, so tests can compare times across blocks.
struct Played
{
    int type, note, offset;
    std::int64_t at;
    float velocity;
    int channel;
};

// Runs the player alone for `blocks` blocks of n samples.
std::vector<Played> run(A& audition, int blocks, int n, A::Conditions c = {})
{
    // The conditions are a copy and stay the same for every block of the run. A test that needs
    // them to change between blocks drives `beginBlock` and `phraseStep` itself.
    c.prepared = true;
    std::vector<Played> out;
    for (int b = 0; b < blocks; ++b)
    {
        // `beginBlock` decides what the block does and `phraseStep` turns its flags into events.
        // The events are copied out before the next block is begun.
        const auto flags = audition.beginBlock(c);
        audition.phraseStep(n, 48000.0, flags, c);
        for (int i = 0; i < audition.eventCount(); ++i)
        {
            const auto& e = audition.events()[i];
            // With 64-sample blocks, offset 10 in block 3 gives 3 * 64 + 10 = 202. The cast comes
            // before the multiplication, so the product is formed in 64 bits.
            out.push_back({ e.type, e.note, e.sampleOffset, (std::int64_t) b * n + e.sampleOffset, e.velocity, e.channel });
        }
    }
    return out;
}
} // namespace

// The run covers 2,000 * 64 = 128,000 samples, well past the release at 96,000. Both the four
// starts and the four ends are therefore inside it.
TEST(PresetAuditionPhrases, Major7ChordAtOctave3)
{
    A audition;
    audition.resetPlayer();
    const auto generation = audition.request(A::phraseRequest(1, 8, 3, 2, false));
    const auto played = run(audition, 2000, 64);
    std::vector<int> on, off;
    for (const auto& p : played)
    {
        EXPECT_EQ(p.channel, 16);
        if (p.type == T::noteOn)
        {
            on.push_back(p.note);
            EXPECT_EQ(p.at, 0);
            EXPECT_FLOAT_EQ(p.velocity, 0.62f);
        }
        else
        {
            off.push_back(p.note);
            EXPECT_GE(p.at, 96000) << "released when the 2-second pass has elapsed";
            // The release may come up to two blocks of 64 samples after the 2 seconds are over.
            EXPECT_LT(p.at, 96000 + 128);
        }
    }
    // The intervals 0, 4, 7 and 11 are added to note 48, the C of octave 3 when note 60 is the C
    // of octave 4.
    EXPECT_EQ(on, (std::vector<int> { 48, 52, 55, 59 }));
    EXPECT_EQ(off.size(), 4u);
    EXPECT_EQ(audition.startedGeneration.load(), generation);
}

// Three seconds are 144,000 samples, split into nine steps of 16,000. The run of 2,300 blocks
// reaches 147,200 samples, past the last end at 8 * 16,000 + 14,400 = 142,400.
TEST(PresetAuditionPhrases, ThreeOctavesScheduleNineNotes)
{
    A audition;
    audition.resetPlayer();
    audition.request(A::phraseRequest(5, 2, 2, 3, false));
    const auto played = run(audition, 2300, 64);
    std::vector<int> notes;
    std::vector<std::int64_t> starts, ends;
    for (const auto& p : played)
    {
        (p.type == T::noteOn ? starts : ends).push_back(p.at);
        if (p.type == T::noteOn)
            notes.push_back(p.note);
    }
    EXPECT_EQ(notes, (std::vector<int> { 36, 40, 43, 48, 52, 55, 60, 64, 67 }));
    // Both sizes are asserted first because the loop indexes nine entries in each list.
    ASSERT_EQ(starts.size(), 9u);
    ASSERT_EQ(ends.size(), 9u);
    for (size_t k = 0; k < 9; ++k)
    {
        EXPECT_EQ(starts[k], (std::int64_t) k * 16000);
        EXPECT_EQ(ends[k], (std::int64_t) k * 16000 + 14400) << "each note ends 1,600 samples early";
    }
}

TEST(PresetAuditionPhrases, GlassStepsGivesLongerThirdAndLastNotes)
{
    A audition;
    audition.resetPlayer();
    audition.request(A::phraseRequest(6, 1, 4, 4, false));
    const auto played = run(audition, 3100, 64);
    std::vector<std::int64_t> starts, ends;
    for (const auto& p : played)
        (p.type == T::noteOn ? starts : ends).push_back(p.at);
    ASSERT_EQ(starts.size(), 7u);
    // The length of a note is the distance to the next start. The last note has no successor, so
    // it is measured to the end of the 4-second phrase, 4 * 48,000 = 192,000 samples.
    auto span = [&](size_t k) { return (k + 1 < starts.size() ? starts[k + 1] : 192000) - starts[k]; };
    EXPECT_EQ(span(2), 2 * span(0));
    EXPECT_EQ(span(6), 3 * span(0));
}

TEST(PresetAuditionPhrases, ASingleNotePlaysForOneSecond)
{
    A audition;
    audition.resetPlayer();
    audition.request(A::singleNoteRequest(64, 127));
    // 800 blocks are 51,200 samples, enough to see the release after one second at 48,000.
    const auto played = run(audition, 800, 64);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].note, 64);
    EXPECT_FLOAT_EQ(played[0].velocity, 1.0f);
    EXPECT_EQ(played[1].type, T::noteOff);
    EXPECT_GE(played[1].at, 48000);
    EXPECT_LT(played[1].at, 48000 + 128);
}

// Requests are answered by generation number: `request` returns one, and the player stores it in
// `startedGeneration` or `refusedGeneration`. A caller can so tell the answer to its own request
// from an earlier one.
TEST(PresetAuditionGate, AKeyRefusesAndAllNotesOffDelaysTheStart)
{
    A audition;
    audition.resetPlayer();
    A::Conditions held;
    held.keyDown = true;
    const auto generation = audition.request(A::phraseRequest(1, 1, 4, 2, false));
    EXPECT_TRUE(run(audition, 2, 64, held).empty());
    EXPECT_EQ(audition.refusedGeneration.load(), generation);
    EXPECT_NE(audition.startedGeneration.load(), generation);

    // State 3 with an all-notes-off in the same block: one block later.
    audition.state.store(A::play);
    const auto next = audition.request(A::phraseRequest(3, 1, 4, 1, false));
    A::Conditions c;
    c.prepared = true;
    c.allNotesOff = true;
    // The block with the all-notes-off acts as `ready` while the stored state stays `play`. The
    // start is postponed, not lost, and the next block without the message takes it.
    auto flags = audition.beginBlock(c);
    EXPECT_EQ(flags.effectiveState, A::ready);
    EXPECT_EQ(audition.state.load(), A::play);
    c.allNotesOff = false;
    flags = audition.beginBlock(c);
    EXPECT_TRUE(flags.startsNow);
    // Starting consumes the `play` state; the phrase then runs on with the state back at idle.
    EXPECT_EQ(audition.state.load(), A::idle);
    audition.phraseStep(64, 48000.0, flags, c);
    EXPECT_EQ(audition.startedGeneration.load(), next);

    // A note arriving while the phrase plays stops it.
    c.noteOrPedalArrives = true;
    flags = audition.beginBlock(c);
    audition.phraseStep(64, 48000.0, flags, c);
    // The single event is the release of the one note that was sounding; no further note of the
    // phrase starts in that block.
    ASSERT_EQ(audition.eventCount(), 1);
    EXPECT_EQ(audition.events()[0].type, T::noteOff);
}

namespace
{
// A prepared processor that has already rendered one silent block. The tests act as the editor on
// the message side and call `block` for the audio side, all on one thread, so each step of the
// handshake is taken in a known order.
struct ProcessorAudition : ::testing::Test
{
    ProcessorAudition()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        block();
    }
    // Events a test puts into `midi` go to one block only, as the buffer is emptied afterwards.
    // The audio stays in `buffer` until the next call.
    void block()
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
        midi.clear();
    }
    // Sees the events of the latest block alone, so it has to be called straight after the block
    // in question.
    bool eventsOnChannel16(int type) const
    {
        const auto& events = processor.getLastBlockEvents();
        for (int i = 0; i < events.size(); ++i)
            if (events[i].channel == 16 && events[i].type == type)
                return true;
        return false;
    }

    Tembra3AudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
};
} // namespace

TEST_F(ProcessorAudition, SilenceLoadPlayAndTheGuardKeepsTheLevel)
{
    auto& audition = processor.getPresetAudition();
    ASSERT_TRUE(processor.canAuditionPresets(true));
    // The test plays the editor's half of the handshake. It stores `prepare`, waits until the
    // audio side answers `ready`, loads the sound, places the request and then stores `play`.
    audition.state.store(A::prepare);
    // The fade gets at most four blocks, 1,024 samples or about 21 ms. The loop stops early once
    // the state is `ready`.
    for (int i = 0; i < 4 && audition.state.load() != A::ready; ++i)
        block();
    ASSERT_EQ(audition.state.load(), A::ready) << "the output fades to silence, then the editor may load";

    processor.getPresetManager().applySound([&] { processor.setParameterActualValueOnMessageThread("masterGain", 12.0f); });
    // The request is in place before the state becomes `play`, so the block that sees `play` finds
    // something to start.
    const auto generation = audition.request(A::phraseRequest(1, 8, 4, 3, false));
    audition.state.store(A::play);
    {
        // The scope holds just the block that starts the phrase, so allocations made by the load
        // before it are not counted.
        tembra::test::AllocationGuard guard;
        block();
        EXPECT_EQ(guard.allocations(), 0u) << "the audition's start allocates nothing";
    }
    EXPECT_EQ(audition.startedGeneration.load(), generation);
    EXPECT_TRUE(eventsOnChannel16(tembra::MidiEventType::noteOn));
    EXPECT_TRUE(processor.getOutputChain().levelGuard().active);

    float peak = 0.0f;
    // 300 blocks are 76,800 samples or 1.6 s, so the peak is taken while the 3-second phrase is
    // still running.
    for (int i = 0; i < 300; ++i)
    {
        block();
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 256; ++s)
            {
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, s)));
                peak = std::max(peak, std::abs(buffer.getSample(ch, s)));
            }
    }
    EXPECT_GT(peak, 0.0f);
    EXPECT_LE(peak, Tembra3AuditionLevelGuard::ceiling + 1.0e-5f) << "a +12 dB sound stays under the guard's ceiling";

    // A key on the host's MIDI stops the audition and switches the guard off.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    block();
    EXPECT_FALSE(processor.getOutputChain().levelGuard().active);
}

TEST_F(ProcessorAudition, APanicCancelsAndRefusesTheRequest)
{
    auto& audition = processor.getPresetAudition();
    // No handshake is needed here: with the state untouched, the next block takes the request and
    // starts it.
    const auto generation = audition.request(A::phraseRequest(1, 1, 4, 4, false));
    block();
    ASSERT_EQ(audition.startedGeneration.load(), generation);
    processor.requestPanic();
    block();
    EXPECT_FALSE(audition.requestPending());
    // The request had already been answered as started. The panic now reports the same generation
    // as refused, so a caller has to expect both answers for one request.
    EXPECT_EQ(audition.refusedGeneration.load(), generation);
    // The block that takes the panic carries no events at all, not even a note-off for the phrase.
    EXPECT_EQ(processor.getLastBlockEvents().size(), 0);
}

TEST_F(ProcessorAudition, PatchAuditionNeedsQuietInput)
{
    // The key counts as soon as the keyboard state has it; no block has to run before the audition
    // is turned down.
    processor.getKeyboardState().noteOn(1, 60, 1.0f);
    EXPECT_FALSE(processor.auditionInstrumentPatch(60, 100));
    EXPECT_FALSE(processor.canAuditionPresets(false));
    processor.getKeyboardState().noteOff(1, 60, 0.0f);
    // A block passes between the release of the key and the next attempt, so the processor has
    // rendered with the key up.
    block();
    EXPECT_TRUE(processor.auditionInstrumentPatch(62, 100));
    block();
    EXPECT_TRUE(eventsOnChannel16(tembra::MidiEventType::noteOn));
}
