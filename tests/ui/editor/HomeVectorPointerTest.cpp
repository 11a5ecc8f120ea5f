// The Ruvoro Vovo pointer and views, the performance controls with EVOLVE
// and the FX rack summary on the HOME page of a real editor: presses,
// drags and menus go through the page's own handlers and land in the real
// processor's parameters, undo manager and rack.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/home/HomePerformanceControls.h"
#include "ui/home/SurfaceLiveTest.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::GestureCounter;
using tembra::test::leftButton;
using tembra::test::leftButtonShift;
using tembra::test::editor::EditorFixture;

namespace
{
// The tests call the page's mouse handlers directly with made-up events in page coordinates, then
// read the outcome back from the processor's parameters, undo history and FX slots. Many positions
// are written as 509 + 582 * f across and 160 + 323 * f down: that is the plot area P inside the
// graph, where X runs 0 to 100 to the right and Y runs 100 to 0 downwards.
class HomeVectorPointer : public EditorFixture
{
protected:
    // open() has to come first, since home() goes through the editor it creates. With both scene
    // switches at 0 a drag on the base lands in vectorX and vectorY, which the tests below read.
    void SetUp() override
    {
        open();
        home().getViduduVozor().startAudio = [] { return false; };
        set("sceneFactoryMap", 0);
        set("sceneOwnXY", 0); // the shared Vector position is the base pair
    }
    Tembra3Dashboard& home() { return editor->getDashboard(); }
    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterState(); }
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    // Takes a value in the parameter's own units, such as 5000 for a cutoff, and sends it the way
    // a host would. An unknown id fails the test, but the assertion leaves only this helper, so
    // the calling test runs on.
    void set(const juce::String& id, float plain)
    {
        auto* p = tree().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    // Returns the value in plain units, so it compares directly with what set() was given. The id
    // must exist, as the pointer is used unchecked.
    float stored(const juce::String& id) { return tree().getRawParameterValue(id)->load(); }

    // The same point serves as the event position and as the mouse-down position.
    void press(float x, float y, juce::ModifierKeys mods = leftButton)
    {
        home().mouseDown(tembra::test::mouseEvent(home(), { x, y }, mods, { x, y }));
    }
    void drag(float x, float y) { home().mouseDrag(tembra::test::mouseEvent(home(), { x, y }, leftButton, { x, y })); }
    // The event carries no modifiers because the button is already up when mouseUp arrives.
    void release(float x, float y) { home().mouseUp(tembra::test::mouseEvent(home(), { x, y }, {}, { x, y })); }
    // Sends only the double-click event with a click count of 2; no press or release goes with it.
    void doubleClick(float x, float y, juce::ModifierKeys mods)
    {
        home().mouseDoubleClick(tembra::test::mouseEvent(home(), { x, y }, mods, { x, y }, 2));
    }
    // The bank is read at each call, so the same corner gives another id once the active bank
    // changes. Bank 1, corner 0 and "X" give "sceneAnchor10X".
    juce::String anchorId(int corner, const char* axis)
    {
        return "sceneAnchor" + juce::String(home().activeSceneBank()) + juce::String(corner) + axis;
    }
    template <typename T>
    T& child(const juce::String& id)
    {
        // A missing component and one of the wrong type both end as null here, and the id in the
        // message tells which lookup failed.
        auto* c = dynamic_cast<T*>(find(id));
        EXPECT_NE(c, nullptr) << id;
        return *c;
    }
};
} // namespace

TEST_F(HomeVectorPointer, ThePressAreaIsTheGraphWithItsRightAndBottomEdgesOutside)
{
    auto& page = home();
    page.selectVectorDisplay(3);
    // The pixel positions in these tests are fixed numbers, so a layout change should stop here
    // first and not show up as odd parameter values.
    ASSERT_EQ(page.vectorGraphBounds(), juce::Rectangle<int>(481, 132, 638, 379));

    // 481 + 638 = 1119 is the first x outside, as the rectangle runs up to but not including its
    // right edge; 132 + 379 = 511 is the same for y.
    press(481.0f + 638.0f, 300.0f);
    EXPECT_FALSE(page.isVectorDragging()) << "right edge";
    press(700.0f, 132.0f + 379.0f);
    EXPECT_FALSE(page.isVectorDragging()) << "bottom edge";
    page.selectVectorDisplay(7); // Wave takes no presses
    press(700.0f, 300.0f);
    EXPECT_FALSE(page.isVectorDragging());

    page.selectVectorDisplay(3);
    // The counters must exist before the press that starts the drag, or its gesture begin would be
    // missed.
    GestureCounter x(*tree().getParameter("vectorX")), y(*tree().getParameter("vectorY"));
    // This point is 28 pixels left of and above P, so the press is accepted by the graph while its
    // value is clamped to P's corner, X 0 and Y 100.
    press(481.0f, 132.0f); // top-left corner, outside the plot area P
    ASSERT_TRUE(page.isVectorDragging());
    (void) tree().copyState(); // the moved values join the open step
    EXPECT_EQ(undo().getCurrentTransactionName(), "Move Vector base");
    EXPECT_FLOAT_EQ(stored("vectorX"), 0.0f);
    EXPECT_FLOAT_EQ(stored("vectorY"), 100.0f) << "the top of P is 100";

    // A quarter of the way into P on both axes. Y counts upwards, so a quarter down from the top
    // reads 100 - 25 = 75.
    drag(509.0f + 582.0f * 0.25f, 160.0f + 323.0f * 0.25f);
    EXPECT_NEAR(stored("vectorX"), 25.0f, 0.01f);
    EXPECT_NEAR(stored("vectorY"), 75.0f, 0.01f);
    // A drag that has begun keeps following the pointer beyond the graph, and the values stop at
    // the ends of their range.
    drag(1500.0f, 900.0f);
    EXPECT_FLOAT_EQ(stored("vectorX"), 100.0f);
    EXPECT_FLOAT_EQ(stored("vectorY"), 0.0f);

    // The press, both drags and the release must form a single gesture on each axis, so a host
    // sees one begin and one end however many moves lie between.
    release(1500.0f, 900.0f);
    EXPECT_FALSE(page.isVectorDragging());
    EXPECT_EQ(x.begins, 1);
    EXPECT_EQ(x.ends, 1);
    EXPECT_EQ(y.begins, 1);
    EXPECT_EQ(y.ends, 1);
}

TEST_F(HomeVectorPointer, TwoAnchorsInReachGiveTheLowerLetterAndAFactoryMapDragsTheBase)
{
    auto& page = home();
    page.selectVectorDisplay(3);
    // Both anchors are stacked on the centre of P, pixel (800, 321.5), so distance cannot decide
    // between them.
    for (const int corner : { 0, 1 })
    {
        set(anchorId(corner, "X"), 50.0f);
        set(anchorId(corner, "Y"), 50.0f);
    }
    const float cx = 509.0f + 582.0f * 0.5f, cy = 160.0f + 323.0f * 0.5f;
    // Starting from corner 3 proves that the press itself changes the selection to 0.
    page.selectedSceneCorner = 3;
    // Ten pixels beside the anchors still counts as a hit.
    press(cx + 10.0f, cy);
    ASSERT_TRUE(page.isVectorDragging());
    EXPECT_EQ(page.selectedSceneCorner, 0);
    // The anchor goes to the pointer itself and does not keep the 10 pixel offset of the grab,
    // which would be about 1.7 units: 0.8 of the width gives 80.
    drag(509.0f + 582.0f * 0.8f, cy);
    // The release point is far away on purpose: letting go must not move the anchor, which is
    // still at 80 below.
    release(0.0f, 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Move scene point");
    EXPECT_NEAR(stored(anchorId(0, "X")), 80.0f, 0.01f) << "corner A moved";
    EXPECT_FLOAT_EQ(stored(anchorId(1, "X")), 50.0f) << "corner B stayed";

    // The id is kept from before the factory map is switched on, so the later check reads the very
    // parameter that was dragged.
    const auto movedAnchor = anchorId(0, "X");
    set("sceneFactoryMap", 1);
    set("sceneFactory1X", 50.0f);
    set("sceneFactory1Y", 50.0f);
    press(509.0f, 160.0f); // where corner A sits on the factory map
    ASSERT_TRUE(page.isVectorDragging());
    // There is no drag in between, so the change of sceneFactory1X from 50 to 0 comes from the
    // press alone.
    release(509.0f, 160.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Move Vector base");
    EXPECT_NEAR(stored(movedAnchor), 80.0f, 0.01f) << "no anchor while the factory map plays";
    EXPECT_FLOAT_EQ(stored("sceneFactory1X"), 0.0f) << "the map's own position is the base";
}

TEST_F(HomeVectorPointer, ADragIsOneUndoStepThatClosesAtMouseUp)
{
    auto& page = home();
    page.selectVectorDisplay(3);
    set("vectorX", 50.0f);
    set("filterCutoffHz", 5000.0f);
    (void) tree().copyState();
    // copyState() writes the waiting parameter values into the tree, and the new transaction then
    // keeps this setup apart from the drag. Without both, undoing the drag could take the setup
    // with it.
    undo().beginNewTransaction();

    // The press already moves X to 10 and the drag to 20. Both belong to one step, so undo later
    // returns to 50 and not to 10.
    press(509.0f + 582.0f * 0.1f, 300.0f);
    drag(509.0f + 582.0f * 0.2f, 300.0f);
    release(509.0f + 582.0f * 0.2f, 300.0f);
    ASSERT_NEAR(stored("vectorX"), 20.0f, 0.01f);

    // A later edit lands in a step of its own; a host's value makes none.
    processor->setParameterActualValueOnMessageThread("filterCutoffHz", 800.0f);
    set("masterGain", -3.0f);
    // Read back from the parameter, so the comparison holds even if its range rounds the value
    // that was set.
    const float hostGain = stored("masterGain");
    (void) tree().copyState();
    // Steps come off newest first: this undo takes back the cutoff edit, and the next one takes
    // back the whole drag.
    ASSERT_TRUE(undo().undo());
    EXPECT_NEAR(stored("filterCutoffHz"), 5000.0f, 1.0f);
    EXPECT_NEAR(stored("vectorX"), 20.0f, 0.01f) << "the drag is not undone with the later edit";
    ASSERT_TRUE(undo().undo());
    EXPECT_NEAR(stored("vectorX"), 50.0f, 0.01f);
    EXPECT_FLOAT_EQ(stored("masterGain"), hostGain) << "the host's value is not undone";
}

TEST_F(HomeVectorPointer, ShiftDoubleClickOnTheTitleStripOpensTheGameAndADoubleClickResetsTheBase)
{
    auto& page = home();
    page.selectVectorDisplay(7); // not a draggable view: the title strip still works
    // y 80 is above the graph, whose top is at 132, so this hits the strip and not the plot.
    doubleClick(500.0f, 80.0f, leftButton);
    EXPECT_FALSE(page.isViduduVozorShowing()) << "without Shift nothing happens";
    doubleClick(500.0f, 80.0f, leftButtonShift);
    EXPECT_TRUE(page.isViduduVozorShowing());
    page.getViduduVozor().setVisible(false);

    page.selectVectorDisplay(3);
    set("vectorX", 10.0f);
    set("vectorY", 90.0f);
    // A double click on the graph resets the base and must not leave a drag open.
    doubleClick(700.0f, 300.0f, leftButton);
    EXPECT_FALSE(page.isVectorDragging());
    auto* x = tree().getParameter("vectorX");
    // getDefaultValue() is on the 0 to 1 scale and has to be converted before it can be compared
    // with a plain value.
    EXPECT_NEAR(stored("vectorX"), x->convertFrom0to1(x->getDefaultValue()), 0.01f);
    EXPECT_EQ(undo().getUndoDescription(), "Reset Vector base");
}

TEST_F(HomeVectorPointer, ViewsKeepOrStoreTheVizerModeAndTheButtonsNeverStoreAView)
{
    auto& page = home();
    auto state = uiState();
    page.selectVectorDisplay(12);
    EXPECT_EQ(state.getProperty("uiVizerMode"), juce::var(6));
    // View 10 has no mode of its own to store, so mode 6 from view 12 stays, and the combo goes
    // back to showing 12.
    page.selectVectorDisplay(10);
    EXPECT_EQ(state.getProperty("uiVizerMode"), juce::var(6)) << "Visuals keeps the mode";
    EXPECT_EQ(child<juce::ComboBox>("home.vector.display").getSelectedId(), 12)
        << "the combo shows the VIZER mode's own view";
    page.selectVectorDisplay(11);
    EXPECT_EQ(state.getProperty("uiVizerMode"), juce::var(5));
    // Views end at 12. The stored view stays at 11 from the last valid call.
    page.selectVectorDisplay(13);
    EXPECT_EQ(state.getProperty("uiHomeVectorDisplay"), juce::var(11)) << "13 is ignored";

    page.selectVectorDisplay(8);
    // The button changes only the kind on screen. View 8 remains the stored one, which is what the
    // reopened editor below starts from.
    click("home.vector.view.wave");
    EXPECT_EQ(page.getVectorKind(), 1);
    EXPECT_EQ(state.getProperty("uiHomeVectorDisplay"), juce::var(8));

    // The dashboard is fetched afresh after reopening, because page was taken from the editor that
    // has just been closed.
    close();
    open();
    EXPECT_EQ(editor->getDashboard().getVectorKind(), 2) << "Shape";
    EXPECT_EQ(child<juce::ComboBox>("home.vector.display").getSelectedId(), 8);
}

TEST_F(HomeVectorPointer, VuzovOzozUnderALiveSurfaceReturnsToTheMesh)
{
    auto& page = home();
    page.selectVectorDisplay(3);
    click("home.vector.liveTest");
    EXPECT_EQ(child<juce::TextButton>("home.vector.liveTest").getButtonText(), "2 / SOURCE");
    EXPECT_TRUE(page.getLiveSurface().isVisible());
    EXPECT_EQ(page.getLiveSurface().getViewMode(), tembra::ui::SurfaceLiveTest::sourceOnly);

    // While a live surface covers the mesh, this click means "show the mesh with the style on", so
    // it also takes the live mode back to 0.
    click("home.vector.dreamWave");
    EXPECT_EQ(processor->getProjectOptions().getUiVectorSurfaceStyle(), 1);
    EXPECT_EQ(child<juce::TextButton>("home.vector.liveTest").getButtonText(), "1 / SURFACE");
    EXPECT_EQ(page.getProperties()["surfaceMode"], juce::var(0));
    EXPECT_FALSE(page.getLiveSurface().isVisible());

    page.selectVectorDisplay(5);
    EXPECT_EQ(page.getLiveSurface().getViewMode(), tembra::ui::SurfaceLiveTest::outputOnly);
    // The style is already on, but the live surface is showing again, so the click only returns to
    // the mesh. The next click finds the mesh in view and works as a plain toggle.
    click("home.vector.dreamWave");
    EXPECT_EQ(processor->getProjectOptions().getUiVectorSurfaceStyle(), 1) << "stays on from 3 / OUTPUT";
    click("home.vector.dreamWave");
    EXPECT_EQ(processor->getProjectOptions().getUiVectorSurfaceStyle(), 0) << "a second click turns it off";
}

TEST_F(HomeVectorPointer, EvolveDrawsFromTheSeedAndKeepLowKeepsMassInOneUndoStep)
{
    // Each draw is the previous one * 1664525 + 1013904223, wrapping at 32 bits, so seed 0 gives
    // the increment itself first.
    const auto draw = tembra::ui::home::evolveDraws(0);
    EXPECT_EQ(draw.x[0], 1013904223u);
    EXPECT_EQ(draw.x[1], 1013904223u * 1664525u + 1013904223u);
    // The top 24 bits are divided by 2^24 - 1, so u covers 0 to 1 with both ends. Here 3960563 /
    // 16777215 is about 0.236, and the first target is 15 + 70 * 0.236, about 31.5.
    EXPECT_DOUBLE_EQ(draw.u[0], static_cast<double>(1013904223u >> 8) / 16777215.0);
    const auto targets = tembra::ui::home::evolveTargets(draw);
    EXPECT_NEAR(targets[0], 15.0 + 70.0 * draw.u[0], 1e-4);

    auto& page = home();
    // The same seed as above makes the button's result equal to the targets already worked out.
    page.setEvolveRandom([] { return 0u; });
    set("soundDnaMass", 40.0f);
    set("soundDnaGrain", 0.0f);
    set("soundDnaMotion", 0.0f);
    set("soundDnaKeepLow", 1.0f);
    (void) tree().copyState();
    undo().beginNewTransaction();

    click("home.dna.evolve");
    // Mass stays at 40 although its target is about 31.5, so a KEEP LOW that was ignored would
    // show.
    EXPECT_FLOAT_EQ(stored("soundDnaMass"), 40.0f);
    EXPECT_NEAR(stored("soundDnaGrain"), targets[1], 0.1f);
    EXPECT_NEAR(stored("soundDnaMotion"), targets[2], 0.1f);
    EXPECT_EQ(undo().getUndoDescription(), "Evolve Dezuv EDU");
    // One undo must bring back Grain and Motion together.
    ASSERT_TRUE(undo().undo());
    EXPECT_FLOAT_EQ(stored("soundDnaGrain"), 0.0f);
    EXPECT_FLOAT_EQ(stored("soundDnaMotion"), 0.0f);

    set("soundDnaKeepLow", 0.0f);
    // The random source still returns 0, so with KEEP LOW off Mass now takes the first target.
    click("home.dna.evolve");
    EXPECT_NEAR(stored("soundDnaMass"), targets[0], 0.1f);
}

TEST_F(HomeVectorPointer, PowerScenesAndStartingPointsReturnToTheirEmptyTextAndDetailsShowThem)
{
    auto& page = home();
    EXPECT_FALSE(find("home.vector.power")->isVisible()) << "details start off";
    EXPECT_FALSE(find("home.vector.midiXY")->isVisible());

    uiState().setProperty("uiSceneEditorBank", 3, nullptr);
    click("home.vector.details");
    ASSERT_TRUE(page.areDetailsShown());
    EXPECT_TRUE(find("home.vector.midiXY")->isVisible());
    // The power box depends on the active bank as well as on details, so it is compared with the
    // bank and not simply expected to show.
    EXPECT_EQ(find("home.vector.power")->isVisible(), page.activeSceneBank() == 3);

    for (const char* id : { "home.vector.power", "home.scenes.starter" })
    {
        auto& box = child<juce::ComboBox>(id);
        // The synchronous notification runs the box's handler before the next line, and that
        // handler is what puts the selection back to 0.
        box.setSelectedId(2, juce::sendNotificationSync);
        EXPECT_EQ(box.getSelectedId(), 0) << id;
        EXPECT_EQ(box.getText(), "") << id;
    }
    // The loaded power scene names the empty box.
    EXPECT_EQ(child<juce::ComboBox>("home.vector.power").getTextWhenNothingSelected(), "ORBIT PITCH");
    EXPECT_EQ(child<juce::ComboBox>("home.scenes.starter").getTextWhenNothingSelected(), "STARTING POINTS");

    click("home.vector.details");
    EXPECT_FALSE(find("home.vector.power")->isVisible());
    EXPECT_FALSE(find("home.vector.midiXY")->isVisible());
}

TEST_F(HomeVectorPointer, FxRowsNameTheirEffectAndBranchAndThePowerButtonSwitchesTheSlot)
{
    auto& page = home();
    // addFxEffect returns a slot index counted from 0, negative on failure. Parameter ids and
    // tooltips count slots from 1, hence the reverb + 1 below.
    const int reverb = processor->addFxEffect(14, -1);
    const int unison = processor->addFxEffect(23, 6);
    ASSERT_GE(reverb, 0);
    ASSERT_GE(unison, 0);
    page.refreshFxRackSummary();
    ASSERT_EQ(page.getFxRowCount(), 2);
    auto& first = child<juce::TextButton>("home.fx.detail1");
    auto& second = child<juce::TextButton>("home.fx.detail2");
    EXPECT_EQ(first.getButtonText(), "1    " + Tembra3Dashboard::fxName(14, -1));
    EXPECT_EQ(second.getButtonText(), "2    Stack Unison");
    EXPECT_EQ(Tembra3Dashboard::fxName(23, 6), "Stack Unison");
    EXPECT_FALSE(find("home.fx.detail3")->isVisible());

    processor->setFxRackRoutingMode(1);
    processor->setFxSlotBranch(reverb, 0);
    // The slots were changed on the processor directly, so the rows are refreshed before their
    // text is read.
    page.refreshFxRackSummary();
    EXPECT_EQ(first.getButtonText(), "1  [A]  " + Tembra3Dashboard::fxName(14, -1));
    EXPECT_TRUE(first.getTooltip().contains(" / branch A")) << first.getTooltip();
    EXPECT_TRUE(first.getTooltip().startsWith("Position 1 / stable slot " + juce::String(reverb + 1)));

    const auto enabled = "fxSlot" + juce::String(reverb + 1) + "Enabled";
    set(enabled, 0.0f);
    page.refreshFxRackSummary();
    auto& power = child<juce::TextButton>("home.fx.power1");
    // The tooltip names what the next click will do, so a slot that is off offers "Enable". After
    // the click it must already read "Bypass" without a refresh from the test.
    EXPECT_TRUE(power.getTooltip().startsWith("Enable "));
    click("home.fx.power1");
    EXPECT_GE(stored(enabled), 0.5f);
    EXPECT_TRUE(power.getTooltip().startsWith("Bypass ")) << power.getTooltip();
}

TEST_F(HomeVectorPointer, AFullRackDisablesAddAndIdsOutsideTheRulesAddNothing)
{
    auto& page = home();
    juce::Button* add = nullptr;
    for (auto* c : page.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(c); b != nullptr && b->getButtonText() == "+ ADD EFFECT")
            add = b;
    ASSERT_NE(add, nullptr);
    const int before = processor->getActiveFxSlotCount();
    // Ids from 1000 up pack an effect and its variant as 1000 + 32 * effect + variant. So 1447
    // splits into 13 and 31, and 2824 into 57 and 0; both must be refused, as must the listed ids
    // below 1000.
    for (const int id : { 0, -3, 5, 10, 14, 500, 999, 1000 + 32 * 14 + 31, 1000 + 32 * 57, 1447, 2824, 50000 })
        EXPECT_FALSE(page.applyFxMenuResult(id)) << id;
    EXPECT_EQ(processor->getActiveFxSlotCount(), before);

    // 1000 + 32 * 23 + 6 = 1742, the same pair 23 and 6 that addFxEffect takes for Stack Unison.
    EXPECT_TRUE(page.applyFxMenuResult(1000 + 32 * 23 + 6)) << "Stack Unison";
    EXPECT_TRUE(page.applyFxMenuResult(12));
    // The assertion also ends the loop: if an add were refused before 16 slots are active, the
    // count would never get there.
    while (processor->getActiveFxSlotCount() < 16)
        ASSERT_TRUE(page.applyFxMenuResult(1000 + 32 * 15 + 0));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(page.getFxRowCount(), 16);
    EXPECT_FALSE(page.applyFxMenuResult(13)) << "a full rack adds nothing";
}
