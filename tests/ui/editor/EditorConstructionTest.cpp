// Opening the editor: the page shown, the tree it builds, the stored scale
// and skin it applies and writes back, the timer and telemetry it starts.
#include "tests/ui/editor/EditorTestKit.h"
#include "engine/synth/SynthEngine.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <cmath>
#include <limits>

using tembra::test::editor::EditorFixture;

using EditorConstruction = EditorFixture;

TEST_F(EditorConstruction, AFreshStateOpensFullSizeOnHomeAndGainsTheScaleOptions)
{
    // Makes sure the state really is fresh; with a scale already stored, the write-back checks at
    // the end would prove nothing.
    ASSERT_FALSE(uiState().hasProperty("uiScale"));
    auto& e = open();

    EXPECT_EQ(e.getWidth(), 1600);
    EXPECT_EQ(e.getHeight(), 1000);
    auto& tabs = e.getPageTabs();
    EXPECT_EQ(tabs.getNumTabs(), Tembra3AudioProcessorEditor::tabCount);
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ(tabs.getCurrentTabName(), "HOME");
    // The page at a fixed index is checked by name, so a change in the tab order shows up even
    // when the count stays the same.
    EXPECT_EQ(tabs.getTabNames()[13], "VOICE / KEYBOARD");
    EXPECT_FALSE(tabs.getTabbedButtonBar().isVisible());

    // Only the canvas layer and the tooltip window hang off the editor itself.
    ASSERT_EQ(e.getNumChildComponents(), 2);
    EXPECT_EQ(e.getChildComponent(0), &e.getInspectorHost());
    EXPECT_NE(dynamic_cast<juce::TooltipWindow*>(e.getChildComponent(1)), nullptr);
    EXPECT_FALSE(e.getChildComponent(1)->isVisible());
    // In a plug-in the window-drag strip stays outside the tree.
    EXPECT_EQ(find("standalone.window.drag"), nullptr);

    EXPECT_TRUE(uiState().hasProperty("uiScale"));
    EXPECT_DOUBLE_EQ(static_cast<double>(uiState().getProperty("uiScale")), 1.0);
    // Has to stop the test when the property is missing: an absent value also converts to false,
    // and the next check would then pass for the wrong reason.
    ASSERT_TRUE(uiState().hasProperty("uiFitToScreen"));
    EXPECT_FALSE(static_cast<bool>(uiState().getProperty("uiFitToScreen")));
}

TEST_F(EditorConstruction, AStoredScaleSnapsToTheNearestOptionTiesGoingDown)
{
    struct Case
    {
        double stored;
        float opened;
    };
    // 1.125 lies midway between 1.0 and 1.25 and opens at 1.0; 1.375 and 0.825 are midway cases
    // too. 1.1 is 0.1 away from 1.0 but 0.15 from 1.25. 3.0 and 0.1 lie outside the options and
    // end at 1.5 and 0.75. NaN has no nearest option and opens at 0.9.
    const Case cases[] = { { 1.125, 1.0f }, { 1.375, 1.25f }, { 3.0, 1.5f }, { 0.1, 0.75f },
                           { std::numeric_limits<double>::quiet_NaN(), 0.9f }, { 0.825, 0.75f }, { 1.1, 1.0f } };
    for (const auto& c : cases)
    {
        uiState().setProperty("uiScale", c.stored, nullptr);
        auto& e = open();
        SCOPED_TRACE("stored " + juce::String(c.stored));
        EXPECT_FLOAT_EQ(e.getAppliedScale(), c.opened);
        // The window is the 1600 by 1000 canvas times the scale, rounded: 0.75 gives 1200 by 750.
        EXPECT_EQ(e.getWidth(), juce::roundToInt(1600.0f * c.opened));
        EXPECT_EQ(e.getHeight(), juce::roundToInt(1000.0f * c.opened));
        // The snapped value replaces the stored one. It is compared as a float because a step such
        // as 0.9 differs between float and double.
        EXPECT_FLOAT_EQ(static_cast<float>(static_cast<double>(uiState().getProperty("uiScale"))), c.opened);
        // The scale is taken up on opening, so the next pass needs a new editor.
        close();
    }
}

TEST_F(EditorConstruction, FitToScreenNeedsAStoredScale)
{
    uiState().setProperty("uiFitToScreen", true, nullptr);
    EXPECT_FALSE(open().isFitToScreen()) << "no stored uiScale: manual 1.0";
    EXPECT_FLOAT_EQ(editor->getAppliedScale(), 1.0f);
    close();

    // Both properties are set again, so that the second opening does not depend on what the first
    // one wrote back.
    uiState().setProperty("uiScale", 1.25, nullptr);
    uiState().setProperty("uiFitToScreen", true, nullptr);
    EXPECT_TRUE(open().isFitToScreen());
    EXPECT_TRUE(static_cast<bool>(uiState().getProperty("uiFitToScreen")));
    // Fitting to the screen leaves the stored manual scale as it was.
    EXPECT_DOUBLE_EQ(static_cast<double>(uiState().getProperty("uiScale")), 1.25);
}

TEST_F(EditorConstruction, StoredSkinAndVisualQualityAreApplied)
{
    uiState().setProperty("uiSkin", 3, nullptr);
    uiState().setProperty("uiVisualQuality", 0, nullptr);
    auto& e = open();
    EXPECT_EQ(e.getTembraLookAndFeel().getSkin(), Tembra3SkinRegistry::fromIndex(3));
    EXPECT_EQ(&e.getLookAndFeel(), &e.getTembraLookAndFeel());
    EXPECT_FALSE(processor->getEngine().isVisualTelemetryEnabled());
    EXPECT_EQ(e.getTimerInterval(), 125) << "visuals off: 8 Hz";
    close();

    uiState().setProperty("uiVisualQuality", 2, nullptr);
    // 30 frames a second make 1000 / 30 = 33.3 ms, which the timer holds as 33; the 8 Hz above are
    // 1000 / 8 = 125 ms.
    uiState().setProperty("uiVisualFps", 30, nullptr);
    auto& again = open();
    EXPECT_TRUE(processor->getEngine().isVisualTelemetryEnabled());
    EXPECT_EQ(again.getTimerInterval(), 33);
}

TEST_F(EditorConstruction, TheTimerPassMovesTheMeterByTheFixtureClock)
{
    prepare();
    auto& e = open();
    juce::MidiBuffer notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    notes.addEvent(juce::MidiMessage::noteOn(1, 64, 1.0f), 0);
    // Sound has to be rendered before the timer pass, or the meter would have no peaks to show.
    renderBlocks(20, notes);

    // Time comes from the fixture's clock and the callback is called by hand, so 16 ms pass for
    // the meter however slow the machine is.
    clock.advance(16.0);
    e.timerCallback();
    const auto playing = e.getOutputMeter().getBallistics().level;
    EXPECT_GT(playing[0], -40.0f);
    EXPECT_GT(playing[1], -40.0f);

    // Ten quiet seconds later the meter has fallen to its floor.
    processor->getKeyboardState().allNotesOff(1);
    // The notes came in through a MIDI buffer, so the note-off goes that way too, besides the
    // keyboard state.
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    renderBlocks(1, off);
    e.timerCallback();
    clock.advance(10000.0);
    renderBlocks(1);
    // Reads both peaks out and drops them, so that what the released notes still sounded in the
    // last block does not count in the timer pass below.
    processor->takeLeftPeak();
    processor->takeRightPeak();
    e.timerCallback();
    EXPECT_LE(e.getOutputMeter().getBallistics().level[0], tembra::ui::meterFloorDb + 0.01f);
}

namespace
{
// Processors made inside the scope report the given wrapper type, as the
// plug-in client sets it before the host creates one.
struct WrapperTypeScope
{
    // A processor takes its wrapper type when it is constructed, so one made earlier keeps its
    // own. The destructor sets Undefined and not the type that was set before, so these scopes
    // must not be nested.
    explicit WrapperTypeScope(juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin(type); }
    ~WrapperTypeScope() { juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined); }
};
} // namespace

TEST_F(EditorConstruction, TheStandaloneAppReadsTheTitleBarFileAndGetsADragStrip)
{
    const auto file = tembra::ui::typography::preferenceFile().getSiblingFile("standalone-title-bar.txt");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // The word ends in a Windows line break, written as it stands because no line ending is
    // passed; it still has to be read as "shown".
    ASSERT_TRUE(file.replaceWithText("shown\r\n", false, false, nullptr));

    EXPECT_FALSE(open().isTitleBarShown()) << "a plug-in never reads the file";
    close();

    WrapperTypeScope standalone(juce::AudioProcessor::wrapperType_Standalone);
    // The fixture's processor was made before the scope and is no standalone one, so a new one
    // takes its place. The editor on the old processor has to be closed first.
    processor = std::make_unique<Tembra3AudioProcessor>();
    auto& e = open();
    EXPECT_TRUE(e.isTitleBarShown());
    auto* strip = find("standalone.window.drag");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getParentComponent(), &e.getInspectorHost());
    // Index 0 is the back of the child order: later children are drawn over the strip and get the
    // mouse first, so the header's buttons still work.
    EXPECT_EQ(e.getInspectorHost().getIndexOfChildComponent(strip), 0) << "behind the other header items";
    // While the title bar is shown, the strip is in the tree but hidden.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(strip->getBounds(), juce::Rectangle<int>(0, 0, 1600, 60));
    close();
    // The editor is closed before its processor goes. The file is deleted so that a later
    // standalone editor does not find it.
    processor.reset();
    file.deleteFile();
}

TEST_F(EditorConstruction, KnobAndChoiceSetUpConfiguresControlAndCaption)
{
    auto& e = open();
    juce::Component page;
    tembra::ui::ParameterSlider knob;
    juce::Label knobCaption, choiceCaption;
    e.configureKnob(page, knob, knobCaption, "CUTOFF", " Hz");
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(knob.getMouseDragSensitivity(), 240);
    EXPECT_TRUE(knob.isScrollWheelEnabled());
    EXPECT_TRUE(knob.getWantsKeyboardFocus());
    EXPECT_EQ(knob.state, &processor->getParameterState());
    EXPECT_EQ(knob.getTitle(), "CUTOFF");
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ(knob.getTextBoxWidth(), 82);
    EXPECT_EQ(knob.getTextBoxHeight(), 20);
    EXPECT_TRUE(knob.isTextBoxEditable());
    EXPECT_EQ(knob.getTextValueSuffix(), " Hz");
    EXPECT_EQ(knobCaption.getText(), "CUTOFF");
    EXPECT_EQ(knobCaption.getJustificationType(), juce::Justification::centred);

    juce::ComboBox combo;
    // Needs no editor, being static. Item ids start at 1, since 0 means "nothing selected" in a
    // ComboBox: LP is 1 and BP is 3.
    Tembra3AudioProcessorEditor::configureChoice(page, combo, choiceCaption, "MODE", { "LP", "HP", "BP" });
    EXPECT_EQ(combo.getTitle(), "MODE");
    ASSERT_EQ(combo.getNumItems(), 3);
    EXPECT_EQ(combo.getItemId(0), 1);
    EXPECT_EQ(combo.getItemText(2), "BP");
    EXPECT_EQ(combo.getItemId(2), 3);
    // The list type is spelled out because the four pointers have different types, from which none
    // can be deduced.
    for (auto* c : std::initializer_list<juce::Component*> { &knob, &knobCaption, &combo, &choiceCaption })
    {
        EXPECT_EQ(c->getParentComponent(), &page);
        EXPECT_TRUE(c->isVisible());
    }
}
