// Project and editor options, the engine overrides, clear FX and panic.
#include "plugin/processor/PluginProcessor.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Counts the host notifications of non-parameter state and the change
// gestures the processor opens.
struct HostWatch : juce::AudioProcessorListener
{
    // Only changes flagged as non-parameter state are counted, so latency or program notices do
    // not disturb the tests.
    int stateChanges = 0;
    // Counts gestures as they open. An unchanged count means that no parameter was written through
    // a gesture.
    int gestures = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
    {
        stateChanges += d.nonParameterStateChanged ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
};

// Tests talk to the processor directly and render with `block` on the same thread, so an option or
// request made between two calls is seen by the next block. The listener is attached after the
// prepare, which keeps the setup out of its counts.
struct Options : ::testing::Test
{
    Options()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        processor.addListener(&watch);
    }
    // `watch` is declared after `processor` and so is destroyed first. Removing it here, while
    // both still exist, keeps the processor from holding a pointer to a dead listener.
    ~Options() override { processor.removeListener(&watch); }

    // The events are taken by value, so the processor can alter its copy without touching the
    // caller's buffer. Each call starts from a cleared buffer and returns what was rendered.
    juce::AudioBuffer<float> block(juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer(2, 256);
        buffer.clear();
        processor.processBlock(buffer, midi);
        return buffer;
    }
    static juce::MidiBuffer noteOn(int note = 60)
    {
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 110), 0);
        return m;
    }
    // Returns the stored value as it is, which for a choice is its index. The pointer is not
    // checked, so the id must exist.
    float plain(const char* id) { return processor.getParameterState().getRawParameterValue(id)->load(); }
    Tembra3ProjectOptions& options() { return processor.getProjectOptions(); }
    // A `ValueTree` copy refers to the same data, so writing to the returned tree changes the
    // processor's live state.
    juce::ValueTree root() { return processor.getParameterState().state; }

    Tembra3AudioProcessor processor;
    HostWatch watch;
};
} // namespace

TEST_F(Options, EditorOptionsAreClampedStoredInTheStateAndKeptOutOfUndo)
{
    // Taken before the first setter and compared after the last, so an undo step left by any of
    // the five setters would show.
    const auto undoBefore = processor.getUndoManager().getUndoDescriptions();
    // Values beyond a range end up at its nearest limit: 20 becomes 14, -2 becomes 0, 13 becomes 5
    // and 7 becomes 1.
    options().setUiSkinIndex(20);
    options().setUiVisualQuality(-2);
    options().setUiVectorAtmosphere(13);
    options().setUiVectorSurfaceStyle(7);
    options().setUiLfoAnimation(false);
    EXPECT_EQ(options().getUiSkinIndex(), 14);
    EXPECT_EQ(options().getUiVisualQuality(), 0);
    EXPECT_EQ(options().getUiVectorAtmosphere(), 5);
    EXPECT_EQ(options().getUiVectorSurfaceStyle(), 1);
    EXPECT_FALSE(options().getUiLfoAnimation());
    EXPECT_TRUE(options().getUiTooltipsEnabled()) << "never written: its default";
    EXPECT_EQ((int) root().getProperty("uiSkin"), 14);
    EXPECT_EQ(processor.getUndoManager().getUndoDescriptions(), undoBefore);

    // Stored values from outside are validated when read.
    root().setProperty("uiSkin", -4, nullptr);
    root().setProperty("uiVisualQuality", juce::String::repeatedString("9", 5000), nullptr);
    EXPECT_EQ(options().getUiSkinIndex(), 0);
    EXPECT_EQ(options().getUiVisualQuality(), 2);

    // They travel with the host state.
    options().setUiSkinIndex(9);
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    // A new processor that was never prepared takes the state, so these options do not depend on
    // the audio setup.
    Tembra3AudioProcessor restored;
    restored.setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ(restored.getProjectOptions().getUiSkinIndex(), 9);
    EXPECT_EQ(restored.getProjectOptions().getUiVectorAtmosphere(), 5);
    EXPECT_FALSE(restored.getProjectOptions().getUiLfoAnimation());
}

TEST_F(Options, OverrideSettersValidateAndTellTheHost)
{
    // Any value that is not a known quality is kept as -1, "no override". As that was the value
    // already, the host hears nothing.
    options().setEngineQualityOverride(3);
    EXPECT_EQ(options().getEngineQualityOverride(), -1);
    EXPECT_EQ(watch.stateChanges, 0) << "3 is 'none', which it already was";
    options().setEngineQualityOverride(2);
    // Setting the same value again is no change, so the two calls give one notification.
    options().setEngineQualityOverride(2);
    EXPECT_EQ(watch.stateChanges, 1);
    EXPECT_EQ((int) root().getProperty("engineQualityOverride"), 2);

    // 12 is not one of the voice counts on offer, so it is turned down and not rounded to a
    // neighbour. The selection setter below treats it the same way and leaves the parameter alone.
    options().setPolyphonyOverride(12);
    EXPECT_EQ(options().getPolyphonyOverride(), -1);
    const float limit = plain("voiceLimit");
    options().setSelectedPolyphony(12);
    EXPECT_EQ(plain("voiceLimit"), limit);
    // The parameter holds the index of the choice, not the count: 32 voices are stored as 3, and
    // 16 voices as 2 in a later test.
    options().setSelectedPolyphony(32);
    EXPECT_EQ(plain("voiceLimit"), 3.0f) << "no override: the sound's own choice";
    options().setPolyphonyOverride(8);
    options().setSelectedPolyphony(64);
    EXPECT_EQ(options().getPolyphonyOverride(), 64) << "while overridden the choice goes to the override";
    EXPECT_EQ(plain("voiceLimit"), 3.0f);

    EXPECT_FALSE(processor.getProjectOption("neverWritten"));
    // `uiSkin` is a property of the state, but the switch setter does not accept it. Otherwise a
    // boolean could be written over the skin index.
    options().setProjectOption("uiSkin", true);
    EXPECT_FALSE(root().hasProperty("uiSkin"));
    options().setProjectOption("preserveFxTails", true);
    EXPECT_TRUE(options().preservesFxTails());
    EXPECT_TRUE(processor.getProjectOption("preserveFxTails"));
}

TEST_F(Options, OverridesReachTheAudioThreadAndWin)
{
    processor.setParameterActualValueOnMessageThread("qualityMode", 1.0f); // NORMAL 2x
    processor.setParameterActualValueOnMessageThread("voiceLimit", 2.0f);  // 16
    block();
    // A reference, not a copy: the engine updates the record in each block, so the same name shows
    // the new values after every `block()` below.
    const auto& record = processor.getEngine().currentParameters();
    EXPECT_EQ(record.qualityMode, 1);
    EXPECT_EQ(record.voiceLimit, 16);

    // The render and engine overrides differ on purpose, 2 against 0, so the record shows which of
    // them was used.
    options().setRenderQualityOverride(2);
    options().setEngineQualityOverride(0);
    options().setPolyphonyOverride(4);
    block();
    EXPECT_EQ(record.qualityMode, 0) << "real time: the engine quality override";
    EXPECT_EQ(record.voiceLimit, 4);
    EXPECT_EQ(processor.getEngine().polyphonyLimit(), 4);
    EXPECT_EQ(options().getEffectiveEngineQuality(), 0);
    EXPECT_EQ(options().getEffectivePolyphony(), 4);

    // Only four voices sound although the sound allows sixteen.
    juce::MidiBuffer chord;
    // Six notes are struck at once against a limit of four.
    for (int note : { 48, 52, 55, 59, 62, 65 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
    block(chord);
    block();
    EXPECT_LE(processor.getEngine().getActiveVoiceCount(), 4);

    // An offline render uses its own quality.
    processor.setNonRealtime(true);
    block();
    EXPECT_EQ(record.qualityMode, 2);
    EXPECT_EQ(options().getEffectiveEngineQuality(), 2);
    processor.setNonRealtime(false);

    // -1 removes an override. The sound's own choices, never altered by the overrides, come back
    // in real time and offline alike.
    options().setRenderQualityOverride(-1);
    options().setEngineQualityOverride(-1);
    options().setPolyphonyOverride(-1);
    block();
    EXPECT_EQ(record.qualityMode, 1);
    EXPECT_EQ(record.voiceLimit, 16);
    processor.setNonRealtime(true);
    block();
    EXPECT_EQ(record.qualityMode, 1);
    processor.setNonRealtime(false);
}

TEST_F(Options, RestoredOverridesAreValidated)
{
    // The first row is valid and read back as it is. In the second, numbers outside the choices
    // become -1. In the third, the text "2" is accepted as 2, while "x" and a number of 3,000
    // digits become -1.
    const struct
    {
        juce::var engine, render, voices;
        int engineRead, renderRead, voicesRead;
    } cases[] = {
        { 1, 2, 32, 1, 2, 32 },
        { 5, -7, 12, -1, -1, -1 },
        { "2", "x", juce::String::repeatedString("4", 3000), 2, -1, -1 },
    };
    for (const auto& c : cases)
    {
        // The XML is taken from the current state, which still holds the previous row's values;
        // all three attributes are written anew, so rows do not affect each other.
        auto xml = processor.getParameterState().copyState().createXml();
        xml->setAttribute("engineQualityOverride", c.engine.toString());
        xml->setAttribute("renderQualityOverride", c.render.toString());
        xml->setAttribute("polyphonyOverride", c.voices.toString());
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary(*xml, chunk);
        processor.setStateInformation(chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ(options().getEngineQualityOverride(), c.engineRead);
        EXPECT_EQ(options().getRenderQualityOverride(), c.renderRead);
        EXPECT_EQ(options().getPolyphonyOverride(), c.voicesRead);
    }
}

TEST_F(Options, ClearFxSilencesTheEffectTails)
{
    processor.setParameterActualValueOnMessageThread("fxSlot1TypeCode", 16.0f); // echo
    processor.setParameterActualValueOnMessageThread("fxSlot1Enabled", 1.0f);
    processor.setParameterActualValueOnMessageThread("fxSlot1Mix", 50.0f);
    // A release of 5 ms is 240 samples, less than one block. The voice is gone by the time the
    // echoes are measured.
    processor.setParameterActualValueOnMessageThread("releaseMs", 5.0f);
    // The loudest block of the echoes that follow a short note, from
    // `skip` blocks after the point where clear FX may be asked for.
    auto tailAfterRelease = [&](bool clear, int skip) {
        block(noteOn());
        for (int i = 0; i < 20; ++i)
            block();
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        block(off);
        // The reference level comes from the block after the all-notes-off, with the voices ended
        // and only the effect sounding.
        const float before = block().getMagnitude(0, 256);
        EXPECT_EQ(processor.getEngine().getActiveVoiceCount(), 0) << "only the effect sounds now";
        if (clear)
            processor.requestClearFx();
        float level = 0.0f;
        // 120 blocks last 640 ms, long enough for later echoes to show up if any are left.
        for (int i = 0; i < 120; ++i)
        {
            const float m = block().getMagnitude(0, 256);
            // The limit is the level before the clear, but at least 0.05. The first block may fall
            // into a gap between echoes, and a normal echo after it must not count as a jump.
            EXPECT_LE(m, std::max(before, 0.05f)) << "no jump at the clear";
            // The first `skip` blocks are still checked for jumps but do not count towards the
            // level returned.
            if (i >= skip)
                level = std::max(level, m);
        }
        return level;
    };
    // The run without a clear comes first as the comparison: the silence demanded below means
    // something only if the echoes are heard without it.
    EXPECT_GT(tailAfterRelease(false, 8), 1.0e-3f) << "the echoes sound on after the note";
    // The output glides out of the cleared tail over a few milliseconds
    // (8 blocks are 43 ms), then stays silent.
    EXPECT_LT(tailAfterRelease(true, 8), 1.0e-6f);

    // The freeze and hold controls go back to 0 and a pending MIDI hold is dropped.
    processor.setParameterActualValueOnMessageThread("fxSlot2TypeCode", 15.0f); // space reverb
    processor.setParameterActualValueOnMessageThread("fxSlot2HoldCc", 21.0f);   // CC 20
    juce::MidiBuffer pedal;
    pedal.addEvent(juce::MidiMessage::controllerEvent(1, 20, 127), 0);
    block(pedal);
    // The audio thread leaves the hold in a word for its slot, slot 2 at index 1. No messages are
    // dispatched here, so the word is still waiting when the clear arrives.
    ASSERT_NE(processor.getMidiControlState().fxHoldWords[1].load(), 0) << "a hold waits for the message thread";
    processor.setParameterActualValueOnMessageThread("fxSlot3BufferP6", 1.0f);
    processor.requestClearFx();
    // The control is back at 0 before any block runs, so the request resets it directly on the
    // calling thread.
    EXPECT_EQ(plain("fxSlot3BufferP6"), 0.0f);
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(processor.getMidiControlState().fxHoldWords[(size_t) slot].load(), 0);

    // A control already at 0 is not written again.
    const int before = watch.gestures;
    processor.requestClearFx();
    EXPECT_EQ(watch.gestures, before);
}

TEST_F(Options, PanicSilencesEveryVoiceQuicklyAndWithoutAClick)
{
    juce::MidiBuffer chord;
    for (int note : { 48, 55, 60, 64, 67 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 120), 0);
    block(chord);
    // The largest difference between neighbouring samples while the chord plays. It is the measure
    // for a click: the panic may not make a bigger step than the music did.
    float largestStep = 0.0f;
    juce::AudioBuffer<float> last;
    for (int i = 0; i < 30; ++i)
    {
        // `last` is overwritten in each pass and ends as the block just before the panic, whose
        // final sample is needed for the seam.
        last = block();
        for (int s = 1; s < 256; ++s)
            largestStep = std::max(largestStep, std::abs(last.getSample(0, s) - last.getSample(0, s - 1)));
    }
    // Without sound and live voices before the panic, the silence after it would prove nothing.
    ASSERT_GT(last.getMagnitude(0, 256), 1.0e-3f);
    ASSERT_GT(processor.getEngine().getActiveVoiceCount(), 0);

    processor.requestPanic();
    const auto after = block();
    EXPECT_EQ(processor.getEngine().getActiveVoiceCount(), 0);
    // No step at the seam or inside the fade beyond what the music itself had.
    float step = std::abs(after.getSample(0, 0) - last.getSample(0, 255));
    for (int s = 1; s < 256; ++s)
        step = std::max(step, std::abs(after.getSample(0, s) - after.getSample(0, s - 1)));
    EXPECT_LE(step, largestStep + 1.0e-4f);
    // Silent 1 ms (48 samples) into the block that takes the panic.
    EXPECT_EQ(after.getMagnitude(0, 48, 256 - 48), 0.0f);
    // Covers samples 48 to 255 of the right channel, as the line above does for the left; only the
    // first 48 may still hold the fade.
    EXPECT_EQ(after.getMagnitude(1, 48, 256 - 48), 0.0f);
    // The block after it must be silent too, so nothing of the chord or its effects comes back
    // once the fade is over.
    EXPECT_EQ(block().getMagnitude(0, 256), 0.0f);
}

TEST_F(Options, PanicEndsLatchedKeys)
{
    auto& latch = processor.getKeyboardLatch();
    // With the latch on, releasing the key does not end the note, which is why one key is still
    // held after the note-off.
    latch.setLatchOn(true);
    processor.getKeyboardState().noteOn(1, 60, 0.8f);
    block();
    processor.getKeyboardState().noteOff(1, 60, 0.0f);
    block();
    ASSERT_EQ(latch.heldCount(), 1);
    processor.requestPanic();
    // The latch is already off when `requestPanic` returns, before the audio side has run a block.
    // The voices need the blocks that follow.
    EXPECT_FALSE(latch.isLatchOn());
    block();
    block();
    EXPECT_EQ(processor.getEngine().getActiveVoiceCount(), 0);
}

// Both requests come before there is an engine setup to act on. If the panic stayed pending, it
// would end the note in the first block after the prepare, and no voice would be active.
TEST(OptionsBeforePrepare, RequestsAreSafeBeforeTheFirstPrepare)
{
    Tembra3AudioProcessor processor;
    processor.requestClearFx();
    processor.requestPanic();
    processor.setPlayConfigDetails(0, 2, 44100.0, 128);
    processor.prepareToPlay(44100.0, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    processor.processBlock(buffer, midi);
    EXPECT_GT(processor.getEngine().getActiveVoiceCount(), 0) << "the request made before prepare was dropped";
}
