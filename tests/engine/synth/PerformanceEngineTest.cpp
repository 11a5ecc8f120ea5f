/*
 * Drives the performance engine (arpeggiator, step sequencer, chord memory) with hand-made MIDI
 * events and checks what it emits, to the sample. Input goes through processInputEvent(), time
 * advances by one tick() per sample, and both write into one event buffer that the rig empties
 * into a log stamped with its own clock. Parameter edits reach the engine when apply() is called.
 * Unless a test changes rate, tempo or sample rate, a step is a sixteenth at 120 bpm and 48 kHz:
 * 6000 samples. The later tests cover host transport, hand-over between direct and generated play,
 * full buffers and allocation.
 */
#include "engine/synth/PerformanceEngine.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
using tembra::ArpMode;
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::PerformanceEngine;
using tembra::PerformanceParameters;
using tembra::SyncRate;

struct Logged
{
    // The rig's clock when the event was drained, not the event's own sampleOffset.
    long long sample;
    MidiEvent event;
};

MidiEvent noteOn(int note, int channel = 1, float velocity = 1.0f)
{
    MidiEvent e;
    e.type = MidiEventType::noteOn;
    e.note = note;
    e.channel = channel;
    e.velocity = velocity;
    return e;
}

MidiEvent noteOff(int note, int channel = 1)
{
    MidiEvent e;
    e.type = MidiEventType::noteOff;
    e.note = note;
    e.channel = channel;
    return e;
}

MidiEvent sustain(bool down, int channel = 1)
{
    MidiEvent e;
    e.type = MidiEventType::sustain;
    e.channel = channel;
    e.value = down ? 1.0f : 0.0f;
    return e;
}

// The controller number tells "all notes off" from "all sound off"; channel 0 addresses every
// channel at once.
MidiEvent allNotes(int controller, int channel)
{
    MidiEvent e;
    e.type = MidiEventType::allNotesOff;
    e.channel = channel;
    e.controller = controller;
    return e;
}

// Runs the engine the way the synth engine does: events of a sample, then
// tick, draining the buffer after every call. Records what comes out.
struct Rig
{
    std::unique_ptr<PerformanceEngine> engine = std::make_unique<PerformanceEngine>();
    PerformanceEngine::EventBuffer buffer;
    PerformanceParameters params;
    std::vector<Logged> log;
    long long now = 0;
    // Set to false to leave events in the buffer between calls, so a test can see how the engine
    // copes with one that is already full.
    bool drainAfterCalls = true;

    // The engine starts with default parameters. A test that edits `params` afterwards has to call
    // apply() before the change counts.
    explicit Rig(double sampleRate = 48000.0)
    {
        engine->prepare(sampleRate);
        engine->setParameters(params);
    }

    void apply() { engine->setParameters(params); }

    // Stamps the whole buffer with the current sample, then empties it so the next call starts
    // with full room.
    void drain()
    {
        for (int i = 0; i < buffer.count; ++i)
            log.push_back({ now, buffer.events[static_cast<std::size_t>(i)] });
        buffer.clear();
    }

    void send(const MidiEvent& e)
    {
        engine->processInputEvent(e, buffer);
        if (drainAfterCalls)
            drain();
    }

    // The clock advances after the tick, so run(n) covers samples now to now + n - 1. To see an
    // event due at sample 6000 a run from 0 needs 6001 samples.
    void run(long long samples)
    {
        for (long long i = 0; i < samples; ++i)
        {
            engine->tick(buffer);
            if (drainAfterCalls)
                drain();
            ++now;
        }
    }

    // Runs a few samples so a pending restart (reset events) is out of the way.
    void settle()
    {
        // This moves the clock on by one sample. Tests that compare absolute times set `now` back
        // to 0 afterwards; the others measure from a saved time or count notes.
        run(1);
        log.clear();
    }

    // Copies the matching events in the order they came out, so index i of the note-ons is the
    // i-th note played.
    std::vector<Logged> ofType(int type) const
    {
        std::vector<Logged> out;
        for (const auto& l : log)
            if (l.event.type == type)
                out.push_back(l);
        return out;
    }
    std::vector<int> onNotes() const
    {
        std::vector<int> notes;
        for (const auto& l : ofType(MidiEventType::noteOn))
            notes.push_back(l.event.note);
        return notes;
    }
    std::vector<long long> onTimes() const
    {
        std::vector<long long> t;
        for (const auto& l : ofType(MidiEventType::noteOn))
            t.push_back(l.sample);
        return t;
    }
    std::vector<long long> offTimes() const
    {
        std::vector<long long> t;
        for (const auto& l : ofType(MidiEventType::noteOff))
            t.push_back(l.sample);
        return t;
    }
};

// ---------------------------------------------------------------------------
// Arpeggiator timing at 120 bpm without transport

struct TimingCase
{
    // One row gives the settings and the lengths they must produce. Even and odd steps are listed
    // apart because swing lengthens the first step of a pair and shortens the second by the same
    // amount.
    SyncRate rate;
    float swing;
    float gate;
    long long evenStep, oddStep;  // samples
    long long evenGate, oddGate;  // note lengths
};

class ArpTiming : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P(ArpTiming, StepsAndNotesFollowRateSwingAndGate)
{
    const auto c = GetParam();
    Rig rig(48000.0);
    rig.params.arpEnabled = 1;
    rig.params.arpRate = static_cast<int>(c.rate);
    rig.params.arpSwing = c.swing;
    rig.params.arpGate = c.gate;
    rig.apply();
    rig.settle();
    rig.now = 0;
    rig.send(noteOn(60));
    // Two swung pairs plus one sample: the fifth note-on falls exactly on the first sample after
    // the pairs. It is still sounding at the end, hence five note-ons but only four note-offs.
    rig.run(2 * (c.evenStep + c.oddStep) + 1);

    const auto ons = rig.onTimes();
    const auto offs = rig.offTimes();
    ASSERT_GE(ons.size(), 5u);
    ASSERT_GE(offs.size(), 4u);
    const long long expectedOns[] = { 0, c.evenStep, c.evenStep + c.oddStep, 2 * c.evenStep + c.oddStep,
                                      2 * (c.evenStep + c.oddStep) };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ons[static_cast<std::size_t>(i)], expectedOns[i]) << "note-on " << i;
    // The gate applies to the swung length of its own step, so even and odd notes differ in length
    // too.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(offs[static_cast<std::size_t>(i)] - ons[static_cast<std::size_t>(i)], i % 2 == 0 ? c.evenGate : c.oddGate)
            << "note " << i;
}

// Swing s turns a step into step * (1 + s/2) and step * (1 - s/2): 6000 at 0.5 gives 7500 and
// 4500, and gate 0.75 makes the notes 5625 and 3375 long. Note lengths drop the fraction: 4125 *
// 0.3 = 1237.5 becomes 1237. Rate code 9 steps like a sixteenth.
INSTANTIATE_TEST_SUITE_P(
    At48k120Bpm, ArpTiming,
    ::testing::Values(
        TimingCase { SyncRate::sixteenth, 0.5f, 0.75f, 7500, 4500, 5625, 3375 },
        TimingCase { SyncRate::sixteenth, 0.0f, 0.75f, 6000, 6000, 4500, 4500 },
        TimingCase { SyncRate::eighth, 0.0f, 0.5f, 12000, 12000, 6000, 6000 },
        TimingCase { SyncRate::quarter, 0.25f, 0.05f, 27000, 21000, 1350, 1050 },
        TimingCase { SyncRate::thirtySecond, 0.75f, 0.3f, 4125, 1875, 1237, 562 },
        TimingCase { SyncRate::eighthTriplet, 0.0f, 1.0f, 8000, 8000, 8000, 8000 },
        TimingCase { SyncRate::sixteenthTriplet, 0.0f, 0.5f, 4000, 4000, 2000, 2000 },
        TimingCase { static_cast<SyncRate>(9), 0.0f, 0.5f, 6000, 6000, 3000, 3000 }));

TEST(PerformanceEngine, TempoAndSampleRateSetStepLength)
{
    Rig rig(44100.0);
    rig.params.arpEnabled = 1;
    rig.params.arpGate = 1.0f;
    rig.params.tempo = 90.0f;
    rig.apply();
    rig.settle();
    rig.now = 0;
    rig.send(noteOn(60));
    rig.run(30000);
    // 1/16 at 90 bpm and 44.1 kHz: 0.25 * 44100 * 60 / 90 = 7350 samples.
    const auto ons = rig.onTimes();
    ASSERT_GE(ons.size(), 3u);
    EXPECT_EQ(ons[1], 7350);
    EXPECT_EQ(ons[2], 14700);

    rig.engine->setTempoBpm(1000.0);   // clamps to 400: 1653.75 -> 1654 samples
    rig.log.clear();
    rig.run(20000);
    const auto fast = rig.onTimes();
    ASSERT_GE(fast.size(), 3u);
    // The step under way at the tempo change may still have the old length, so the distance is
    // taken between the second and third notes after it: 0.25 * 44100 * 60 / 400 = 1653.75.
    EXPECT_EQ(fast[2] - fast[1], 1654);
}

// ---------------------------------------------------------------------------
// Note order per mode

struct OrderCase
{
    ArpMode mode;
    int octaves;
    std::vector<int> pressed;
    // Also sets how long the test runs: one step per expected note.
    std::vector<int> expected;
};

class ArpOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(ArpOrder, HeldChordPlaysInModeOrder)
{
    const auto& c = GetParam();
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.params.arpMode = static_cast<int>(c.mode);
    rig.params.arpOctaves = c.octaves;
    rig.apply();
    rig.settle();
    // All keys go in before the first tick, so the first step already sees the whole chord
    // whatever the press order.
    for (int n : c.pressed)
        rig.send(noteOn(n));
    // Ending just short of the next step gives exactly as many notes as expected: three notes
    // start at 0, 6000 and 12000, and the run stops before 18000.
    rig.run(6000 * static_cast<long long>(c.expected.size()) - 1);
    EXPECT_EQ(rig.onNotes(), c.expected);
}

// Up-down does not repeat its turning points (60 64 67 64 60). Extra octaves repeat the whole
// chord 12 higher, so { 60, 64 } goes on with 72 and 76. Notes above the MIDI range are held at
// 127 and not dropped: 120 over three octaves is 120, 127, 127, played downwards as 127, 127, 120.
INSTANTIATE_TEST_SUITE_P(
    Modes, ArpOrder,
    ::testing::Values(
        OrderCase { ArpMode::up, 1, { 67, 60, 64 }, { 60, 64, 67, 60, 64, 67 } },
        OrderCase { ArpMode::down, 1, { 60, 64, 67 }, { 67, 64, 60, 67, 64 } },
        OrderCase { ArpMode::upDown, 1, { 60, 64, 67 }, { 60, 64, 67, 64, 60, 64, 67 } },
        OrderCase { ArpMode::upDown, 1, { 60, 64 }, { 60, 64, 60, 64, 60 } },
        OrderCase { ArpMode::upDown, 1, { 60 }, { 60, 60, 60 } },
        OrderCase { ArpMode::order, 1, { 67, 60, 64 }, { 67, 60, 64, 67 } },
        OrderCase { ArpMode::up, 2, { 64, 60 }, { 60, 64, 72, 76, 60 } },
        OrderCase { ArpMode::down, 3, { 120 }, { 127, 127, 120, 127 } }));

TEST(PerformanceEngine, OrderModeWithChordMemoryPlaysFirstKeysChordFirst)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.params.arpMode = static_cast<int>(ArpMode::order);
    rig.params.chordEnabled = 1;
    rig.apply();
    rig.settle();
    rig.send(noteOn(62));
    rig.send(noteOn(60));
    rig.run(6000 * 8 - 1);
    // The default chord adds 0, 4, 7 and 12 to a key. Key 62 was pressed first, so its four tones
    // come before those of the lower key 60.
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 62, 66, 69, 74, 60, 64, 67, 72 }));
}

TEST(PerformanceEngine, RandomModeIsRepeatableAndStaysInTheChord)
{
    // A fresh engine per call: both runs must draw the same sequence from the same start state.
    auto play = [] {
        Rig rig;
        rig.params.arpEnabled = 1;
        rig.params.arpMode = static_cast<int>(ArpMode::random);
        rig.apply();
        rig.settle();
        for (int n : { 60, 64, 67, 71 })
            rig.send(noteOn(n));
        rig.run(6000 * 64);
        return rig.onNotes();
    };
    const auto first = play();
    EXPECT_EQ(first, play());
    std::map<int, int> histogram;
    for (int n : first)
        ++histogram[n];
    EXPECT_EQ(histogram.size(), 4u);
    for (const auto& [note, count] : histogram)
    {
        EXPECT_TRUE(note == 60 || note == 64 || note == 67 || note == 71);
        // 64 steps over four notes average 16 each; the bound is loose and just catches a note
        // that is hardly ever drawn.
        EXPECT_GT(count, 4);
    }
}

// ---------------------------------------------------------------------------
// Sequencer

TEST(PerformanceEngine, SequencerAppliesPerStepPitchVelocityGateAndMod)
{
    Rig rig;
    auto& seq = rig.params.sequencer;
    seq.seqEnabled = 1;
    seq.seqLength = 3;
    // The values are pitch offset, velocity factor, gate, probability, ratchet count and mod
    // value.
    seq.steps[0] = { 0, 1.0f, 0.5f, 1.0f, 1, 0.25f };
    seq.steps[1] = { 7, 0.5f, 1.0f, 1.0f, 1, 0.5f };   // full gate: ties into the next step
    seq.steps[2] = { -12, 0.25f, 0.05f, 1.0f, 1, 1.0f };
    rig.apply();
    rig.settle();
    rig.now = 0;
    rig.send(noteOn(60, 3, 0.8f));
    rig.run(6000 * 4);

    const auto ons = rig.ofType(MidiEventType::noteOn);
    ASSERT_EQ(ons.size(), 4u);
    // The pattern has three steps, so the fourth note is step 0 again. Pitches add to the key (60
    // + 7, 60 - 12) and velocities multiply with its 0.8: 0.8 * 0.5 = 0.4 and 0.8 * 0.25 = 0.2.
    const int notes[] = { 60, 67, 48, 60 };
    const float velocities[] = { 0.8f, 0.4f, 0.2f, 0.8f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ons[static_cast<std::size_t>(i)].event.note, notes[i]);
        EXPECT_EQ(ons[static_cast<std::size_t>(i)].event.channel, 3);
        EXPECT_FLOAT_EQ(ons[static_cast<std::size_t>(i)].event.velocity, velocities[i]);
        EXPECT_EQ(ons[static_cast<std::size_t>(i)].sample, 6000 * i);
    }
    const auto offs = rig.offTimes();
    ASSERT_GE(offs.size(), 3u);
    EXPECT_EQ(offs[0], 3000);          // gate 0.5
    EXPECT_EQ(offs[1], 12000);         // gate 1: ends where the next step begins
    EXPECT_EQ(offs[2], 12000 + 300);   // gate 0.05

    // A step's mod value leaves as a macro event whose note field is 7, on the channel of the key
    // that drives the pattern.
    const auto mods = rig.ofType(MidiEventType::macro);
    ASSERT_GE(mods.size(), 4u);
    const float modValues[] = { 0.25f, 0.5f, 1.0f, 0.25f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mods[static_cast<std::size_t>(i)].event.note, 7);
        EXPECT_EQ(mods[static_cast<std::size_t>(i)].event.channel, 3);
        EXPECT_FLOAT_EQ(mods[static_cast<std::size_t>(i)].event.value, modValues[i]);
    }
}

TEST(PerformanceEngine, SequencerLengthIsClampedToOneAndThirtyTwo)
{
    struct Case { int length; int played; };
    // Lengths 0 and -5 play one step over and over; 40 plays all 32.
    for (const auto c : { Case { 0, 1 }, Case { -5, 1 }, Case { 40, 32 }, Case { 5, 5 } })
    {
        Rig rig;
        auto& seq = rig.params.sequencer;
        seq.seqEnabled = 1;
        seq.seqRate = static_cast<int>(SyncRate::thirtySecond);
        seq.seqLength = c.length;
        // A different pitch in each step makes the wrap point visible. Key 64 gives 48 for step 0
        // up to 79 for step 31.
        for (int i = 0; i < 32; ++i)
            seq.steps[static_cast<std::size_t>(i)].pitch = i - 16;
        rig.apply();
        rig.settle();
        rig.send(noteOn(64));
        // A thirty-second is 3000 samples. 64 steps pass through the longest pattern twice, so a
        // wrap after 32 shows.
        rig.run(3000LL * 64 - 1);
        const auto notes = rig.onNotes();
        ASSERT_EQ(notes.size(), 64u) << "length " << c.length;
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes[i], 64 + static_cast<int>(i % static_cast<std::size_t>(c.played)) - 16)
                << "length " << c.length << " step " << i;
    }
}

TEST(PerformanceEngine, SequencerFollowsTheMostRecentKey)
{
    Rig rig;
    rig.params.sequencer.seqEnabled = 1;
    rig.params.chordEnabled = 1;
    rig.params.chordIntervals = { 7, 4, 0, 12 };
    rig.apply();
    rig.settle();
    rig.send(noteOn(50));
    rig.run(6000);
    rig.send(noteOn(60));
    rig.run(6000);
    // Key 50 is still down, so the pattern returns to it when the newer key goes: 50 + 7 = 57 once
    // more.
    rig.send(noteOff(60));
    rig.run(6000);
    // Chord tone 1 (the first interval) of the newest key, whatever its pitch.
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 57, 67, 57 }));
}

TEST(PerformanceEngine, ZeroProbabilityStepsAreSilent)
{
    Rig rig;
    auto& seq = rig.params.sequencer;
    seq.seqEnabled = 1;
    seq.seqLength = 2;
    seq.steps[1].probability = 0.0f;
    rig.apply();
    rig.settle();
    rig.send(noteOn(60));
    // The extra sample lets the ninth step begin: nine steps send their mod, the five even ones
    // also play.
    rig.run(6000 * 8 + 1);
    EXPECT_EQ(rig.onNotes().size(), 5u);   // steps 0, 2, 4, 6, 8
    EXPECT_EQ(rig.ofType(MidiEventType::macro).size(), 9u);   // the mod goes out even when silent
}

TEST(PerformanceEngine, RatchetsSplitTheStepIntoEqualRetriggers)
{
    Rig rig;
    auto& seq = rig.params.sequencer;
    seq.seqEnabled = 1;
    seq.seqLength = 1;
    seq.steps[0].ratchet = 4;
    seq.steps[0].gate = 1.0f;
    rig.apply();
    rig.settle();
    rig.now = 0;
    rig.send(noteOn(60));
    rig.run(6000);
    EXPECT_EQ(rig.onTimes(), (std::vector<long long> { 0, 1500, 3000, 4500 }));
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 60, 60, 60, 60 }));
    // 6000 / 4 = 1500 samples per ratchet. With a full gate each note ends where the next begins,
    // and the fourth would end at 6000, one sample past this run.
    EXPECT_EQ(rig.offTimes(), (std::vector<long long> { 1500, 3000, 4500 }));

    // With the arpeggiator the arpeggiator gate scales each ratchet's gate.
    Rig arp;
    arp.params.arpEnabled = 1;
    arp.params.arpGate = 0.5f;
    arp.params.sequencer.seqEnabled = 1;
    arp.params.sequencer.seqLength = 1;
    arp.params.sequencer.steps[0].ratchet = 3;
    arp.params.sequencer.steps[0].gate = 0.8f;
    arp.apply();
    arp.settle();
    arp.now = 0;
    arp.send(noteOn(60));
    arp.run(6000);
    EXPECT_EQ(arp.onTimes(), (std::vector<long long> { 0, 2000, 4000 }));
    // A ratchet lasts 6000 / 3 = 2000 samples and its gate is 0.8 * 0.5 = 0.4, so the notes are
    // 800 long.
    EXPECT_EQ(arp.offTimes(), (std::vector<long long> { 800, 2800, 4800 }));
}

// ---------------------------------------------------------------------------
// Host transport

TEST(PerformanceEngine, TransportLocksStepsToSongPosition)
{
    Rig rig;
    auto& seq = rig.params.sequencer;
    seq.seqEnabled = 1;
    for (int i = 0; i < 16; ++i)
        seq.steps[static_cast<std::size_t>(i)].pitch = i;
    rig.apply();
    rig.settle();
    rig.send(noteOn(48));
    // 10.1 quarters are 40.4 sixteenths, so step 40 is under way; 40 modulo the 16 pattern steps
    // is 8. The position is given once, and the engine counts on from it with each tick.
    rig.engine->setTransportState(120.0, 10.1, true);   // 1/16 step 40 -> pattern step 8
    rig.now = 0;
    rig.run(3600 + 6000 + 10);

    const auto ons = rig.ofType(MidiEventType::noteOn);
    ASSERT_GE(ons.size(), 3u);
    // Joining in the middle of a step plays that step at once instead of waiting for the next
    // boundary.
    EXPECT_EQ(ons[0].sample, 0);
    EXPECT_EQ(ons[0].event.note, 48 + 8);
    // 10.25 quarters is 0.15 quarters (3600 samples) later.
    EXPECT_NEAR(static_cast<double>(ons[1].sample), 3600.0, 1.0);
    EXPECT_EQ(ons[1].event.note, 48 + 9);
    EXPECT_NEAR(static_cast<double>(ons[2].sample), 9600.0, 1.0);
    EXPECT_EQ(ons[2].event.note, 48 + 10);
}

TEST(PerformanceEngine, TransportSwingDelaysTheSecondStepOfEachPair)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.params.arpSwing = 0.5f;
    rig.apply();
    rig.settle();
    rig.send(noteOn(60));
    rig.engine->setTransportState(120.0, 0.0, true);
    rig.now = 0;
    rig.run(12010);
    // Pair of 1/16 steps: the second starts at 0.25 * 1.25 quarters = 7500 samples.
    const auto ons = rig.onTimes();
    // With the default gate the grid of pairs stays on the beat: the third note is at 0.5
    // quarters, 12000 samples, whatever the swing. The run goes a few samples further to allow for
    // rounding of the position.
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(ons[0], 0);
    EXPECT_NEAR(static_cast<double>(ons[1]), 7500.0, 1.0);
    EXPECT_NEAR(static_cast<double>(ons[2]), 12000.0, 1.0);
}

TEST(PerformanceEngine, LoopingBackEndsTheNoteAndContinuesFromTheLoopStep)
{
    Rig rig;
    auto& seq = rig.params.sequencer;
    seq.seqEnabled = 1;
    seq.steps[0].gate = 1.0f;
    for (int i = 0; i < 16; ++i)
        seq.steps[static_cast<std::size_t>(i)].pitch = i;
    rig.apply();
    rig.settle();
    rig.send(noteOn(48));
    rig.engine->setTransportState(120.0, 3.0, true);   // step 12
    rig.run(1000);
    rig.log.clear();

    rig.engine->setTransportState(120.0, 0.0, true);   // host loops back to bar start
    const long long loopAt = rig.now;
    // A single tick has to do it all: notice the jump, end the note of step 12 and start step 0.
    rig.run(1);
    const auto offs = rig.ofType(MidiEventType::noteOff);
    const auto ons = rig.ofType(MidiEventType::noteOn);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].event.note, 48 + 12);
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].sample, loopAt);
    EXPECT_EQ(ons[0].event.note, 48);
    EXPECT_TRUE(rig.ofType(MidiEventType::allNotesOff).empty());   // a loop is no reset
}

TEST(PerformanceEngine, StartingTransportResetsTheSoundingNote)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.apply();
    rig.settle();
    rig.send(noteOn(60));
    rig.run(100);
    rig.log.clear();
    rig.engine->setTransportState(120.0, 4.0, true);
    rig.run(1);
    EXPECT_EQ(rig.ofType(MidiEventType::noteOff).size(), 1u);
    EXPECT_EQ(rig.ofType(MidiEventType::allNotesOff).size(), 1u);
    // Starting the transport is a full reset, unlike a loop: the old note ends, then come one
    // all-notes event and a pedal-up for each of the 16 channels. The held key sounds again within
    // the same tick.
    EXPECT_EQ(rig.ofType(MidiEventType::sustain).size(), 16u);
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 60 }));
}

TEST(PerformanceEngine, LosingTheTransportFallsBackToFreeRunningSteps)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.params.arpGate = 1.0f;
    rig.apply();
    rig.settle();
    rig.send(noteOn(60));
    rig.engine->setTransportState(120.0, 0.1, true);
    rig.run(1000);
    rig.log.clear();

    // Host stops: the next sample begins a free-running step.
    rig.engine->clearTransportSync();
    const long long stoppedAt = rig.now;
    // One sample more than a step, so the second free-running note at stoppedAt + 6000 is still
    // caught.
    rig.run(6001);
    EXPECT_EQ(rig.onTimes(), (std::vector<long long> { stoppedAt, stoppedAt + 6000 }));

    // A stopped transport also runs free, and a pre-roll position is harmless.
    rig.engine->setTransportState(120.0, -3.7, false);
    rig.log.clear();
    rig.run(12000);
    EXPECT_EQ(rig.onNotes().size(), 2u);
    rig.engine->setTransportState(120.0, -0.3, true);
    rig.log.clear();
    // From -0.3 quarters, 12000 samples reach 0.2. The sixteenth boundaries at -0.25 and 0 lie
    // inside, so at least two notes start even though the position begins below zero.
    rig.run(12000);
    EXPECT_GE(rig.onNotes().size(), 2u);
}

TEST(PerformanceEngine, SwitchingTheArpOnCutsDirectNotesOnce)
{
    Rig rig;
    rig.settle();
    rig.send(noteOn(60));
    rig.send(noteOn(64));
    rig.log.clear();
    rig.params.arpEnabled = 1;
    rig.apply();
    rig.run(1);
    ASSERT_GE(rig.log.size(), 17u);
    EXPECT_EQ(rig.log[0].event.type, MidiEventType::allNotesOff);
    // Entry 0 is the all-notes event, so the log index equals the channel of each pedal-up that
    // follows.
    for (int ch = 1; ch <= 16; ++ch)
    {
        EXPECT_EQ(rig.log[static_cast<std::size_t>(ch)].event.type, MidiEventType::sustain);
        EXPECT_EQ(rig.log[static_cast<std::size_t>(ch)].event.channel, ch);
        EXPECT_EQ(rig.log[static_cast<std::size_t>(ch)].event.value, 0.0f);
    }
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 60 }));   // the arpeggio starts at once
    rig.log.clear();
    rig.run(6000);
    // The keys played directly before the switch were tracked, so the arpeggio has both without a
    // new key press, and the reset is not repeated.
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 64 }));
    EXPECT_TRUE(rig.ofType(MidiEventType::allNotesOff).empty());
}

// ---------------------------------------------------------------------------
// Chord memory and direct play

TEST(PerformanceEngine, ChordMemoryReferenceCountsSharedTones)
{
    Rig rig;
    rig.params.chordEnabled = 1;
    rig.apply();
    rig.settle();

    rig.send(noteOn(60));
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 60, 64, 67, 72 }));
    rig.log.clear();
    rig.send(noteOn(64));   // 64, 68, 71, 76: 64 already sounds
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 68, 71, 76 }));
    rig.log.clear();

    rig.send(noteOff(60));
    std::vector<int> offs;
    for (const auto& l : rig.ofType(MidiEventType::noteOff))
        offs.push_back(l.event.note);
    // 64 belongs to both chords and stays on until the second key is released as well; the other
    // three tones end with their key.
    EXPECT_EQ(offs, (std::vector<int> { 60, 67, 72 }));
    rig.log.clear();

    rig.send(noteOff(64));
    offs.clear();
    for (const auto& l : rig.ofType(MidiEventType::noteOff))
        offs.push_back(l.event.note);
    EXPECT_EQ(offs, (std::vector<int> { 64, 68, 71, 76 }));
}

TEST(PerformanceEngine, WithoutGeneratorNotesPassThroughUnchanged)
{
    Rig rig;
    rig.settle();
    MidiEvent on = noteOn(61, 4, 0.6f);
    on.sampleOffset = 17;
    rig.send(on);
    MidiEvent bend;
    bend.type = MidiEventType::pitchBend;
    bend.channel = 4;
    bend.value = -0.5f;
    rig.send(bend);
    MidiEvent off = noteOff(61, 4);
    off.velocity = 0.3f;
    off.sampleOffset = 20;
    rig.send(off);
    MidiEvent unknown;
    // An event type the engine does not know is dropped, which leaves three log entries for four
    // events sent.
    unknown.type = 13;
    rig.send(unknown);

    ASSERT_EQ(rig.log.size(), 3u);
    EXPECT_EQ(rig.log[0].event.type, MidiEventType::noteOn);
    EXPECT_EQ(rig.log[0].event.note, 61);
    EXPECT_EQ(rig.log[0].event.channel, 4);
    EXPECT_FLOAT_EQ(rig.log[0].event.velocity, 0.6f);
    EXPECT_EQ(rig.log[0].event.sampleOffset, 17);
    EXPECT_EQ(rig.log[1].event.type, MidiEventType::pitchBend);
    EXPECT_FLOAT_EQ(rig.log[1].event.value, -0.5f);
    EXPECT_EQ(rig.log[2].event.type, MidiEventType::noteOff);
    EXPECT_FLOAT_EQ(rig.log[2].event.velocity, 0.3f);
    EXPECT_EQ(rig.log[2].event.sampleOffset, 20);
    // With no generator on and nothing waiting, the caller has no need to tick.
    EXPECT_FALSE(rig.engine->needsTick());
}

TEST(PerformanceEngine, GeneratorSwallowsNoteOffsAndForwardsSustainAsZero)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.apply();
    rig.settle();
    rig.send(noteOn(60));
    rig.send(sustain(true));
    rig.send(noteOff(60));
    const auto sus = rig.ofType(MidiEventType::sustain);
    ASSERT_EQ(sus.size(), 1u);
    EXPECT_EQ(sus[0].event.value, 0.0f);
    EXPECT_TRUE(rig.ofType(MidiEventType::noteOff).empty());
    // Generated notes start in tick(), and none has run since the key was pressed.
    EXPECT_TRUE(rig.ofType(MidiEventType::noteOn).empty());

    // The pedal keeps the released key in the arpeggio.
    rig.run(6000 + 100);
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 60, 60 }));
    rig.send(sustain(false));
    rig.log.clear();
    rig.run(6000 * 2);
    EXPECT_TRUE(rig.onNotes().empty());
    // The note begun at sample 6000 was still sounding when the pedal came up. It gets its one
    // note-off, and no further step plays.
    EXPECT_EQ(rig.offTimes().size(), 1u);
}

TEST(PerformanceEngine, SwitchingTheArpOffHandsHeldKeysBackWithThePedal)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.apply();
    rig.settle();
    rig.send(sustain(true, 2));
    rig.send(noteOn(64, 2));
    rig.send(noteOn(60, 2));
    rig.send(noteOff(64, 2));   // now held by the pedal only
    rig.run(100);
    rig.log.clear();

    rig.params.arpEnabled = 0;
    rig.apply();
    rig.run(1);

    std::vector<std::pair<int, int>> sequence;   // (type, note or value)
    // Packs a pedal event into one number, value * 100 + channel: pedal down on channel 2 is 102,
    // pedal up on channel 5 is 5.
    for (const auto& l : rig.log)
        if (l.event.type == MidiEventType::sustain)
            sequence.push_back({ l.event.type, static_cast<int>(l.event.value) * 100 + l.event.channel });
        else
            sequence.push_back({ l.event.type, l.event.type == MidiEventType::allNotesOff ? l.event.channel : l.event.note });
    // Generated note off, all-notes, 16 pedals up; then pedal down on channel 2,
    // the keys in press order, and the pedal-held key released into the pedal.
    ASSERT_EQ(sequence.size(), 1u + 1u + 16u + 1u + 2u + 1u);
    EXPECT_EQ(sequence[0].first, MidiEventType::noteOff);
    EXPECT_EQ(sequence[1], std::make_pair(MidiEventType::allNotesOff, 0));
    EXPECT_EQ(sequence[18], std::make_pair(MidiEventType::sustain, 102));
    EXPECT_EQ(sequence[19], std::make_pair(MidiEventType::noteOn, 64));
    EXPECT_EQ(sequence[20], std::make_pair(MidiEventType::noteOn, 60));
    EXPECT_EQ(sequence[21], std::make_pair(MidiEventType::noteOff, 64));
    EXPECT_FALSE(rig.engine->needsTick());

    // Direct play continues: releasing the key stops it.
    rig.log.clear();
    // The replayed key counts as an ordinary direct note again, so its release is passed on and
    // not swallowed.
    rig.send(noteOff(60, 2));
    EXPECT_EQ(rig.ofType(MidiEventType::noteOff).size(), 1u);
}

TEST(PerformanceEngine, AllSoundOffOnEveryChannelClearsHeldKeys)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.apply();
    rig.settle();
    rig.send(noteOn(60, 1));
    rig.send(noteOn(67, 5));
    rig.run(10);
    rig.log.clear();
    rig.send(allNotes(MidiEvent::allSoundOffController, 0));
    // The generated note is ended first, then the message itself is passed on with its controller
    // number unchanged. Channel 0 also clears the key held on channel 5.
    ASSERT_EQ(rig.log.size(), 2u);
    EXPECT_EQ(rig.log[0].event.type, MidiEventType::noteOff);
    EXPECT_EQ(rig.log[1].event.type, MidiEventType::allNotesOff);
    EXPECT_EQ(rig.log[1].event.controller, 120);
    rig.log.clear();
    rig.run(6000 * 3);
    EXPECT_TRUE(rig.onNotes().empty());
}

TEST(PerformanceEngine, AllNotesOffKeepsPedalHeldKeysAndIsSwallowedByTheGenerator)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.apply();
    rig.settle();
    rig.send(sustain(true));
    rig.send(noteOn(60));
    rig.log.clear();
    rig.send(allNotes(MidiEvent::allNotesOffController, 1));
    // On its own this message would silence the synth under the running arpeggio, so the generator
    // treats it as key releases and forwards nothing.
    EXPECT_TRUE(rig.log.empty());
    rig.run(6000 * 2);
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 60, 60 }));   // still held by the pedal
}

TEST(PerformanceEngine, SingleNoteHoldKeepsOneKeySounding)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.params.arpHoldSingle = 1;
    rig.apply();
    EXPECT_TRUE(rig.engine->arpHoldsSingleNote());
    rig.settle();
    rig.send(noteOn(60));
    rig.run(6000 * 4);
    // Four steps pass without a retrigger or a gap: one held key is one long note until it is
    // released.
    EXPECT_EQ(rig.onNotes(), (std::vector<int> { 60 }));
    EXPECT_TRUE(rig.offTimes().empty());
    rig.send(noteOff(60));
    rig.run(2);
    EXPECT_EQ(rig.offTimes().size(), 1u);
}

// ---------------------------------------------------------------------------
// Full buffers never lose a release

TEST(PerformanceEngine, NoteOffsGetThroughAFullBuffer)
{
    Rig rig;
    rig.params.chordEnabled = 1;
    rig.apply();
    rig.settle();
    rig.send(noteOn(60));
    rig.log.clear();

    // A caller that left the buffer full of other events.
    MidiEvent filler;
    filler.type = MidiEventType::controller;
    for (int i = 0; i < PerformanceEngine::EventBuffer::capacity; ++i)
        rig.buffer.push(filler);
    // Draining is off so the buffer is still full when the releases arrive. push() stops at the
    // capacity, while note-offs can use a reserve above it, which has room for the four chord
    // tones.
    rig.drainAfterCalls = false;
    rig.send(noteOff(60));
    rig.drain();
    int offs = 0;
    for (const auto& l : rig.log)
        offs += l.event.type == MidiEventType::noteOff ? 1 : 0;
    EXPECT_EQ(offs, 4);
}

TEST(PerformanceEngine, ReleasesBeyondTheReserveArriveWithTheNextCall)
{
    Rig rig;
    rig.settle();
    for (int n = 40; n < 60; ++n)
        rig.send(noteOn(n, 2));
    rig.log.clear();

    rig.drainAfterCalls = false;
    MidiEvent filler;
    filler.type = MidiEventType::controller;
    // pushRelease() returns false once the reserve is full too, so after this loop the buffer
    // takes nothing more.
    while (rig.buffer.pushRelease(filler))
    {
    }
    for (int n = 40; n < 60; ++n)
        rig.send(noteOff(n, 2));
    rig.send(sustain(false, 0));
    // The 20 note-offs and the pedal-up found no room and wait inside the engine, which asks for a
    // tick so they can leave even without a generator.
    EXPECT_TRUE(rig.engine->hasPendingReleases());
    EXPECT_TRUE(rig.engine->needsTick());
    rig.buffer.clear();
    // With an empty buffer one tick delivers all 21 waiting events. Draining is still off, so the
    // test collects them by hand.
    rig.run(1);
    rig.drain();

    std::vector<int> released;
    int sustainOffs = 0;
    for (const auto& l : rig.log)
    {
        if (l.event.type == MidiEventType::noteOff)
        {
            EXPECT_EQ(l.event.channel, 2);
            released.push_back(l.event.note);
        }
        sustainOffs += l.event.type == MidiEventType::sustain ? 1 : 0;
    }
    EXPECT_EQ(released.size(), 20u);
    EXPECT_EQ(sustainOffs, 1);
    EXPECT_FALSE(rig.engine->hasPendingReleases());
}

TEST(PerformanceEngine, LargeReplayPausesAndBalancesEveryNote)
{
    Rig rig;
    rig.params.arpEnabled = 1;
    rig.params.chordEnabled = 1;
    // Keys are 4 apart and each adds 0 to 3, so chords do not share a tone. 24 keys cover notes 20
    // to 115 without gaps: 96 notes on each of two channels.
    rig.params.chordIntervals = { 0, 1, 2, 3 };
    rig.apply();
    rig.settle();
    // 48 keys on two channels, all held only by the pedal.
    for (int ch : { 1, 9 })
    {
        rig.send(sustain(true, ch));
        for (int n = 20; n < 116; n += 4)
        {
            rig.send(noteOn(n, ch));
            rig.send(noteOff(n, ch));
        }
    }
    rig.run(10);
    // Handing the keys back takes a note-on and a note-off for 192 tones, far more than one buffer
    // holds. The replay has to stop when the buffer is full and go on with the next tick.
    rig.params.arpEnabled = 0;
    rig.apply();
    // Tight buffer: only drained every call, 128 events per call at most.
    rig.run(20);

    std::map<std::pair<int, int>, int> balance;
    int maxPerSample = 0;
    std::map<long long, int> perSample;
    for (const auto& l : rig.log)
    {
        ++perSample[l.sample];
        if (l.event.type == MidiEventType::noteOn)
            ++balance[{ l.event.channel, l.event.note }];
        if (l.event.type == MidiEventType::noteOff)
            --balance[{ l.event.channel, l.event.note }];
    }
    for (const auto& [sample, count] : perSample)
        maxPerSample = std::max(maxPerSample, count);
    EXPECT_EQ(balance.size(), 2u * 96u);
    // Zero means each start has its release: nothing hangs, and nothing was dropped or released
    // twice at a pause.
    for (const auto& [key, value] : balance)
        EXPECT_EQ(value, 0) << "channel " << key.first << " note " << key.second;
    EXPECT_LE(maxPerSample, PerformanceEngine::EventBuffer::totalSlots);
    EXPECT_FALSE(rig.engine->needsTick());
}

// ---------------------------------------------------------------------------
// Real-time behaviour

TEST(PerformanceEngine, ProcessingDoesNotAllocate)
{
    Rig rig;
    // Room for the log is taken before the guard starts; growth of this vector would otherwise
    // count as an allocation by the engine.
    rig.log.reserve(200000);
    rig.params.arpEnabled = 1;
    rig.params.arpMode = static_cast<int>(ArpMode::upDown);
    rig.params.arpOctaves = 4;
    rig.params.chordEnabled = 1;
    rig.params.sequencer.seqEnabled = 1;
    rig.params.sequencer.steps[0].ratchet = 4;
    rig.apply();

    tembra::test::AllocationGuard guard;
    for (int n = 40; n < 56; ++n)
        rig.send(noteOn(n));
    rig.run(48000);
    rig.engine->setTransportState(120.0, 8.0, true);
    rig.run(48000);
    // Switching the arpeggiator off inside the guard includes a parameter change under load in the
    // check, not just steady playing.
    rig.params.arpEnabled = 0;
    rig.apply();
    rig.run(100);
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(PerformanceEngine, BadParametersAreClamped)
{
    Rig rig;
    rig.params.arpEnabled = 0x100;   // low byte clear: off
    rig.params.arpOctaves = 9;
    rig.params.arpGate = std::numeric_limits<float>::quiet_NaN();
    rig.params.arpSwing = 5.0f;
    rig.params.chordTranspose = 90;
    rig.params.tempo = std::numeric_limits<float>::infinity();
    rig.params.sequencer.steps[0].ratchet = 0;
    rig.params.sequencer.steps[1].pitch = -99;
    rig.apply();
    // The checks read the engine's own values, after limiting. Numbers out of range go to the
    // nearest limit (octaves 9 to 4, swing 5 to 0.75). NaN and infinity have no nearest limit and
    // take a fixed value: gate 0.75, tempo 120 and not the maximum of 400.
    const auto& p = rig.engine->parameters();
    EXPECT_FALSE(rig.engine->generatorEnabled());
    EXPECT_EQ(p.arpOctaves, 4);
    EXPECT_EQ(p.arpGate, 0.75f);
    EXPECT_EQ(p.arpSwing, 0.75f);
    EXPECT_EQ(p.chordTranspose, 24);
    EXPECT_EQ(p.tempo, 120.0f);
    EXPECT_EQ(p.sequencer.steps[0].ratchet, 1);
    EXPECT_EQ(p.sequencer.steps[1].pitch, -24);
}

} // namespace
