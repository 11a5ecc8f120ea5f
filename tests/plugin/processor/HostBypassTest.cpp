// Host bypass through the real processor, with an effect in the rack that
// reports latency: bypassed blocks are silent, the latency stays the one the
// host was given, and notes, note-offs and pedals that arrive meanwhile leave
// nothing sounding (or missing) on return.
#include "plugin/processor/PluginProcessor.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double bypassRate = 48000.0;
constexpr int bypassBlock = 256;

struct Heard
{
    float peak = 0.0f;
    bool finite = true;
    bool allZero = true;
};

// Renders `count` blocks; `midi` goes into the first one.
Heard render(Tembra3AudioProcessor& p, bool bypassed, int count, const juce::MidiBuffer& midi = {})
{
    Heard heard;
    juce::AudioBuffer<float> buffer(2, bypassBlock);
    for (int b = 0; b < count; ++b)
    {
        juce::MidiBuffer events;
        if (b == 0)
            events = midi;
        // Whatever the host left in its buffer is not the plug-in's output.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, bypassBlock);
        if (bypassed)
            p.processBlockBypassed(buffer, events);
        else
            p.processBlock(buffer, events);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < bypassBlock; ++i)
            {
                const float v = buffer.getSample(ch, i);
                heard.finite = heard.finite && std::isfinite(v);
                heard.allZero = heard.allZero && v == 0.0f;
                heard.peak = std::max(heard.peak, std::abs(v));
            }
    }
    return heard;
}

juce::MidiBuffer notes(std::initializer_list<int> on, std::initializer_list<int> off = {}, int pedal = -1)
{
    juce::MidiBuffer midi;
    for (int n : off)
        midi.addEvent(juce::MidiMessage::noteOff(1, n), 0);
    if (pedal >= 0)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, pedal), 0);
    for (int n : on)
        midi.addEvent(juce::MidiMessage::noteOn(1, n, (juce::uint8) 100), 0);
    return midi;
}

struct HostBypass : ::testing::Test
{
    Tembra3AudioProcessor p;
    int latency = -1;

    void SetUp() override
    {
        ASSERT_GE(p.addFxEffect(22, 0), 0); // Spectral / Formant: 1,024 samples of latency
        p.setPlayConfigDetails(0, 2, bypassRate, bypassBlock);
        p.prepareToPlay(bypassRate, bypassBlock);
        latency = p.getLatencySamples();
        ASSERT_EQ(latency, 1024);
    }

    int voices() { return p.getEngine().getActiveVoiceCount(); }
};
} // namespace

TEST_F(HostBypass, SilentAtTheSameLatencyAndNothingHeldSoundsOnReturn)
{
    // A chord with the pedal down, sounding when the bypass begins.
    ASSERT_GT(render(p, false, 40, notes({ 60, 64, 67 }, {}, 127)).peak, 1.0e-3f);
    ASSERT_GT(voices(), 0);

    // Bypassed from the very first block, while note-offs and the pedal's
    // release arrive; 60 stays held on the keyboard through the bypass.
    for (int b = 0; b < 60; ++b)
    {
        const auto midi = b == 5 ? notes({}, { 64, 67 }, 0) : juce::MidiBuffer {};
        const auto heard = render(p, true, 1, midi);
        ASSERT_TRUE(heard.allZero) << "bypassed block " << b;
        ASSERT_EQ(p.getLatencySamples(), latency) << "bypassed block " << b;
    }
    EXPECT_EQ(voices(), 0) << "the bypass released every voice";
    EXPECT_FALSE(p.getKeyboardState().isNoteOn(1, 64)) << "a note-off while bypassed is honoured";
    EXPECT_FALSE(p.getKeyboardState().isNoteOn(1, 67));
    EXPECT_TRUE(p.getKeyboardState().isNoteOn(1, 60));

    // Back: nothing of the chord (nor a tail of it) sounds, at the same latency.
    const auto back = render(p, false, 40);
    EXPECT_TRUE(back.finite);
    EXPECT_LT(back.peak, 1.0e-6f) << "a note released or held before the bypass sounds on return";
    EXPECT_EQ(voices(), 0);
    EXPECT_EQ(p.getLatencySamples(), latency);

    // The held key's late note-off ends nothing; a new note plays as usual.
    EXPECT_LT(render(p, false, 4, notes({}, { 60 })).peak, 1.0e-6f);
    EXPECT_GT(render(p, false, 40, notes({ 72 })).peak, 1.0e-3f);
    EXPECT_EQ(voices(), 1);
}

TEST_F(HostBypass, NotesWhileBypassedStartNothingAndThePedalStaysCurrent)
{
    // A note struck and left held during the bypass, and the pedal pressed.
    for (int b = 0; b < 20; ++b)
        ASSERT_TRUE(render(p, true, 1, b == 2 ? notes({ 62 }, {}, 127) : juce::MidiBuffer {}).allZero);
    EXPECT_EQ(voices(), 0);
    EXPECT_TRUE(p.getKeyboardState().isNoteOn(1, 62));

    // Back: the key struck while bypassed does not sound; its note-off ends nothing.
    EXPECT_LT(render(p, false, 20).peak, 1.0e-6f);
    EXPECT_LT(render(p, false, 4, notes({}, { 62 })).peak, 1.0e-6f);
    EXPECT_EQ(voices(), 0);

    // The pedal pressed while bypassed still holds a note released after the return...
    render(p, false, 10, notes({ 69 }));
    render(p, false, 1, notes({}, { 69 }));
    EXPECT_GT(render(p, false, 190).peak, 1.0e-3f) << "the pedal pressed while bypassed was lost";
    EXPECT_EQ(voices(), 1);
    // ...until it is lifted.
    render(p, false, 1, notes({}, {}, 0));
    render(p, false, 1000);
    EXPECT_EQ(voices(), 0);
}

TEST_F(HostBypass, DoublePrecisionBypassIsSilentToo)
{
    juce::AudioBuffer<double> buffer(2, bypassBlock);
    buffer.clear();
    buffer.setSample(0, 0, 0.5);
    auto midi = notes({}, {}, -1);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    p.processBlockBypassed(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, bypassBlock), 0.0);
    EXPECT_TRUE(p.getKeyboardState().isNoteOn(1, 60));
    EXPECT_EQ(p.getLatencySamples(), latency);
}

TEST_F(HostBypass, LatchedNotesSoundAgainOnReturnUnlessUnlatchedMeanwhile)
{
    p.getKeyboardLatch().setLatchOn(true);
    render(p, false, 4, notes({ 60, 64 }));
    render(p, false, 20, notes({}, { 60, 64 })); // key releases are ignored while latched
    ASSERT_EQ(voices(), 2);

    // While bypassed, a second press of 64 unlatches it.
    ASSERT_TRUE(render(p, true, 10).allZero);
    ASSERT_TRUE(render(p, true, 10, notes({ 64 })).allZero);
    ASSERT_TRUE(render(p, true, 10, notes({}, { 64 })).allZero);
    EXPECT_EQ(voices(), 0);

    // Back: the note still latched sounds again, the unlatched one does not.
    EXPECT_GT(render(p, false, 40).peak, 1.0e-3f);
    EXPECT_EQ(voices(), 1);
    EXPECT_TRUE(p.getKeyboardLatch().isLatched(1, 60));
    EXPECT_FALSE(p.getKeyboardLatch().isLatched(1, 64));
}
