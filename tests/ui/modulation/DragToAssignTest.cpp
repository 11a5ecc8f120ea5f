// Drag-to-assign through the real processor and editor: drops and clicks on
// the SYNTH page's target overlays find or create one route, clicks toggle a
// link, unassign mode, a full matrix, the first amount and macro range of a
// new route, removing one target of a two-target route, Ctrl multi-assign,
// a drag started in unassign mode, one undo step per assignment, and a
// picture of the armed footer and targets.
#include "tests/ui/editor/EditorTestKit.h"

#include "engine/modulation/ModDestination.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/modulation/Tembra3ModulationDragButton.h"
#include "ui/shell/Tembra3MidiLearnOverlay.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
using tembra::test::editor::routeSource::lfo1;
using tembra::test::editor::routeSource::env2;
using tembra::test::editor::routeSource::macro1;
namespace lf = tembra::test::lookandfeel;

namespace
{
constexpr int oscPitch = 5, oscWave = 1; // OSC A PITCH and WT on the SYNTH page
// Indices into the SYNTH page's knob array, used to find an overlay. They are not the destination
// numbers above, which are what a route stores.
constexpr int pitchKnob = 8, waveKnob = 0;

// Opens an editor for each test with an empty matrix, the SYNTH page in front and no undo history.
// The helpers read routes back from the parameter state rather than from labels, so a test sees
// what was really written.
class DragToAssign : public EditorFixture
{
protected:
    DragToAssign()
    {
        open();
        // The default sound assigns its macros: every test starts from an empty matrix.
        for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
            editor->clearMatrixRoute(route);
        editor->showEditorPage(static_cast<int>(Tab::synth));
        editor->resized();
        // Comes last, so that emptying the matrix above leaves no undo steps. Tests that look at
        // the undo history depend on this.
        processor->getUndoManager().clearUndoHistory();
    }
    // The current modifiers are a static of JUCE and outlive the test. Without the reset a test
    // that held Ctrl would pass it on to the next.
    ~DragToAssign() override { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

    juce::AudioProcessorValueTreeState& state() { return processor->getParameterState(); }
    float raw(const juce::String& id) { return state().getRawParameterValue(id)->load(); }
    // Takes the value in the parameter's own units, not 0 to 1: an amount of 40 percent is 40.0f.
    // raw() reads back in the same units.
    void set(const juce::String& id, float value) { processor->setParameterActualValueOnMessageThread(id, value); }
    // Routes count from 0 here, while parameter names and status texts count from 1. Route 0 is
    // "mod1Enabled" and "MOD 1", route 4 is "mod5Enabled".
    int routeSource(int route) { return tembra::ui::readRouteSource(state(), tembra::ui::modulationRoutePrefix(route), false); }
    int routeTarget(int route) { return tembra::ui::readSynthTarget(state(), tembra::ui::modulationRoutePrefix(route)); }
    int routeFx(int route) { return tembra::ui::readFxTarget(state(), tembra::ui::modulationRoutePrefix(route)); }
    // A route counts as used when its source or either of its targets is set. An amount or a
    // switch left behind on its own doesn't count.
    int usedRoutes()
    {
        int used = 0;
        for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
            used += routeSource(r) != 0 || routeTarget(r) != 0 || routeFx(r) != 0 ? 1 : 0;
        return used;
    }

    // Writes a whole route straight into the state, without the tool under test. A destination or
    // fx of 0 means no target of that kind. Tests that need the editor to notice refresh it
    // themselves.
    void route(int r, int source, int destination, int fx, float amount, float enabled)
    {
        tembra::ui::editModulationRoute(state(), r, "Test route", [&](tembra::ui::ModulationRouteEdit& edit, const juce::String& p) {
            tembra::ui::writeRouteSource(edit, p, source, false);
            edit.set(p + "Destination", static_cast<float>(destination));
            edit.set(p + "FxTarget", static_cast<float>(fx));
            edit.set(p + "Amount", amount);
            edit.set(p + "Enabled", enabled);
        });
    }

    // Finds the overlay by the address of the knob it covers. It throws when there is none, which
    // fails the test with a message instead of returning a null to dereference.
    Tembra3ModulationTargetOverlay& overlayOver(int knob)
    {
        auto& slider = editor->getTabPageControls().synth.knobs[static_cast<size_t>(knob)].knob;
        for (const auto& overlay : editor->getModulationTargets().targets())
            if (overlay->getTargetControl() == &slider)
                return *overlay;
        throw std::runtime_error("no overlay over the knob");
    }

    // Builds what a drag button would hand over for this source. No source component is given, so
    // only the description tells the target what is dropped.
    static juce::DragAndDropTarget::SourceDetails drag(int source)
    {
        return { Tembra3ModulationDragButton::dragDescription(source), nullptr, { 5, 5 } };
    }

    // A left click on an overlay as the mouse gives it (press, then release).
    void clickOn(Tembra3ModulationTargetOverlay& overlay, juce::ModifierKeys mods = {})
    {
        // The modifiers go both into JUCE's current state and into the events, so code that reads
        // either sees the same keys. The state stays set after the click, until a later click, the
        // test or the destructor changes it.
        juce::ModifierKeys::currentModifiers = mods;
        const auto at = overlay.getLocalBounds().getCentre().toFloat();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto event = [&](juce::ModifierKeys m) {
            return juce::MouseEvent(source, at, m, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay,
                                    juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
        };
        // Only the press carries the left button; the release has just the modifiers.
        overlay.mouseDown(event(mods.withFlags(juce::ModifierKeys::leftButtonModifier)));
        overlay.mouseUp(event(mods));
    }

    juce::String status() const { return editor->getHeaderStatusMessage(); }
    // Item ids are the source number plus 1, because a combo box reserves id 0 for no selection.
    juce::String sourceText(int source) const { return editor->getQuickModSource().getItemText(
                                                    editor->getQuickModSource().indexOfItemId(source + 1)); }
    juce::String targetName(int destination) const { return editor->modulationTargetName(destination); }
};
} // namespace

TEST_F(DragToAssign, TheSourceListHoldsEverySourceWithItsScopeAndStartsOnLfo1)
{
    auto& combo = editor->getQuickModSource();
    EXPECT_EQ(tembra::test::editor::itemIds(combo).size(), 48);
    // Id 2 stands for source 1, LFO 1.
    EXPECT_EQ(combo.getSelectedId(), 2);
    EXPECT_EQ(combo.getText(), juce::String(tembra::modSourceDescriptor(tembra::ModSource(lfo1)).name) + "  [G/P]");
    EXPECT_EQ(sourceText(macro1), processor->getMacroName(0) + "  [G]") << "macro items carry the macro's name";
    EXPECT_EQ(sourceText(env2), "ENV 2  [P]");
    EXPECT_EQ(editor->getQuickModAssign().getButtonText(), "DRAG MOD");
    EXPECT_EQ(combo.getTitle(), "Modulation source");
}

TEST_F(DragToAssign, DroppingTheSameSourceTwiceMakesOneRouteReportedTheSame)
{
    auto& pitch = overlayOver(pitchKnob);
    pitch.itemDropped(drag(lfo1));
    ASSERT_EQ(usedRoutes(), 1);
    EXPECT_EQ(routeSource(0), lfo1);
    EXPECT_EQ(routeTarget(0), oscPitch);
    EXPECT_FLOAT_EQ(raw("mod1Enabled"), 1.0f) << "a new route is switched on";
    EXPECT_FLOAT_EQ(raw("mod1Amount"), 85.0f);
    const auto first = status();
    EXPECT_EQ(first, "MOD 1: LFO 1 -> " + targetName(oscPitch) + "  +85.0%");
    // The property holds the route counted from 0, though the status just above calls the same
    // route MOD 1.
    EXPECT_EQ(static_cast<int>(editor->getProperties()["quickMod.lastAssignedRoute"]), 0);
    EXPECT_FALSE(editor->isQuickModAssignmentArmed()) << "a drop without Ctrl leaves the tool idle";

    set("mod1Amount", 40.0f);
    // The amount was changed between the two drops, so a route that is written anew with 85 can be
    // told from one that is reused.
    pitch.itemDropped(drag(lfo1));
    EXPECT_EQ(usedRoutes(), 1) << "the second drop reuses the route";
    EXPECT_FLOAT_EQ(raw("mod1Amount"), 40.0f) << "a reused route keeps its amount";
    EXPECT_TRUE(status().startsWith("MOD 1: LFO 1 -> ")) << status();
}

TEST_F(DragToAssign, ClicksOnAGreenTargetToggleItsLink)
{
    route(0, lfo1, oscPitch, 0, 50.0f, 1.0f);
    editor->resized();
    // Arms the tool with the source the combo starts on, LFO 1, which is also the source of the
    // route written above.
    click("quickMod.assign");
    ASSERT_TRUE(editor->isQuickModAssignmentArmed());
    EXPECT_EQ(editor->getQuickModAssign().getButtonText(), "SELECT TARGET");
    EXPECT_EQ(status(), "SELECT TARGET: " + sourceText(lfo1) + " > click a highlighted control");
    auto& pitch = overlayOver(pitchKnob);
    EXPECT_TRUE(pitch.isAssigned()) << "green";

    clickOn(pitch);
    // The route had only this one target, so taking the link away empties it completely.
    EXPECT_EQ(usedRoutes(), 0) << "the link is gone and the route emptied";
    EXPECT_FLOAT_EQ(raw("mod1Enabled"), 0.0f);
    EXPECT_EQ(status(), "UNASSIGNED: LFO 1 -> " + targetName(oscPitch));
    EXPECT_FALSE(editor->isQuickModAssignmentArmed()) << "one hit without Ctrl disarms";

    // The first hit disarmed the tool, so it has to be armed again. The same click on the same
    // knob now creates the link, and the emptied route 0 is taken for it.
    click("quickMod.assign");
    clickOn(pitch);
    EXPECT_EQ(routeSource(0), lfo1);
    EXPECT_EQ(routeTarget(0), oscPitch);
    EXPECT_TRUE(status().startsWith("MOD 1: LFO 1 -> ")) << status();
}

TEST_F(DragToAssign, UnassignModeReportsATargetWithoutALink)
{
    route(0, lfo1, oscPitch, 0, 50.0f, 1.0f);
    // The route was written directly into the state. The refresh lets the editor see it before the
    // unassign button is expected to be enabled.
    editor->refreshModulationTargetRanges();
    ASSERT_TRUE(editor->getQuickModUnassign().isEnabled());
    click("quickMod.unassign");
    EXPECT_TRUE(editor->isQuickModAssignmentArmed());
    EXPECT_TRUE(editor->getModulationTargets().mode.removeMode);
    EXPECT_TRUE(editor->getQuickModUnassign().getToggleState());
    EXPECT_EQ(editor->getQuickModAssign().getButtonText(), "DRAG MOD");
    EXPECT_EQ(status(), "UNASSIGN: " + sourceText(lfo1) + " > click a green destination");

    // LFO 1 drives only the pitch, so a click on the wave knob finds nothing to remove. That is
    // reported as a plain message, not as an error.
    clickOn(overlayOver(waveKnob));
    EXPECT_EQ(status(), "NO LINK: this destination is not assigned to " + sourceText(lfo1));
    EXPECT_TRUE(status().endsWith("  [G/P]"));
    EXPECT_FALSE(editor->isHeaderStatusError());
    EXPECT_EQ(usedRoutes(), 1) << "nothing created in unassign mode";

    EXPECT_FALSE(editor->isQuickModAssignmentArmed()) << "the hit without Ctrl disarmed";

    // DRAG MOD while unassigning: cancelled, then armed for assigning.
    click("quickMod.unassign");
    ASSERT_TRUE(editor->getModulationTargets().mode.removeMode);
    click("quickMod.assign");
    EXPECT_EQ(status(), "MOD ASSIGNMENT CANCELLED");
    EXPECT_TRUE(editor->isQuickModAssignmentArmed());
    EXPECT_FALSE(editor->getModulationTargets().mode.removeMode);
    EXPECT_EQ(editor->getQuickModAssign().getButtonText(), "SELECT TARGET");
}

TEST_F(DragToAssign, AFullMatrixRefusesWithoutWriting)
{
    // Every route gets a different source and target from those dropped below, so there is neither
    // a matching route to reuse nor an empty one.
    for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
        route(r, env2, oscWave, 0, 10.0f, 1.0f);
    // Filling the matrix goes through undoable edits. Clearing them here means that a step found
    // at the end could only come from the refused drop.
    processor->getUndoManager().clearUndoHistory();
    overlayOver(pitchKnob).itemDropped(drag(lfo1));
    EXPECT_EQ(status(), "MATRIX FULL: remove or reuse a route before assigning.");
    EXPECT_TRUE(editor->isHeaderStatusError());
    // Looks at every route, since a refused drop must not overwrite any of them.
    for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
        ASSERT_EQ(routeTarget(r), oscWave) << r;
    EXPECT_FALSE(processor->getUndoManager().canUndo()) << "no write, no undo step";
}

TEST_F(DragToAssign, ANewMacroRouteGetsEightyFiveAndItsRange)
{
    editor->createModulationRoute(macro1, oscPitch, 0);
    EXPECT_FLOAT_EQ(raw("mod1Amount"), 85.0f);
    const auto range = processor->getMacroRouteRange(0);
    EXPECT_TRUE(range.enabled);
    EXPECT_FLOAT_EQ(range.minimum, 0.0f);
    // The range of a macro route is a fraction where the amount is a percentage: 85 becomes 0 to
    // 0.85. The status shows it as 0.0%..85.0%.
    EXPECT_NEAR(range.maximum, 0.85f, 1e-6f);
    EXPECT_EQ(status(), "MOD 1: Macro 1 -> " + targetName(oscPitch) + "  0.0%..85.0%");
    EXPECT_EQ(editor->getQuickModSource().getSelectedId(), macro1 + 1) << "the combo follows the source";
}

TEST_F(DragToAssign, ALeftoverAmountBelowATenthOfAPercentIsReplacedOthersStay)
{
    const struct
    {
        // The amount found in the empty route, and the one expected after assigning. 0.0005 lies
        // below the limit of a tenth of a percent and becomes 85; -40 has a larger size and stays,
        // sign included.
        float left, expected;
        const char* text;
    } cases[] = { { 0.0005f, 85.0f, "  +85.0%" }, { -40.0f, -40.0f, "  -40.0%" } };
    for (const auto& c : cases)
    {
        // Without this the second pass would find the link made by the first and reuse it, and the
        // case of an empty route with a leftover amount would not be tested.
        editor->clearMatrixRoute(0);
        set("mod1Amount", c.left); // an empty route with only an amount
        editor->createModulationRoute(lfo1, oscPitch, 0);
        EXPECT_FLOAT_EQ(raw("mod1Amount"), c.expected) << c.left;
        EXPECT_TRUE(status().endsWith(c.text)) << status();
        // The source is an LFO, so no macro range may be switched on for the route.
        EXPECT_FALSE(processor->getMacroRouteRange(0).enabled);
    }
}

TEST_F(DragToAssign, RemovingTheSynthTargetOfATwoTargetRouteKeepsItAndItsSwitch)
{
    constexpr int fxMix = 3; // "FX Slot 1 Mix"
    route(4, macro1, oscPitch, fxMix, 30.0f, 1.0f);
    processor->setMacroRouteRange(4, 0.1f, 0.4f, true);
    // Names only the synth target, with 0 for the FX side. The route must lose that half alone and
    // keep its source, its FX target, its switch and its macro range.
    ASSERT_TRUE(editor->unassignModulationDestination(macro1, oscPitch, 0));
    EXPECT_EQ(routeSource(4), macro1);
    EXPECT_EQ(routeTarget(4), 0);
    EXPECT_EQ(routeFx(4), fxMix);
    EXPECT_FLOAT_EQ(raw("mod5Enabled"), 1.0f) << "it keeps working for its FX target";
    EXPECT_TRUE(processor->getMacroRouteRange(4).enabled);
    EXPECT_EQ(static_cast<int>(editor->getProperties()["quickMod.lastRemovedRoute"]), 4);

    // Switched off, it stays off.
    route(5, lfo1, oscPitch, fxMix, 30.0f, 0.0f);
    // The other way round: only the FX target is removed, and the synth target stays.
    ASSERT_TRUE(editor->unassignModulationDestination(lfo1, 0, fxMix));
    EXPECT_EQ(routeTarget(5), oscPitch);
    EXPECT_FLOAT_EQ(raw("mod6Enabled"), 0.0f);

    // Route 5 still holds LFO 1, but on the pitch. A source that is in use isn't enough; the
    // destination has to match as well.
    EXPECT_FALSE(editor->unassignModulationDestination(lfo1, oscWave, 0)) << "no link: nothing changed";
    EXPECT_FALSE(editor->unassignModulationDestination(49, oscPitch, 0));
}

TEST_F(DragToAssign, CtrlKeepsTheToolArmedAndReleasingItDisarms)
{
    // click() takes no modifiers, so Ctrl has to be in JUCE's current state before the button is
    // pressed.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    click("quickMod.assign");
    ASSERT_TRUE(editor->isQuickModAssignmentArmed());
    EXPECT_TRUE(static_cast<bool>(editor->getQuickModAssign().getProperties()["multiAssign"]));

    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
    // Both hits carry Ctrl, so the tool stays armed between them and the links land in routes 0
    // and 1, in the order of the clicks.
    clickOn(overlayOver(pitchKnob), ctrl);
    clickOn(overlayOver(waveKnob), ctrl);
    EXPECT_TRUE(editor->isQuickModAssignmentArmed());
    EXPECT_EQ(routeTarget(0), oscPitch);
    EXPECT_EQ(routeTarget(1), oscWave);

    // Delivers the release of Ctrl by hand, as no real keyboard is involved. It must both disarm
    // the tool and clear the multi-assign property.
    editor->modifierKeysChanged(juce::ModifierKeys());
    EXPECT_FALSE(editor->isQuickModAssignmentArmed());
    EXPECT_FALSE(static_cast<bool>(editor->getQuickModAssign().getProperties()["multiAssign"]));

    // Ctrl pressed while armed turns a single assignment into several.
    juce::ModifierKeys::currentModifiers = {};
    // Armed without Ctrl this time, so multi-assign can only come from the key change that
    // follows.
    click("quickMod.assign");
    editor->modifierKeysChanged(ctrl);
    EXPECT_TRUE(editor->getModulationTargets().mode.multiAssign);
    // A drop while Ctrl is held leaves the tool armed.
    juce::ModifierKeys::currentModifiers = ctrl;
    // A drop has no modifiers of its own; the held Ctrl is the one put into the current state just
    // above.
    overlayOver(pitchKnob).itemDropped(drag(env2));
    EXPECT_TRUE(editor->isQuickModAssignmentArmed());
}

TEST_F(DragToAssign, ADragBegunInUnassignModeDisarmsItAndSelectsTheDraggedSource)
{
    route(0, lfo1, oscPitch, 0, 50.0f, 1.0f);
    editor->refreshModulationTargetRanges();
    click("quickMod.unassign");
    ASSERT_TRUE(editor->getModulationTargets().mode.removeMode);

    // Drags another source than the selected LFO 1, so the combo has to move. Its id is the source
    // plus 1, hence macro1 + 2 below.
    editor->dragOperationStarted(drag(macro1 + 1));
    EXPECT_FALSE(editor->isQuickModAssignmentArmed());
    EXPECT_FALSE(editor->getModulationTargets().mode.removeMode);
    EXPECT_TRUE(editor->getModulationTargets().mode.dragging);
    EXPECT_EQ(editor->getQuickModSource().getSelectedId(), macro1 + 2);
    // The tool is disarmed at this point, so it is the running drag alone that shows the targets.
    // They hide again when it ends.
    EXPECT_TRUE(overlayOver(pitchKnob).isVisible()) << "targets show while the drag runs";

    editor->dragOperationEnded(drag(macro1 + 1));
    EXPECT_FALSE(editor->getModulationTargets().mode.dragging);
    EXPECT_FALSE(overlayOver(pitchKnob).isVisible());

    // Other drags leave the tool alone.
    editor->dragOperationStarted({ "fx-slot:3", nullptr, { 0, 0 } });
    // The description names an FX slot instead of a modulation source, so it must not start the
    // dragging mode.
    EXPECT_FALSE(editor->getModulationTargets().mode.dragging);
}

TEST_F(DragToAssign, AnAssignmentAndAnUnassignmentAreOneUndoStepEach)
{
    auto& undo = processor->getUndoManager();
    editor->createModulationRoute(lfo1, oscPitch, 0);
    EXPECT_EQ(undo.getUndoDescription(), "Assign modulation route");
    editor->unassignModulationDestination(lfo1, oscPitch, 0);
    EXPECT_EQ(undo.getUndoDescription(), "Unassign modulation destination");
    // Takes back the unassignment only. Source, target and switch return together, which shows
    // that they were written as one step.
    undo.undo();
    EXPECT_EQ(routeSource(0), lfo1);
    EXPECT_EQ(routeTarget(0), oscPitch);
    EXPECT_FLOAT_EQ(raw("mod1Enabled"), 1.0f);
    // The second undo takes back the assignment. Two undos for two actions leave the matrix empty,
    // so neither action was split.
    undo.undo();
    EXPECT_EQ(usedRoutes(), 0);
}

TEST_F(DragToAssign, AHiddenControlIsBlockedAndArmingEndsMidiLearn)
{
    auto& pitch = overlayOver(pitchKnob);
    // Another page hides the knob. The overlay was fetched before that and is dropped on directly,
    // as a drag that outlasts a page change would do.
    editor->showEditorPage(static_cast<int>(Tab::routing));
    pitch.itemDropped(drag(lfo1));
    EXPECT_EQ(status(), "ROUTE BLOCKED: this control is inactive in the current mode.");
    EXPECT_TRUE(editor->isHeaderStatusError());
    EXPECT_EQ(usedRoutes(), 0);

    editor->showEditorPage(static_cast<int>(Tab::synth));
    editor->setMidiLearnMode(true, false);
    // Without overlays the loop below would check nothing and pass, so the test stops here if
    // there are none.
    ASSERT_FALSE(editor->getMidiLearnOverlays().empty());
    click("quickMod.assign");
    // Only one of the two modes may be active: arming must end MIDI learn, hide all its overlays
    // and release its button.
    EXPECT_FALSE(editor->isKnobMidiLearnOn());
    for (const auto& overlay : editor->getMidiLearnOverlays())
        EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(dynamic_cast<juce::Button*>(find("midi.learn"))->getToggleState());
}

TEST_F(DragToAssign, ArmedFooterAndTargetsPicture)
{
    route(0, lfo1, oscPitch, 0, 60.0f, 1.0f);
    editor->refreshModulationTargetRanges();
    click("quickMod.assign");
    // Taken once and cut twice, so both pictures show the same moment. The rectangles are in the
    // picture's pixels and must follow any change to the layout.
    const auto shot = picture();
    lf::expectMatchesGolden(shot.getClippedImage({ 0, 60, 800, 420 }), "drag_to_assign_armed_targets");
    lf::expectMatchesGolden(shot.getClippedImage({ 690, 968, 430, 32 }), "drag_to_assign_armed_footer");
}
