// The ROUTING page as VECTOR / MOTION and the direct workspaces FILTERS,
// SOURCE SETUP and VOICE / KEYBOARD, driven through the real processor and
// editor: motion controls against the motion parameters, shape picks as undo
// steps, base-position re-binding, filter topology and route boxes, where the
// borrowed controls live on each tab, and pictures of every form.
#include "tests/ui/editor/EditorTestKit.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"

#include "ui/filters/FilterInputSelection.h"
#include "ui/filters/Tembra3FilterCircuitPanel.h"
#include "ui/synth/Tembra3InstrumentSetupPanel.h"
#include "ui/vector/Tembra3VectorPad.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
using RoutingPage = tembra::ui::pages::RoutingPage;
using Rect = juce::Rectangle<int>;

namespace
{
// Sets parameters directly, moves a test clock, calls the editor's timer callback by hand and then
// reads enablement, bounds, parents and stored values. The editor catches up with a parameter on a
// tick, so a test that sets one must tick before it looks at the widgets: 16 ms for the motion
// controls, 125 ms for the filter routes. The routing page owns combo boxes that other tabs
// borrow, which is why routing() and box() are used whatever tab is showing. Picks made in a
// widget go the other way and are checked in the stored values and the undo history.
class DirectWorkspaces : public EditorFixture
{
protected:
    DirectWorkspaces() { open(); }

    RoutingPage& routing() { return editor->getTabPageControls().routing; }
    tembra::ui::pages::DirectWorkspaces& spaces() { return editor->getDirectWorkspaces(); }
    juce::ComboBox& box(int b) { return routing().box(b).combo; }

    // Takes the parameter's own value, not the normalised 0 to 1 one, so a choice is set by its
    // index.
    void set(const juce::String& id, float value) { processor->setParameterActualValueOnMessageThread(id, value); }
    // The ID must belong to an existing parameter, because JUCE returns a null pointer for an
    // unknown one and it is dereferenced here.
    float stored(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }

    void show(Tab tab)
    {
        editor->showEditorPage(static_cast<int>(tab));
        // Lays the editor out again straight away, so parents and bounds can be read without
        // waiting for a tick.
        editor->resized();
    }

    // One editor tick; with `slow` far enough on for the slow pass too.
    void tick(double ms = 16.0)
    {
        // The clock moves before the callback runs, so this same call already sees the new time.
        clock.advance(ms);
        editor->timerCallback();
    }

    // Publishes a straight diagonal with evenly spaced times. Three points give t = 0, 0.5 and 1,
    // which are (-0.5, 0.5), (0, 0) and (0.5, -0.5). With no points the loop does not run and an
    // empty path is published.
    void publishPath(int points)
    {
        tembra::RecordedVectorPath path;
        path.count = points;
        for (int i = 0; i < points; ++i)
        {
            // The lower bound of 1 keeps a single point from dividing by zero; it gets t = 0.
            const float t = static_cast<float>(i) / static_cast<float>(std::max(1, points - 1));
            path.points[static_cast<size_t>(i)] = { t - 0.5f, 0.5f - t };
            path.times[static_cast<size_t>(i)] = t;
        }
        processor->getVectorMotionPathState().set(path, nullptr);
    }

    void expectPicture(juce::Component& page, const juce::String& golden)
    {
        // The scale of 1.0 makes the picture exactly as large as the page, so its size does not
        // depend on the display.
        lf::expectMatchesGolden(page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f), golden);
    }

    juce::Component& workspace(Tab tab) { return *editor->getPageTabs().getTabContentComponent(static_cast<int>(tab)); }
};

// Returns the texts in menu order, so one comparison checks wording, order and number of items
// together.
juce::StringArray itemTexts(const juce::ComboBox& combo)
{
    juce::StringArray texts;
    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add(combo.getItemText(i));
    return texts;
}
} // namespace

TEST_F(DirectWorkspaces, RecordedMotionWithoutAPublishedPathKeepsThePathToolsGreyed)
{
    show(Tab::routing);
    auto& r = routing();
    // These are the controls that need a path to work on. Entries 1 and 3 of pathFiles are left
    // out because they must stay usable without one, as checked below.
    juce::Component* pathTools[] = { &r.flipX, &r.flipY, &r.pathModes[0], &r.pathModes[1], &r.pathModes[2],
                                     &r.knob(19).knob, &r.knob(20).knob, &r.pathFiles[0], &r.pathFiles[2] };
    // A single point counts as no path, just like an empty one, even though the recorded switch is
    // on.
    for (int points : { 0, 1 })
    {
        publishPath(points);
        set("vectorMotionRecorded", 1.0f);
        tick();
        for (auto* control : pathTools)
            EXPECT_FALSE(control->isEnabled()) << control->getComponentID() << " with " << points << " points";
        EXPECT_TRUE(r.pathFiles[1].isEnabled());
        EXPECT_TRUE(r.pathFiles[3].isEnabled());
        EXPECT_FALSE(box(RoutingPage::shape).isItemEnabled(5));
        // Without a usable path the box keeps the rotation names, although the recorded parameter
        // is already 1.
        EXPECT_EQ(itemTexts(box(RoutingPage::direction)), juce::StringArray({ "Clockwise", "Counter-clockwise" }));
    }

    // A real recording brings every tool and the recorded direction names.
    publishPath(3);
    // The recorded switch is still on from the loop, so publishing the path is the only change
    // this tick has to notice.
    tick();
    for (auto* control : pathTools)
        EXPECT_TRUE(control->isEnabled()) << control->getComponentID();
    EXPECT_TRUE(box(RoutingPage::shape).isItemEnabled(5));
    EXPECT_EQ(box(RoutingPage::shape).getSelectedId(), 5);
    EXPECT_EQ(itemTexts(box(RoutingPage::direction)), juce::StringArray({ "Forward", "Reverse" }));

    // Step interpolation turns SMOOTH and RETURN off, rate sync swaps SYNC RATE and MOTION RATE.
    set("vectorMotionInterpolationV84", 1.0f);
    set("vectorMotionRateMode", 1.0f);
    tick();
    EXPECT_FALSE(r.knob(19).knob.isEnabled());
    EXPECT_FALSE(r.knob(18).knob.isEnabled());
    // This knob needs the path but not smooth interpolation; that it stays on shows that the step
    // setting does not grey the whole group.
    EXPECT_TRUE(r.knob(20).knob.isEnabled());
    // The two rate controls exclude each other: with the rate mode at 1 the box is live and the
    // knob is grey.
    EXPECT_TRUE(box(RoutingPage::syncRate).isEnabled());
    EXPECT_FALSE(r.knob(9).knob.isEnabled());
}

TEST_F(DirectWorkspaces, FlipAndPlaybackButtonsAreOneUndoStepEachAndShowTheirState)
{
    // The path tools are greyed without a path of at least two points, so one is published before
    // they are used.
    publishPath(4);
    set("vectorMotionRecorded", 1.0f);
    show(Tab::routing);
    tick();
    auto& undo = processor->getUndoManager();

    // Calling the handler directly does not flip the button as a mouse click might, so the toggle
    // state checked below has to come from the editor's own update.
    routing().flipX.onClick();
    EXPECT_EQ(stored("vectorMotionFlipX"), 1.0f);
    EXPECT_TRUE(routing().flipX.getToggleState());
    EXPECT_EQ(undo.getUndoDescription(), "Flip Vector path");

    routing().pathModes[2].onClick();
    EXPECT_EQ(stored("vectorMotionPlayback"), 2.0f);
    EXPECT_TRUE(routing().pathModes[2].getToggleState());
    EXPECT_FALSE(routing().pathModes[0].getToggleState());
    EXPECT_EQ(undo.getUndoDescription(), "Vector path playback mode");

    // Undo runs newest first, so the playback mode goes back before the flip. Two calls are enough
    // only if each button made a single step.
    undo.undo();
    undo.undo();
    // No tick follows the undo here, so the widgets are brought up to date by hand.
    editor->syncRoutingVectorUi();
    EXPECT_EQ(stored("vectorMotionFlipX"), 0.0f);
    EXPECT_EQ(stored("vectorMotionPlayback"), 0.0f);
    EXPECT_FALSE(routing().flipX.getToggleState());
}

TEST_F(DirectWorkspaces, ShapePicksWriteTheirOwnParametersAsOneUndoStep)
{
    set("vectorMotionShape", 2.0f);
    set("vectorMotionShapeV84", 3.0f);
    show(Tab::routing);
    tick();
    // In the V84 cases used here the item ID is the stored value plus 5: 3 shows item 8, and
    // picking item 12 further down stores 7. The basic shape 2 stays hidden behind it.
    EXPECT_EQ(box(RoutingPage::shape).getSelectedId(), 8); // V84 3 reads as "Horizontal"
    auto& undo = processor->getUndoManager();
    processor->getParameterState().copyState(); // the seeds land outside the picks' steps
    // Cleared only after the flush above; in the other order the flushed values would land in the
    // fresh history and canUndo() would still be true at the end.
    undo.clearUndoHistory();

    struct Pick
    {
        int item;
        // The values expected in vectorMotionRecorded and vectorMotionShapeV86 after the pick.
        float recorded, atom;
    };
    // Item 5 turns the recorded path on. Item 14 then has to turn it off again and set V86, so the
    // second pick changes two parameters in one step.
    for (const auto& pick : { Pick { 5, 1.0f, 0.0f }, Pick { 14, 0.0f, 1.0f } })
    {
        box(RoutingPage::shape).setSelectedId(pick.item, juce::sendNotificationSync);
        EXPECT_EQ(stored("vectorMotionRecorded"), pick.recorded) << pick.item;
        EXPECT_EQ(stored("vectorMotionShapeV86"), pick.atom) << pick.item;
        // The shape and V84 values set at the start stay in place under both picks.
        EXPECT_EQ(stored("vectorMotionShape"), 2.0f) << pick.item;
        EXPECT_EQ(stored("vectorMotionShapeV84"), 3.0f) << pick.item;
        EXPECT_EQ(undo.getUndoDescription(), "Select Vector Motion shape");
    }
    // Each pick is one step: two undos restore the starting shape.
    undo.undo();
    // A single undo takes back both changes of the second pick: V86 returns to 0 and the recorded
    // path is on again.
    EXPECT_EQ(stored("vectorMotionShapeV86"), 0.0f);
    EXPECT_EQ(stored("vectorMotionRecorded"), 1.0f);
    undo.undo();
    EXPECT_EQ(stored("vectorMotionRecorded"), 0.0f);
    // An empty history here proves that neither pick left an extra step behind.
    EXPECT_FALSE(undo.canUndo());

    // A generated shape resets the additional shapes and writes its own.
    box(RoutingPage::shape).setSelectedId(2, juce::sendNotificationSync);
    // Item 2 stores 1 as the basic shape and takes V84 from 3 back to 0, since a V84 value left in
    // place would go on deciding what the box shows.
    EXPECT_EQ(stored("vectorMotionShape"), 1.0f);
    EXPECT_EQ(stored("vectorMotionShapeV84"), 0.0f);
    box(RoutingPage::shape).setSelectedId(12, juce::sendNotificationSync);
    EXPECT_EQ(stored("vectorMotionShapeV84"), 7.0f);
    EXPECT_EQ(stored("vectorMotionShape"), 1.0f);
}

TEST_F(DirectWorkspaces, SquareKeepsTheBasicShapeReselectingWritesNothingAndFlipsAreStepsOfTheirOwn)
{
    set("vectorMotionShape", 1.0f);
    show(Tab::routing);
    tick();
    auto& undo = processor->getUndoManager();
    processor->getParameterState().copyState();
    undo.clearUndoHistory();

    box(RoutingPage::shape).setSelectedId(6, juce::sendNotificationSync); // "Square"
    // Item 6 stores V84 = 1 and leaves the basic shape at the 1 set above.
    EXPECT_EQ(stored("vectorMotionShapeV84"), 1.0f);
    EXPECT_EQ(stored("vectorMotionShape"), 1.0f);

    // Counts every parameter change the processor reports, so a write is noticed whichever
    // parameter it goes to.
    struct Writes : juce::AudioProcessorListener
    {
        int count = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++count; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } writes;
    processor->addListener(&writes);
    // The handler is called directly because selecting the item that is already selected sends no
    // notification.
    box(RoutingPage::shape).onChange(); // the same item again
    // The listener lives on this function's stack and must be taken off before it goes away;
    // removing it here also keeps the flips below out of the count.
    processor->removeListener(&writes);
    EXPECT_EQ(writes.count, 0);

    undo.clearUndoHistory();
    routing().flipX.onClick();
    // Two flips bring the value back to 0, yet each must remain its own step. Merged into one they
    // would cancel out, and the first undo could not show 1.
    routing().flipX.onClick();
    EXPECT_EQ(stored("vectorMotionFlipX"), 0.0f);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(stored("vectorMotionFlipX"), 1.0f);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(stored("vectorMotionFlipX"), 0.0f);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(DirectWorkspaces, SceneSettingsRebindTheBaseKnobsOnTheNextTick)
{
    show(Tab::routing);
    // The references are taken once and used throughout, because a re-bind gives the same slider
    // another parameter and does not replace the slider.
    auto& x = routing().knob(6).knob;
    auto& y = routing().knob(7).knob;
    // Reads the parameter ID kept in the slider's properties, which tells what the knob edits
    // apart from what it is called.
    const auto bound = [](juce::Slider& knob) { return knob.getProperties()["parameterId"].toString(); };

    // Without its own XY the scene leaves the knobs on the shared base position.
    set("sceneFactoryMap", 0.0f);
    set("sceneCustomEnabled", 1.0f);
    set("sceneOwnXY", 0.0f);
    tick();
    EXPECT_EQ(bound(x), "vectorX");
    EXPECT_EQ(bound(y), "vectorY");

    set("sceneOwnXY", 1.0f);
    tick();
    EXPECT_EQ(bound(x), "scenePosition3X");
    EXPECT_EQ(bound(y), "scenePosition3Y");
    EXPECT_EQ(x.getName(), "scenePosition3X");
    // The knob now edits the custom bank's position.
    x.setValue(x.getMinimum() + 0.25 * (x.getMaximum() - x.getMinimum()), juce::sendNotificationSync);
    // Checks that the value reaches the new parameter and that not only the label changed. The
    // small tolerance covers the step from double to float.
    EXPECT_NEAR(stored("scenePosition3X"), static_cast<float>(x.getValue()), 1.0e-3f);
}

TEST_F(DirectWorkspaces, MainSumInputGreysThePair34TopologyAndEveryFilter34Route)
{
    show(Tab::filters);
    editor->showFilterPair(true);
    auto& boxes = spaces().filter34Boxes;
    // The four oscillator boxes, 2 to 5, followed by sub and noise.
    const int routes[] = { 2, 3, 4, 5, RoutingPage::subRoute, RoutingPage::noiseRoute };

    // Combo item IDs start at 1 and the parameter at 0, so item 2 stores 1. No tick is needed
    // before the checks because the pick itself updates the other boxes.
    spaces().inputBox.setSelectedId(2, juce::sendNotificationSync); // "Main sum after Filters 1 + 2"
    EXPECT_EQ(stored("filter34Input"), 1.0f);
    EXPECT_TRUE(boxes[0].isEnabled());
    EXPECT_FALSE(boxes[1].isEnabled());
    EXPECT_FALSE(boxes[2].isEnabled());
    for (int b : routes)
        for (int item : { 3, 4, 7 })
            EXPECT_FALSE(box(b).isItemEnabled(item)) << b << " item " << item;

    // Source routes: Split greys FILTER ROUTING and SERIAL INPUTS; Off + Parallel only SERIAL INPUTS.
    spaces().inputBox.setSelectedId(1, juce::sendNotificationSync);
    set("filter34SplitMode", 1.0f);
    // The split mode changed through its parameter and not through a box, so the greying only
    // follows on the slow pass.
    tick(125.0);
    EXPECT_FALSE(boxes[0].isEnabled());
    EXPECT_TRUE(boxes[1].isEnabled());
    EXPECT_FALSE(boxes[2].isEnabled());
    set("filter34SplitMode", 0.0f);
    set("filter34Routing", 0.0f);
    tick(125.0);
    EXPECT_TRUE(boxes[0].isEnabled());
    EXPECT_FALSE(boxes[2].isEnabled());
    set("filter34Routing", 1.0f);
    tick(125.0);
    EXPECT_TRUE(boxes[2].isEnabled());
    // The routes greyed by the main sum input must come back once the source routes are chosen
    // again; item 7 stands for them here.
    for (int b : routes)
        EXPECT_TRUE(box(b).isItemEnabled(7)) << b;
}

TEST_F(DirectWorkspaces, SplitModeGreysThePair12ColumnAndOscillatorBothWithinOneSlowPass)
{
    show(Tab::home); // the rule holds whatever tab shows
    set("filterRouting", 1.0f);
    tick(125.0);
    // Both boxes are live with serial routing, so the greying that follows can only come from the
    // split mode.
    EXPECT_TRUE(box(RoutingPage::filterRouting).isEnabled());
    EXPECT_TRUE(box(RoutingPage::serialInputs).isEnabled());

    set("filterSplitMode", 1.0f);
    tick(125.0);
    EXPECT_FALSE(box(RoutingPage::filterRouting).isEnabled());
    EXPECT_FALSE(box(RoutingPage::serialInputs).isEnabled());
    // The override stays usable in split mode, unlike the two boxes around it.
    EXPECT_TRUE(box(RoutingPage::splitOverride).isEnabled());
    for (int b = 2; b <= 5; ++b)
        EXPECT_FALSE(box(b).isItemEnabled(5)) << b;
    // Only the four oscillator boxes lose item 5; sub and noise can still pick it while split is
    // on.
    EXPECT_TRUE(box(RoutingPage::subRoute).isItemEnabled(5));
    EXPECT_TRUE(box(RoutingPage::noiseRoute).isItemEnabled(5));

    set("filterSplitMode", 0.0f);
    set("filterRouting", 0.0f);
    tick(125.0);
    EXPECT_TRUE(box(RoutingPage::filterRouting).isEnabled());
    EXPECT_FALSE(box(RoutingPage::serialInputs).isEnabled()); // parallel
    EXPECT_TRUE(box(2).isItemEnabled(5));
}

TEST_F(DirectWorkspaces, Pair34MovesTheRouteBoxes64LowerAndSwapsTheColumn)
{
    show(Tab::filters);
    editor->showFilterPair(false);
    const int routes[] = { 2, 3, 4, 5, RoutingPage::subRoute, RoutingPage::noiseRoute };
    // The rectangles are copied before the switch, because the same boxes are moved and not
    // replaced.
    std::vector<Rect> before;
    for (int b : routes)
        before.push_back(box(b).getBounds());
    EXPECT_EQ(before[0], Rect(1180, 408, 174, 26));
    EXPECT_EQ(before[5], Rect(1382, 544, 174, 26));
    EXPECT_TRUE(box(RoutingPage::filterRouting).isVisible());
    EXPECT_FALSE(spaces().inputBox.isVisible());

    auto* pair34 = dynamic_cast<juce::Button*>(tembra::test::editor::findById(workspace(Tab::filters), "filters.oscillators"));
    ASSERT_NE(pair34, nullptr);
    pair34->onClick();
    // Only the height changes: the first box goes from y 408 to 472 and the noise box from 544 to
    // 608, both at the same x and size.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(box(routes[i]).getBounds(), before[i].translated(0, 64)) << routes[i];
    EXPECT_FALSE(box(RoutingPage::filterRouting).isVisible());
    EXPECT_TRUE(spaces().inputBox.isVisible());
    EXPECT_EQ(spaces().inputBox.getBounds(), Rect(1180, 188, 376, 26));
    EXPECT_EQ(spaces().filter34Boxes[2].getBounds(), Rect(1180, 380, 376, 26));
    EXPECT_TRUE(pair34->getToggleState());
    EXPECT_TRUE(editor->getFilterCircuitPanel(1)->isVisible());
    EXPECT_FALSE(editor->getFilterCircuitPanel(0)->isVisible());
}

TEST_F(DirectWorkspaces, RouteBoxesFollowAutomationUndoAndPresetsWithin125Ms)
{
    show(Tab::filters);
    // Boxes 2 to 5 follow the oscillators in order, so box 3 belongs to osc2.
    auto& oscB = box(3);
    tick(125.0);
    EXPECT_EQ(oscB.getSelectedId(), tembra::ui::selectedFilterInput(*processor, "osc2"));

    // Automation: the host moves osc2 to filter 4.
    set("osc2SourceFilter", 2.0f);
    tick(125.0);
    EXPECT_EQ(oscB.getSelectedId(), 4);

    // A pick in the box, then undo.
    processor->getUndoManager().beginNewTransaction();
    // The new transaction opened just before keeps this pick apart from the earlier automation, so
    // the undo returns to item 4 and not further back.
    oscB.setSelectedId(6, juce::sendNotificationSync); // Direct
    EXPECT_EQ(tembra::ui::selectedFilterInput(*processor, "osc2"), 6);
    processor->getUndoManager().undo();
    tick(125.0);
    EXPECT_EQ(oscB.getSelectedId(), tembra::ui::selectedFilterInput(*processor, "osc2"));
    // The literal 4 is checked as well, because the comparison above would still pass if the box
    // and the helper were wrong in the same way.
    EXPECT_EQ(oscB.getSelectedId(), 4);

    // A whole new state, as a preset load writes it.
    set("osc2SourceFilter", 0.0f);
    set("osc2FilterRoute", 2.0f);
    tick(125.0);
    // Two parameters feed this one box: osc2SourceFilter at 2 showed item 4, and at 0 the
    // osc2FilterRoute value of 2 shows item 5.
    EXPECT_EQ(oscB.getSelectedId(), 5);
}

TEST_F(DirectWorkspaces, SourceSetupLayersPutTheVoicePanelBesideTheSetUpPanel)
{
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::layers), false);
    auto& setup = workspace(Tab::sourceSetup);
    auto& voicePanel = *spaces().voicePanel;
    EXPECT_EQ(voicePanel.getParentComponent(), &setup);
    // The set-up panel ends at x 1020, so 32 pixels stay free between it and the voice panel.
    EXPECT_EQ(voicePanel.getBounds(), Rect(1052, 110, 500, 420));
    EXPECT_EQ(spaces().sourceSetupPanel->getBounds(), Rect(20, 110, 1000, 470));
    EXPECT_EQ(spaces().sourceSetupPanel->getView(), Tembra3InstrumentSetupPanel::View::layers);
    auto& quality = routing().box(RoutingPage::quality);
    EXPECT_EQ(quality.combo.getParentComponent(), &setup);
    EXPECT_EQ(quality.combo.getBounds(), Rect(1302, 255, 220, 30));
    EXPECT_FALSE(editor->getTabPageControls().synth.keyboard->isVisible());

    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::unison), false);
    // Only the layers view borrows the voice panel. In the unison view it goes back to its own tab
    // although SOURCE SETUP is still showing, and the set-up panel takes the full width.
    EXPECT_EQ(voicePanel.getParentComponent(), &workspace(Tab::voiceKeyboard));
    EXPECT_EQ(voicePanel.getX(), 20);
    EXPECT_EQ(spaces().sourceSetupPanel->getBounds(), Rect(20, 110, 1560, 448));
    // The quality box keeps its place within the voice panel: 250 pixels from the left edge in
    // both views, 1052 + 250 = 1302 there and 20 + 250 = 270 here.
    EXPECT_EQ(quality.combo.getBounds(), Rect(270, 255, 220, 30));

    // Any other tab keeps it on VOICE / KEYBOARD, the set-up view included.
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::layers), false);
    // Leaves straight from the layers view, the one case where the panel has to be handed back on
    // a tab change.
    show(Tab::synth);
    EXPECT_EQ(voicePanel.getParentComponent(), &workspace(Tab::voiceKeyboard));
}

TEST_F(DirectWorkspaces, VoiceKeyboardHostsTheKeyboardMacrosAndMidiControlsUntilPerformanceTakesThemBack)
{
    auto& synth = editor->getTabPageControls().synth;
    auto& performance = editor->getTabPageControls().performance;
    // The learn buttons also depend on the configure mode, so it must be off for their visibility
    // to say something about the tab.
    ASSERT_FALSE(performance.isConfiguring());
    show(Tab::voiceKeyboard);
    auto& voice = workspace(Tab::voiceKeyboard);
    EXPECT_EQ(synth.keyboard->getParentComponent(), &voice);
    EXPECT_TRUE(synth.keyboard->isVisible());
    EXPECT_EQ(synth.keyboard->getBounds(), Rect(34, 526, 1532, 140));
    EXPECT_EQ(synth.keyboardLatch.getBounds(), Rect(34, 684, 96, 28));
    EXPECT_EQ(synth.keyboardRelease.getBounds(), Rect(140, 684, 112, 28));
    // The status fills the rest of the row and ends at 268 + 1298 = 1566, the right edge of the
    // keyboard at 34 + 1532.
    EXPECT_EQ(synth.keyboardStatus.getBounds(), Rect(268, 684, 1298, 28));

    for (size_t i = 0; i < performance.macros.size(); ++i)
    {
        auto& card = performance.macros[i];
        EXPECT_EQ(card.knob.getParentComponent(), &voice) << i;
        // The learn and clear buttons show here without configure mode, whereas the performance
        // page hides the learn button until it is on.
        EXPECT_TRUE(card.learn.isVisible()) << i;
        EXPECT_TRUE(card.clearCc.isVisible()) << i;
    }
    EXPECT_EQ(performance.macros[5].learn.getBounds(), Rect(710, 442, 72, 24));
    EXPECT_EQ(performance.midiChoices[0].combo.getParentComponent(), &voice);
    EXPECT_EQ(performance.midiChoices[0].combo.getBounds(), Rect(358, 804, 164, 28));
    EXPECT_EQ(performance.learnModCc.getBounds(), Rect(1202, 790, 166, 28));
    EXPECT_TRUE(performance.macroChoice.isVisible());
    EXPECT_TRUE(performance.summary.isVisible());

    show(Tab::performance);
    auto& performancePage = workspace(Tab::performance);
    EXPECT_EQ(performance.macros[0].knob.getParentComponent(), &performancePage);
    EXPECT_FALSE(performance.macros[0].learn.isVisible()); // not configuring
    EXPECT_EQ(performance.midiChoices[0].combo.getParentComponent(), &performancePage);
    // The performance page takes back the macros and MIDI controls but not the keyboard, which
    // returns to the synth tab.
    EXPECT_EQ(synth.keyboard->getParentComponent(), &workspace(Tab::synth));

    for (Tab hidden : { Tab::filters, Tab::sourceSetup })
    {
        show(hidden);
        // The keyboard is handed to these pages too but kept invisible, so its parent alone does
        // not tell whether it can be seen.
        EXPECT_EQ(synth.keyboard->getParentComponent(), &workspace(hidden));
        EXPECT_FALSE(synth.keyboard->isVisible());
        EXPECT_FALSE(synth.keyboardLatch.isVisible());
    }
    show(Tab::synth);
    // Visibility has to be switched back on after the tabs that hide the keyboard.
    EXPECT_TRUE(synth.keyboard->isVisible());
}

TEST_F(DirectWorkspaces, EditMacroAssignmentsOpensPerformanceInConfigureMode)
{
    show(Tab::voiceKeyboard);
    auto& performance = editor->getTabPageControls().performance;
    ASSERT_FALSE(performance.isConfiguring());
    // The handler both changes the tab and turns configure mode on, with no tick between the call
    // and the checks.
    spaces().editMacros.onClick();
    EXPECT_EQ(editor->getPageTabs().getCurrentTabIndex(), static_cast<int>(Tab::performance));
    EXPECT_TRUE(performance.isConfiguring());
    spaces().editMacros.onClick(); // already configuring: stays so
    EXPECT_TRUE(performance.isConfiguring());
}

TEST_F(DirectWorkspaces, QualityCaptionNamesTheOwnerOnEveryVisualTick)
{
    show(Tab::voiceKeyboard);
    auto& quality = routing().box(RoutingPage::quality);
    // -1 means that no override is set, so the preset's own quality applies and the caption says
    // so.
    processor->getProjectOptions().setEngineQualityOverride(-1);
    editor->updateVisualFeedback();
    EXPECT_EQ(quality.caption.getText(), "VOICE QUALITY / PRESET");
    processor->getProjectOptions().setEngineQualityOverride(2);
    editor->updateVisualFeedback();
    EXPECT_EQ(quality.caption.getText(), "VOICE QUALITY / OVERRIDE");
    // Override values start at 0 and item IDs at 1: override 2 shows as item 3, and the pick of
    // item 1 below stores 0.
    EXPECT_EQ(quality.combo.getSelectedId(), 3);

    // With the override on, a pick changes the override, not the sound.
    quality.combo.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(processor->getProjectOptions().getEngineQualityOverride(), 0);
    processor->getProjectOptions().setEngineQualityOverride(-1);
    // The caption also follows on an ordinary editor tick, without a direct call to the visual
    // update.
    tick();
    EXPECT_EQ(quality.caption.getText(), "VOICE QUALITY / PRESET");
}

TEST_F(DirectWorkspaces, Pictures)
{
    // Must stay alive until the last picture is taken, as the text in all of them depends on the
    // pinned fonts.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    editor->showFilterWorkspace(0);
    expectPicture(workspace(Tab::filters), "workspace_filters_12");
    // The same page is pictured twice, because switching the pair changes its column, route boxes
    // and circuit panel without changing the tab.
    editor->showFilterPair(true);
    expectPicture(workspace(Tab::filters), "workspace_filters_34");

    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::unison), false);
    expectPicture(workspace(Tab::sourceSetup), "workspace_source_setup_unison");
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::layers), false);
    expectPicture(workspace(Tab::sourceSetup), "workspace_source_setup_layers");

    show(Tab::voiceKeyboard);
    expectPicture(workspace(Tab::voiceKeyboard), "workspace_voice_keyboard");
}

// The circuit pages are built when the workspace first shows them; a state
// loaded into the open editor before that is what they show.
TEST_F(DirectWorkspaces, AStateLoadedBeforeTheFirstVisitIsWhatTheCircuitPagesShow)
{
    using tembra::test::editor::findById;
    // Neither page may exist yet; if one did, the test would only show an update of existing
    // controls and not how they are first built.
    EXPECT_EQ(findById(workspace(Tab::filters), "tone.filterCircuits.filter1.keytrack"), nullptr);
    EXPECT_EQ(findById(workspace(Tab::filters), "tone.filterCircuits.filter3.cutoff"), nullptr);

    juce::MemoryBlock saved;
    set("filter1VectorFormantsV95", 1.0f);
    // The state is saved with the value at 1, and the parameter then goes back to 0. Without that
    // reset, loading would change nothing and the test could pass even if the load did no work.
    processor->getStateInformation(saved);
    set("filter1VectorFormantsV95", 0.0f);
    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    // Lets messages posted by the load be handled before the page is built.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    show(Tab::filters);
    auto* keytrack = dynamic_cast<Tembra3Dial*>(findById(workspace(Tab::filters), "tone.filterCircuits.filter1.keytrack"));
    ASSERT_NE(keytrack, nullptr);
    auto* page12 = keytrack->findParentComponentOfClass<Tembra3FilterCircuitPanel>();
    ASSERT_NE(page12, nullptr);
    EXPECT_TRUE(page12->isVisible());
    // The name tells which parameter the dial was bound to when built. It must match the loaded
    // value of 1, not the 0 that was live just before the load.
    EXPECT_EQ(keytrack->getName(), "filter1VectorVowelStructureV95");
    EXPECT_EQ(findById(workspace(Tab::filters), "tone.filterCircuits.filter3.cutoff"), nullptr); // not shown yet

    auto* pair34 = dynamic_cast<juce::Button*>(findById(workspace(Tab::filters), "filters.oscillators"));
    ASSERT_NE(pair34, nullptr);
    pair34->onClick();
    auto* cutoff = findById(workspace(Tab::filters), "tone.filterCircuits.filter3.cutoff");
    ASSERT_NE(cutoff, nullptr);
    auto* page34 = cutoff->findParentComponentOfClass<Tembra3FilterCircuitPanel>();
    ASSERT_NE(page34, nullptr);
    EXPECT_TRUE(page34->isVisible());
    // The first page is hidden and not destroyed when the pair changes, so the pointer taken
    // earlier can still be used.
    EXPECT_FALSE(page12->isVisible());
}
