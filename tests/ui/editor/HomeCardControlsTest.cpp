// The HOME oscillator and filter cards and the filter cutoff / resonance
// graph inside the real editor: re-binding by engine and circuit, the
// instrument and one-frame cases, the model and response boxes, the
// formant and Bypass rules; the graph's drags, keys, undo steps and pause;
// per-frame refreshes that change nothing. State goes through the processor.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/editor/HomeEditorFixture.h"
#include "engine/oscillators/WavetableBank.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/feedback/SceneLocks.h"
#include "ui/home/Tembra3FilterGraph.h"

#include <cmath>

using tembra::test::editor::HomeEditorFixture;
using tembra::test::editor::findById;

namespace
{
// One table frame of 2048 samples holding a whole number of sine periods, so it loops without a
// jump. At sample 512 harmonic 1 is at sin(pi/2) = 1 and harmonic 3 at sin(3 pi/2) = -1, which
// makes the two frames clearly different.
std::vector<float> sineCycle(int harmonic)
{
    std::vector<float> cycle(2048);
    for (size_t k = 0; k < cycle.size(); ++k)
        cycle[k] = static_cast<float>(
            std::sin(2.0 * juce::MathConstants<double>::pi * harmonic * static_cast<double>(k) / 2048.0));
    return cycle;
}

// Builds a small bank that the processor treats as an instrument instead of a wavetable. The
// region ends at 4096, the length of both channels. The samples are a constant 0.25, since the
// test looks at the card and not at the sound.
std::shared_ptr<const tembra::WavetableBank> instrumentBank()
{
    tembra::SamplePlaybackData instrument;
    instrument.sampleMode = 4;
    instrument.sampleRate = 44100.0;
    instrument.left.assign(4096, 0.25f);
    instrument.right.assign(4096, 0.25f);
    tembra::SampleRegion region;
    region.end = 4096;
    instrument.regions.push_back(region);
    return tembra::WavetableBank::fromSample(std::move(instrument), "keys");
}
} // namespace

// Lookups go by component ID and values through the processor's parameters. After a change made
// directly on the processor or a parameter, a test calls the matching refresh before it reads the
// card.
class HomeCards : public HomeEditorFixture
{
protected:
    Tembra3Dial& dial(const juce::String& id)
    {
        // Dials carry their ID themselves or on their knob.
        if (auto* d = dynamic_cast<Tembra3Dial*>(findById(home(), id)))
            return *d;
        auto* knob = findById(home(), id);
        // Throws instead of returning, because the method hands out a reference and has nothing to
        // give for a missing ID. The message names the ID that was not found.
        if (knob == nullptr || dynamic_cast<Tembra3Dial*>(knob->getParentComponent()) == nullptr)
            throw std::runtime_error(("no dial " + id).toStdString());
        return *dynamic_cast<Tembra3Dial*>(knob->getParentComponent());
    }
    // An unbound dial gives an empty string, so a comparison with an expected ID fails normally
    // instead of following a null pointer.
    juce::String boundId(const Tembra3Dial& d)
    {
        return d.getParameter() != nullptr ? d.getParameter()->getParameterID() : juce::String();
    }
    void refreshAll()
    {
        home().refreshOscillatorWaveControls();
        home().refreshFilterControls();
        home().refreshModulationControls();
    }
    // Filters count from 0 in the code and from 1 in component IDs: graph(0) is
    // "home.filter1.preview".
    Tembra3FilterGraph& graph(int f) { return as<Tembra3FilterGraph>("home.filter" + juce::String(f + 1) + ".preview"); }
    int undoSteps() { return processor->getUndoManager().getUndoDescriptions().size(); }
    // Brings the state tree up to date (as the parameter tree's timer does)
    // and closes the open undo step, so later steps are the graph's alone.
    void settle()
    {
        // copyState() is called for its side effect of flushing pending parameter values into the
        // tree; the copy itself is dropped. It has to come before the new transaction, or values
        // set by the test would be recorded in the step being measured.
        juce::ignoreUnused(tree().copyState());
        processor->getUndoManager().beginNewTransaction();
    }
    juce::String lastUndo() { return processor->getUndoManager().getUndoDescription(); }
};

TEST_F(HomeCards, AnInstrumentOscillatorShowsStartIgnoresPreviewClicksAndHasNoMenu)
{
    auto& preview = as<Tembra3Dashboard::OscillatorPreviewButton>("home.osc1.preview");
    processor->publishOscillatorWavetableBank(0, instrumentBank());
    ASSERT_TRUE(processor->oscillatorUsesInstrument(0));
    home().refreshOscillatorWaveControls();
    auto& position = dial("home.osc1.wave");
    EXPECT_EQ(position.getCaption(), "START");
    EXPECT_EQ(boundId(position), "osc1InstrumentStart");
    EXPECT_TRUE(position.getHelpText().startsWith("Sample start for the next note"));
    EXPECT_EQ(preview.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    // Calls the handler directly, so its effect is there at once and no message loop is needed.
    preview.onClick();
    EXPECT_FALSE(home().isOscillatorPaused(0));
    EXPECT_FALSE(static_cast<bool>(preview.getProperties()["paused"]));
    preview.onPopupMenu();
    // dismissAllActiveMenus() reports whether there was a menu to close, so false proves that the
    // popup request opened none.
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());

    // A table oscillator pauses, says so, and resumes.
    auto& other = as<Tembra3Dashboard::OscillatorPreviewButton>("home.osc2.preview");
    other.onClick();
    EXPECT_TRUE(home().isOscillatorPaused(1));
    EXPECT_TRUE(static_cast<bool>(other.getProperties()["paused"]));
    EXPECT_EQ(other.getTooltip(), "Animation paused. Click to resume. WT POS remains editable.");
    // The refresh also sets tooltips and must not replace the paused text while the oscillator is
    // still paused.
    home().refreshOscillatorWaveControls();
    EXPECT_EQ(other.getTooltip(), "Animation paused. Click to resume. WT POS remains editable.");
    other.onClick();
    EXPECT_FALSE(static_cast<bool>(other.getProperties()["paused"]));
}

TEST_F(HomeCards, AOneFrameTableMakesWtPosReadOnlyWithoutARebind)
{
    set("osc2Engine", 0);
    // Starts with two frames, so the dial is first seen editable and the later read-only state can
    // only come from the change to one frame.
    processor->publishOscillatorWavetableBank(1, tembra::WavetableBank::fromFrames({ sineCycle(1), sineCycle(3) }, "two", false));
    home().refreshOscillatorWaveControls();
    auto& position = dial("home.osc2.wave");
    EXPECT_EQ(position.getCaption(), "WT POS");
    EXPECT_FALSE(position.isReadOnly());
    // Keeps the bound parameter and the rebind count from before the change. The one-frame table
    // must only switch the dial to read-only, leaving it attached to the same parameter.
    const auto* bound = position.getParameter();
    const int rebinds = home().getRefreshCounts().rebinds;

    processor->publishOscillatorWavetableBank(1, tembra::WavetableBank::fromFrames({ sineCycle(1) }, "one", false));
    home().refreshOscillatorWaveControls();
    EXPECT_TRUE(position.isReadOnly());
    EXPECT_EQ(home().getRefreshCounts().rebinds, rebinds);
    EXPECT_EQ(position.getParameter(), bound);
    EXPECT_EQ(position.getHelpText(), "This table has one frame. Choose a multi-frame wavetable to enable position scanning.");
}

TEST_F(HomeCards, OscillatorAPreviewBoundsAndPowerTooltip)
{
    EXPECT_EQ(home().oscillatorGraphBounds(0), juce::Rectangle<int>(25, 131, 174, 62));
    // Parameter and component IDs number the oscillators while the texts use letters: osc1 is OSC
    // A and osc3 is OSC C.
    EXPECT_EQ(as<juce::Button>("home.osc1.enabled").getTooltip(), "OSC A is on. Click to mute; sound settings are preserved.");
    set("osc3Enabled", 0);
    home().refreshOscillatorWaveControls();
    EXPECT_EQ(as<juce::Button>("home.osc3.enabled").getTooltip(),
              "OSC C is muted. Click to enable the preserved sound settings.");
}

TEST_F(HomeCards, ModelItem105SelectsCombAndTheCardFollowsIt)
{
    auto& model = as<juce::ComboBox>("home.filter1.model");
    // Menu IDs are not the model numbers plus a fixed 100: item 105 stands for model 3. Reading
    // the selection back checks the mapping in the other direction too.
    model.setSelectedId(105, juce::sendNotificationSync);
    EXPECT_EQ(processor->getFilterCharacterModel(0), 3);
    EXPECT_EQ(lastUndo(), "Select filter circuit");
    EXPECT_EQ(model.getSelectedId(), 105);
    // Comb switch on: CUTOFF and RESONANCE move to the comb's own fields.
    set("filter1CombP1V56", 1);
    set("filter1ManualReferenceHz", 0);
    home().refreshFilterControls();
    // The dial is looked up under the comb parameter's name, so finding it at all shows that its
    // component ID moved along with the binding. The graph's horizontal axis has to follow the
    // same parameter, or dial and graph would edit different values.
    EXPECT_EQ(boundId(dial("home.value.filter1CombP3V56")), "filter1CombP3V56");
    EXPECT_EQ(boundId(dial("home.value.filter1CombP4V56")), "filter1CombP4V56");
    EXPECT_EQ(graph(0).getXParameter()->getParameterID(), "filter1CombP3V56");
    EXPECT_FALSE(as<juce::Button>("home.filter1.sceneCutoff").isEnabled());
}

TEST_F(HomeCards, AFormantFilterWithoutManualReferenceDisablesCutoffKeytrackStereoAndSceneSwitch)
{
    // Model 5 is the formant circuit. With the manual reference off, the vowels set its
    // frequencies, so the controls that act on cutoff have nothing to change.
    processor->setFilterCharacterModel(0, 5);
    set("filter1ManualReferenceHz", 0);
    home().refreshFilterControls();
    auto& cutoff = dial("home.value.filterCutoffHz");
    EXPECT_FALSE(cutoff.isEnabled());
    EXPECT_FALSE(dial("home.value.filterKeyTracking").isEnabled());
    EXPECT_FALSE(as<juce::Button>("home.filter1.stereo").isEnabled());
    EXPECT_FALSE(as<juce::Button>("home.filter1.sceneCutoff").isEnabled());
    EXPECT_TRUE(cutoff.getHelpText().startsWith("Formant frequencies follow Vowel A/B"));
    EXPECT_TRUE(dial("home.value.filterKeyTracking").getHelpText().startsWith("Keytrack affects cutoff; Formant"));
    // Filter 2 is untouched.
    EXPECT_TRUE(dial("home.value.filter2CutoffHz").isEnabled());
}

TEST_F(HomeCards, BypassDisablesResonanceDriveAndTheGraph)
{
    auto& response = as<juce::ComboBox>("home.filter2.response");
    // No refresh call follows, so the selection handler itself has to bring the dials and the
    // graph up to date before this returns.
    response.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(home().filterState(1).mode, tembra::FilterMode::bypass);
    EXPECT_FALSE(dial("home.value.filter2Resonance").isEnabled());
    EXPECT_FALSE(dial("home.value.filter2DriveDb").isEnabled());
    EXPECT_FALSE(graph(1).isEnabled());
    EXPECT_TRUE(graph(0).isEnabled());
    EXPECT_EQ(response.getSelectedId(), 4);
}

TEST_F(HomeCards, AnUnsupportedCombMinusWritesNothingAndResyncs)
{
    auto& response = as<juce::ComboBox>("home.filter1.response");
    const auto before = home().filterState(0);
    // The test needs a circuit without this response. Its menu item is disabled, but
    // setSelectedId() can still choose it from code, so the handler has to check as well.
    ASSERT_FALSE(before.supports(tembra::FilterMode::combNegative));
    EXPECT_FALSE(response.isItemEnabled(9));
    // The response is watched in two parameters, since a refused choice must not write either of
    // them.
    const float mode = get("filterMode"), responseV2 = get("filter1ResponseV2");
    const int steps = undoSteps();
    response.setSelectedId(9, juce::sendNotificationSync);
    EXPECT_EQ(get("filterMode"), mode);
    EXPECT_EQ(get("filter1ResponseV2"), responseV2);
    EXPECT_EQ(undoSteps(), steps);
    // The box goes back to the real mode. Item IDs are the mode number plus one, as ID 0 means no
    // selection in a combo box.
    EXPECT_EQ(response.getSelectedId(), static_cast<int>(before.mode) + 1);
}

TEST_F(HomeCards, TheCardRefreshesReBindNothingAndSetNoTooltipWhenNothingChanged)
{
    processor->setFilterCharacterModel(1, 6); // a Voltage filter re-captions DRIVE
    // Two refreshes let the new captions and bindings settle, so the counts taken next describe a
    // card at rest.
    for (int frame = 0; frame < 2; ++frame)
        refreshAll();
    EXPECT_EQ(dial("home.value.filter2DriveDb").getCaption(), "HEAT");
    // A copy of the counters, not a live view, so it can be compared after the ten timer frames.
    // An idle frame that rebinds or rewrites a tooltip would raise them.
    const auto counts = home().getRefreshCounts();
    for (int frame = 0; frame < 10; ++frame)
        home().timerCallback();
    EXPECT_EQ(home().getRefreshCounts().rebinds, counts.rebinds);
    EXPECT_EQ(home().getRefreshCounts().tooltips, counts.tooltips);

    // A change re-binds once and then settles again.
    set("filter1CombP1V56", 1);
    processor->setFilterCharacterModel(0, 3);
    refreshAll();
    // The first refresh after the change may rebind, and the second must not. This catches a card
    // that takes its own new state for another change.
    const auto changed = home().getRefreshCounts();
    EXPECT_GT(changed.rebinds, counts.rebinds);
    refreshAll();
    EXPECT_EQ(home().getRefreshCounts().rebinds, changed.rebinds);
    EXPECT_EQ(home().getRefreshCounts().tooltips, changed.tooltips);
}

// ---- The cutoff / resonance graph ----

class HomeFilterGraph : public HomeCards
{
protected:
    void SetUp() override
    {
        // Has to run first, because the graph is then looked up inside the open editor.
        HomeCards::SetUp();
        auto& g = graph(0);
        w = static_cast<float>(g.getWidth());
        h = static_cast<float>(g.getHeight());
        // The tests press at fixed points and drag between 6 and w - 6, so the graph needs a real
        // width. A failure here skips the test body.
        ASSERT_GT(w, 40.0f);
    }
    void press(juce::Point<float> at, juce::ModifierKeys mods = tembra::test::leftButton)
    {
        // Remembers the press point, which the later drag and release events report as their
        // origin. A gesture must therefore begin with press().
        down = at;
        graph(0).mouseDown(tembra::test::mouseEvent(graph(0), at, mods, at));
    }
    void dragTo(juce::Point<float> at, juce::ModifierKeys mods = tembra::test::leftButton)
    {
        graph(0).mouseDrag(tembra::test::mouseEvent(graph(0), at, mods, down));
    }
    void release(juce::Point<float> at)
    {
        graph(0).mouseUp(tembra::test::mouseEvent(graph(0), at, {}, down));
    }
    // Returns whether the graph used the key, which some tests check apart from any change of
    // value.
    bool key(int code, juce::ModifierKeys mods = {}) { return graph(0).keyPressed(juce::KeyPress(code, mods, 0)); }
    float w = 0, h = 0;
    juce::Point<float> down;
};

TEST_F(HomeFilterGraph, AClickWithoutMovementMakesNoUndoStep)
{
    settle();
    const int steps = undoSteps();
    press({ 50.0f, 30.0f });
    // A press counts as a drag at once, but the undo step may only come with the first movement.
    // Otherwise plain clicks would fill the history with empty steps.
    EXPECT_TRUE(graph(0).isDragging());
    release({ 50.0f, 30.0f });
    EXPECT_FALSE(graph(0).isDragging());
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(HomeFilterGraph, AFullWidthDragScalesTheCutoffAThousandfoldAndShiftATenthOfThat)
{
    set("filterCutoffHz", 20.0f);
    press({ 6.0f, 30.0f });
    // The axis runs from 6 to w - 6 and spans 20 Hz to 20 kHz on a log scale, so its full width is
    // a factor of 1000.
    dragTo({ w - 6.0f, 30.0f });
    release({ w - 6.0f, 30.0f });
    EXPECT_NEAR(get("filterCutoffHz"), 20000.0f, 20.0f);
    EXPECT_EQ(lastUndo(), "Edit filter response");
    EXPECT_NEAR(get("filterResonance"), 0.0f, 1.0e-4f); // no vertical movement

    set("filterCutoffHz", 100.0f);
    press({ 6.0f, 30.0f }, tembra::test::leftButtonShift);
    // Shift takes a tenth of the travel, and on a log axis that is the tenth root of the factor:
    // 1000^0.1 is about 1.995, so 100 Hz becomes about 199.5 Hz. The drag is relative, too: the
    // press at x = 6 does not pull the value down to 20 Hz.
    dragTo({ w - 6.0f, 30.0f }, tembra::test::leftButtonShift);
    release({ w - 6.0f, 30.0f });
    EXPECT_NEAR(get("filterCutoffHz"), 100.0f * std::pow(1000.0f, 0.1f), 0.5f);
}

TEST_F(HomeFilterGraph, EscapeWritesTheStartValuesBackInsideTheSameStep)
{
    set("filterCutoffHz", 1000.0f);
    set("filterResonance", 20.0f);
    settle();
    const int steps = undoSteps();
    press({ 40.0f, 40.0f });
    // Right and up raises both values, so Escape has two parameters to restore.
    dragTo({ 80.0f, 20.0f });
    ASSERT_GT(get("filterCutoffHz"), 1000.0f);
    ASSERT_GT(get("filterResonance"), 20.0f);
    juce::ignoreUnused(tree().copyState()); // the drag reached the state tree
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_NEAR(get("filterCutoffHz"), 1000.0f, 0.5f);
    EXPECT_NEAR(get("filterResonance"), 20.0f, 0.01f);
    EXPECT_FALSE(graph(0).isDragging());
    // The drag and the restoring writes share one transaction. A second step would let an undo
    // bring back the values that Escape had just cancelled.
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(lastUndo(), "Edit filter response");
    // Escape with no drag is not the graph's.
    EXPECT_FALSE(key(juce::KeyPress::escapeKey));
}

TEST_F(HomeFilterGraph, ASceneLockedCutoffBlocksOnlyHorizontalMoves)
{
    for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone", "sceneFactoryMap" })
        set(id, 0);
    set("filter1SceneCutoffEnabled", 1);
    set("homeSceneBank", 1);
    set("vectorAmount", 100);
    set("filterCutoffHz", 1000.0f);
    set("filterResonance", 10.0f);
    // Checks the lock by itself before turning to the graph. The lock alone does not block the
    // cutoff: only once the manual reference is off as well does cutoffEditable() become false.
    ASSERT_TRUE(tembra::ui::sceneLocksCutoff(tree(), 0));
    ASSERT_TRUE(graph(0).cutoffEditable()); // a manual reference keeps the cutoff editable
    set("filter1ManualReferenceHz", 0);
    ASSERT_FALSE(graph(0).cutoffEditable());
    press({ 40.0f, 40.0f });
    // Moves on both axes at once, so the test shows that the horizontal part is dropped while the
    // vertical part still reaches the resonance.
    dragTo({ 90.0f, 20.0f });
    release({ 90.0f, 20.0f });
    EXPECT_NEAR(get("filterCutoffHz"), 1000.0f, 0.01f);
    EXPECT_GT(get("filterResonance"), 10.0f);
    const float resonance = get("filterResonance");
    EXPECT_TRUE(key(juce::KeyPress::rightKey)); // consumed, changes nothing
    EXPECT_NEAR(get("filterCutoffHz"), 1000.0f, 0.01f);
    EXPECT_TRUE(key(juce::KeyPress::upKey));
    EXPECT_GT(get("filterResonance"), resonance);
}

TEST_F(HomeFilterGraph, EachArrowPressIsItsOwnStepOfAFixedNormalisedSize)
{
    auto* x = graph(0).getXParameter();
    auto* y = graph(0).getYParameter();
    set("filterCutoffHz", 1000.0f);
    set("filterResonance", 50.0f);
    settle();
    const int steps = undoSteps();
    const float x0 = x->getValue(), y0 = y->getValue();
    EXPECT_TRUE(key(juce::KeyPress::rightKey));
    EXPECT_TRUE(key(juce::KeyPress::rightKey));
    // One press moves the normalised value by 0.005, so two give 0.01 wherever the handle is.
    // Shift cuts that to a tenth, 0.0005.
    EXPECT_NEAR(x->getValue() - x0, 0.01f, 2.0e-4f);
    EXPECT_EQ(undoSteps(), steps + 2);
    EXPECT_TRUE(key(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR(y0 - y->getValue(), 0.0005f, 1.0e-4f);
    EXPECT_EQ(undoSteps(), steps + 3);
    // Takes back only the last press. The two cutoff steps remain, which shows that the presses
    // were not merged.
    processor->getUndoManager().undo();
    EXPECT_NEAR(y->getValue(), y0, 1.0e-6f);
    EXPECT_NEAR(x->getValue() - x0, 0.01f, 2.0e-4f);
}

TEST_F(HomeFilterGraph, RightClickPausesEvenWhenDisabledAndADragResumes)
{
    set("filterCutoffHz", 700.0f);
    as<juce::ComboBox>("home.filter1.response").setSelectedId(4, juce::sendNotificationSync);
    ASSERT_FALSE(graph(0).isEnabled());
    // The popup modifier adds the platform's own context-click flags to the right button, so the
    // event counts as a popup click everywhere.
    press({ 30.0f, 30.0f }, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier));
    EXPECT_TRUE(home().isFilterPaused(0));
    EXPECT_TRUE(static_cast<bool>(graph(0).getProperties()["paused"]));
    EXPECT_NEAR(graph(0).displayCutoff(), 700.0f, 0.5f); // frozen while no voice plays
    set("filterCutoffHz", 3000.0f);
    // The parameter has moved to 3,000 Hz, but the paused display has to keep the 700 Hz it was
    // frozen at.
    EXPECT_NEAR(graph(0).displayCutoff(), 700.0f, 0.5f);
    // A disabled graph takes no drag; an enabled one resumes on the press.
    press({ 30.0f, 30.0f });
    EXPECT_TRUE(home().isFilterPaused(0));
    as<juce::ComboBox>("home.filter1.response").setSelectedId(1, juce::sendNotificationSync);
    ASSERT_TRUE(graph(0).isEnabled());
    press({ 30.0f, 30.0f });
    EXPECT_FALSE(home().isFilterPaused(0));
    EXPECT_FALSE(static_cast<bool>(graph(0).getProperties()["paused"]));
    release({ 30.0f, 30.0f });
}

TEST_F(HomeFilterGraph, TheHandleSitsOnTheLogAxisAndTheBindingFollowsTheVowelSwitch)
{
    set("filterCutoffHz", 20000.0f);
    // The ends of the cutoff range fall exactly on the 6-unit insets. On the log scale between
    // them the middle is sqrt(20 * 20000), about 632 Hz.
    EXPECT_NEAR(graph(0).handlePoint().x, w - 6.0f, 0.5f);
    set("filterCutoffHz", 20.0f);
    EXPECT_NEAR(graph(0).handlePoint().x, 6.0f, 0.5f);
    set("filter1VectorFormantsV95", 1);
    set("filter1ManualReferenceHz", 0);
    home().refreshFilterControls();
    // The vowel switch with the manual reference off gives the horizontal axis another parameter.
    // A drag then moves the vowel position instead of the cutoff.
    EXPECT_TRUE(graph(0).isVowelMode());
    EXPECT_EQ(graph(0).getXParameter()->getParameterID(), "filter1VectorVowelPositionV95");
    EXPECT_EQ(as<juce::Button>("home.filter1.pause").getButtonText(), "II");
}
