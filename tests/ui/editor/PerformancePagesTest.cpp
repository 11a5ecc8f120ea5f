// The PERFORMANCE (macros / MIDI), ARP / SEQ and OUTPUT / FINISH pages driven
// through the real processor and editor: the macro editor's assignments,
// range, curve and two-click clear; MIDI mode enablement; the step pages,
// pattern status and LENGTH marking; the output monitor's readings and its
// shut-down on every way of leaving the page.
#include "tests/ui/editor/EditorTestKit.h"
#include "engine/synth/SynthEngine.h"
#include "plugin/processor/output/Tembra3OutputAnalysisTap.h"

#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/pages/Tembra3OutputFinishPanel.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace pages = tembra::ui::pages;
namespace lf = tembra::test::lookandfeel;

namespace
{
constexpr int macroSource = 8; // route source code of macro 1
// The tests below read back sources, vias and amounts but not the destination, so one code serves
// all the routes they make.
constexpr int someDestination = 1;

// Gives the tests short access to pages, parameters and routes. Most tests follow one pattern:
// change the processor or a control, call the matching editor update by hand, then read the
// controls. The update calls matter, because helpers such as connect() and set() write to the
// processor and do not refresh the editor themselves.
class PerformancePages : public EditorFixture
{
protected:
    // The default sound assigns its macros: every test starts from an empty matrix.
    PerformancePages()
    {
        open();
        for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
            editor->clearMatrixRoute(route);
        // Fixed names let the tests compare whole texts, such as the summary that starts with
        // "Macro 1".
        for (int macro = 0; macro < 8; ++macro)
            processor->setMacroName(macro, "Macro " + juce::String(macro + 1));
        showTab(Tab::performance);
        // Routes and names were changed on the processor after the editor was opened, so the macro
        // controls are brought up to date before a test reads them.
        editor->refreshMacro20Ui(true);
    }

    // These three accessors return references into the editor, so they must not be used once
    // close() has been called.
    pages::PerformancePage& performance() { return editor->getTabPageControls().performance; }
    pages::ArpSeqPage& arpSeq() { return editor->getTabPageControls().arpSeq; }
    Tembra3OutputFinishPanel& output() { return editor->getOutputFinishPanel(); }

    // Gives the value in the parameter's own units, for example -100 for an amount, not a
    // normalised 0 to 1. The ID must exist: getRawParameterValue() returns null for an unknown one
    // and the result is dereferenced here.
    float raw(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float value) { processor->setParameterActualValueOnMessageThread(id, value); }

    // Route index 0..63 from a source (or via) code to a destination.
    void connect(int route, int source, int via)
    {
        // Source and via are both written on each call, so connecting a route again replaces its
        // old assignment, and a via of 0 removes the old via. Callers refresh the macro controls
        // afterwards.
        tembra::ui::editModulationRoute(processor->getParameterState(), route, "Test route",
                                        [&](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
                                            tembra::ui::writeRouteSource(edit, prefix, source, false);
                                            tembra::ui::writeRouteSource(edit, prefix, via, true);
                                            edit.set(prefix + "Destination", static_cast<float>(someDestination));
                                            edit.set(prefix + "Enabled", 1.0f); // a cleared route is switched off
                                        });
    }

    // Reads the main source only; 0 means that none is assigned. Tests that care about the via
    // call readRouteSource() themselves with true.
    int routeSource(int route)
    {
        return tembra::ui::readRouteSource(processor->getParameterState(), tembra::ui::modulationRoutePrefix(route), false);
    }

    // One timer tick with 200 ms gone by on the fixture's clock, which makes it count as a slow
    // refresh. Thirty passes cover 6000 ms without any real waiting.
    void slowPass()
    {
        clock.advance(200.0);
        editor->timerCallback();
    }

    juce::String labelText(const juce::String& id)
    {
        // The cast gives null both for an unknown ID and for a component that is not a label. The
        // placeholder text then names the ID in the failed comparison instead of crashing the
        // test.
        auto* label = dynamic_cast<juce::Label*>(find(id));
        return label != nullptr ? label->getText() : juce::String("<missing " + id + ">");
    }

    // The tab is shown first, then laid out, then fed with current values, so that visibility,
    // bounds and readings can be checked straight after the call.
    void showTab(Tab tab)
    {
        editor->showEditorPage(static_cast<int>(tab));
        editor->resized();
        editor->updateVisualFeedback();
    }
};

// --- PERFORMANCE -----------------------------------------------------------

TEST_F(PerformancePages, ClearAssignmentsArmsThenClearsWithinThirtySlowRefreshes)
{
    // Macro 1 is used in two ways: route 0 has it as source, route 1 only as via. Clearing treats
    // them differently, yet both count in the "CLEARED 2 MACRO ROUTES" message.
    connect(0, macroSource, 0);
    connect(1, 3, macroSource); // macro 1 only as via
    editor->refreshMacro20Ui(true);
    auto& button = performance().clearAssignments;

    click("macro.edit.clear");
    EXPECT_EQ(button.getButtonText(), "CONFIRM CLEAR");
    EXPECT_EQ(routeSource(0), macroSource) << "the first click only arms";
    EXPECT_EQ(labelText("macro.edit.info"), "Click CONFIRM CLEAR to remove all assignments for this Macro.");
    // Twenty-nine passes are one short of the limit, so the second click still finds the clear
    // armed. The next test runs the thirtieth and sees it lapse.
    for (int k = 0; k < 29; ++k)
        slowPass();
    EXPECT_EQ(button.getButtonText(), "CONFIRM CLEAR");
    click("macro.edit.clear");
    EXPECT_EQ(routeSource(0), 0);
    EXPECT_EQ(tembra::ui::readRouteSource(processor->getParameterState(), "mod2", true), 0) << "via dropped";
    EXPECT_EQ(routeSource(1), 3) << "the via route keeps its own source";
    EXPECT_EQ(button.getButtonText(), "CLEAR ASSIGNMENTS");
    EXPECT_EQ(editor->getHeaderStatusMessage(), "CLEARED 2 MACRO ROUTES");
    EXPECT_TRUE(performance().routeItems.empty());
}

TEST_F(PerformancePages, APendingClearLapsesAfterThirtyRefreshesOrAnotherMacro)
{
    connect(0, macroSource, 0);
    editor->refreshMacro20Ui(true);
    click("macro.edit.clear");
    // The thirtieth pass ends the armed state, so the click after it is a first click again and
    // leaves the route alone.
    for (int k = 0; k < 30; ++k)
        slowPass();
    EXPECT_EQ(performance().clearAssignments.getButtonText(), "CLEAR ASSIGNMENTS");
    click("macro.edit.clear");
    EXPECT_EQ(routeSource(0), macroSource) << "a late click arms again";

    // That late click left a clear pending. A synchronous notification runs the selection handler
    // before the countdown is read on the next line.
    performance().macroChoice.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(performance().clearConfirmCountdown, 0);
    EXPECT_EQ(performance().clearAssignments.getButtonText(), "CLEAR ASSIGNMENTS");
    performance().macroChoice.setSelectedId(1, juce::sendNotificationSync);
    // Back on macro 1, this click would wipe route 0 if the earlier arming had survived the change
    // of macro. The source is still there, so it only armed.
    click("macro.edit.clear");
    EXPECT_EQ(routeSource(0), macroSource) << "selecting another macro dropped the pending clear";
}

TEST_F(PerformancePages, NineRoutesListEightLinesAndAViaRouteGreysItsRange)
{
    // Routes 0 to 8 have macro 1 as source and route 9 has it as via, which makes ten assigned
    // targets. The summary prints eight lines and counts the rest: 10 - 8 = 2. Switching off mod3
    // marks its line as bypassed but does not take it out of the count.
    for (int route = 0; route < 9; ++route)
        connect(route, macroSource, 0);
    connect(9, 2, macroSource);
    set("mod3Enabled", 0.0f);
    editor->refreshMacro20Ui(true);

    const auto summary = performance().summary.getText();
    EXPECT_TRUE(summary.startsWith("Macro 1\n\nAssigned targets: 10\n\n")) << summary;
    EXPECT_TRUE(summary.contains("+ 2 more routes\n")) << summary;
    EXPECT_TRUE(summary.contains("MOD 3  /  ")) << summary;
    EXPECT_TRUE(summary.contains("  [BYPASSED]")) << summary;
    // Index 8, shown as MOD 9, is the first route past the eight printed lines.
    EXPECT_FALSE(summary.contains("MOD 9  /  ")) << "only eight route lines";
    EXPECT_TRUE(summary.endsWith("Choose EDIT ASSIGNMENTS to change targets, ranges, names, colours or MIDI Learn."));

    // Nine routes: eight lines then "+ 1 more routes".
    tembra::ui::editModulationRoute(processor->getParameterState(), 9, "Test",
                                    [](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
                                        tembra::ui::writeRouteSource(edit, prefix, 0, true);
                                    });
    // Without its via, route 9 no longer belongs to the macro, so nine targets remain and 9 - 8 =
    // 1 is left over.
    editor->refreshMacro20Ui(true);
    EXPECT_TRUE(performance().summary.getText().contains("\n+ 1 more routes\n")) << performance().summary.getText();

    // The via is put back to show that the route selector, unlike the summary, lists all ten
    // routes.
    connect(9, 2, macroSource);
    editor->refreshMacro20Ui(true);
    auto& box = performance().routeChoice;
    ASSERT_EQ(box.getNumItems(), 10);
    EXPECT_TRUE(box.getItemText(9).startsWith("MOD 10  /  ")) << box.getItemText(9);
    EXPECT_TRUE(box.getItemText(9).endsWith("  [VIA]")) << box.getItemText(9);
    EXPECT_TRUE(performance().minSlider.isEnabled()) << "route 1 uses the macro as its source";
    // Combo box IDs start at 1, because 0 stands for no selection, so ID 10 picks route 9.
    box.setSelectedId(10, juce::sendNotificationSync);
    EXPECT_EQ(performance().selectedMacroRoute, 9);
    // Range and curve can be edited only where the macro is the route's source. With the via route
    // selected they are greyed and MAX reads 100, while REMOVE stays available.
    EXPECT_FALSE(performance().minSlider.isEnabled());
    EXPECT_FALSE(performance().maxSlider.isEnabled());
    EXPECT_FALSE(performance().curveSlider.isEnabled());
    EXPECT_FALSE(performance().curveTypeChoice.isEnabled());
    EXPECT_TRUE(performance().removeRoute.isEnabled());
    EXPECT_EQ(performance().maxSlider.getValue(), 100.0);

    click("macro.remove"); // a via route loses its via, not the route
    EXPECT_EQ(routeSource(9), 2);
    EXPECT_EQ(tembra::ui::readRouteSource(processor->getParameterState(), "mod10", true), 0);
}

TEST_F(PerformancePages, CurveTypeExponentialOnAFlatCurveSetsFiftyAndLinearResets)
{
    connect(0, macroSource, 0);
    editor->refreshMacro20Ui(true);
    ASSERT_EQ(performance().selectedMacroRoute, 0);
    EXPECT_FALSE(performance().curveSlider.isEnabled()) << "linear";
    // IDs 1, 2 and 3 are linear, exponential and a third type. Linear and exponential both store
    // CurveMode 0, so only the Curve value tells them apart: exponential on a curve of 0 needs a
    // non-zero amount, and 50 is stored.
    performance().curveTypeChoice.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(raw("mod1Curve"), 50.0f);
    EXPECT_FLOAT_EQ(raw("mod1CurveMode"), 0.0f);
    EXPECT_TRUE(performance().curveSlider.isEnabled());
    // The third type differs by CurveMode 1. As Curve is already 50, only the mode changes.
    performance().curveTypeChoice.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(raw("mod1CurveMode"), 1.0f);
    EXPECT_FLOAT_EQ(raw("mod1Curve"), 50.0f) << "a set curve is kept";
    // Going back to linear has to reset both parameters, since a Curve left at 50 with mode 0
    // would read as exponential.
    performance().curveTypeChoice.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(raw("mod1Curve"), 0.0f);
    EXPECT_FLOAT_EQ(raw("mod1CurveMode"), 0.0f);
    EXPECT_FALSE(performance().curveSlider.isEnabled());
}

TEST_F(PerformancePages, MinAndMaxStoreTheMacroRangeAndTheRouteAmount)
{
    connect(0, macroSource, 0);
    editor->refreshMacro20Ui(true);
    // MIN may lie above MAX; the range is then reported as INVERTED instead of being swapped. The
    // sliders work in percent and the range is stored as fractions, so 80 becomes 0.8 and -20
    // becomes -0.2. The step from MIN to MAX is -20 - 80 = -100, which is the route amount checked
    // below.
    performance().minSlider.setValue(80.0, juce::sendNotificationSync);
    performance().maxSlider.setValue(-20.0, juce::sendNotificationSync);
    const auto range = processor->getMacroRouteRange(0);
    EXPECT_TRUE(range.enabled);
    EXPECT_NEAR(range.minimum, 0.8f, 1e-6f);
    EXPECT_NEAR(range.maximum, -0.2f, 1e-6f);
    EXPECT_NEAR(raw("mod1Amount"), -100.0f, 1e-4f) << "clamped to -100";
    // The info line is text put together on a refresh, so it is brought up to date before being
    // read.
    editor->refreshMacro20Ui(false);
    EXPECT_TRUE(labelText("macro.edit.info").contains("MIN 80.00%  MAX -20.00%  Linear  INVERTED  |  1 ASSIGNMENT"))
        << labelText("macro.edit.info");
}

TEST_F(PerformancePages, NamesStopAtTwentyFourCharactersAndReturnStoresThem)
{
    auto& name = performance().nameEditor;
    name.setText({}, false);
    // Text is inserted at the caret, as typing does, because setText() does not pass through a
    // text editor's input filter. The first 24 characters, spaces included, end with the "t" of
    // "twenty-four".
    name.insertTextAtCaret("A name far longer than twenty-four characters");
    EXPECT_EQ(name.getText().length(), 24);
    ASSERT_TRUE(name.onReturnKey != nullptr);
    // Stands in for the Return key. The stored name then has to reach three places: the processor,
    // the macro's caption and the selector's entry.
    name.onReturnKey();
    EXPECT_EQ(processor->getMacroName(0), "A name far longer than t");
    EXPECT_EQ(labelText("macro.1.caption"), "A name far longer than t");
    EXPECT_EQ(performance().macroChoice.getItemText(0), "A name far longer than t");
}

TEST_F(PerformancePages, ColourAndConfigureModeFollowTheControls)
{
    // Selector IDs start at 1 and colour indices at 0, so ID 8 stores index 7 and ID 1 stores
    // index 0.
    performance().colourChoice.setSelectedId(8, juce::sendNotificationSync);
    EXPECT_EQ(processor->getMacroState().getMacroColourIndex(0), 7) << "White";
    performance().colourChoice.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(processor->getMacroState().getMacroColourIndex(0), 0) << "Cyan";

    showTab(Tab::performance);
    EXPECT_TRUE(visible("macro.summary"));
    EXPECT_FALSE(visible("macro.name"));
    EXPECT_FALSE(visible("macro.1.learn"));
    EXPECT_TRUE(visible("macro.selector"));
    // The new toggle state is set silently first, so that the click handler finds it already on.
    // The way out of configure mode below does the same with false.
    performance().editAssignments.setToggleState(true, juce::dontSendNotification);
    click("macro.configure");
    EXPECT_EQ(performance().editAssignments.getButtonText(), "DONE / PLAY MACROS");
    EXPECT_FALSE(visible("macro.summary"));
    EXPECT_TRUE(visible("macro.name"));
    EXPECT_TRUE(visible("macro.8.clear"));
    EXPECT_FALSE(editor->getModuleVisual(9)->isVisible()) << "macro levels only outside configure mode";

    // The text is only typed, not confirmed with Return, so the processor still holds "Macro 1"
    // and the field is filled from there again when configure mode ends.
    performance().nameEditor.setText("Unsaved", false);
    performance().editAssignments.setToggleState(false, juce::dontSendNotification);
    click("macro.configure");
    EXPECT_EQ(performance().nameEditor.getText(), "Macro 1") << "leaving configure mode discards the edit";
    EXPECT_EQ(performance().minSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST_F(PerformancePages, MidiModeEnablesChannelOrTheMpeControls)
{
    struct Case
    {
        float mode;
        bool channel, mpe, pitchBend;
    };
    // The channel choice belongs to mode 1 alone. Modes 2 and 3 open the MPE controls and grey the
    // ordinary pitch bend, which is available exactly when the MPE controls are not.
    for (const auto& c : { Case { 0.0f, false, false, true }, Case { 1.0f, true, false, true },
                           Case { 2.0f, false, true, false }, Case { 3.0f, false, true, false } })
    {
        set("midiInputMode", c.mode);
        editor->updatePerformanceUi();
        EXPECT_EQ(performance().midiChoices[1].combo.isEnabled(), c.channel) << c.mode;
        EXPECT_EQ(performance().midiChoices[2].combo.isEnabled(), c.mpe) << c.mode;
        EXPECT_EQ(performance().memberBend.knob.isEnabled(), c.mpe) << c.mode;
        EXPECT_EQ(performance().masterBend.knob.isEnabled(), c.mpe) << c.mode;
        EXPECT_EQ(performance().pitchBend.knob.isEnabled(), c.pitchBend) << c.mode;
    }
}

TEST_F(PerformancePages, KnobDragSelectsTheMacroAndResetValueZeroesIt)
{
    set("macro5", 70.0f);
    editor->stopTimer(); // only the selector's own notification runs in the loop below
    ASSERT_TRUE(performance().macros[4].knob.onDragStart != nullptr);
    performance().macros[4].knob.onDragStart();
    // The drag changes the selector, whose notification arrives through the message queue, so the
    // loop has to run before the selection is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // Macro 5 is index 4 in the page and ID 5 in the selector. The reset below acts on the
    // selected macro, so it also shows that the drag selected the right one.
    EXPECT_EQ(performance().selectedMacro, 4);
    EXPECT_EQ(performance().macroChoice.getSelectedId(), 5);
    click("macro.edit.resetValue");
    EXPECT_FLOAT_EQ(raw("macro5"), 0.0f);
}

// --- ARP / SEQ -------------------------------------------------------------

TEST_F(PerformancePages, SequencerOnGreysSingleNoteHoldAndRate)
{
    showTab(Tab::arpSeq);
    auto& hold = arpSeq().singleNoteHold;
    // Entry 2 of the combos is the arpeggiator's rate, which gives way to the sequencer's rate
    // while the sequencer is on.
    auto& rate = arpSeq().combos[2];
    EXPECT_TRUE(hold.isEnabled());
    set("seqEnabled", 1.0f);
    editor->updateStepPageVisibility();
    EXPECT_FALSE(hold.isEnabled());
    EXPECT_FALSE(rate.combo.isEnabled());
    EXPECT_FALSE(rate.caption.isEnabled());
    // The greyed controls explain themselves in their tooltips. When the sequencer goes off again,
    // the usual tooltip has to return along with the enabled state.
    EXPECT_EQ(hold.getTooltip(), "Single Note Hold is available when SEQUENCER is Off.");
    EXPECT_EQ(rate.combo.getTooltip(), "SEQ RATE drives the shared clock while SEQUENCER is On. Turn the sequencer Off "
                                       "to use the saved ARP rate.");
    set("seqEnabled", 0.0f);
    editor->updateStepPageVisibility();
    EXPECT_TRUE(hold.isEnabled());
    EXPECT_TRUE(rate.combo.isEnabled());
    EXPECT_EQ(hold.getTooltip(), "Hold one key without retriggering. Adding keys restarts the arpeggio in the selected order.");
}

TEST_F(PerformancePages, LengthTwelveMarksStepsThirteenToSixteenAsOutside)
{
    showTab(Tab::arpSeq);
    set("seqLength", 12.0f);
    editor->updateStepPageVisibility();
    for (int n = 1; n <= 16; ++n)
    {
        auto* step = find("seq.step." + juce::String(n) + ".select");
        ASSERT_NE(step, nullptr) << n;
        const bool outside = n > 12;
        // JUCE keeps a component's alpha in 8 bits, so 0.55 comes back as 140 / 255, about 0.549.
        // The tolerance covers that rounding.
        EXPECT_NEAR(step->getAlpha(), outside ? 0.55f : 1.0f, 0.005f) << n;
        // A property that was not set reads as void, which converts to false, so steps inside the
        // length pass whether it is false or absent.
        EXPECT_EQ(static_cast<bool>(step->getProperties()["outsideLength"]), outside) << n;
        EXPECT_NEAR(find("seq.step." + juce::String(n) + ".mod")->getAlpha(), outside ? 0.55f : 1.0f, 0.005f) << n;
    }
    // A step outside LENGTH can still be selected and edited; only the status text and the dimming
    // tell it apart.
    click("seq.step.14.select");
    EXPECT_EQ(labelText("seq.selection"), "EDITING STEP 14  /  Outside LENGTH - saved for later    |    MOD > Macro 8 / "
                                          "Assign targets in Perform > Macros / MIDI");
    EXPECT_TRUE(static_cast<bool>(find("seq.step.14.select")->getProperties()["selected"]));
    EXPECT_TRUE(dynamic_cast<juce::Button*>(find("seq.step.14.select"))->getToggleState());
    click("seq.step.3.select");
    EXPECT_TRUE(labelText("seq.selection").startsWith("EDITING STEP 3  /  Within pattern length"));
}

TEST_F(PerformancePages, TheSecondStepPageKeepsThePositionWithinThePage)
{
    showTab(Tab::arpSeq);
    click("seq.step.5.select");
    auto& pageBox = arpSeq().stepPage.combo;
    // A page holds 16 steps. Step 5 is index 4, so the same place on page two is 4 + 16 = 20,
    // shown as step 21. Going back subtracts 16 again.
    pageBox.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(arpSeq().selectedStep, 20);
    EXPECT_TRUE(visible("seq.step.21.select"));
    EXPECT_FALSE(visible("seq.step.5.select"));
    EXPECT_TRUE(visible("seq.step.21.pitch"));
    EXPECT_FALSE(visible("seq.step.5.pitch"));
    EXPECT_TRUE(labelText("seq.selection").startsWith("EDITING STEP 21  /  Outside LENGTH")) << "LENGTH is 16 by default";
    pageBox.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(arpSeq().selectedStep, 4);
}

TEST_F(PerformancePages, PatternStatusTextsLastTwoSecondsAndBanksEnableLoad)
{
    showTab(Tab::arpSeq);
    click("seq.paste");
    EXPECT_EQ(labelText("seq.patternStatus"), "Clipboard empty");
    // The status is still there at 1999 ms and gone at exactly 2000 ms, so the limit itself counts
    // as expired.
    clock.advance(1999.0);
    editor->updatePatternBankUi();
    EXPECT_EQ(labelText("seq.patternStatus"), "Clipboard empty");
    clock.advance(1.0);
    editor->updatePatternBankUi();
    EXPECT_EQ(labelText("seq.patternStatus"), "");

    auto* load = dynamic_cast<juce::Button*>(find("seq.load"));
    EXPECT_FALSE(load->isEnabled()) << "bank 1 is empty";
    set("seq3Pitch", 7.0f);
    click("seq.store");
    EXPECT_EQ(labelText("seq.patternStatus"), "Stored bank 1");
    EXPECT_TRUE(load->isEnabled());
    // Copying takes the pattern while step 3 still has pitch 7. The later paste can therefore
    // bring back the 7 that clearing set to 0.
    click("seq.copy");
    clock.advance(1500.0);
    click("seq.clear");
    EXPECT_FLOAT_EQ(raw("seq3Pitch"), 0.0f);
    // By now 3000 ms have passed since the copy but only 1500 ms since the clear, so the text
    // stays only if the newer status restarted the time.
    clock.advance(1500.0);
    editor->updatePatternBankUi();
    EXPECT_EQ(labelText("seq.patternStatus"), "Cleared") << "a newer status restarts the two seconds";
    click("seq.paste");
    EXPECT_EQ(labelText("seq.patternStatus"), "Pasted");
    EXPECT_FLOAT_EQ(raw("seq3Pitch"), 7.0f);
    arpSeq().bank.combo.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_FALSE(load->isEnabled());
    // Calls the handler directly although the button is disabled, to reach the handler's own check
    // for an empty bank.
    load->onClick();
    EXPECT_EQ(labelText("seq.patternStatus"), "Bank is empty");
}

TEST_F(PerformancePages, StoreWithoutABankStoresIntoBankOne)
{
    showTab(Tab::arpSeq);
    // ID 0 means that no bank is selected. Storing then falls back to bank 1, which is index 0 in
    // the processor.
    arpSeq().bank.combo.setSelectedId(0, juce::dontSendNotification);
    set("seq3Pitch", 5.0f);
    click("seq.store");
    EXPECT_EQ(labelText("seq.patternStatus"), "Stored bank 1");
    EXPECT_TRUE(processor->getSequencerPatterns().hasPatternBank(0));
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Store sequencer bank 1");
}

TEST_F(PerformancePages, ShowSelectedInMatrixRevealsTheChosenRoute)
{
    for (int route = 0; route < 20; ++route)
        connect(route, route == 17 ? macroSource : 2, 0);
    editor->refreshMacro20Ui(true);
    // Route 17 is the only one that uses the macro, yet its ID is 18: selector IDs are the route
    // index plus one, not the position in the list.
    performance().routeChoice.setSelectedId(18, juce::sendNotificationSync);
    ASSERT_EQ(performance().selectedMacroRoute, 17);
    click("macro.showMatrix");
    // Banks count from 0 and hold eight routes, so route index 17 gives 17 / 8 = 2 in whole
    // numbers.
    EXPECT_EQ(editor->getTabPageControls().modulation.matrixBank, 2) << "route 18 sits in the third bank of eight";
}

TEST_F(PerformancePages, LaneSlidersAreBoundToTheirStepParameters)
{
    showTab(Tab::arpSeq);
    auto* slider = dynamic_cast<juce::Slider*>(find("seq.step.7.velocity"));
    ASSERT_NE(slider, nullptr);
    set("seq7Velocity", 42.0f);
    // The slider is read straight after the parameter is written, with no editor update in
    // between, so the value must have come through the parameter binding.
    EXPECT_DOUBLE_EQ(slider->getValue(), 42.0);
    EXPECT_EQ(slider->getTooltip(), "Step 7 / VEL / %. Drag or type a value; steps outside LENGTH are stored for later use.");
    ASSERT_TRUE(slider->onDragStart != nullptr);
    // Starting to drag a lane slider also selects its step, here step 7 as index 6.
    slider->onDragStart();
    EXPECT_EQ(arpSeq().selectedStep, 6);
    auto* generator = dynamic_cast<juce::ComboBox*>(find("performance.generator.arpMode"));
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->getItemText(4), "Order");
}

// --- OUTPUT / FINISH -------------------------------------------------------

TEST_F(PerformancePages, HeadroomReadsBelowMeterRangeThenSilence)
{
    showTab(Tab::output);
    auto& panel = output();
    EXPECT_EQ(panel.statusText(), "HEADROOM  -- / SILENCE") << "never advanced";
    // refresh() takes the two channel levels as linear gain and the time in seconds. 0.0005 is
    // about -66 dB: too low for a headroom figure, but not silence.
    panel.refresh({ 0.0005f, 0.0f }, 10.0);
    EXPECT_EQ(panel.statusText(), "HEADROOM  -- / BELOW METER RANGE");
    // Zero input does not read as silence at once. At 10.5 only half a second has passed since the
    // last signal and the old text stays; at 11.01 more than a second has passed and it changes.
    panel.refresh({ 0.0f, 0.0f }, 10.5);
    EXPECT_EQ(panel.statusText(), "HEADROOM  -- / BELOW METER RANGE");
    panel.refresh({ 0.0f, 0.0f }, 11.01);
    EXPECT_EQ(panel.statusText(), "HEADROOM  -- / SILENCE");
    // The louder channel decides: 0.7 is about -3.1 dB, which leaves 3.1 dB of headroom, whereas
    // 0.5 alone would leave about 6 dB.
    panel.refresh({ 0.5f, 0.7f }, 12.0);
    EXPECT_EQ(panel.statusText(), "HEADROOM   3.1 dB");
}

TEST_F(PerformancePages, OverloadHoldsUntilClearPeaks)
{
    showTab(Tab::output);
    auto& panel = output();
    // 1.5 is above full scale, and one such reading on one channel is enough to show the overload.
    panel.refresh({ 1.5f, 0.1f }, 10.0);
    EXPECT_EQ(panel.statusText(), "OVERLOAD / CLICK CLEAR PEAKS");
    // Fifty silent readings, 0.1 s apart, carry the time to 15.0, well past the second after which
    // plain silence is reported. Only CLEAR PEAKS ends the overload.
    for (int k = 1; k <= 50; ++k)
        panel.refresh({ 0.0f, 0.0f }, 10.0 + 0.1 * k);
    EXPECT_EQ(panel.statusText(), "OVERLOAD / CLICK CLEAR PEAKS") << "sticky";
    click("output.clear");
    EXPECT_EQ(panel.getMeter().held[0], tembra::ui::meterFloorDb);
    EXPECT_FALSE(panel.getMeter().clip[0]);
    EXPECT_EQ(panel.statusText(), "HEADROOM  -- / SILENCE");
}

TEST_F(PerformancePages, FinishOffShowsZeroCompensationAndMonoBassZeroReadsOff)
{
    showTab(Tab::output);
    set("finishEnabled", 0.0f);
    EXPECT_EQ(output().gainCompensationText(), "0.0 dB");
    set("finishMonoBass", 0.0f);
    EXPECT_EQ(output().getDials()[4].zeroText, "Off") << "painted instead of 0 (see the OUTPUT golden)";
}

TEST_F(PerformancePages, GainCompensationIsTheValueTheEnginePublishes)
{
    set("finishEnabled", 1.0f);
    set("finishGainMatch", 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    // The note is held over 400 blocks so that gain matching has a signal to work on. The engine's
    // value is read after rendering and must appear on the page with one decimal.
    renderBlocks(400, midi);
    const float published = processor->getEngine().finishMatchingGainDb();
    EXPECT_TRUE(std::isfinite(published));
    EXPECT_EQ(output().gainCompensationText(), juce::String(published, 1) + " dB");
}

// The page's static layer is drawn into its image again only when something it
// draws changed: a resting tick, or a tick whose readings move, blits it.
TEST_F(PerformancePages, OutputStaticLayerIsDrawnAgainOnlyWhenItsInputsChange)
{
    showTab(Tab::output);
    auto& panel = output();
    const auto paintPage = [&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20); // the attachments follow the parameters
        // A new image in the panel's current size is made for each paint, so the later change of
        // width is followed as well.
        juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g(image);
        panel.paint(g);
    };
    // A change reaches the page's controls through the message loop, which a
    // loaded machine may not drain within one turn: paint until the layer is
    // drawn again (at most 50 turns), then count the drawings.
    const auto paintUntilDrawnAgain = [&] {
        // Stops at the first new drawing, so the exact counts below also catch a change that draws
        // the layer more than once. If nothing is drawn in 50 turns of 20 ms, the loop ends and
        // the count check fails.
        const int before = panel.staticLayerRenders();
        for (int turn = 0; turn < 50 && panel.staticLayerRenders() == before; ++turn)
            paintPage();
    };
    paintPage();
    // Earlier paints may already have drawn the layer, so later counts are measured from this
    // number.
    const int first = panel.staticLayerRenders();
    EXPECT_GE(first, 1);
    for (int k = 0; k < 5; ++k)
    {
        panel.refresh({ 0.0f, 0.0f }, 10.0 + 0.05 * k);
        paintPage();
    }
    panel.refresh({ 0.5f, 0.25f }, 11.0); // the meters move
    paintPage();
    EXPECT_EQ(panel.staticLayerRenders(), first) << "resting and meter ticks blit the cached layer";

    set("finishBody", 4.0f); // the tone picture shows it
    paintUntilDrawnAgain();
    EXPECT_EQ(panel.staticLayerRenders(), first + 1) << "a shown parameter";
    set("finishEnabled", raw("finishEnabled") > 0.5f ? 0.0f : 1.0f); // ACTIVE / BYPASSED
    paintUntilDrawnAgain();
    EXPECT_EQ(panel.staticLayerRenders(), first + 2) << "the finish switch";
    auto* lookAndFeel = dynamic_cast<Tembra3LookAndFeel*>(&panel.getLookAndFeel());
    ASSERT_NE(lookAndFeel, nullptr);
    const auto skin = lookAndFeel->getSkin();
    // Picks a skin other than the current one, since setting the same skin again would change
    // nothing that the layer draws.
    lookAndFeel->setSkin(skin == Tembra3SkinId::spectral ? static_cast<Tembra3SkinId>(1) : Tembra3SkinId::spectral);
    paintUntilDrawnAgain();
    EXPECT_EQ(panel.staticLayerRenders(), first + 3) << "the skin";
    // Going back to the first skin costs another drawing, because the layer made for it was
    // replaced in the meantime.
    lookAndFeel->setSkin(skin);
    paintUntilDrawnAgain();
    EXPECT_EQ(panel.staticLayerRenders(), first + 4);
    panel.setSize(panel.getWidth() - 10, panel.getHeight());
    paintUntilDrawnAgain();
    EXPECT_EQ(panel.staticLayerRenders(), first + 5) << "the size";
    // One more paint with nothing changed shows that the resized layer is being reused.
    paintPage();
    EXPECT_EQ(panel.staticLayerRenders(), first + 5);
}

// Each test starts monitoring, leaves the page in a different way and checks that the mono monitor
// and the analysis tap are both off. Left on, they would keep working on the processor with no
// page showing.
class OutputMonitorLeaving : public PerformancePages
{
protected:
    // OUTPUT shows, the analysis tap runs on played audio and the mono monitor is on.
    void startMonitoring()
    {
        showTab(Tab::output);
        ASSERT_TRUE(output().isPageShowing());
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
        // The order matters: after this block the visual update is expected to switch the tap on,
        // the next 40 blocks give it audio to measure, and the second update brings the result to
        // the page.
        renderBlocks(1, midi);
        editor->updateVisualFeedback();
        EXPECT_TRUE(processor->getOutputAnalysisTap().isEnabled());
        renderBlocks(40);
        editor->updateVisualFeedback();
        ASSERT_NE(output().correlationText(), "--") << "the tap measures the played note";
        auto* mono = dynamic_cast<juce::Button*>(find("output.mono"));
        // The state is set silently before the handler is called, so that the handler finds the
        // button on.
        mono->setToggleState(true, juce::dontSendNotification);
        mono->onClick();
        ASSERT_TRUE(processor->isMonoMonitor());
    }

    void expectStoppedWithinOneTick()
    {
        // Only 5 ms pass, far less than the 200 ms of a slow pass, so the shut-down may not wait
        // for the slow refresh.
        clock.advance(5.0);
        editor->timerCallback();
        EXPECT_FALSE(processor->isMonoMonitor());
        EXPECT_FALSE(processor->getOutputAnalysisTap().isEnabled());
        // The page may be out of the editor's tree once another tab shows.
        auto* mono = dynamic_cast<juce::Button*>(findById(output(), "output.mono"));
        ASSERT_NE(mono, nullptr);
        // Button and readings have to be reset along with the processor, or the page would show a
        // monitor that is no longer running.
        EXPECT_FALSE(mono->getToggleState());
        EXPECT_EQ(output().correlationText(), "--");
        EXPECT_EQ(output().foldDownText(), "--");
    }
};

TEST_F(OutputMonitorLeaving, ByAnotherTab)
{
    startMonitoring();
    showTab(Tab::synth);
    expectStoppedWithinOneTick();
}

TEST_F(OutputMonitorLeaving, ByAWorkspace)
{
    startMonitoring();
    showTab(Tab::filters);
    expectStoppedWithinOneTick();
}

TEST_F(OutputMonitorLeaving, ByAHiddenEditor)
{
    startMonitoring();
    editor->setHeadlessShowing(false);
    expectStoppedWithinOneTick();
}

TEST_F(OutputMonitorLeaving, ByAHiddenAncestor)
{
    startMonitoring();
    editor->getPageTabs().setVisible(false); // the page itself never hears of it
    expectStoppedWithinOneTick();
    editor->getPageTabs().setVisible(true);
}

TEST_F(OutputMonitorLeaving, ByAClosedEditor)
{
    startMonitoring();
    close();
    // No timer tick follows here: closing has to stop both by itself. The page's controls go with
    // the editor, so only the processor is checked.
    EXPECT_FALSE(processor->isMonoMonitor());
    EXPECT_FALSE(processor->getOutputAnalysisTap().isEnabled());
}

TEST_F(PerformancePages, ExpandingTheFlowHidesTheControls)
{
    showTab(Tab::output);
    click("output.flow.expand");
    EXPECT_TRUE(output().isFlowExpanded());
    EXPECT_EQ(dynamic_cast<juce::Button*>(find("output.flow.expand"))->getButtonText(), "SHOW LESS");
    EXPECT_FALSE(visible("output.enabled"));
    // Open or closed, the flow ends at the same lower edge, 72 + 833 = 749 + 156 = 905. Expanding
    // moves only its top upwards, over the space of the hidden controls.
    EXPECT_EQ(find("output.signalFlow")->getBounds(), juce::Rectangle<int>(20, 72, 1560, 833));
    click("output.flow.expand");
    EXPECT_TRUE(visible("output.enabled"));
    EXPECT_EQ(find("output.signalFlow")->getBounds(), juce::Rectangle<int>(20, 749, 1560, 156));
}

// --- pictures --------------------------------------------------------------

class PerformancePagePictures : public PerformancePages
{
protected:
    // Goes through showTab(), so the visual feedback is updated as well before the snapshot is
    // taken.
    void expectPage(Tab tab, const juce::String& golden)
    {
        showTab(tab);
        auto* page = editor->getPageTabs().getCurrentContentComponent();
        ASSERT_NE(page, nullptr);
        lf::expectMatchesGolden(page->createComponentSnapshot(page->getLocalBounds(), true, 1.0f), golden);
    }

    // The base constructor has already opened the editor when this member is built, so the
    // typeface is pinned for the work in the test body, not for the opening.
    lf::PinnedFontScope fonts;
};

TEST_F(PerformancePagePictures, ConfigureModeArpSeqStatesAndOutput)
{
    ASSERT_TRUE(fonts.loaded());
    connect(0, macroSource, 0);
    connect(1, 3, macroSource);
    processor->setMacroName(0, "Filter Sweep");
    // Routes and the name were changed on the processor, so the controls are refreshed before
    // configure mode is entered and pictured.
    editor->refreshMacro20Ui(true);
    performance().editAssignments.setToggleState(true, juce::dontSendNotification);
    click("macro.configure");
    expectPage(Tab::performance, "page_performance_configure");

    set("seqEnabled", 1.0f);
    set("seqLength", 12.0f);
    // Index 13 is step 14, which lies outside the length of 12, so the picture combines the
    // selection with the dimmed look. It is set directly and shown by the tab switch that follows.
    arpSeq().selectedStep = 13;
    expectPage(Tab::arpSeq, "page_arp_seq_length_12");

    set("finishEnabled", 0.0f);
    set("finishMonoBass", 0.0f);
    showTab(Tab::output);
    // Fixed levels and times replace live audio. The second reading comes 0.1 s later and lifts
    // the first channel to 1.5, above full scale, for the overload picture.
    output().refresh({ 0.5f, 0.25f }, 10.0);
    expectPage(Tab::output, "page_output_finish_bypassed");
    output().refresh({ 1.5f, 0.25f }, 10.1);
    expectPage(Tab::output, "page_output_overload");
}
} // namespace
