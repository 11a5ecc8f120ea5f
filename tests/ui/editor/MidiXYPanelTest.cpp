// The MIDI XY panel through the real processor and editor: the sanitised
// refresh after a commit, Calibrate's enabling, LEARN switching and
// cancelling, calibration discarded on close, the CC 16 / 17 shortcut, a
// failed "MidiXY.xml" write on the status line until the next success, the
// status line's order, learn and calibration driven by MIDI blocks shown by
// the 8 Hz refresh, and a picture.
#include "plugin/state/Tembra3MidiXYSettings.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/vector/Tembra3MidiXYPanel.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
namespace lf = tembra::test::lookandfeel;
using Config = tembra::MidiXYController::Config;

namespace
{
// Shown when there is no failure, learn or calibration to report, so tests also use it to prove
// that such a state has ended.
constexpr const char* idleStatus = "Controls the current XY scene. Settings survive preset changes.";
constexpr const char* failedStatus = "Could not save the preference.";

// Gives every test an open editor, a known configuration and no settings file, and provides the
// means to press controls, run the message loop and send controllers through the processor.
class MidiXYPanel : public EditorFixture
{
protected:
    MidiXYPanel()
    {
        // Recursive because one test puts a folder where the file belongs, and a plain delete
        // would leave a filled folder in place.
        settingsFile().deleteRecursively();
        open();
        editor->resized();
        // Passing false applies the configuration without writing the settings file, which lets
        // later checks treat an existing file as proof of a commit by the panel.
        processor->configureMidiXY(ccConfig(), false);
    }
    ~MidiXYPanel() override
    {
        // The editor is closed before the file is deleted, so nothing it does while closing can
        // leave a new one behind.
        close();
        settingsFile().deleteRecursively();
    }

    static juce::File settingsFile() { return tembra::midixy::settingsFile(); }
    // An axis lists source, controller, channel, minimum, maximum and inversion. Source 0 is off,
    // 1 a plain CC and 2 a 14-bit pair; the source boxes use these values plus one as item IDs.
    static Config ccConfig()
    {
        Config c;
        c.enabled = true;
        c.autoDepth = false;
        c.x = { 1, 64, 0, 0.0f, 1.0f, false };
        c.y = { 1, 17, 0, 0.0f, 1.0f, false };
        return c;
    }
    tembra::MidiXYController& xy() { return processor->getMidiXYController(); }

    // Asks first whether the panel is visible, because showMidiXYPanel() toggles and would hide a
    // panel that is already open.
    Tembra3MidiXYPanel& show()
    {
        auto* panel = editor->getMidiXYPanel();
        EXPECT_NE(panel, nullptr);
        if (!panel->isVisible())
            editor->showMidiXYPanel();
        return *panel;
    }
    template <typename Type>
    Type& control(const juce::String& id)
    {
        auto* c = dynamic_cast<Type*>(findById(*editor->getMidiXYPanel(), id));
        EXPECT_NE(c, nullptr) << id;
        return *c;
    }
    juce::ComboBox& combo(const juce::String& id) { return control<juce::ComboBox>(id); }
    juce::Button& button(const juce::String& id) { return control<juce::Button>(id); }
    // triggerClick() only posts the click, so the message loop has to run briefly before a test
    // can see the effect.
    void press(const juce::String& id) { button(id).triggerClick(); pump(1); }
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
    // Runs the message loop until the panel's refresh shows what the audio
    // thread did; the bound only stops a broken refresh from hanging the test.
    static void pumpUntil(const std::function<bool()>& shown)
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (!shown() && juce::Time::getMillisecondCounter() < end)
            pump(10);
    }

    // Sends each value in a block of its own, so the controller moves over time as a real pad
    // would and does not arrive as one burst.
    void sendControllers(int controller, std::initializer_list<int> values, int channel = 1)
    {
        for (const int v : values)
        {
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::controllerEvent(channel, controller, v), 0);
            renderBlocks(1, midi);
        }
    }
};

TEST_F(MidiXYPanel, FourteenBitAtController64ShowsThirtyTwoItemsWithThirtyOneSelected)
{
    show();
    auto& controller = combo("midi.xy.x.cc");
    EXPECT_EQ(controller.getNumItems(), 128);
    // Item IDs are the controller number plus one, because JUCE reserves ID 0 for no selection: CC
    // 64 is ID 65.
    EXPECT_EQ(controller.getSelectedId(), 65);

    combo("midi.xy.x.source").setSelectedId(3, juce::sendNotificationSync); // "14-bit CC"
    EXPECT_EQ(xy().axis(0).source, 2);
    EXPECT_EQ(xy().axis(0).controller, 31) << "pairs are clamped to 0..31";
    EXPECT_EQ(controller.getNumItems(), 32);
    EXPECT_EQ(controller.getSelectedId(), 32);
    EXPECT_EQ(controller.getText(), "31");
    EXPECT_TRUE(controller.isEnabled());

    combo("midi.xy.x.source").setSelectedId(4, juce::sendNotificationSync); // "Pitch Bend"
    // Leaving the 14-bit source must bring back the full list, even though the box is disabled for
    // pitch bend.
    EXPECT_EQ(controller.getNumItems(), 128);
    EXPECT_FALSE(controller.isEnabled()) << "pitch bend has no controller";
}

TEST_F(MidiXYPanel, OffOnBothAxesDisablesCalibrate)
{
    show();
    auto& calibrate = button("midi.xy.calibrate");
    EXPECT_TRUE(calibrate.isEnabled());
    combo("midi.xy.x.source").setSelectedId(1, juce::sendNotificationSync);
    EXPECT_TRUE(calibrate.isEnabled()) << "Y still has a source";
    combo("midi.xy.y.source").setSelectedId(1, juce::sendNotificationSync);
    EXPECT_FALSE(calibrate.isEnabled());
    calibrate.triggerClick();
    EXPECT_FALSE(xy().isCalibrating());
}

TEST_F(MidiXYPanel, LearnOnXWhileYLearnsSwitchesAndPressingItAgainCancels)
{
    show();
    // One learn can be pending at a time. Pressing the other axis moves it there, and pressing the
    // same axis again ends it, so both button texts are checked after each press.
    press("midi.xy.y.learn");
    EXPECT_EQ(xy().learningAxis(), 1);
    EXPECT_EQ(button("midi.xy.y.learn").getButtonText(), "CANCEL");
    EXPECT_TRUE(button("midi.xy.cancel").isEnabled());

    press("midi.xy.x.learn");
    EXPECT_EQ(xy().learningAxis(), 0) << "switched to X";
    EXPECT_EQ(button("midi.xy.x.learn").getButtonText(), "CANCEL");
    EXPECT_EQ(button("midi.xy.y.learn").getButtonText(), "LEARN");

    press("midi.xy.x.learn");
    EXPECT_EQ(xy().learningAxis(), -1) << "cancelled";
    EXPECT_EQ(button("midi.xy.x.learn").getButtonText(), "LEARN");
    EXPECT_FALSE(button("midi.xy.cancel").isEnabled());
}

TEST_F(MidiXYPanel, ClosingDuringCalibrationDiscardsTheMeasuredRanges)
{
    auto& panel = show();
    press("midi.xy.calibrate");
    ASSERT_TRUE(xy().isCalibrating());
    EXPECT_EQ(panel.statusText(), "Move through all corners, then apply.");
    // Applied, these values would give X a range of 20 / 127 to 110 / 127, about 0.16 to 0.87. The
    // untouched 0 to 1 below shows that closing threw them away.
    sendControllers(64, { 20, 110 });
    sendControllers(17, { 30, 90 });
    press("midi.xy.close");
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(xy().isCalibrating());
    EXPECT_EQ(xy().axis(0).minimum, 0.0f);
    EXPECT_EQ(xy().axis(0).maximum, 1.0f);
    EXPECT_FALSE(settingsFile().exists());

    show();
    press("midi.xy.x.learn");
    editor->showMidiXYPanel(); // the tools item again hides it
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(xy().learningAxis(), -1) << "hiding also ends a learn";
}

TEST_F(MidiXYPanel, CommonControllersAlwaysSwitchMidiXYAndAutoDepthOn)
{
    // Every setting that the shortcut should overwrite starts out different: both switches off, X
    // inverted and its minimum raised. A field left out of the reset would show up below.
    auto config = ccConfig();
    config.enabled = false;
    config.autoDepth = false;
    config.x.inverted = true;
    config.x.minimum = 0.2f;
    processor->configureMidiXY(config, false);
    show();
    EXPECT_FALSE(button("midi.xy.enabled").getToggleState());

    press("midi.xy.common");
    const auto stored = xy().config();
    EXPECT_TRUE(stored.enabled);
    EXPECT_TRUE(stored.autoDepth);
    // Comparing whole axes also covers channel, range and inversion, which the controls checked
    // further down do not show.
    EXPECT_EQ(stored.x, (tembra::MidiXYController::Axis { 1, 16, 0, 0.0f, 1.0f, false }));
    EXPECT_EQ(stored.y, (tembra::MidiXYController::Axis { 1, 17, 0, 0.0f, 1.0f, false }));
    EXPECT_TRUE(button("midi.xy.enabled").getToggleState());
    EXPECT_TRUE(button("midi.xy.autoDepth").getToggleState());
    EXPECT_EQ(combo("midi.xy.x.cc").getText(), "16");
    EXPECT_TRUE(settingsFile().existsAsFile());
}

TEST_F(MidiXYPanel, AFailedSettingsWriteShowsTheMessageUntilTheNextSuccess)
{
    auto& panel = show();
    // A folder where the file belongs: the atomic replace cannot land.
    ASSERT_TRUE(settingsFile().getChildFile("blocker").create());
    // The shortcut commits and therefore tries to save. The new configuration takes effect even
    // though the write fails, so sound and file can differ until a later save works.
    press("midi.xy.common");
    EXPECT_FALSE(panel.lastSaveSucceeded());
    EXPECT_EQ(panel.statusText(), failedStatus);
    EXPECT_TRUE(xy().isEnabled()) << "the configuration stays active";

    press("midi.xy.x.learn");
    EXPECT_EQ(panel.statusText(), failedStatus) << "the failure outranks the learn text";
    press("midi.xy.cancel");

    ASSERT_TRUE(settingsFile().deleteRecursively());
    // Any commit that saves will do to clear the failure; resetting the range is used because it
    // leaves the sources alone.
    press("midi.xy.resetRange");
    EXPECT_TRUE(panel.lastSaveSucceeded());
    EXPECT_EQ(panel.statusText(), idleStatus);
    EXPECT_TRUE(settingsFile().existsAsFile());
}

TEST_F(MidiXYPanel, TheStatusLineFollowsLearnAndCalibration)
{
    auto& panel = show();
    EXPECT_EQ(panel.statusText(), idleStatus);
    press("midi.xy.x.learn");
    EXPECT_EQ(panel.statusText(), "Move the pad horizontally.");
    press("midi.xy.y.learn");
    EXPECT_EQ(panel.statusText(), "Move the pad vertically.");
    // Calibrate is pressed while Y is still learning. Both would listen to the same controller
    // movements, so the learn has to end first.
    press("midi.xy.calibrate");
    EXPECT_EQ(xy().learningAxis(), -1) << "Calibrate ends the learn";
    EXPECT_EQ(panel.statusText(), "Move through all corners, then apply.");
    EXPECT_FALSE(button("midi.xy.apply").isEnabled()) << "nothing measured yet";
    press("midi.xy.cancel");
    EXPECT_EQ(panel.statusText(), idleStatus);
}

TEST_F(MidiXYPanel, LearnAndCalibrationDrivenByMidiAppearAtTheNextRefresh)
{
    show();
    prepare();
    press("midi.xy.y.learn");
    // Controller 21 on channel 2 differs from the configured Y axis in both number and channel, so
    // the boxes below can show these values only if the learn took them over.
    sendControllers(21, { 0, 100 }, 2);
    EXPECT_EQ(xy().learningAxis(), -1) << "the audio thread assigned the control";
    pumpUntil([this] { return button("midi.xy.y.learn").getButtonText() == "LEARN"; }); // the 8 Hz refresh
    EXPECT_EQ(button("midi.xy.y.learn").getButtonText(), "LEARN");
    EXPECT_EQ(combo("midi.xy.y.source").getSelectedId(), 2);
    EXPECT_EQ(combo("midi.xy.y.cc").getSelectedId(), 22);
    // The channel box also counts one above the value: channel 2 is ID 3, which leaves ID 1 for
    // channel 0.
    EXPECT_EQ(combo("midi.xy.y.channel").getSelectedId(), 3);

    press("midi.xy.calibrate");
    sendControllers(64, { 10, 120 });
    // Y has to be moved with the controller just learned; the old CC 17 no longer belongs to it. X
    // still listens to CC 64.
    sendControllers(21, { 20, 100 }, 2);
    pumpUntil([this] { return button("midi.xy.apply").isEnabled(); });
    EXPECT_TRUE(button("midi.xy.apply").isEnabled()) << "both axes measured";
    press("midi.xy.apply");
    EXPECT_FALSE(xy().isCalibrating());
    EXPECT_NEAR(xy().axis(0).minimum, 10.0f / 127.0f, 1.0e-3f);
    EXPECT_NEAR(xy().axis(1).maximum, 100.0f / 127.0f, 1.0e-3f);
    // The slider shows percent: 10 / 127 is 7.874, which the 0.1 step turns into 7.9. The
    // difference of 0.026 is within the tolerance.
    EXPECT_NEAR(control<juce::Slider>("midi.xy.x.minimum").getValue(), 100.0 * 10.0 / 127.0, 0.05) << "in 0.1 steps";
    processor->releaseResources();
}

TEST_F(MidiXYPanel, ApplyWithTooSmallASpanChangesNothingAndReportsIt)
{
    auto& panel = show();
    press("midi.xy.calibrate");
    // One step of 127 is a span of about 0.008, far below the limit.
    sendControllers(64, { 60, 61 }); // a span below 0.04
    // An 8 Hz refresh comes every 125 ms, so 200 ms leaves time for at least one to update the
    // button.
    pump(200);
    EXPECT_FALSE(button("midi.xy.apply").isEnabled());
    // Calls the processor directly, past the disabled button, to show that it checks the span
    // itself. The refusal keeps the calibration running, so the user can go on moving the pad.
    EXPECT_FALSE(processor->finishMidiXYCalibration());
    EXPECT_TRUE(xy().isCalibrating());
    // A refused calibration must not be mistaken for a failed write, which would put the save
    // message on the status line.
    EXPECT_TRUE(panel.lastSaveSucceeded());
}

TEST_F(MidiXYPanel, ControlsSitWhereTheLayoutPutsThem)
{
    auto& panel = show();
    // The panel's own bounds are checked first with an assertion, because the positions below are
    // relative to it and would mean little if its size were different.
    ASSERT_EQ(panel.getBounds(), juce::Rectangle<int>(480, 180, 640, 420));
    struct Case
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { "midi.xy.close", { 602, 12, 26, 24 } },        { "midi.xy.enabled", { 20, 55, 140, 28 } },
        { "midi.xy.y.source", { 40, 216, 145, 27 } },    { "midi.xy.x.learn", { 460, 118, 146, 27 } },
        { "midi.xy.y.maximum", { 356, 250, 250, 25 } },  { "midi.xy.common", { 465, 337, 141, 28 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(findById(panel, c.id)->getBounds(), c.bounds) << c.id;
}

class MidiXYPanelPicture : public MidiXYPanel
{
protected:
    lf::PinnedFontScope fonts;
};

TEST_F(MidiXYPanelPicture, CalibratingWithOneAxisMeasured)
{
    ASSERT_TRUE(fonts.loaded());
    auto config = ccConfig();
    // Y gets values unlike X in every field, so the picture shows a 14-bit source, a channel, a
    // narrowed range and inversion. As it receives no MIDI, it stays the unmeasured axis.
    config.y = { 2, 3, 5, 0.1f, 0.9f, true };
    processor->configureMidiXY(config, false);
    auto& panel = show();
    press("midi.xy.calibrate");
    sendControllers(64, { 25, 101 });
    // Refreshes by hand so that the picture does not depend on when the timer last ran.
    panel.refresh();
    const auto background = dynamic_cast<Tembra3LookAndFeel&>(editor->getLookAndFeel()).getPalette().background;
    lf::expectMatchesGolden(lf::paintOver(panel, background), "panel_midi_xy", 60);
}
} // namespace
