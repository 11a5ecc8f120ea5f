// The shared SYNTH controls on a real processor: the noise texture list over
// its two parameters (display, one-step writes, automation), the latch
// keyboard's presses and drags, and the fixed-velocity level text.
#include "plugin/processor/PluginProcessor.h"
#include "ui/synth/Tembra3FixedVelocityControl.h"
#include "ui/synth/Tembra3LatchKeyboard.h"
#include "ui/synth/Tembra3NoiseSelector.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Counts value changes per parameter ID.
struct WriteCounter : juce::AudioProcessorParameter::Listener
{
    // Listens to every parameter, so a write to an unexpected one is counted as well. The
    // destructor takes the listener off again because the processor outlives the counter.
    explicit WriteCounter(Tembra3AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener(this);
    }
    ~WriteCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(this);
    }
    // Counts notifications without comparing values, so a repeated write of the same value counts
    // if the parameter reports it. Parameters without an ID are skipped.
    void parameterValueChanged(int index, float) override
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]))
            ++writes[p->paramID];
    }
    void parameterGestureChanged(int, bool) override {}

    Tembra3AudioProcessor& processor;
    std::map<juce::String, int> writes;
};

// Builds a single, undragged click with the component as both target and origin. The position and
// the buttons are the only parts a caller varies.
juce::MouseEvent pressOn(juce::Component& component, juce::Point<float> at, juce::ModifierKeys buttons)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, buttons, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, at, now, 1, false);
}

class SynthControls : public ::testing::Test
{
protected:
    void set(const juce::String& id, float value) { processor.setParameterActualValueOnMessageThread(id, value); }
    // Reads the parameter in its own units, not the 0 to 1 range, so tests can compare it with the
    // numbers passed to set.
    float value(const juce::String& id) { return processor.getParameterState().getRawParameterValue(id)->load(); }
    void bindNoise()
    {
        noise.bind(processor.getParameterState());
    }
    // Chooses an item by its visible text, as a user would. The synchronous notification means
    // that the resulting writes are done when this returns. A text that matches no item changes
    // nothing and raises no failure.
    void pick(const juce::String& text)
    {
        for (int i = 0; i < noise.getNumItems(); ++i)
            if (noise.getItemText(i) == text)
                noise.setSelectedItemIndex(i, juce::sendNotificationSync);
    }

    // Declared before the selector so that it is destroyed after it; the selector is bound to this
    // processor's parameter state.
    Tembra3AudioProcessor processor;
    Tembra3NoiseSelector noise;
};
} // namespace

TEST_F(SynthControls, NoiseListShowsTheTextureAStoredPairMeans)
{
    struct Case
    {
        float type, extension;
        const char* shown;
    };
    bindNoise();
    ASSERT_EQ(noise.getNumItems(), 15);
    // A non-zero extension decides the text whatever the type holds: type 2 alone shows Brown, but
    // with extension 5 it shows Crackle. Only extension 0 lets the type through.
    for (const Case c : { Case { 1, 0, "Pink" }, Case { 2, 5, "Crackle" }, Case { 0, 12, "Steam" }, Case { 2, 0, "Brown" } })
    {
        set("noiseType", c.type);
        set("noiseExtension", c.extension);
        EXPECT_EQ(noise.getText(), c.shown) << c.type << " / " << c.extension;
        EXPECT_EQ(value("noiseType"), c.type) << "showing a texture never writes the colour";
    }
}

TEST_F(SynthControls, BlueOverBrownIsOneUndoStepWritingOnlyTheExtension)
{
    set("noiseType", 2.0f);
    bindNoise();
    auto& undo = *processor.getParameterState().undoManager;
    // Drops the steps left by the set-up, so the description and the undo below can only belong to
    // the pick.
    undo.clearUndoHistory();
    {
        // The inner scope ends the counting before the undo, which writes the extension once more.
        WriteCounter counter(processor);
        pick("Blue");
        EXPECT_EQ(counter.writes["noiseExtension"], 1);
        // count() asks whether an entry exists; operator[] would add one.
        EXPECT_EQ(counter.writes.count("noiseType"), 0u);
    }
    // Brown stays stored under Blue, which is what lets the undo bring it back by restoring the
    // extension alone.
    EXPECT_EQ(value("noiseType"), 2.0f);
    EXPECT_EQ(value("noiseExtension"), 1.0f);
    EXPECT_EQ(undo.getUndoDescription(), "Select noise texture");

    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(value("noiseExtension"), 0.0f);
    EXPECT_EQ(noise.getText(), "Brown") << "the restored extension hands the list back to the colour";
}

TEST_F(SynthControls, NoisePicksWriteWhatTheyChangeAndNothingElse)
{
    bindNoise();
    pick("Steam");
    EXPECT_EQ(value("noiseExtension"), 12.0f);
    // Picking an extended texture leaves the type at its earlier value.
    EXPECT_EQ(value("noiseType"), 0.0f);
    set("noiseType", 1.0f);
    // This pick has to change both parameters: the type goes from 1 to 0 and the extension from 12
    // to 0. Clearing the extension alone would show Pink.
    pick("White");
    EXPECT_EQ(value("noiseType"), 0.0f);
    EXPECT_EQ(value("noiseExtension"), 0.0f);

    set("noiseType", 1.0f);
    WriteCounter counter(processor);
    pick("Pink"); // already Pink
    // In a ComboBox, ID 0 means that nothing is selected, so there is no texture to write.
    noise.setSelectedId(0, juce::sendNotificationSync);
    EXPECT_TRUE(counter.writes.empty());
}

TEST_F(SynthControls, AutomatedExtensionMovesTheListAndWritesNothing)
{
    bindNoise();
    WriteCounter counter(processor);
    auto* extension = processor.getParameterState().getParameter("noiseExtension");
    // setValueNotifyingHost expects a value from 0 to 1, so the plain 3 is converted first.
    extension->setValueNotifyingHost(extension->convertTo0to1(3.0f)); // what a host's automation does
    EXPECT_EQ(noise.getText(), "Air");
    // The single count is the automation itself. A second one would mean that the list wrote the
    // value back when it moved.
    EXPECT_EQ(counter.writes["noiseExtension"], 1);
    EXPECT_EQ(counter.writes.size(), 1u);
}

TEST_F(SynthControls, FixedVelocityShowsPercentAndReadsTypedLevels)
{
    Tembra3FixedVelocityControl control;
    control.bind(processor.getParameterState(), "synth.fixedVelocity");
    auto& slider = control.levelSlider;
    EXPECT_EQ(control.getComponentID(), "synth.fixedVelocity");
    EXPECT_EQ(slider.getComponentID(), "synth.fixedVelocity.level");
    EXPECT_EQ(control.enabledButton.getComponentID(), "synth.fixedVelocity.enabled");
    EXPECT_EQ(slider.getProperties()["parameterId"].toString(), "fixedVelocityLevel");

    EXPECT_EQ(slider.getTextFromValue(127.0), "100.0%");
    // The text is the level as a share of 127: 64 / 127 is 0.5039, shown as 50.4%.
    EXPECT_EQ(slider.getTextFromValue(64.0), "50.4%");
    EXPECT_EQ(slider.getTextFromValue(0.0), "0.0%");

    struct Typed
    {
        const char* text;
        float level;
    };
    // Typed text is read as a percentage, with or without the sign, and ends up as a whole level
    // from 0 to 127. 50% is 63.5 and becomes 64, so it reads back as 50.4%; 150 and -5 stop at the
    // two ends.
    for (const Typed t : { Typed { "150", 127.0f }, Typed { "-5", 0.0f }, Typed { "50%", 64.0f } })
    {
        slider.setValue(slider.getValueFromText(t.text), juce::sendNotificationSync);
        EXPECT_EQ(value("fixedVelocityLevel"), t.level) << t.text;
    }

    control.enabledButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(value("fixedVelocityEnabled"), 1.0f);
    control.bind(processor.getParameterState(), "synth.fixedVelocity"); // once more: one binding stays
    set("fixedVelocityLevel", 127.0f);
    // The percent text has to survive the second bind; the raw level would read as 127.
    EXPECT_EQ(slider.getTextFromValue(slider.getValue()), "100.0%");

    control.setSize(120, 28);
    EXPECT_EQ(slider.getBounds(), juce::Rectangle<int>(100, 0, 58, 28));
}

// Headless components have no peer, so presses go to the keyboard's key
// callbacks as the base class would hand them on.
TEST_F(SynthControls, LatchedPressesToggleNotesAndOtherGesturesChangeNothing)
{
    auto& keyboardState = processor.getKeyboardState();
    auto& latch = processor.getKeyboardLatch();
    Tembra3LatchKeyboard keyboard(keyboardState, &latch);
    keyboard.setBounds(0, 0, 700, 90);
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    const auto at = juce::Point<float>(12.0f, 80.0f);
    constexpr int key = 60;

    // Latch off: the keyboard plays the key as usual while it is held.
    EXPECT_TRUE(keyboard.mouseDownOnKey(key, pressOn(keyboard, at, left)));
    // These callbacks return true to let the base class act on the key. Called directly like this
    // they start no note, so only the answer is checked.
    EXPECT_TRUE(keyboard.mouseDraggedToKey(key + 2, pressOn(keyboard, at, left)));

    latch.setLatchOn(true);
    EXPECT_FALSE(keyboard.mouseDownOnKey(key, pressOn(keyboard, at, left))) << "the press itself starts no note";
    keyboard.mouseUp(pressOn(keyboard, at, {}));
    // The latch holds this note on channel 1. The keyboard did not start it from the press, so
    // releasing the mouse must not end it.
    EXPECT_TRUE(keyboardState.isNoteOn(1, key)) << "mouse-up leaves a latched note sounding";
    EXPECT_EQ(latch.heldCount(), 1);

    // Right presses and drags change no note.
    EXPECT_FALSE(keyboard.mouseDownOnKey(key + 4, pressOn(keyboard, at, right)));
    // The same left-button drag was accepted with the latch off. With it on, sliding over keys
    // must not latch or play them.
    EXPECT_FALSE(keyboard.mouseDraggedToKey(key + 5, pressOn(keyboard, at, left)));
    EXPECT_FALSE(keyboardState.isNoteOn(1, key + 4));
    EXPECT_FALSE(keyboardState.isNoteOn(1, key + 5));
    EXPECT_EQ(latch.heldCount(), 1);

    // Toggling goes by key: key 60 is already held, so this press releases it instead of adding a
    // second hold.
    keyboard.mouseDownOnKey(key, pressOn(keyboard, at, left));
    EXPECT_EQ(latch.heldCount(), 0) << "the second press on the key released it";
    EXPECT_FALSE(keyboardState.isNoteOn(1, key));
    latch.setLatchOn(false);
}
