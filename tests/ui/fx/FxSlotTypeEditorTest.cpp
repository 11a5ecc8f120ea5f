// The FX RACK page's type editor through the real processor and editor: what
// the MODE and OPTION choices and the sixteen dials show and bind for each
// type, mode, circuit and view; dial texts; when a pass rebinds; the core MODE
// pick as one undo step; the modulation targets under the dials; which
// controls are in use; the dial grid; and pictures of each circuit and view.
#include "tests/ui/editor/EditorTestKit.h"

#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/fx/FxControlAvailability.h"
#include "ui/fx/FxPageShell.h"
#include "ui/fx/FxSlotTypeEditor.h"
#include "ui/fx/FxValueConverters.h"
#include "ui/modulation/ModulationTargetRegistry.h"

#include <limits>

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
using Rect = juce::Rectangle<int>;

namespace
{
// Caption opacity of a control that is not in use. JUCE keeps a component's alpha in 8 bits, so
// 0.45 reads back as 115 / 255 = 0.451; that is why the tests compare it with a tolerance, while
// full opacity reads back as exactly 1.
constexpr float dimmed = 0.45f;

// Opens a real editor before each test and gives short access to its FX page. The helpers mix two
// ways of counting: slots and choices start at 0, dials at 1. Changing a parameter does not update
// the page by itself, so a test sets values first, then refreshes, then looks.
class FxSlotTypeEditorTest : public EditorFixture
{
protected:
    FxSlotTypeEditorTest() { open(); }

    tembra::ui::fx::FxPageShell& shell() { return *editor->getFxPageShell(); }
    tembra::ui::fx::FxSlotTypeEditor& typeEditor() { return shell().getTypeEditor(); }
    tembra::ui::pages::FxPage& page() { return editor->getTabPageControls().fx; }
    tembra::ui::pages::KnobCell& dial(int k) { return page().knobs[static_cast<size_t>(k - 1)]; }
    // Choice 0 is MODE; 1 to 3 are the OPTION choices.
    tembra::ui::pages::ChoiceCell& choice(int k) { return page().combos[static_cast<size_t>(k)]; }
    // Parameter ids count slots from 1, so slot 0 has the prefix fxSlot1.
    juce::String prefix(int slot) { return "fxSlot" + juce::String(slot + 1); }

    // Puts an effect into a slot, selects it and lets the page refresh.
    void select(int slot, int type)
    {
        // The type goes in before the refresh because that pass decides from the slot's type what
        // to bind. Writing selectedSlot alone leaves the dials on the old slot until the next
        // pass, which the undo test makes use of.
        processor->setFxSlotType(slot, type);
        page().selectedSlot = slot;
        refresh();
    }
    void refresh()
    {
        // The rack update comes first because it decides how many dials are shown, and the grid
        // laid out by resized() depends on that number.
        shell().updateFxRackUi();
        editor->resized();
    }
    // Both flags belong to the page and not to a slot, so they stay set when another slot is
    // selected. Tests put them back before moving on.
    void view(bool detail, bool tone)
    {
        page().showDetail = detail;
        page().showTone = tone;
        refresh();
    }
    void set(const juce::String& id, float value)
    {
        // Takes the value in the parameter's own units and converts it to the 0 to 1 range the
        // host call needs. A failed assertion leaves only this helper, not the calling test.
        // Nothing is refreshed here, so several values can be set before one pass.
        auto* parameter = processor->getParameterState().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    int visibleDials()
    {
        int n = 0;
        for (int k = 1; k <= 16; ++k)
            n += dial(k).knob.isVisible() ? 1 : 0;
        return n;
    }
    // The id is read from a property on the knob, so it shows which parameter the dial was last
    // bound to, not merely what its caption says.
    juce::String boundId(int k) { return dial(k).knob.getProperties()["tembraParameterId"].toString(); }
    juce::String caption(int k) { return dial(k).caption.getText(); }
    bool dialOn(int k) { return dial(k).knob.isEnabled(); }

    void expectEditorPicture(const juce::String& golden)
    {
        // Brings the FX tab to the front, then refreshes. Callers that set a parameter just before
        // rely on this refresh and don't make their own. The snapshot covers only the type
        // editor's part of the page, at scale 1, so changes elsewhere don't affect the picture.
        editor->showEditorPage(static_cast<int>(Tab::fx));
        refresh();
        auto* fxPage = editor->getPageTabs().getCurrentContentComponent();
        ASSERT_NE(fxPage, nullptr);
        lf::expectMatchesGolden(fxPage->createComponentSnapshot({ 485, 180, 1095, 450 }, true, 1.0f), golden);
    }
};
} // namespace

TEST_F(FxSlotTypeEditorTest, SpaceViewsBindTheirControls)
{
    select(0, 14);
    const auto space = prefix(0) + "Space";
    // Dial numbers and parameter numbers don't always match: the ninth MAIN dial shows D22, which
    // comes from the detail bank.
    EXPECT_EQ(visibleDials(), 9);
    EXPECT_EQ(caption(9), "HIGH CUT");
    EXPECT_EQ(boundId(9), space + "D22");
    EXPECT_EQ(boundId(1), space + "P1");
    EXPECT_TRUE(page().detailView.isVisible());
    EXPECT_TRUE(page().toneView.isVisible());

    view(true, false);
    EXPECT_EQ(visibleDials(), 16);
    EXPECT_EQ(boundId(16), space + "D16");
    EXPECT_TRUE(page().detailView.getToggleState());

    // With both flags set, TONE wins over DETAIL. Its dials start at D17, just after the sixteen
    // of the DETAIL view.
    view(true, true);
    EXPECT_EQ(visibleDials(), 5);
    EXPECT_EQ(boundId(1), space + "D17");
    set(space + "Mode", 10.0f);
    // Mode 10 adds a sixth TONE dial, and it is bound to a main control, P9, not to the next
    // detail control.
    refresh();
    EXPECT_EQ(visibleDials(), 6);
    EXPECT_EQ(boundId(6), space + "P9");

    // Shimmer: no DETAIL, sixteen MAIN dials, HOLD on dial 9 and three OPTIONs.
    set(space + "Mode", 6.0f);
    view(false, false);
    EXPECT_FALSE(page().detailView.isVisible());
    EXPECT_EQ(visibleDials(), 16);
    EXPECT_EQ(caption(9), "HOLD 150 ms");
    // In this mode the order is P8, D22, P7 on dials 7, 8 and 9. Code that worked out the id from
    // the dial number would bind the wrong parameter.
    EXPECT_EQ(boundId(9), space + "P7");
    EXPECT_EQ(boundId(8), space + "D22");
    EXPECT_EQ(boundId(7), space + "P8");
    EXPECT_TRUE(dial(9).knob.getTooltip().startsWith("Capture the next 150 ms"));
    const juce::String options[] = { "GATE", "TAILS", "PITCH PATH" };
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_TRUE(choice(k).combo.isVisible());
        EXPECT_EQ(choice(k).caption.getText(), options[k - 1]);
    }
    // Item texts count from 0, so this is the second entry.
    EXPECT_EQ(choice(3).combo.getItemText(1), "Feedback cascade");
    // Having no DETAIL view must not take TONE away: the detail flag is set as well, yet the
    // single TONE dial shows.
    view(true, true);
    EXPECT_EQ(visibleDials(), 1);
    EXPECT_TRUE(page().toneView.getToggleState());
}

TEST_F(FxSlotTypeEditorTest, ADetailViewFallsBackToMainWhereATypeHasNone)
{
    select(0, 14);
    view(true, false);
    select(0, 17); // Stereo has no detail table
    // The page's own flag is cleared, not just the button hidden. Otherwise the page would stay in
    // a view that has no dials to show for this type.
    EXPECT_FALSE(page().showDetail);
    EXPECT_FALSE(page().detailView.isVisible());
    EXPECT_TRUE(page().mainView.getToggleState());
}

TEST_F(FxSlotTypeEditorTest, EchoPitchAndCoreTypes)
{
    select(1, 15);
    EXPECT_EQ(choice(0).combo.getNumItems(), 8);
    EXPECT_EQ(choice(3).caption.getText(), "ENGINE");
    EXPECT_EQ(choice(1).caption.getText(), "CLOCK");
    EXPECT_EQ(choice(2).combo.getNumItems(), 13);
    EXPECT_TRUE(choice(0).combo.isEnabled());
    set(prefix(1) + "EchoVariant", 1.0f); // Clean Echo
    refresh();
    // The variant replaces the mode, so MODE is greyed out while ENGINE stays usable.
    EXPECT_FALSE(choice(0).combo.isEnabled());
    EXPECT_TRUE(choice(3).combo.isEnabled());

    select(2, 16);
    // Dials 5 and 6 are hidden but 7 is still there. Visible dials need not be a run from 1, so a
    // loop that stops at the first hidden one would miss the last.
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(dial(k).knob.isVisible(), k != 5 && k != 6) << k;

    // A core type with more than 16 controls has a DETAIL view of the rest.
    int type = 0, mode = 0;
    // Looks for the first core type and mode with more than 16 controls instead of naming one, so
    // the test goes on working when the catalogue changes. Both loops end once a type is found,
    // and the assertion below reports a catalogue that has none.
    for (int t = 34; t <= 56 && type == 0; ++t)
        for (int m = 0; m < tembra::expandedFxSpec(t).modeCount && type == 0; ++m)
            if (tembra::coreFxSpec(t, m).controlCount > 16)
                type = t, mode = m;
    ASSERT_NE(type, 0);
    // The first 16 controls fill MAIN and the rest go to DETAIL, at most 16 of them. A mode with
    // 20 controls, for example, would show 4 here.
    const int details = std::min(16, tembra::coreFxSpec(type, mode).controlCount - 16);
    select(3, type);
    // The mode is picked after the type is in place, since the number of controls depends on both,
    // and a refresh is needed before the DETAIL button can be checked.
    processor->selectIndependentFxMode(3, type, mode);
    refresh();
    EXPECT_TRUE(page().detailView.isVisible());
    view(true, false);
    EXPECT_EQ(visibleDials(), details);
    const auto bank = prefix(3) + tembra::expandedFxSpec(type).id;
    for (int k = 1; k <= details; ++k)
    {
        // DETAIL numbering starts again at D1, which is the 17th control, index 16 in the spec.
        // The parameter must also exist, because an id can be well formed and still belong to
        // nothing.
        EXPECT_EQ(boundId(k), bank + "D" + juce::String(k));
        EXPECT_NE(processor->getParameterState().getParameter(boundId(k)), nullptr) << k;
    }
    EXPECT_EQ(caption(1), juce::String(tembra::coreFxSpec(type, mode).controls[16].label));

    // Sixteen or fewer: no DETAIL button.
    select(4, 49);
    EXPECT_LE(tembra::coreFxSpec(49, 0).controlCount, 16);
    EXPECT_FALSE(page().detailView.isVisible());
    EXPECT_FALSE(page().showDetail);
}

TEST_F(FxSlotTypeEditorTest, DialTextsAndTypedValues)
{
    select(0, 17);
    set(prefix(0) + "MixerCircuitV45", 1.0f);
    refresh();
    ASSERT_EQ(visibleDials(), 1);
    // The dial runs from 0 to 100 and its text is in dB: the bottom is a word and the top is +12
    // dB. Typed text may leave out the unit and differ in case. The text is rounded to two
    // decimals, hence the tolerance on the way back.
    auto& level = dial(1).knob;
    EXPECT_EQ(caption(1), "LEVEL");
    EXPECT_EQ(level.getTextFromValue(0.0), "Mute");
    EXPECT_EQ(level.getTextFromValue(100.0), "12.00 dB");
    EXPECT_EQ(level.getTextFromValue(50.0), "-10.05 dB");
    EXPECT_DOUBLE_EQ(level.getValueFromText("MUTE"), 0.0);
    EXPECT_NEAR(level.getValueFromText("12"), 100.0, 1e-9);
    EXPECT_NEAR(level.getValueFromText("-10.053"), 50.0, 0.01);

    select(1, 23);
    set(prefix(1) + "StackUnisonV218", 1.0f);
    refresh();
    EXPECT_EQ(caption(3), "RATE");
    EXPECT_EQ(dial(3).knob.getTextFromValue(0.5), "0.2545");
    EXPECT_NEAR(dial(3).knob.getValueFromText("0.2545"), 0.5, 1e-4);

    select(2, 56);
    // The choices share a 0 to 1 dial. The change from the first to the second falls at 0.25,
    // since 0.24 still gives FX Input, and typing the last name moves the dial to its end.
    EXPECT_EQ(dial(11).knob.getTextFromValue(0.25), "Voice Aux 1");
    EXPECT_EQ(dial(11).knob.getTextFromValue(0.24), "FX Input");
    EXPECT_DOUBLE_EQ(dial(11).knob.getValueFromText("Voice Aux 2"), 1.0);
    // Half way already reads as On, but typing the word goes to 1.0, the switch's full position.
    EXPECT_EQ(dial(10).knob.getTextFromValue(0.5), "On");
    EXPECT_DOUBLE_EQ(dial(10).knob.getValueFromText("on"), 1.0);
    EXPECT_EQ(dial(7).knob.getTextFromValue(0.0).getIntValue() % 4, 0);
}

TEST(FxValueConverters, CoreControlsFollowTheirCurves)
{
    namespace v = tembra::ui::fxvalues;
    // The last field sets the curve, and -1 makes it logarithmic. Half way between 20 and 20000 is
    // then 20 * sqrt(1000) = 632.46, not the linear 10010. A NaN position shows the lowest value.
    const tembra::FxControlSpec logHz { "CUTOFF", " Hz", 20.0f, 20000.0f, 1000.0f, 0.0f, -1.0f };
    EXPECT_EQ(v::coreText(logHz, 0.5), "632.46 Hz");
    EXPECT_NEAR(v::corePosition(logHz, "632.46"), 0.5, 1e-5);
    EXPECT_EQ(v::coreText(logHz, std::numeric_limits<double>::quiet_NaN()), "20.00 Hz");
    const tembra::FxControlSpec bent { "TIME", "ms", 0.0f, 100.0f, 0.0f, 0.0f, 3.0f };
    // A position turned into text and back must return to where it was, within the rounding of the
    // text, or a dial would jump when its own text is confirmed.
    EXPECT_NEAR(v::corePosition(bent, v::coreText(bent, 0.3)), 0.3, 1e-4);
    // Lowest and highest are equal, so finding the position would divide by zero. The expected
    // answer is 0.
    const tembra::FxControlSpec empty { "X", "", 1.0f, 1.0f, 1.0f, 0.0f, 0.0f };
    EXPECT_EQ(v::corePosition(empty, "5"), 0.0);
    EXPECT_EQ(v::levelValue("100"), 100.0); // clamped to +12 dB
}

TEST_F(FxSlotTypeEditorTest, PassesRebindOnlyWhenSlotTypeLayoutOrViewChange)
{
    // Slot 0 gets its type first and slot 1 is selected last, so that the test works on slot 1 and
    // has slot 0 ready for the change of slot at the end. The count is taken after both because
    // each selection may rebind.
    select(0, 15);
    select(1, 14);
    const int start = typeEditor().rebindCount();
    set(prefix(1) + "SpaceP1", 9.0f);
    refresh();
    // A new value leaves the bindings alone. Mode, view, circuit and slot each cost exactly one
    // rebind, and the counts below build on each other, so the order of the steps matters.
    EXPECT_EQ(typeEditor().rebindCount(), start);
    set(prefix(1) + "SpaceMode", 2.0f);
    refresh();
    EXPECT_EQ(typeEditor().rebindCount(), start + 1);
    view(true, false);
    EXPECT_EQ(typeEditor().rebindCount(), start + 2);
    set(prefix(1) + "TankCircuitV42", 1.0f);
    refresh();
    EXPECT_EQ(typeEditor().rebindCount(), start + 3);
    EXPECT_EQ(typeEditor().boundLayoutKey(), 402);
    // Nothing the user can see has changed here; forgetting the key alone makes the next pass bind
    // again.
    typeEditor().invalidateLayoutKey();
    refresh();
    EXPECT_EQ(typeEditor().rebindCount(), start + 4);
    page().selectedSlot = 0;
    refresh();
    EXPECT_EQ(typeEditor().rebindCount(), start + 5);

    // Each dial stays in the display list once: the old binding left first.
    for (int k = 1; k <= 16; ++k)
    {
        int entries = 0;
        // Counts the list entries that point at this knob. After five rebinds, a binding that was
        // not removed would show as two entries for a visible dial or as one for a hidden dial.
        for (const auto& binding : tembra::ui::parameterDisplayBindings())
            entries += binding.control.get() == &dial(k).knob ? 1 : 0;
        EXPECT_EQ(entries, dial(k).knob.isVisible() ? 1 : 0) << k;
    }
}

TEST_F(FxSlotTypeEditorTest, ACoreModePickIsOneUndoStepForTheSelectedSlotOnly)
{
    select(2, 35);
    const auto bank = prefix(2) + "SpectrumSet";
    auto& state = processor->getParameterState();
    auto& undo = processor->getUndoManager();
    // Clears the steps left by selecting the slot, so that a single undo must empty the history.
    // If the pick were stored as several steps, canUndo() would still be true after it.
    undo.clearUndoHistory();
    // Combo ids count from 1, so id 3 is mode 2. The synchronous notification runs the handler
    // inside this call, which lets the next check read the result without a message loop.
    choice(0).combo.setSelectedId(3, juce::sendNotificationSync); // Diffusion Tank
    EXPECT_EQ(static_cast<int>(state.getRawParameterValue(bank + "Mode")->load()), 2);
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.getUndoDescription(), "Select Diffusion Tank");
    undo.undo();
    EXPECT_EQ(static_cast<int>(state.getRawParameterValue(bank + "Mode")->load()), 0);
    EXPECT_FALSE(undo.canUndo());

    // Another slot selected, the old choice's pick does nothing.
    processor->setFxSlotType(5, 15);
    // No refresh on purpose: the choice is still bound to slot 2 while slot 5 is selected. The
    // pick has to notice the difference and leave slot 2's mode at 0.
    page().selectedSlot = 5;
    choice(0).combo.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(static_cast<int>(state.getRawParameterValue(bank + "Mode")->load()), 0);
}

TEST_F(FxSlotTypeEditorTest, DialsCarryTheirModulationTargets)
{
    const auto& overlays = typeEditor().dialOverlays();
    ASSERT_EQ(overlays.size(), 16u);
    select(2, 23);
    set(prefix(2) + "StackUnisonV218", 1.0f);
    refresh();
    // Stack Unison has seven targets per slot, so slot 2 covers 1889 to 1895. A target of 0 means
    // none, and only one of the two kinds is set at a time. Overlays count from 0, so overlay 2
    // belongs to dial 3.
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(overlays[static_cast<size_t>(i)]->getTarget(), 1875 + 7 * 2 + i);
        EXPECT_EQ(overlays[static_cast<size_t>(i)]->getFxTarget(), 0);
    }
    EXPECT_EQ(overlays[2]->getTargetName(), "Stack Unison RATE");

    select(5, 15);
    // FX destinations take sixteen numbers per slot: slot 5 starts at 241 + 80 = 321. The property
    // must carry the same number, and the unison target from the type shown before must be gone.
    for (int c = 0; c < 7; ++c)
    {
        EXPECT_EQ(overlays[static_cast<size_t>(c)]->getFxTarget(), 241 + 16 * 5 + c);
        EXPECT_EQ(static_cast<int>(overlays[static_cast<size_t>(c)]->getProperties()["fxModDestination"]), 241 + 80 + c);
        EXPECT_EQ(overlays[static_cast<size_t>(c)]->getTarget(), 0);
    }
    // Shown only while drag-to-assign is armed, and only over dials in use.
    EXPECT_FALSE(overlays[0]->isVisible());
    editor->getModulationTargets().mode.armed = true;
    // Arming only sets a flag; this call applies it to the overlays. Overlay 7 stays hidden
    // because Echo's MAIN view uses seven dials.
    editor->updateModulationTargetVisibility();
    EXPECT_TRUE(overlays[0]->isVisible());
    EXPECT_FALSE(overlays[7]->isVisible());
    editor->getModulationTargets().mode.armed = false;
    view(true, false); // detail controls have no FX destination
    EXPECT_EQ(overlays[0]->getFxTarget(), 0);
    select(9, 12); // character units use the fixed destinations
    // These types have four destinations per slot, so the second dial of slot 9 is 64 + 81 + 36 +
    // 1 = 182.
    EXPECT_EQ(overlays[1]->getFxTarget(), 64 + 81 + 4 * 9 + 1);
}

TEST_F(FxSlotTypeEditorTest, EchoSyncSwapsDialOneForTheDivision)
{
    select(0, 15);
    set(prefix(0) + "EchoSync", 1.0f);
    refresh();
    EXPECT_FALSE(dialOn(1));
    EXPECT_NEAR(dial(1).caption.getAlpha(), dimmed, 0.01);
    EXPECT_TRUE(choice(2).combo.isEnabled());
    EXPECT_FLOAT_EQ(choice(2).caption.getAlpha(), 1.0f);
    // In DETAIL the first dial stands for another control, which sync doesn't replace, so the
    // greying must depend on the view and not only on the dial's number.
    view(true, false);
    EXPECT_TRUE(dialOn(1));
    view(false, false);
    set(prefix(0) + "EchoSync", 0.0f);
    refresh();
    EXPECT_TRUE(dialOn(1));
    EXPECT_FLOAT_EQ(dial(1).caption.getAlpha(), 1.0f);
    EXPECT_FALSE(choice(2).combo.isEnabled());
    EXPECT_NEAR(choice(2).caption.getAlpha(), dimmed, 0.01);
}

TEST_F(FxSlotTypeEditorTest, EqBandsAndFuzzCircuitsDecideWhichDialsAreLive)
{
    select(0, 26);
    set(prefix(0) + "ParamEQMode", 2.0f);
    // In this mode four dials are out of use yet keep their places, so the check is for enabled
    // and not for visible.
    refresh();
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(dialOn(k), k != 4 && k != 5 && k != 6 && k != 14) << k;
    set(prefix(0) + "ContourEQV39", 1.0f);
    refresh();
    for (int k = 1; k <= 16; ++k)
        EXPECT_TRUE(dialOn(k)) << k;
    // The contour circuit takes over the whole bank: all sixteen dials come alive, with captions
    // and ids of their own, and MODE no longer applies.
    EXPECT_FALSE(choice(0).combo.isEnabled());
    EXPECT_NEAR(choice(0).caption.getAlpha(), dimmed, 0.01);
    EXPECT_EQ(caption(1), "LOW FREQ");
    EXPECT_EQ(boundId(13), prefix(0) + "ContourEQFrequencyV39");

    select(1, 19);
    EXPECT_TRUE(choice(0).combo.isEnabled());
    EXPECT_FALSE(choice(3).combo.isEnabled()); // COMPENSATE needs a circuit
    set(prefix(1) + "DriveCircuitV38", 2.0f);
    refresh();
    // A drive circuit has only two dials of its own. COMPENSATE wakes up with it, while MODE and
    // the second OPTION go out of use.
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(dialOn(k), k <= 2) << k;
    EXPECT_EQ(caption(1), "DRIVE");
    EXPECT_TRUE(choice(3).combo.isEnabled());
    EXPECT_FALSE(choice(2).combo.isEnabled());
    EXPECT_FALSE(choice(0).combo.isEnabled());
    EXPECT_EQ(choice(1).combo.getItemText(2), "Broad clip");
}

// Arguments are type, mode and control index, the last two counted from 0. So index 8 in mode 10
// of type 14 is P9, the sixth TONE dial checked above, and it is refused at index 9 in mode 0.
TEST(FxControlAvailability, RulesAndBounds)
{
    using tembra::fxDetailControlAvailable;
    using tembra::fxMainControlAvailable;
    EXPECT_FALSE(fxMainControlAvailable(14, 3, 3));
    EXPECT_TRUE(fxMainControlAvailable(14, 2, 3));
    EXPECT_TRUE(fxMainControlAvailable(14, 10, 8));
    EXPECT_FALSE(fxMainControlAvailable(14, 0, 9));
    EXPECT_TRUE(fxMainControlAvailable(16, 7 - 1, 6));
    EXPECT_FALSE(fxMainControlAvailable(26, 4, 15));
    EXPECT_TRUE(fxMainControlAvailable(40, 1, 0));
    EXPECT_FALSE(fxMainControlAvailable(13, 0, 0));
    // Out-of-range input answers no instead of reading past a table: a negative mode, mode 10 of
    // Echo, and index 7 where the last main control is 6.
    EXPECT_FALSE(fxMainControlAvailable(15, -1, 0));
    EXPECT_FALSE(fxMainControlAvailable(15, 10, 0));
    EXPECT_FALSE(fxMainControlAvailable(15, 0, 7));
    // Mode 6 has no DETAIL view, so D1 is out of use, but D22, index 21, still counts because MAIN
    // shows it on dial 8.
    EXPECT_TRUE(fxDetailControlAvailable(14, 6, 21));
    EXPECT_FALSE(fxDetailControlAvailable(14, 6, 0));
    EXPECT_TRUE(fxDetailControlAvailable(14, 3, 8));
    EXPECT_FALSE(fxDetailControlAvailable(16, 0, 0));
    EXPECT_TRUE(fxDetailControlAvailable(16, 4, 19));
    EXPECT_FALSE(fxDetailControlAvailable(17, 0, 0)); // no detail table
    EXPECT_TRUE(fxDetailControlAvailable(34, 0, 15));
}

TEST_F(FxSlotTypeEditorTest, DialGridColumnsAndRows)
{
    select(0, 33); // four controls
    // With four controls the columns are 263 apart and 247 wide, leaving a gap of 16. The 90 wide
    // knob is centred in its column, (247 - 90) / 2 = 78 rounded down, and starts right under the
    // 16 high caption.
    const int xs[] = { 509, 772, 1035, 1298 };
    for (int k = 1; k <= 4; ++k)
    {
        EXPECT_EQ(dial(k).caption.getBounds(), Rect(xs[k - 1], 430, 247, 16));
        EXPECT_EQ(dial(k).knob.getBounds(), Rect(xs[k - 1] + 78, 446, 90, 68));
    }
    select(1, 26); // sixteen
    // More controls switch the grid to eight columns, 131 apart, in rows 92 apart. Dial 9
    // therefore starts the second row at x 509, y 522.
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(dial(k).caption.getBounds(), Rect(509 + 131 * ((k - 1) % 8), 430 + 92 * ((k - 1) / 8), 115, 16)) << k;
    select(2, 14);
    set(prefix(2) + "SpaceMode", 6.0f);
    refresh();
    // In this mode the second row starts 6 higher, at 516, and the knobs are 62 high instead of
    // 68. The rows are thus 86 apart and keep the same gap of 8 below each knob.
    EXPECT_EQ(dial(9).caption.getBounds(), Rect(509, 516, 115, 16));
    EXPECT_EQ(dial(9).knob.getBounds().getHeight(), 62);
}

TEST_F(FxSlotTypeEditorTest, PicturesOfEachCircuitAndView)
{
    lf::PinnedFontScope fonts;
    // Without the pinned fonts the pictures would differ for reasons unrelated to the editor, so
    // the test stops here instead of comparing.
    ASSERT_TRUE(fonts.loaded());
    select(0, 14);
    expectEditorPicture("fx_type_editor_space_main");
    view(true, true);
    expectEditorPicture("fx_type_editor_space_tone");
    // The view flags would otherwise carry over and the next slot would be drawn in the wrong
    // view.
    view(false, false);
    select(1, 15);
    set(prefix(1) + "EchoSync", 1.0f);
    expectEditorPicture("fx_type_editor_echo_synced");
    select(2, 26);
    set(prefix(2) + "ParamEQMode", 2.0f);
    expectEditorPicture("fx_type_editor_eq_mode_2");
    select(3, 19);
    set(prefix(3) + "DriveCircuitV38", 5.0f);
    expectEditorPicture("fx_type_editor_fuzz_circuit");
    select(4, 35);
    expectEditorPicture("fx_type_editor_core");
    select(5, 23);
    set(prefix(5) + "StackUnisonV218", 1.0f);
    expectEditorPicture("fx_type_editor_stack_unison");
}
