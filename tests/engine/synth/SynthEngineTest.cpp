/*
 * Drives a whole synth engine block by block and checks its output and state: event timing, voice
 * allocation, gain, effects hand-over, global modulation, random sequences and telemetry. Most
 * tests change the shared parameter record, pass a list of MIDI events to the fixture's render
 * step and then read the output buffers or the engine's accessors. Parameter changes reach the
 * engine only when the record is handed over again, which render does before it processes. Where
 * two paths or two runs must agree, the samples are compared bit for bit; pitch is measured with a
 * Goertzel scan. Expected sample counts assume 48 kHz and blocks of 256 unless a test prepares its
 * own engine.
 */
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/synth/SynthEngine.h"
#include "tests/engine/synth/SineInstrumentBank.h"
#include "tests/engine/voice/VoiceTestProbe.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <random>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

namespace
{
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::SynthEngine;
using tembra::SynthParameters;

constexpr double rate = 48000.0;
constexpr int block = 256;

// The offset is a sample index within the block that carries the event, not a time since the start
// of the test.
MidiEvent noteOn(int note, int offset, float velocity = 0.8f, int channel = 1)
{
    MidiEvent e;
    e.type = MidiEventType::noteOn;
    e.note = note;
    e.channel = channel;
    e.velocity = velocity;
    e.sampleOffset = offset;
    return e;
}

// Starts from a note-on with velocity 0 and then changes the type, so both events fill the same
// fields.
MidiEvent noteOff(int note, int offset, int channel = 1)
{
    MidiEvent e = noteOn(note, offset, 0.0f, channel);
    e.type = MidiEventType::noteOff;
    return e;
}

MidiEvent controller(int number, float value, int offset)
{
    MidiEvent e;
    e.type = MidiEventType::controller;
    e.controller = number;
    e.value = value;
    e.channel = 1;
    e.sampleOffset = offset;
    return e;
}

// The engine and the parameter record are large: both live on the heap.
class SynthEngineTest : public ::testing::Test
{
public:
    SynthEngineTest()
    {
        // Every test starts from a prepared engine that has not yet processed a block or received
        // a gain. Some tests depend on that, as the first gain set jumps and later ones ramp.
        engine->prepare(rate, block);
    }

    // One block through the processor's per-block protocol.
    void render(const std::vector<MidiEvent>& events = {}, float gain = 1.0f)
    {
        // Banks, parameters and gain are handed over before process, so a change a test makes to
        // params takes effect in the very next block. Tests that need a call between these steps
        // write the sequence out themselves.
        engine->setTempoBpm(120.0);
        engine->setWavetableBanks(bankA, nullptr, nullptr, nullptr);
        engine->setParameters(*params);
        engine->setMasterGainLinear(gain);
        engine->process(left.data(), right.data(), block, events.data(), static_cast<int>(events.size()));
    }

    // Renders `blocks` event-free blocks and appends the left channel to out.
    void renderInto(std::vector<float>& out, int blocks)
    {
        // Each block overwrites the left buffer, so it is appended before the next one is
        // rendered. The events of earlier blocks keep sounding, but their own samples are not part
        // of out.
        for (int b = 0; b < blocks; ++b)
        {
            render();
            out.insert(out.end(), left.begin(), left.end());
        }
    }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<SynthParameters> params = std::make_unique<SynthParameters>();
    // A plain pointer that render passes on in every block. A test that sets it must keep the
    // owner of the bank alive for as long as it renders.
    const tembra::WavetableBank* bankA = nullptr;
    std::vector<float> left = std::vector<float>(block);
    std::vector<float> right = std::vector<float>(block);
};

// Strongest frequency between lo and hi (1 Hz steps) by Goertzel.
double dominantFrequency(const std::vector<float>& x, double lo, double hi)
{
    double best = lo;
    // Starting below zero makes the first frequency win even on silence, so an empty or silent
    // signal returns lo. On equal power the lower frequency stays.
    double bestPower = -1.0;
    for (double f = lo; f <= hi; f += 1.0)
    {
        // The recurrence needs one cosine per frequency and no complex numbers. For 440 Hz at 48
        // kHz, w is about 0.0576 radians per sample.
        const double w = 2.0 * std::numbers::pi * f / rate;
        const double c = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (float v : x)
        {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Squared magnitude of the bin, taken from the last two states. It is not divided by the
        // length, which is harmless here because all candidates are measured over the same
        // samples.
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

TEST_F(SynthEngineTest, PreparedEngineIsSilentWithNoVoices)
{
    EXPECT_EQ(engine->getActiveVoiceCount(), 0);
    render();
    for (float v : left)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(SynthEngineTest, PrepareClampsRateAndBlockSize)
{
    auto other = std::make_unique<SynthEngine>();
    // A rate of 0 and a NaN rate both end at 1.0, so later divisions by the rate stay finite. The
    // block size is held between 0 and 16384: -5 becomes 0 and 100000 becomes 16384.
    other->prepare(0.0, 512);
    EXPECT_EQ(other->getSampleRate(), 1.0);
    other->prepare(std::numeric_limits<double>::quiet_NaN(), -5);
    EXPECT_EQ(other->getSampleRate(), 1.0);
    EXPECT_EQ(other->preparedBlockSize(), 0);
    other->prepare(48000.0, 100000);
    EXPECT_EQ(other->preparedBlockSize(), 16384);
}

TEST_F(SynthEngineTest, NoteAtOffsetHundredIsSilentBeforeAndSounds440After)
{
    render({ noteOn(69, 100) });
    // Exact zero is required, not just a low level: no part of the voice may leak into samples 0
    // to 99.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(left[static_cast<std::size_t>(i)], 0.0f) << i;
    float peak = 0.0f;
    for (int i = 100; i < block; ++i)
        peak = std::max(peak, std::fabs(left[static_cast<std::size_t>(i)]));
    EXPECT_GT(peak, 0.0f);

    // The measurement starts with the second block, so the silent lead-in is left out. 94 blocks
    // are 24064 samples, long enough to tell neighbouring 1 Hz steps apart.
    std::vector<float> tone;
    renderInto(tone, 94); // about half a second
    EXPECT_NEAR(dominantFrequency(tone, 200.0, 1200.0), 440.0, 1.0);
}

MidiEvent bend(int type, float value, int channel)
{
    MidiEvent e;
    e.type = type;
    e.value = value;
    e.channel = channel;
    return e;
}

struct BendCase
{
    // Selects how the two bends are read: the omni cases expect the master bend to have no effect,
    // the MPE cases add it to the member bend.
    int inputMode;      // 0 omni, 2 MPE lower zone
    float channelBend;  // -1..1
    float masterBend;   // -1..1 (MPE only)
    double expectedHz;
};

class SynthEngineBend : public SynthEngineTest, public ::testing::WithParamInterface<BendCase>
{
};

TEST_P(SynthEngineBend, BendRangesGiveTheStatedPitch)
{
    const BendCase c = GetParam();
    params->midiInputMode = c.inputMode;
    // Both bends are listed before the note-on, so the note starts already bent. The note and its
    // bend use channel 2, a member channel of the lower zone, whose master is channel 1.
    render({ bend(MidiEventType::pitchBend, c.channelBend, 2), bend(MidiEventType::mpeMasterPitchBend, c.masterBend, 1),
             noteOn(69, 0, 0.8f, 2) });
    std::vector<float> tone;
    renderInto(tone, 60);
    // The window is centred on the expected pitch. For the 493.883 Hz case it reaches down to
    // about 434 Hz, so a note left unbent at 440 Hz would be found there and fail.
    EXPECT_NEAR(dominantFrequency(tone, c.expectedHz - 60.0, c.expectedHz + 60.0), c.expectedHz, 1.5);
}

// Normal range 2: +1 is two semitones up. MPE: member range 48 and master
// range 2, so a member bend of 0.25 (12) and a master bend of 1 (2) give +14.
INSTANTIATE_TEST_SUITE_P(Ranges, SynthEngineBend,
                         ::testing::Values(BendCase { 0, 1.0f, 0.0f, 493.883 }, BendCase { 0, -0.5f, 0.0f, 415.305 },
                                           BendCase { 0, 0.0f, 1.0f, 440.0 }, BendCase { 2, 0.25f, 1.0f, 987.767 },
                                           BendCase { 2, 0.0f, -0.5f, 415.305 }));

TEST_F(SynthEngineTest, MonoReturnsToTheHeldKeyAtItsPitchAndVelocity)
{
    // In mono mode the notes share voice 0, which is why one reference can follow the whole
    // exchange.
    params->voiceMode = 1;
    render({ noteOn(57, 0, 0.4f), noteOn(64, 100, 0.9f) });
    const tembra::Voice& mono = engine->voices()[0];
    EXPECT_EQ(mono.getMidiNote(), 64);
    // Key 57 was never released, so letting go of 64 falls back to it. The velocity must return
    // with the key: 0.4 from the first note-on, not the 0.9 of the second.
    render({ noteOff(64, 0) });
    EXPECT_EQ(mono.getMidiNote(), 57);
    EXPECT_TRUE(mono.isKeyDown());
    EXPECT_FLOAT_EQ(mono.getVelocity(), 0.4f);
    EXPECT_EQ(engine->getActiveVoiceCount(), 1);
    std::vector<float> tone;
    // Measured after the return, so the pitch has to be that of key 57, 220 Hz, and not the 329.6
    // Hz of key 64.
    renderInto(tone, 60);
    EXPECT_NEAR(dominantFrequency(tone, 150.0, 400.0), 220.0, 1.0);
}

// Two engines get the same history, then one block in which only the second receives a controller
// event. They take different render paths, and the samples must not show it.
TEST_F(SynthEngineTest, UnrelatedControllerBlockIsBitIdenticalToTheEventFreeBlock)
{
    auto twin = std::make_unique<SynthEngine>();
    twin->prepare(rate, block);
    std::vector<float> l2(block), r2(block);
    // Both engines take the same parameters and gain before either one processes, so the event
    // lists are the only difference between them.
    auto renderBoth = [&](std::vector<MidiEvent> a, std::vector<MidiEvent> b) {
        for (SynthEngine* e : { engine.get(), twin.get() })
        {
            e->setTempoBpm(120.0);
            e->setWavetableBanks(nullptr, nullptr, nullptr, nullptr);
            e->setParameters(*params);
            e->setMasterGainLinear(1.0f);
        }
        engine->process(left.data(), right.data(), block, a.data(), static_cast<int>(a.size()));
        twin->process(l2.data(), r2.data(), block, b.data(), static_cast<int>(b.size()));
    };
    renderBoth({ noteOn(60, 0), noteOn(64, 10) }, { noteOn(60, 0), noteOn(64, 10) });
    // Without this check a difference in the next block could come from unequal starting states
    // rather than from the render path.
    ASSERT_EQ(std::memcmp(left.data(), l2.data(), block * sizeof(float)), 0);

    renderBoth({}, { controller(7, 0.5f, 30) });
    // These two lines prove that the paths really differ. If both engines took the same one, the
    // comparison below would show nothing.
    EXPECT_TRUE(engine->lastBlockUsedVoiceSpan());
    EXPECT_FALSE(twin->lastBlockUsedVoiceSpan());
    EXPECT_EQ(std::memcmp(left.data(), l2.data(), block * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(right.data(), r2.data(), block * sizeof(float)), 0);
}

// Events split a quiet block into voice spans at their (clamped) offsets and
// at the performance engine's steps; blocks with global modulation render
// sample by sample. That split blocks sound exactly like sample-by-sample
// ones is pinned by the engine output checksums.
TEST_F(SynthEngineTest, EventsSplitAQuietBlockIntoSpansAtTheirOffsets)
{
    render({ noteOn(60, 0) });
    // One span covers the block, yet the flag below stays false: it reports the path for blocks
    // without events, while the span count also covers blocks that events have split.
    EXPECT_EQ(engine->lastBlockVoiceSpans(), 1);
    EXPECT_FALSE(engine->lastBlockUsedVoiceSpan());
    // Two events share offset 10 and make one cut. The cuts at 10 and 100 leave the spans 0 to 10,
    // 10 to 100 and 100 to 256.
    render({ controller(7, 0.5f, 10), noteOn(64, 10), controller(7, 0.4f, 100) });
    EXPECT_EQ(engine->lastBlockVoiceSpans(), 3);
    // Offset 300 is clamped to 255, and the event after it may not go back to 20, so there is a
    // single cut and a last span of one sample.
    render({ controller(7, 0.5f, 300), controller(7, 0.5f, 20) }); // both play on the last sample
    EXPECT_EQ(engine->lastBlockVoiceSpans(), 2);
    render();
    EXPECT_EQ(engine->lastBlockVoiceSpans(), 1);
    EXPECT_TRUE(engine->lastBlockUsedVoiceSpan());
    EXPECT_EQ(engine->getActiveVoiceCount(), 2);

    // A running arpeggiator splits blocks at its steps too.
    params->performance.arpEnabled = 1;
    render({ noteOn(67, 5) });
    EXPECT_GE(engine->lastBlockVoiceSpans(), 2);
    int splitBlocks = 0;
    // Where the steps fall is left open: each of the 40 blocks must use spans, and at least one
    // must be split without any event in it.
    for (int b = 0; b < 40; ++b)
    {
        render();
        ASSERT_GE(engine->lastBlockVoiceSpans(), 1);
        splitBlocks += engine->lastBlockVoiceSpans() > 1 ? 1 : 0;
    }
    EXPECT_GT(splitBlocks, 0);

    // Global modulation needs every sample.
    params->lfos[0].scope = 0;
    render();
    EXPECT_EQ(engine->lastBlockVoiceSpans(), 0);
}

// The reference mode the checksums compare against takes no span at events
// (an event-free block may still render its voices as one span); off again,
// the same kind of block splits.
TEST_F(SynthEngineTest, SampleBySampleReferenceSplitsNoBlockAtEvents)
{
    engine->setSampleBySampleReference(true);
    render({ noteOn(60, 0) });
    EXPECT_EQ(engine->lastBlockVoiceSpans(), 0);
    render({ controller(7, 0.5f, 10), noteOn(64, 10), controller(7, 0.4f, 100) });
    EXPECT_EQ(engine->lastBlockVoiceSpans(), 0);
    EXPECT_EQ(engine->getActiveVoiceCount(), 2);
    render();
    // At most 1 because this block has no events: the mode rules out splitting at events, not the
    // single span over a whole block.
    EXPECT_LE(engine->lastBlockVoiceSpans(), 1);
    engine->setSampleBySampleReference(false);
    render({ controller(7, 0.5f, 10), noteOn(67, 10), controller(7, 0.4f, 100) });
    // The events have the same offsets as the block that gave 0 above, so the switch alone
    // accounts for the 3 spans.
    EXPECT_EQ(engine->lastBlockVoiceSpans(), 3);
}

TEST_F(SynthEngineTest, OutOfBlockAndOutOfOrderOffsetsAreClampedNotDropped)
{
    // A note-off listed after its note-on but stamped earlier, and a note-on
    // stamped beyond the block: all are taken, in list order.
    render({ noteOn(60, 50), noteOff(60, 20), noteOn(67, 300), noteOn(72, -8) });
    // If the list were sorted by offset, the note-off at 20 would come before its note-on at 50
    // and note 60 would stay held. A released voice is still active here because its release
    // outlasts the block.
    const auto& pool = engine->voices();
    int sounding67 = 0, released60 = 0, sounding72 = 0;
    for (int i = 0; i < 64; ++i)
    {
        const auto& v = pool[i];
        if (!v.isActive())
            continue;
        if (v.getMidiNote() == 60 && !v.isKeyDown())
            ++released60;
        if (v.getMidiNote() == 67 && v.isKeyDown())
            ++sounding67;
        if (v.getMidiNote() == 72 && v.isKeyDown())
            ++sounding72;
    }
    // Exact counts also catch an event that is applied twice, which a plain check for presence
    // would miss.
    EXPECT_EQ(released60, 1);
    EXPECT_EQ(sounding67, 1);
    EXPECT_EQ(sounding72, 1);

    // A note-off far beyond the block still releases its note.
    render({ noteOff(67, 100000) });
    for (int i = 0; i < 64; ++i)
    {
        if (pool[i].isActive() && pool[i].getMidiNote() == 67)
        {
            EXPECT_FALSE(pool[i].isKeyDown());
        }
    }
}

TEST_F(SynthEngineTest, SeventeenthNoteStealsWithinTheVoiceLimit)
{
    params->voiceLimit = 16;
    std::vector<MidiEvent> chord;
    // Notes 40 to 56 start one sample apart, so their age is unambiguous. The seventeenth finds
    // all 16 voices taken, and the oldest note, 40, has to give way.
    for (int n = 0; n < 17; ++n)
        chord.push_back(noteOn(40 + n, n));
    render(chord);
    EXPECT_EQ(engine->getActiveVoiceCount(), 16);
    for (int i = 0; i < 64; ++i)
    {
        if (engine->voices()[i].isActive())
        {
            EXPECT_NE(engine->voices()[i].getMidiNote(), 40);
        }
    }

    // Lowering the limit needs no new note to take effect: at the next block the voices from index
    // 4 up are gone and the first four play on.
    params->voiceLimit = 4;
    render();
    EXPECT_EQ(engine->getActiveVoiceCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(engine->voices()[i].isActive());
}

TEST_F(SynthEngineTest, SwitchingToMonoStopsEverything)
{
    render({ noteOn(60, 0), noteOn(64, 0) });
    EXPECT_EQ(engine->getActiveVoiceCount(), 2);
    // The change of mode takes effect in a block without notes, so the two voices end because of
    // the setting and not because something replaced them.
    params->voiceMode = 1;
    render();
    EXPECT_EQ(engine->getActiveVoiceCount(), 0);
    render({ noteOn(60, 0), noteOn(64, 5) });
    EXPECT_EQ(engine->getActiveVoiceCount(), 1);
    EXPECT_EQ(engine->voices()[0].getMidiNote(), 64);
}

TEST_F(SynthEngineTest, MasterGainFirstSetJumpsLaterSetsRampFor480Samples)
{
    // After a reset the next gain counts as the first one and applies at once, with no ramp up
    // from an old value.
    engine->reset();
    EXPECT_EQ(engine->setMasterGainLinear(0.5f), 0.5f);
    EXPECT_EQ(engine->currentMasterGain(), 0.5f);
    std::vector<MidiEvent> none;
    // Once a block has been processed, a new gain is a target to glide to. The loop below then
    // moves the smoother by hand, one sample per call.
    engine->process(left.data(), right.data(), block, none.data(), 0);
    engine->setMasterGainLinear(1.0f);
    // The ramp lasts 480 samples, 10 ms at 48 kHz. After 479 steps the gain is still below the
    // target, and step 480 lands exactly on it.
    for (int i = 0; i < 479; ++i)
    {
        engine->updateGainSmoother();
        EXPECT_LT(engine->currentMasterGain(), 1.0f);
    }
    engine->updateGainSmoother();
    EXPECT_EQ(engine->currentMasterGain(), 1.0f);

    // The returned value is the gain after clamping to the range 0 to 4, with NaN taken as 0. The
    // parameter copy holds decibels, where a gain of zero is stored as -100.
    EXPECT_EQ(engine->setMasterGainLinear(10.0f), 4.0f);
    EXPECT_EQ(engine->setMasterGainLinear(-1.0f), 0.0f);
    EXPECT_EQ(engine->currentParameters().masterGain, -100.0f);
    EXPECT_EQ(engine->setMasterGainLinear(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST_F(SynthEngineTest, ZeroGainSilencesAndOutputIsAlwaysFinite)
{
    render({ noteOn(60, 0, 1.0f), noteOn(48, 0, 1.0f) }, std::numeric_limits<float>::quiet_NaN());
    // Eight blocks are 2048 samples, more than the 480 of a gain ramp, so exact zeros are due by
    // the last block. Until then the output only has to be finite.
    for (int b = 0; b < 8; ++b)
    {
        render({}, std::numeric_limits<float>::quiet_NaN());
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v));
    }
    for (float v : left)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(SynthEngineTest, NullBuffersAndEmptyBlocksChangeNothing)
{
    render({ noteOn(60, 0) });
    std::vector<MidiEvent> off { noteOff(60, 0) };
    // Each call carries a note-off that would release the key if it were read. The key staying
    // down shows that a call with a null left buffer or with no samples takes no events either.
    engine->process(nullptr, right.data(), block, off.data(), 1);
    engine->process(left.data(), right.data(), 0, off.data(), 1);
    EXPECT_TRUE(engine->voices()[0].isKeyDown());
    std::fill(right.begin(), right.end(), 7.0f);
    engine->process(left.data(), nullptr, block, nullptr, 0);
    EXPECT_EQ(right[0], 7.0f);
}

TEST_F(SynthEngineTest, BlocksDoNotAllocate)
{
    // A first note is played outside the guard. Notes 64 and 67 then start inside it, so starting
    // further voices is covered as well.
    render({ noteOn(60, 0) });
    // Both event lists are built before the guard exists, so their own memory is not counted. The
    // offset of 900 lies beyond the block and takes the clamping path.
    std::vector<MidiEvent> events { noteOn(64, 3), controller(1, 0.4f, 7), noteOff(60, 200), noteOn(67, 900) };
    params->voiceLimit = 32;
    const std::vector<MidiEvent> none;
    // From here on allocations are counted. The first guarded block also carries the new voice
    // limit, so the parameter intake is measured together with the rendering.
    tembra::test::AllocationGuard guard;
    render(events);
    for (int b = 0; b < 3; ++b)
        render(none);
    EXPECT_EQ(guard.allocations(), 0u);
}

// The parameter snapshot is over 400 KB, its FX part alone nearly as much; the
// intake, the preset hand-off and the block loop keep every copy in
// engine-owned memory, so all run on a thread whose whole stack is smaller.
TEST_F(SynthEngineTest, IntakeAndBlocksRunOnAStackSmallerThanOneSnapshot)
{
    constexpr std::size_t stackBytes = 256 * 1024;
    // The test proves something only while one copy is larger than the whole stack. Should the
    // record shrink below 256 KB, this line fails instead of letting the test pass for no reason.
    ASSERT_GT(sizeof(tembra::FxParameters), stackBytes);
    struct Job
    {
        // The job lives on the test's own stack. The join below keeps it valid until the thread
        // has ended.
        SynthEngineTest* test;
        bool done = false;
    } job { this };
    params->voiceLimit = 8;
    params->fx.slots[0].type = 14;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create takes; the test reaches it through the argument.
    auto body = [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        j->test->render({ noteOn(60, 0), noteOn(64, 40), controller(1, 0.3f, 90) });
        for (int b = 0; b < 4; ++b)
            j->test->render();
        // A preset change hands the outgoing effects to the tail rack.
        j->test->engine->beginPresetTransition(true, 0.5f);
        j->test->render();
        j->done = true;
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Set as the last step of the thread body, so it shows that the hand-off and the block after
    // it ran to the end.
    EXPECT_TRUE(job.done);
    EXPECT_EQ(engine->getActiveVoiceCount(), 2);
    // The tail starts at 1440000 samples, 30 s at 48 kHz, and the one block rendered after the
    // hand-off has used 256 of them.
    EXPECT_EQ(engine->transitionTailSamples(), 1440000 - block);
}

TEST_F(SynthEngineTest, ChangedVoiceSettingsReachSoundingVoicesAtTheNextBlock)
{
    render({ noteOn(60, 0) });
    const tembra::Voice& sounding = engine->voices()[0];
    // Voice 5 has never played. It must not get the new gain from the block, which shows that
    // changed settings go to sounding voices only.
    const tembra::Voice& idle = engine->voices()[5];
    ASSERT_TRUE(sounding.isActive());
    params->oscillatorGain = 0.25f;
    render();
    EXPECT_EQ(sounding.getParameters().oscillatorGain, 0.25f);
    EXPECT_NE(idle.getParameters().oscillatorGain, 0.25f);
    // The next note start hands the idle voice the current settings.
    render({ noteOn(64, 0) });
    EXPECT_EQ(engine->voices()[1].getParameters().oscillatorGain, 0.25f);
}

// Switching the quality while notes sound, or clearing the effects, holds the
// output at its last sample and glides to the new signal.
TEST_F(SynthEngineTest, QualitySwitchAndClearFxStartAtTheLastOutputSample)
{
    render({ noteOn(57, 0, 1.0f) });
    for (int b = 0; b < 4; ++b)
        render();
    // The sample has to differ from zero, or a switch that simply started from silence would pass
    // the comparison below.
    float last = left[block - 1];
    ASSERT_NE(last, 0.0f);
    // Picks a mode that differs from the current one whatever the default is, so the switch is
    // always real.
    params->qualityMode = params->qualityMode == 2 ? 1 : 2;
    render();
    EXPECT_EQ(left[0], last);

    for (int b = 0; b < 4; ++b)
        render();
    last = left[block - 1];
    // Written out instead of calling render, because clearFx has to fall between the parameter
    // intake and the block whose first sample is checked.
    engine->setTempoBpm(120.0);
    engine->setParameters(*params);
    engine->clearFx();
    engine->setMasterGainLinear(1.0f);
    const std::vector<MidiEvent> none;
    engine->process(left.data(), right.data(), block, none.data(), 0);
    EXPECT_EQ(left[0], last);
}

TEST_F(SynthEngineTest, HomeSceneIsDerivedIntoTheEngineCopyOnly)
{
    params->homePerformance.bank = 1; // TONE
    params->homePerformance.amount = 1.0f;
    params->vectorX = 0.0f;
    params->vectorY = 1.0f; // corner A
    render({ noteOn(60, 0) });
    // The test's own record keeps its 0, while the engine's copy holds the value derived from the
    // scene. Writing the result back would feed it into the next derivation.
    EXPECT_EQ(params->wavetablePosition, 0.0f);
    EXPECT_NEAR(engine->currentParameters().wavetablePosition, 0.15f, 1e-4f);
    EXPECT_NEAR(engine->currentParameters().filterPair12.cutoffHz, 18000.0f, 1.0f);

    params->vectorX = 1.0f;
    params->vectorY = 0.0f; // corner D
    render();
    EXPECT_NEAR(engine->currentParameters().wavetablePosition, 0.9f, 1e-4f);
    EXPECT_NEAR(engine->currentParameters().filterPair12.cutoffHz, 12000.0f, 1.0f);
    // The derived value must also reach a voice that is already sounding, not just the engine's
    // copy.
    EXPECT_EQ(engine->voices()[0].getParameters().wavetablePosition, engine->currentParameters().wavetablePosition);
}

// Looks up a destination by its parameter id, so the tests don't depend on the order of the table.
// A code is the first code plus the row; an unknown id gives -1, which the callers catch with
// ASSERT_GT.
int additionalCode(std::string_view id)
{
    for (int row = 0; row < tembra::additionalModRowCount; ++row)
        if (id == tembra::additionalModDescriptors[static_cast<std::size_t>(row)].parameterId)
            return tembra::additionalModFirstCode + row;
    return -1;
}

TEST_F(SynthEngineTest, GlobalLfoOnMasterGainRetargetsUntilTheRouteIsRemoved)
{
    const int code = additionalCode("masterGain");
    ASSERT_GT(code, 0);
    params->lfos[0].scope = 0; // global
    params->lfos[0].rateHz = 5.0f;
    auto& route = params->modulationSlots[0];
    route.enabled = true;
    route.source = tembra::ModSource::lfo1;
    route.destination = static_cast<tembra::ModDestination>(code);
    route.amount = 1.0f;
    render({ noteOn(60, 0) });
    EXPECT_TRUE(engine->globalModulationInUse());
    EXPECT_FALSE(engine->lastBlockUsedVoiceSpan());
    bool moved = false;
    // One block may not be enough to see the LFO move. Twenty blocks are about 0.1 s, half a cycle
    // at 5 Hz, and the loop stops at the first change.
    for (int b = 0; b < 20 && !moved; ++b)
    {
        render();
        moved = engine->targetMasterGain() != 1.0f;
    }
    EXPECT_TRUE(moved);
    // The parameter copy keeps the unmodulated master gain.
    EXPECT_EQ(engine->currentParameters().masterGain, 0.0f);

    // With the route gone the target has to return to the plain gain by itself. The 480 steps then
    // complete a full ramp, so the current gain must equal it exactly.
    route.enabled = false;
    render();
    render();
    EXPECT_EQ(engine->targetMasterGain(), 1.0f);
    for (int i = 0; i < 480; ++i)
        engine->updateGainSmoother();
    EXPECT_EQ(engine->currentMasterGain(), 1.0f);
}

TEST_F(SynthEngineTest, OutputLimitClampsToFourOnlyWhenSwitchedOn)
{
    // The same note on all 16 channels at full level, gain 4: far above 4.
    params->oscillatorGain = 1.0f;
    std::vector<MidiEvent> stack;
    for (int c = 1; c <= 16; ++c)
        stack.push_back(noteOn(57, 0, 1.0f, c));
    auto loudestOver = [&](int blocks) {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            // The whole stack is struck in the first block only, and the peak is then taken over
            // both channels for the full run.
            render(b == 0 ? stack : std::vector<MidiEvent> {}, 4.0f);
            for (int i = 0; i < block; ++i)
                peak = std::max({ peak, std::fabs(left[static_cast<std::size_t>(i)]), std::fabs(right[static_cast<std::size_t>(i)]) });
        }
        return peak;
    };
    const float unlimited = loudestOver(20);
    // Proves that the sound really exceeds the limit. Otherwise the limited run would pass without
    // the limiter doing anything.
    ASSERT_GT(unlimited, 4.0f);

    // The reset clears the notes of the first run, so the second starts from silence with the same
    // notes. A peak of exactly 4.0 then means that samples were held at the limit.
    engine->reset();
    params->vectorOutputLimit = true;
    EXPECT_EQ(loudestOver(20), 4.0f);
}

TEST_F(SynthEngineTest, GlobalMatrixTakesOnlyRoutesItServes)
{
    auto& route = params->modulationSlots[3];
    route.enabled = true;
    route.source = tembra::ModSource::lfo1;
    route.destination = static_cast<tembra::ModDestination>(62); // LFO 2 Rate
    route.amount = 0.5f;
    render();
    // The route is enabled and its amount is not zero, yet it stays out of the global matrix while
    // source and target belong to single voices.
    EXPECT_FALSE(engine->globalModulationInUse()); // both LFOs per voice

    params->lfos[0].scope = 0;
    params->lfos[1].scope = 0;
    render();
    EXPECT_TRUE(engine->globalModulationInUse());

    // A per-voice destination never enters the global matrix.
    route.destination = static_cast<tembra::ModDestination>(3); // filter 1 cutoff
    render();
    EXPECT_FALSE(engine->globalModulationInUse());

    // FX slot parameters are always modulated globally.
    params->lfos[0].scope = 1;
    params->lfos[1].scope = 1;
    const int code = additionalCode("fxSlot1StackUnisonP1V218");
    ASSERT_GT(code, 0);
    // The source LFO is per voice again at this point, so it is the destination alone that brings
    // the route into the global matrix.
    route.destination = static_cast<tembra::ModDestination>(code);
    render();
    EXPECT_TRUE(engine->hasFxSlotRoutes());
    EXPECT_TRUE(engine->globalModulationInUse());
}

TEST_F(SynthEngineTest, CustomCurvesAreSanitisedForTheGlobalMatrix)
{
    auto& curve = params->customCurves[2];
    // The count is cut to 32. The points below mix valid, NaN, descending and out-of-range values,
    // so each rule shows up in its own entry.
    curve.pointCount = 40;
    curve.pointX[0] = 0.5f;
    curve.pointX[1] = std::numeric_limits<float>::quiet_NaN();
    curve.pointX[2] = 0.3f;
    curve.pointY[0] = -1.0f;
    curve.pointY[1] = 2.0f;
    curve.pointShape[0] = 5000.0f;
    curve.pointShape[1] = std::numeric_limits<float>::infinity();
    render();
    const auto& out = engine->globalMatrix().curves[2];
    EXPECT_EQ(out.pointCount, 32);
    // X is rounded to steps of 1/65535: 0.5 gives 32767.5, rounds to 32768 and comes back as about
    // 0.500008.
    EXPECT_FLOAT_EQ(out.pointX[0], std::round(0.5f * 65535.0f) / 65535.0f);
    // X may not go backwards. A NaN takes the previous point's value, and 0.3 after 0.5 is raised
    // to it, so the points stay in ascending order.
    EXPECT_EQ(out.pointX[1], out.pointX[0]);
    EXPECT_EQ(out.pointX[2], out.pointX[0]);
    EXPECT_EQ(out.pointY[0], 0.0f);
    EXPECT_EQ(out.pointY[1], 1.0f);
    // A finite shape is clamped, so 5000 becomes 1000, while an infinite one is replaced by 0 and
    // not by the nearest limit.
    EXPECT_EQ(out.pointShape[0], 1000.0f);
    EXPECT_EQ(out.pointShape[1], 0.0f);
}

TEST_F(SynthEngineTest, BlocksLongerThanPreparedRenderPerSample)
{
    // Preparing for 64 samples and then asking for 256 rules out the span path for blocks with and
    // without events, yet the note still has to sound.
    engine->prepare(rate, 64);
    render({ noteOn(69, 10) });
    EXPECT_FALSE(engine->lastBlockUsedVoiceSpan());
    render();
    EXPECT_FALSE(engine->lastBlockUsedVoiceSpan());
    float peak = 0.0f;
    for (float v : left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);
}

// Garbage events and settings: every value is clamped, the output stays
// finite and the pool never reports more than its 64 voices.
TEST_F(SynthEngineTest, SurvivesGarbageEventsAndSettings)
{
    // The fixed seed gives the same run each time with the same standard library, so a failure can
    // be repeated.
    std::mt19937 rng(1234);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), -3.0f, 0.0f, 0.5f, 1.0f, 1e30f };
    // The upper index has to match the eight entries of specials. Adding a value there means
    // raising the 7 here.
    auto value = [&]() { return specials[pick(0, 7)]; };
    std::vector<MidiEvent> events;
    int mostVoices = 0;
    for (int b = 0; b < 120; ++b)
    {
        events.clear();
        const int n = pick(0, 24);
        for (int i = 0; i < n; ++i)
        {
            MidiEvent e;
            const int roll = pick(0, 9);
            // Half of the events are note-ons and a fifth are note-offs. The rest take a type from
            // -3 to 15, which mixes valid and unknown ones.
            e.type = roll < 5 ? MidiEventType::noteOn : (roll < 7 ? MidiEventType::noteOff : pick(-3, 15));
            e.note = pick(-50, 300);
            e.channel = pick(-5, 40);
            e.velocity = value();
            e.value = value();
            e.sampleOffset = pick(-1000, 1000);
            e.controller = pick(-10, 200);
            events.push_back(e);
        }
        // New settings every tenth block let notes sound under one set before the next arrives, so
        // changes also hit voices that are playing.
        if (b % 10 == 0)
        {
            params->voiceMode = pick(-1, 4);
            params->retriggerMode = pick(-1, 4);
            params->voiceLimit = pick(-10, 200);
            params->pitchBendRange = value();
            params->mpeMemberBendRange = value();
            params->midiInputMode = pick(-2, 6);
            params->glideMs = value();
            params->modMidiCcNumber = pick(-20, 300);
            params->fixedVelocityEnabled = pick(0, 1) == 1;
            params->fixedVelocityLevel = value();
            params->macros[static_cast<std::size_t>(pick(0, 7))] = value();
        }
        // Every seventeenth block passes a random gain that may be NaN or infinite, and the others
        // use 1.0 so that the voices stay audible.
        render(events, b % 17 == 0 ? value() : 1.0f);
        for (int i = 0; i < block; ++i)
        {
            ASSERT_TRUE(std::isfinite(left[static_cast<std::size_t>(i)])) << b;
            ASSERT_TRUE(std::isfinite(right[static_cast<std::size_t>(i)])) << b;
        }
        ASSERT_LE(engine->getActiveVoiceCount(), 64);
        mostVoices = std::max(mostVoices, engine->getActiveVoiceCount());
        // The limit is drawn from -10 to 200, but the engine must keep it between 1 and 64.
        ASSERT_GE(engine->polyphonyLimit(), 1);
        ASSERT_LE(engine->polyphonyLimit(), 64);
    }
    // Guards against an empty success: if the garbage had stopped notes from starting, all the
    // checks above would pass on silence.
    EXPECT_GT(mostVoices, 4);
}

struct ScopeCase
{
    double rate;
    // Output samples that go into one scope point. It depends on the rate: 4 at 48 kHz, 3 at 44.1
    // kHz and 1 at 8 kHz.
    int samplesPerPoint;
};

class SynthEngineScope : public ::testing::TestWithParam<ScopeCase>
{
};

TEST_P(SynthEngineScope, ScopeAdvancesOnePointPerDecimation)
{
    auto engine = std::make_unique<SynthEngine>();
    auto params = std::make_unique<SynthParameters>();
    engine->prepare(GetParam().rate, 512);
    engine->setVisualTelemetryEnabled(true);
    std::vector<float> l(96), r(96);
    const std::vector<MidiEvent> note { noteOn(60, 0) };
    std::uint64_t written = 0;
    std::uint64_t previous = engine->outputScopeWriteIndex();
    for (int b = 0; b < 5; ++b)
    {
        engine->setParameters(*params);
        engine->setMasterGainLinear(1.0f);
        engine->process(l.data(), r.data(), 96, b == 0 ? note.data() : nullptr, b == 0 ? 1 : 0);
        const std::uint64_t now = engine->outputScopeWriteIndex();
        // The index runs in a ring, so the size is added before subtracting to keep the unsigned
        // difference from going below zero when it wraps. Read after every block, it can't pass a
        // full turn unnoticed as long as the ring holds more than 96 points.
        written += (now + SynthEngine::scopeSize - previous) % SynthEngine::scopeSize;
        previous = now;
    }
    // Five blocks of 96 make 480 samples, which 4, 3 and 1 all divide evenly, giving 120, 160 and
    // 480 points with no partial point left over.
    EXPECT_EQ(written, static_cast<std::uint64_t>(480 / GetParam().samplesPerPoint));
    EXPECT_GT(engine->lastBlockPeak(), 0.0f);

    // Off: the scope stands still.
    engine->setVisualTelemetryEnabled(false);
    engine->process(l.data(), r.data(), 96, nullptr, 0);
    EXPECT_EQ(engine->outputScopeWriteIndex(), previous);
}

INSTANTIATE_TEST_SUITE_P(Rates, SynthEngineScope,
                         ::testing::Values(ScopeCase { 48000.0, 4 }, ScopeCase { 44100.0, 3 }, ScopeCase { 8000.0, 1 }));

std::shared_ptr<const tembra::WavetableBank> instrumentBank()
{
    // 4800 samples, 0.1 s of sound. The caller has to hold the returned pointer while the engine
    // uses the bank.
    return tembra::test::sineInstrumentBank(rate, 4800);
}

TEST_F(SynthEngineTest, InstrumentBankChangesEndEveryVoice)
{
    const auto bank = instrumentBank();
    ASSERT_NE(bank->sample(), nullptr);
    render({ noteOn(60, 0), noteOn(64, 0) });
    ASSERT_EQ(engine->getActiveVoiceCount(), 2);

    // Called without a process step, so the voices must end inside this call and not at the next
    // block.
    engine->setWavetableBanks(bank.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(engine->getActiveVoiceCount(), 0);
    EXPECT_EQ(engine->instrumentChanges(), 1u);

    // The same banks again change nothing.
    bankA = bank.get();
    // The bank now comes through render as well. As the pointer is unchanged, the new note
    // survives and the change counter stays at 1.
    render({ noteOn(60, 0) });
    engine->setWavetableBanks(bank.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(engine->getActiveVoiceCount(), 1);
    EXPECT_EQ(engine->instrumentChanges(), 1u);

    // OSC 1 leaving the bank engine while it plays the instrument ends the voices.
    params->oscillatorSources[0].engine = 3;
    // Here the banks stay the same and only the oscillator's engine setting changes. The parameter
    // intake alone has to notice it and count a second change.
    engine->setParameters(*params);
    EXPECT_EQ(engine->getActiveVoiceCount(), 0);
    EXPECT_EQ(engine->instrumentChanges(), 2u);
}

TEST_F(SynthEngineTest, PresetChangeHandsTheEffectsToATailOfThirtySeconds)
{
    // Before anything has played: no tail, no swap.
    params->fx.slots[0].type = 14; // Space
    params->fx.slots[0].enabled = true;
    engine->setParameters(*params);
    engine->beginPresetTransition(true, 0.7f);
    EXPECT_EQ(engine->transitionTailSamples(), 0);

    render({ noteOn(60, 0) });
    render();
    // The level is clamped, so 1.5 is stored as 1.0. The tail is counted in samples: 30 s at 48
    // kHz are 1440000.
    engine->beginPresetTransition(true, 1.5f);
    EXPECT_EQ(engine->transitionTailSamples(), 1440000);
    EXPECT_EQ(engine->transitionHandOffLevel(), 1.0f);
    params->fx.slots[0].type = 0;
    // One block of the new preset, whose slot is empty, takes 256 samples off the tail while the
    // old effects ring out.
    render();
    EXPECT_EQ(engine->transitionTailSamples(), 1440000 - block);

    // clearFx ends the tail at once.
    engine->clearFx();
    EXPECT_EQ(engine->transitionTailSamples(), 0);

    // The new preset has no effect: the next change declicks but leaves no tail.
    engine->beginPresetTransition(true, 0.5f);
    EXPECT_EQ(engine->transitionTailSamples(), 0);
    // Without hand-off any tail is cut.
    engine->beginPresetTransition(false, 0.5f);
    EXPECT_EQ(engine->transitionTailSamples(), 0);
}

TEST_F(SynthEngineTest, FxMetersFollowTheRackThatPlaysAfterAHandOff)
{
    params->fx.slots[0].type = 14; // Space
    params->fx.slots[0].enabled = true;
    engine->setParameters(*params);
    render({ noteOn(60, 0) });
    render();
    // -72 dB is what the meters show for a rack that has not played, so any higher reading proves
    // that the signal reached the slot.
    EXPECT_GT(engine->getFxTelemetrySnapshot().slots[0].inputDb, -72.0f);

    // The playing rack becomes the tail; the meters now read the rack that
    // took over, which has not played yet.
    engine->beginPresetTransition(true, 1.0f);
    ASSERT_GT(engine->transitionTailSamples(), 0);
    // Read before another block is rendered, as the new rack's meters move again once it plays.
    const auto handedOver = engine->getFxTelemetrySnapshot();
    EXPECT_EQ(handedOver.slots[0].inputDb, -72.0f);
    EXPECT_EQ(handedOver.outputDb, -72.0f);

    render({ noteOn(64, 0) });
    render();
    EXPECT_GT(engine->getFxTelemetrySnapshot().slots[0].inputDb, -72.0f);
}

TEST_F(SynthEngineTest, TwoAuditionsOfTheSamePatchSoundTheSame)
{
    params->lfos[0].scope = 0;
    // A fully random start phase and a global LFO are the parts most likely to carry state from
    // one run to the next, so both are switched on.
    params->randomPhase = 1.0f;
    auto audition = [&]() {
        // Has to come before the first note: it puts the engine into the state from which both
        // runs start.
        engine->beginAuditionPatch(true);
        std::vector<float> out;
        render({ noteOn(60, 0), noteOn(67, 30), noteOn(72, 31) });
        out.insert(out.end(), left.begin(), left.end());
        renderInto(out, 10);
        return out;
    };
    render({ noteOn(50, 0) }); // some history first
    const auto first = audition();
    // A different note at another offset between the runs moves the random and LFO state, so equal
    // output can't come from mere repetition.
    render({ noteOn(52, 7) });
    const auto second = audition();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

// Value n (counting from 1) of MT19937-64 seeded with 5489, in [0, 1).
float sequenceValue(int n)
{
    std::mt19937_64 g(5489u);
    // Skips the n - 1 values before the wanted one: for n = 322 it drops 321 and returns the next.
    g.discard(static_cast<unsigned long long>(n - 1));
    return tembra::unitFromRandom(g());
}

struct NoteRandomCase
{
    int noteOffDraws;
    int voiceInitDraws;
    // Sends a note-off after each note, which is what makes the note-off draws happen.
    bool releaseBetween;
    // Position of the first value of each pair; the second value follows directly after it.
    std::array<int, 3> firstOutputs; // note-random pair position of notes 1..3
};

class SynthEngineNoteRandom : public SynthEngineTest, public ::testing::WithParamInterface<NoteRandomCase>
{
};

TEST_P(SynthEngineNoteRandom, PairsComeFromTheVectorSequenceAtTheStatedPositions)
{
    const NoteRandomCase c = GetParam();
    params->noteRandom = true;
    params->noteOffRandomDraws = c.noteOffDraws;
    params->voiceStartRandomDraws = c.voiceInitDraws;
    render();
    for (int n = 0; n < 3; ++n)
    {
        render({ noteOn(60 + n, 0) });
        const tembra::Voice* started = nullptr;
        // Finds the voice by its key instead of assuming an index, since the allocation may differ
        // between the cases.
        for (int i = 0; i < 64; ++i)
            if (engine->voices()[i].isActive() && engine->voices()[i].getMidiNote() == 60 + n)
                started = &engine->voices()[i];
        ASSERT_NE(started, nullptr);
        const int at = c.firstOutputs[static_cast<std::size_t>(n)];
        // The sequence value in [0, 1) is stretched to [-1, 1), so 0.25 becomes -0.5.
        EXPECT_FLOAT_EQ(started->getNoteRandomSource(), 2.0f * sequenceValue(at) - 1.0f) << n;
        EXPECT_FLOAT_EQ(started->getNoteRandom2Source(), 2.0f * sequenceValue(at + 1) - 1.0f) << n;
        if (c.releaseBetween)
            render({ noteOff(60 + n, 0) });
    }
}

// Start 321, stride 407. Note-off draws come out of the stride, so a note and
// its note off still consume 407; voice-start draws skip 3 per further voice.
INSTANTIATE_TEST_SUITE_P(Sequences, SynthEngineNoteRandom,
                         ::testing::Values(NoteRandomCase { 0, 0, false, { 322, 729, 1136 } },
                                           NoteRandomCase { 2, 0, true, { 322, 729, 1136 } },
                                           NoteRandomCase { 0, 3, false, { 322, 732, 1142 } }));

TEST_F(SynthEngineTest, ReferenceVoicesRingForTheirReleaseTime)
{
    // The real voice ends almost at once; the reference voice counts for 0.5 s.
    params->noteRandom = true;
    params->voiceStartRandomDraws = 1;
    // A release of 1 ms makes the real voice end long before the second note, so only the
    // reference voice can influence the draws.
    params->ampEnvelope.releaseSeconds = 0.001f;
    auto pairOfNextNote = [&](int note) {
        render({ noteOn(note, 0) });
        for (int i = 0; i < 64; ++i)
            if (engine->voices()[i].isActive() && engine->voices()[i].getMidiNote() == note)
                return engine->voices()[i].getNoteRandomSource();
        // Lies outside the range of a note-random value, so a note that failed to start can't
        // match the expected number by chance.
        return -5.0f;
    };
    auto play = [&](float release) {
        params->referenceRandomRelease = release;
        // Puts the sequence back to its start, so both runs draw their first pair at the same
        // position.
        engine->reset();
        pairOfNextNote(50);
        render({ noteOff(50, 0) });
        std::vector<float> ignored;
        renderInto(ignored, 38); // about 0.2 s
        EXPECT_EQ(engine->getActiveVoiceCount(), 0);
        return pairOfNextNote(52);
    };
    // With no reference release the second note finds nothing ringing and draws at 322 + 407 =
    // 729. With 0.5 s the first note still counts after 0.2 s, makes the second a further voice
    // and costs one more draw, giving 730.
    EXPECT_FLOAT_EQ(play(0.0f), 2.0f * sequenceValue(729) - 1.0f);
    EXPECT_FLOAT_EQ(play(0.5f), 2.0f * sequenceValue(730) - 1.0f);
    EXPECT_GT(engine->referenceClockSamples(), 0u);
}

TEST_F(SynthEngineTest, PhaseStreamsRepeatAfterAnAuditionStart)
{
    params->osc1PhaseStream = true;
    params->phaseStream[2] = true;
    params->noisePhaseStream = true;
    auto chord = [&]() {
        // Rewinds the sequences before the chord. Without it the second chord would go on from
        // wherever the first one and the note between had left them.
        engine->beginAuditionPatch(true);
        render({ noteOn(60, 0), noteOn(64, 0), noteOn(67, 0) });
        // The tables are copied out of the voices, because the voices are used again by the next
        // chord. They are indexed by note, then oscillator, then draw.
        std::array<tembra::VectorPhaseRandom::Table, 3> tables {};
        std::array<double, 3> noise {};
        for (int i = 0; i < 3; ++i)
        {
            tables[static_cast<std::size_t>(i)] = engine->voices()[i].phaseStreamMemory();
            noise[static_cast<std::size_t>(i)] = engine->voices()[i].getNoiseRandomValue();
        }
        return std::make_pair(tables, noise);
    };
    const auto first = chord();
    render({ noteOn(40, 0) });
    const auto second = chord();
    EXPECT_EQ(first, second);
    // Different notes of the chord draw different values; OSC 1 and OSC 3
    // share their first value per note (the first-draw sequence).
    EXPECT_NE(first.first[0][0][1], first.first[1][0][1]);
    EXPECT_EQ(first.first[0][0][0], first.first[0][2][0]);
    // Ties the shared first value to an absolute position, so a change of the starting point is
    // caught even if both chords still agree.
    EXPECT_FLOAT_EQ(first.first[0][0][0], sequenceValue(321));
}

TEST_F(SynthEngineTest, VoicesReceiveTheGlobalGeneratorsEverySample)
{
    params->lfos[4].scope = 0; // LFO 5 global and enabled
    params->lfoFlags[0] = 1;
    params->lfos[4].rateHz = 3.0f;
    params->lfos[0].scope = 0; // LFO 1 global
    params->envelopeTriggerSource[0] = 1; // ENV 2 follows LFO 1's phase
    render({ noteOn(60, 0) });
    render({ controller(7, 0.1f, 0) }); // any event: per-sample path
    const tembra::Voice& v = engine->voices()[0];
    EXPECT_NE(v.globalGeneratorInputs().lfo[4], 0.0f);
    EXPECT_NE(v.globalGeneratorInputs().lfo[0], 0.0f);
    // The phase must have moved off 0 without reaching 1, which shows that a running phase arrives
    // and not a fixed value.
    EXPECT_GT(v.globalGeneratorInputs().phase[0], 0.0f);
    EXPECT_LT(v.globalGeneratorInputs().phase[0], 1.0f);
    EXPECT_EQ(v.globalGeneratorInputs().lfo[5], 0.0f); // LFO 6 disabled
}

TEST_F(SynthEngineTest, MonoVoiceReceivesTheGlobalGeneratorsEverySample)
{
    params->voiceMode = 1;
    params->lfos[4].scope = 0; // LFO 5 global and enabled
    params->lfoFlags[0] = 1;
    params->lfos[4].rateHz = 3.0f;
    render({ noteOn(60, 0) });
    const tembra::Voice& v = engine->voices()[0];
    ASSERT_TRUE(v.isActive());
    // Copied as a number because v refers to the live voice, whose inputs change with the next
    // block.
    const float first = v.globalGeneratorInputs().lfo[4];
    render();
    EXPECT_NE(first, 0.0f);
    // At 3 Hz one block is 1.6 % of a cycle, enough for the value to differ. An equal one would
    // mean that the mono voice kept its old input.
    EXPECT_NE(v.globalGeneratorInputs().lfo[4], first);
}

TEST_F(SynthEngineTest, AdaptiveBudgetFollowsReportsAndResets)
{
    // The arguments are a load and the number of voices that caused it. 0.32 over 10 voices is
    // 0.032 each, and the budget of 20 such voices comes to 0.64. A report with no voices gives no
    // cost per voice, so the budget returns to the full 64.
    engine->recordRealtimeVoiceCost(2.0, 10);
    EXPECT_EQ(engine->realtimeVoiceBudget(), 8);
    engine->recordRealtimeVoiceCost(0.5, 0);
    EXPECT_EQ(engine->realtimeVoiceBudget(), 64);
    engine->recordRealtimeVoiceCost(0.32, 10);
    EXPECT_EQ(engine->realtimeVoiceBudget(), 20);
    engine->reset();
    EXPECT_EQ(engine->realtimeVoiceBudget(), 64);
    EXPECT_EQ(engine->averageVoiceCost(), 0.0);
}

TEST_F(SynthEngineTest, ResetRestartsTheRandomSequence)
{
    // Resets before the first draw too, so both values are taken right after the same call and not
    // after whatever prepare left behind.
    engine->reset();
    const auto a = engine->nextEngineRandom();
    engine->reset();
    EXPECT_EQ(engine->nextEngineRandom(), a);
}

} // namespace
