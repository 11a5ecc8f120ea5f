// The SCENE / MANUAL cutoff switch on the SYNTH page of a real editor: what it
// shows for each scene state, taking the cutoff over from the scene without a
// jump, handing it back, and one undo step for the whole change.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/feedback/SceneLocks.h"
#include "ui/filters/Tembra3SceneCutoffButton.h"
#include "ui/pages/SynthPage.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

// Each test puts the scene parameters in a known state, presses the switch and then checks three
// places that have to agree: the cutoff and switch parameters, the base frequency kept in the
// SceneMetadata tree, and the button's text. Taking over moves the old cutoff into the metadata,
// and handing back moves it out again. Parameters are read and written in plain units, so cutoffs
// are in Hz.
class SceneCutoffTakeover : public EditorFixture
{
protected:
    void set(const juce::String& id, float value)
    {
        // Reports a misspelt ID by name instead of letting the setter run with it.
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, value);
    }
    float stored(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }
    // A full-depth TONE scene on the pad's XY owns filter 1's cutoff.
    void toneScene(float depth)
    {
        // These switches are cleared explicitly so that the scene does not depend on their
        // defaults.
        for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone" })
            set(id, 0.0f);
        set("homeSceneBank", 1.0f);
        set("vectorAmount", depth);
        set("filter1SceneCutoffEnabled", 1.0f);
    }
    Tembra3SceneCutoffButton& button() { return editor->getTabPageControls().synth.sceneCutoff; }
    // Fetched anew on each call because undo can add or remove the child. A missing child comes
    // back as an invalid tree, so tests check isValid() before hasProperty().
    juce::ValueTree metadata() { return uiState().getChildWithName("SceneMetadata"); }
    // Stands in for the scene's current output, so a test knows the exact frequency the takeover
    // must land on. The var holds a counted reference to the object, so nothing needs deleting.
    void setTakeoverFrame(double hz)
    {
        auto frame = juce::var(new juce::DynamicObject());
        frame.getDynamicObject()->setProperty("filterCutoffHz", hz);
        editor->getProperties().set("tembraSceneTakeoverFrame", frame);
    }
    void showSynth()
    {
        open();
        editor->showEditorPage(static_cast<int>(Tab::synth));
        editor->refreshSynthFilterSummary();
    }
};

TEST_F(SceneCutoffTakeover, TextAndTooltipFollowTheSceneState)
{
    toneScene(100.0f);
    showSynth();
    EXPECT_TRUE(button().isVisible());
    EXPECT_EQ(button().getButtonText(), "SCENE");
    EXPECT_TRUE(button().getToggleState());
    EXPECT_EQ(button().getTooltip(), "Cutoff follows the scene. Click for manual control.");

    set("vectorAmount", 50.0f);
    // Refreshing by hand makes the button read the parameters now, without waiting for a timer.
    button().refresh();
    EXPECT_EQ(button().getButtonText(), "SCENE");
    EXPECT_EQ(button().getTooltip(), "Cutoff sets the base frequency. Click to turn off scene modulation.");

    set("filter1SceneCutoffEnabled", 0.0f);
    button().refresh();
    EXPECT_EQ(button().getButtonText(), "MANUAL");
    EXPECT_FALSE(button().getToggleState());
    EXPECT_EQ(button().getTooltip(), "Cutoff is manual. Click to follow the scene.");

    set("vectorAmount", 0.0f);
    button().refresh();
    // With no scene depth there is nothing to follow, so the button hides even though the switch
    // is still on manual.
    EXPECT_FALSE(button().isVisible());
}

TEST_F(SceneCutoffTakeover, ManualControlStartsWhereTheSceneIsAndOneUndoRevertsIt)
{
    toneScene(100.0f);
    set("filterCutoffHz", 5000.0f);
    showSynth();
    ASSERT_FALSE(metadata().isValid() && metadata().hasProperty("filter1SceneTakeoverBaseHz"));
    auto& undo = *processor->getParameterState().undoManager;
    // Drops the setup's own entries, so the single undo() below can only act on the takeover.
    undo.clearUndoHistory();

    setTakeoverFrame(1234.0);
    int changes = 0;
    const auto previous = button().onModeChanged;
    // Wraps the existing callback instead of replacing it, so the editor's reaction still runs
    // while the calls are counted.
    button().onModeChanged = [&] { ++changes; if (previous) previous(); };
    ASSERT_TRUE(button().onClick);
    button().onClick();

    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(stored("filterCutoffHz"), 1234.0f, 0.5f);
    EXPECT_EQ(stored("filter1SceneCutoffEnabled"), 0.0f);
    ASSERT_TRUE(metadata().isValid());
    // The cutoff moved from 5000 to 1234 Hz, and the 5000 is kept here for handing back.
    EXPECT_NEAR(static_cast<double>(metadata()["filter1SceneTakeoverBaseHz"]), 5000.0, 0.5);
    EXPECT_EQ(button().getButtonText(), "MANUAL");
    EXPECT_EQ(undo.getUndoDescription(), "Edit filter response");

    // One step has to bring back cutoff, switch and metadata together, so all three changes must
    // share one undo transaction.
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(stored("filterCutoffHz"), 5000.0f, 0.5f);
    EXPECT_EQ(stored("filter1SceneCutoffEnabled"), 1.0f);
    EXPECT_FALSE(metadata().isValid() && metadata().hasProperty("filter1SceneTakeoverBaseHz"));
}

TEST_F(SceneCutoffTakeover, HandingBackRestoresAUsableBaseAndDropsOthers)
{
    toneScene(100.0f);
    showSynth();
    set("filter1SceneCutoffEnabled", 0.0f);
    set("filterCutoffHz", 1500.0f);
    auto scene = uiState().getOrCreateChildWithName("SceneMetadata", nullptr);
    // Plants a base outside the usable range; the null undo manager keeps this setup out of the
    // history.
    scene.setProperty("filter1SceneTakeoverBaseHz", 25000.0, nullptr);
    button().refresh();
    ASSERT_EQ(button().getButtonText(), "MANUAL");

    button().toggleControl();
    EXPECT_NEAR(stored("filterCutoffHz"), 1500.0f, 0.5f); // 25000 Hz is dropped, not clamped
    EXPECT_EQ(stored("filter1SceneCutoffEnabled"), 1.0f);
    // The stored base is removed even when it was not used, so it cannot turn up in a later
    // hand-back.
    EXPECT_FALSE(metadata().hasProperty("filter1SceneTakeoverBaseHz"));

    button().toggleControl(); // manual again: 1500 Hz is kept aside
    EXPECT_NEAR(static_cast<double>(metadata()["filter1SceneTakeoverBaseHz"]), 1500.0, 0.5);
    set("filterCutoffHz", 3000.0f);
    button().toggleControl(); // back to the scene on the kept base
    EXPECT_EQ(stored("filter1SceneCutoffEnabled"), 1.0f);
    // The 3000 Hz set during manual control is given up in favour of the base saved at takeover.
    EXPECT_NEAR(stored("filterCutoffHz"), 1500.0f, 0.5f);
}

// The layout declares scene switches for filters 3 and 4 as well, so their
// buttons take the lanes' cutoff over like filters 1 and 2 (never locked).
TEST_F(SceneCutoffTakeover, FilterThreeTakesItsLaneCutoffOver)
{
    open();
    for (const auto* id : { "sceneOwnXY", "sceneLayered", "sceneCustomRelativeControls" })
        set(id, 0.0f);
    set("sceneFactoryMap", 0.0f);
    set("sceneCustomEnabled", 1.0f);
    set("vectorAmount", 100.0f);
    set("sceneCustom1ModTarget", 1735.0f); // Filter 3 Cutoff
    set("sourceFilter3Cutoff", 800.0f);
    set("filter3SceneCutoffEnabled", 1.0f);
    // Filters count from 0 here, so 2 is filter 3. The value is taken before the click, which
    // overwrites the cutoff.
    const float sceneHz = tembra::ui::sceneCutoffHz(processor->getParameterState(), 2, 0.0f, 0.0f);

    juce::Component host;
    Tembra3SceneCutoffButton filter3;
    // addChildComponent() leaves the button hidden, so its visibility after bind() is bind's
    // doing. The host is declared first and therefore outlives its child.
    host.addChildComponent(filter3);
    filter3.bind(*processor, 2);
    EXPECT_TRUE(filter3.isVisible());
    EXPECT_EQ(filter3.getButtonText(), "SCENE");
    // At the same depth of 100, filter 1 says its cutoff follows the scene; this lane still treats
    // the cutoff as a base.
    EXPECT_EQ(filter3.getTooltip(), "Cutoff sets the base frequency. Click to turn off scene modulation.");

    ASSERT_TRUE(filter3.onClick);
    filter3.onClick();
    EXPECT_NEAR(stored("sourceFilter3Cutoff"), sceneHz, 0.5f);
    EXPECT_EQ(stored("filter3SceneCutoffEnabled"), 0.0f);
    EXPECT_NEAR(static_cast<double>(uiState().getChildWithName("SceneMetadata")["filter3SceneTakeoverBaseHz"]), 800.0, 0.5);
    EXPECT_EQ(filter3.getButtonText(), "MANUAL");
    // The second click completes the round trip, from 800 Hz to the scene's frequency and back to
    // 800.
    filter3.onClick();
    EXPECT_NEAR(stored("sourceFilter3Cutoff"), 800.0f, 0.5f);
}
