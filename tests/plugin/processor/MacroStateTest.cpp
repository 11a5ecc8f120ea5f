// Macro names, colours and per-route ranges: the "Macro2State" node, its
// mirror for the audio thread, save/restore and undo, and what a range does
// to the modulation the engine renders.
#include "plugin/processor/PluginProcessor.h"
#include "engine/synth/SynthEngine.h"
#include "plugin/state/Tembra3MacroState.h"

#include "engine/modulation/ModulationMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Tests the macro state without a processor. The tree and the undo manager are declared before
// macros because it is constructed from them, and the callback counts the reports of changed
// ranges.
struct MacroNode : ::testing::Test
{
    juce::ValueTree tree { "Tembra3State" };
    juce::UndoManager undo;
    int rangeChanges = 0;
    Tembra3MacroState macros { tree, undo, [this] { ++rangeChanges; } };
};

// Runs the same state inside a full processor, where ranges must reach the engine's record and the
// voices.
struct MacroProcessor : ::testing::Test
{
    MacroProcessor()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
    }
    // Takes the MIDI by value, since processBlock() needs a buffer it may change and most calls
    // pass none.
    juce::AudioBuffer<float> block(juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer(2, 256);
        buffer.clear();
        processor.processBlock(buffer, midi);
        return buffer;
    }
    // Values are in the parameter's own units, so an amount of 100 is written as 100 and not as 1.
    void set(const char* id, float value) { processor.setParameterActualValueOnMessageThread(id, value); }
    // Route 1: Macro 1 -> every oscillator's pitch, 24 semitones at full amount.
    void routeMacroOneToPitch()
    {
        set("mod1Enabled", 1.0f);
        set("mod1Source", 8.0f);
        set("mod1Destination", 31.0f);
        set("mod1Amount", 100.0f);
    }

    Tembra3AudioProcessor processor;
};

// Sum of every oscillator's pitch offset (semitones) the engine's matrix
// makes of its current routes with the given macro 1 value.
float renderedPitchOffset(const tembra::SynthParameters& record, float macro1)
{
    // A separate matrix is fed with the record's slots, so any macro value can be tried without
    // moving the macro parameter or disturbing the engine's own matrix.
    tembra::ModulationMatrix matrix;
    matrix.prepare(48000.0);
    tembra::ModulationSlots slots {};
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = record.modulationSlots[i];
    matrix.setSlots(slots);
    tembra::ModulationSources sources;
    // Only macro 1 is given a value; every other source keeps its default.
    sources.macros[0] = macro1;
    return matrix.evaluateVoice(sources).allOscPitch;
}
} // namespace

TEST_F(MacroNode, ReadingWithoutANodeCreatesNone)
{
    // With nothing stored, the name comes from the index plus one and the colour is the index
    // itself.
    for (int m = 0; m < 8; ++m)
    {
        EXPECT_EQ(macros.getMacroName(m), "Macro " + juce::String(m + 1));
        EXPECT_EQ(macros.getMacroColourIndex(m), m);
    }
    // Indexes outside 0 to 7 are clamped, so -3 reads macro 1 and 12 reads macro 8.
    EXPECT_EQ(macros.getMacroName(-3), "Macro 1");
    EXPECT_EQ(macros.getMacroName(12), "Macro 8");
    EXPECT_FALSE(tree.getChildWithName(Tembra3MacroState::nodeType).isValid());
    // Indexes count from 0 but property names count from 1, so index 63 belongs to route64.
    EXPECT_EQ(Tembra3MacroState::macroRouteEnabledProperty(0), "route1Enabled");
    EXPECT_EQ(Tembra3MacroState::macroRouteMaxProperty(63), "route64Max");
}

TEST_F(MacroNode, NamesAreTrimmedCutAndNeverEmpty)
{
    // A blank name falls back to the default, outer spaces are removed and the rest is cut to 24
    // characters. The third case has 26 letters and 4 digits, 30 in all, and ends at x.
    const struct
    {
        juce::String written;
        juce::String read;
    } cases[] = {
        { "   ", "Macro 3" },
        { "  Bright  ", "Bright" },
        { "abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrstuvwx" },
        { juce::String::repeatedString("y", 100000), juce::String::repeatedString("y", 24) },
    };
    for (const auto& c : cases)
    {
        macros.setMacroName(2, c.written);
        EXPECT_EQ(macros.getMacroName(2), c.read);
        // Checks the stored property as well, so an overlong name must be cut before it is written
        // and not only when read.
        EXPECT_LE(tree.getChildWithName(Tembra3MacroState::nodeType).getProperty("name3").toString().length(), 24);
    }
    // A stored name from outside is tidied when read.
    tree.getChildWithName(Tembra3MacroState::nodeType).setProperty("name3", "      ", nullptr);
    EXPECT_EQ(macros.getMacroName(2), "Macro 3");
    // Written straight into the tree, past the setter, as a loaded state could be. The getter has
    // to apply the same limit itself.
    tree.getChildWithName(Tembra3MacroState::nodeType).setProperty("name3", juce::String::repeatedString("z", 50000), nullptr);
    EXPECT_EQ(macros.getMacroName(2).length(), 24);

    macros.setMacroColourIndex(9, 42);
    EXPECT_EQ(macros.getMacroColourIndex(7), 7);
    // A stored -5 reads as 0, the low end of the range, and not as macro 8's default colour 7.
    tree.getChildWithName(Tembra3MacroState::nodeType).setProperty("colour8", -5, nullptr);
    EXPECT_EQ(macros.getMacroColourIndex(7), 0);
}

TEST_F(MacroNode, RangesAreClampedAndMirrored)
{
    // Both ends are held within -1 to 1, so -2.5 becomes -1 and 7 becomes 1.
    macros.setMacroRouteRange(4, -2.5f, 7.0f, true);
    auto r = macros.getMacroRouteRange(4);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.minimum, -1.0f);
    EXPECT_EQ(r.maximum, 1.0f);
    EXPECT_GT(rangeChanges, 0);
    // Index 99 is clamped to 63. The minimum of 0.5 above the maximum of 0.2 is kept as written,
    // so code that uses a range must not assume they are in order.
    macros.setMacroRouteRange(99, 0.5f, 0.2f, true); // route 64; no order is imposed
    EXPECT_EQ(macros.getMacroRouteRange(63).minimum, 0.5f);
    EXPECT_EQ(macros.getMacroRouteRange(63).maximum, 0.2f);
    macros.clearMacroRouteRange(63);
    EXPECT_FALSE(macros.getMacroRouteRange(63).enabled);

    // A restored node: the mirror clamps, the node keeps what it held.
    auto node = macros.getOrCreateMacro20State();
    // Index 4 is route 5. These writes skip the setter, so the mirror is rebuilt by the restore
    // call below: 3.0 becomes 1.0 and the text "nan" becomes 0.0.
    node.setProperty("route5Min", 3.0, nullptr);
    node.setProperty("route5Max", "nan", nullptr);
    macros.restoreMacro20StateFromValueTree();
    EXPECT_EQ(macros.getMacroRouteRange(4).minimum, 1.0f);
    EXPECT_EQ(macros.getMacroRouteRange(4).maximum, 0.0f);
    EXPECT_EQ((double) node.getProperty("route5Min"), 3.0);
}

TEST_F(MacroNode, UndoBringsBackNamesColoursAndRanges)
{
    // Done before the transaction begins, so anything it does to the tree is not part of the step
    // undone below.
    macros.restoreMacro20StateFromValueTree();
    // The three edits that follow share this one transaction, so a single undo() has to take back
    // all of them.
    undo.beginNewTransaction("Edit macro");
    macros.setMacroName(0, "Cutoff");
    macros.setMacroColourIndex(0, 5);
    macros.setMacroRouteRange(10, -0.5f, 0.5f, true);
    undo.beginNewTransaction();
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(macros.getMacroName(0), "Macro 1");
    EXPECT_EQ(macros.getMacroColourIndex(0), 0);
    // No restore call was made after the undo, so the mirror must have followed the tree by
    // itself.
    EXPECT_FALSE(macros.getMacroRouteRange(10).enabled) << "the ranges that sound follow the node";
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(macros.getMacroName(0), "Cutoff");
    EXPECT_EQ(macros.getMacroRouteRange(10).minimum, -0.5f);
}

TEST_F(MacroProcessor, NamesColoursAndRangesSurviveTheHostState)
{
    processor.setMacroName(1, "Grit");
    processor.getMacroState().setMacroColourIndex(1, 6);
    processor.setMacroRouteRange(20, -0.25f, 0.75f, true);

    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    // A second processor that has received nothing but the saved chunk, so every value read from
    // it must have come through the state.
    Tembra3AudioProcessor restored;
    restored.setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ(restored.getMacroName(1), "Grit");
    EXPECT_EQ(restored.getMacroState().getMacroColourIndex(1), 6);
    const auto r = restored.getMacroRouteRange(20);
    EXPECT_TRUE(r.enabled);
    // -0.25 and 0.75 are exact in binary floating point, so strict equality can be asked for after
    // saving and loading.
    EXPECT_EQ(r.minimum, -0.25f);
    EXPECT_EQ(r.maximum, 0.75f);
}

TEST_F(MacroProcessor, ARouteRangeNarrowsWhatTheMacroDoes)
{
    routeMacroOneToPitch();
    // Route 2: LFO 1 with a stored range: the range switch never applies.
    set("mod2Enabled", 1.0f);
    set("mod2Source", 1.0f);
    // Index 1 is route 2. Its limits are copied into the record, but its range stays switched off
    // there because the source is an LFO and not a macro.
    processor.setMacroRouteRange(1, 0.1f, 0.2f, true);
    // The engine's record is brought up to date while a block is processed, so each change needs
    // one block before it is checked.
    block();
    // A reference to the engine's own record, so the checks after later blocks see the new values
    // without fetching it again.
    const auto& record = processor.getEngine().currentParameters();
    EXPECT_FALSE(record.modulationSlots[1].rangeEnabled);
    EXPECT_EQ(record.modulationSlots[1].rangeMinimum, 0.1f);
    EXPECT_NEAR(renderedPitchOffset(record, 1.0f), 24.0f, 1.0e-3f);

    // The macro's 0 to 1 is mapped onto 0 to 0.25 before the 24 semitones apply: 1.0 gives 0.25 x
    // 24 = 6, and 0.5 gives 0.125 x 24 = 3.
    processor.setMacroRouteRange(0, 0.0f, 0.25f, true);
    block();
    EXPECT_TRUE(record.modulationSlots[0].rangeEnabled);
    EXPECT_NEAR(renderedPitchOffset(record, 1.0f), 6.0f, 1.0e-3f);
    EXPECT_NEAR(renderedPitchOffset(record, 0.5f), 3.0f, 1.0e-3f);
    EXPECT_NEAR(renderedPitchOffset(record, 0.0f), 0.0f, 1.0e-3f);

    processor.getMacroState().clearMacroRouteRange(0);
    block();
    EXPECT_NEAR(renderedPitchOffset(record, 1.0f), 24.0f, 1.0e-3f);
}

TEST_F(MacroProcessor, TheNarrowedRangeIsWhatTheVoicesPlay)
{
    // Macro 1 at full sweeps every oscillator up two octaves; with the route's
    // range at 0..0.25 the same macro moves them up only 6 semitones.
    routeMacroOneToPitch();
    set("macro1", 100.0f);
    // Plays note 48 and measures its frequency by counting rising zero crossings, one per cycle
    // for a simple waveform. It silences the note afterwards so that it can be called again.
    auto frequencyOfNote = [&] {
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8) 100), 0);
        block(on);
        // 20 blocks of 256 samples, about 107 ms, pass before counting so the start of the note is
        // left out.
        for (int i = 0; i < 20; ++i)
            block();
        int crossings = 0;
        // Kept outside the block loop, so a crossing between the last sample of one block and the
        // first of the next is still counted.
        float previous = 0.0f;
        const int blocks = 80;
        for (int i = 0; i < blocks; ++i)
        {
            const auto b = block();
            for (int s = 0; s < b.getNumSamples(); ++s)
            {
                const float v = b.getSample(0, s);
                crossings += previous < 0.0f && v >= 0.0f ? 1 : 0;
                previous = v;
            }
        }
        // The first note has to be gone before the second measurement, or two pitches would sound
        // together and spoil the count.
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        block(off);
        processor.requestPanic();
        block();
        // 80 x 256 = 20480 samples are about 0.427 s. One crossing more or less shifts the result
        // by about 2.3 Hz, which is small against the tolerances below.
        return crossings / (blocks * 256 / 48000.0);
    };
    const double note = 440.0 * std::pow(2.0, (48 - 69) / 12.0);
    // 24 semitones are two octaves, a factor of 4. With the narrowed range 6 semitones remain, a
    // factor of 2 to the power 6/12, about 1.414.
    EXPECT_NEAR(frequencyOfNote() / note, 4.0, 0.2);
    processor.setMacroRouteRange(0, 0.0f, 0.25f, true);
    EXPECT_NEAR(frequencyOfNote() / note, std::pow(2.0, 0.5), 0.1);
}
