// The MSEG editor page on a real processor: each combined control writes the
// parameters it stands for in one named undo step (flushed first), the sync
// pass shows them back, point-count changes repair times and the loop and
// sustain points, typed point times, the compact form's point selector, and
// the playback cursor's life on the telemetry clock.
#include "tests/ui/ControlTestKit.h"
#include "engine/synth/SynthEngine.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/modulation/MsegEditor.h"

#include <cmath>

using tembra::test::editor::findById;

namespace
{
// Drives the page the way a user would, through combo choices and slider values sent with
// synchronous notification, then reads the parameters with plain and the undo history with undo.
// The timer is stopped and the clock is the fixture's nowMs, so ticks happen only when a test
// calls timerCallback. After a direct parameter write, syncCombinedControls brings the combined
// controls up to date. Generators, points and segments are zero-based in the page's methods but
// numbered from 1 in parameter names and selector item IDs.
class MsegEditorPage : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        nowMs = 1000.0;
        // The lambda reads nowMs on each call, so a test moves the page's time just by adding to
        // the member.
        page = std::make_unique<Tembra3MsegEditor>(*processor, [this] { return nowMs; });
        page->setSize(1600, 915);
        page->stopTimer(); // the test runs the ticks
    }

    void TearDown() override { page.reset(); }

    juce::ComboBox& combo(const juce::String& id)
    {
        auto* c = dynamic_cast<juce::ComboBox*>(findById(*page, id));
        EXPECT_NE(c, nullptr) << id;
        return *c;
    }
    juce::Slider& knob(const juce::String& id)
    {
        auto* s = dynamic_cast<juce::Slider*>(findById(*page, id));
        EXPECT_NE(s, nullptr) << id;
        return *s;
    }
    // A user's choice: the combo's change handler runs at once.
    void choose(const juce::String& id, int itemId) { combo(id).setSelectedId(itemId, juce::sendNotificationSync); }
    // Looks the item up by its visible text, so tests do not depend on item ID numbers. A text
    // that is not in the list fails the test and leaves the combo unchanged.
    void chooseText(const juce::String& id, const juce::String& text)
    {
        auto& c = combo(id);
        for (int i = 0; i < c.getNumItems(); ++i)
            if (c.getItemText(i) == text)
                return c.setSelectedId(c.getItemId(i), juce::sendNotificationSync);
        ADD_FAILURE() << "no item " << text;
    }
    juce::UndoManager& undo() { return processor->getUndoManager(); }

    double nowMs = 1000.0;
    std::unique_ptr<Tembra3MsegEditor> page;
};
} // namespace

TEST_F(MsegEditorPage, EnvelopeModeSwitchesToPolyInOneStepAndGlobalScopeShowsOneShot)
{
    setPlain("mseg1Scope", 0.0f);
    (void) state().copyState();
    // The flush above moved the scope write into the value tree; clearing now makes the mode
    // change the first step in the history.
    undo().clearUndoHistory();
    chooseText("mseg.mode", "Envelope");
    EXPECT_EQ(plain("mseg1EnvelopeMode"), 1.0f);
    EXPECT_EQ(plain("mseg1Scope"), 1.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Change MSEG mode");
    EXPECT_EQ(combo("mseg.mode").getText(), "Envelope");
    EXPECT_TRUE(combo("mseg.sustain").isEnabled());

    // Only the scope changes here. The stored envelope setting stays on, and the combo shows what
    // global scope really plays.
    setPlain("mseg1Scope", 0.0f);
    page->syncCombinedControls();
    EXPECT_EQ(combo("mseg.mode").getText(), "One Shot");
    EXPECT_EQ(combo("mseg.mode").getTooltip(), "Global scope plays One Shot. The saved Envelope setting is retained for "
                                               "Poly scope; selecting Envelope switches to Poly.");
    EXPECT_FALSE(combo("mseg.sustain").isEnabled());

    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(plain("mseg1EnvelopeMode"), 0.0f);
    EXPECT_EQ(plain("mseg1Scope"), 0.0f);
}

TEST_F(MsegEditorPage, FunctionClockKeepsTheDurationOnItsWiderRange)
{
    chooseText("mseg.rateMode", "Function");
    // A duration of 2000 ms is 0.5 Hz. The position p follows rate = 0.01 + 19.99 * p^5, so p =
    // (0.49 / 19.99)^0.2, about 0.4763.
    EXPECT_NEAR(plain("mseg1FunctionRateV216"), std::pow((1000.0 / 2000.0 - 0.01) / 19.99, 0.2), 2.0e-6);
    EXPECT_NEAR(plain("mseg1FunctionRateV216"), 0.4763, 1.0e-4);
    EXPECT_EQ(plain("mseg1RateMode"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Change MSEG clock");
    auto& duration = knob("mseg.duration");
    EXPECT_NEAR(duration.getValue(), 2000.0, 0.1);
    // These limits are the ends of the function rate: 20 Hz lasts 50 ms and 0.01 Hz lasts 100000
    // ms.
    EXPECT_EQ(duration.getMinimum(), 50.0);
    EXPECT_EQ(duration.getMaximum(), 100000.0);
    EXPECT_TRUE(duration.isEnabled());

    chooseText("mseg.rateMode", "Free");
    // A value of -1 marks the function rate as unused, and the knob returns to its narrower range.
    EXPECT_EQ(plain("mseg1FunctionRateV216"), -1.0f);
    EXPECT_EQ(knob("mseg.duration").getMaximum(), 60000.0);
}

TEST_F(MsegEditorPage, FunctionSyncAndSyncRateChoicesWriteTheirPositions)
{
    chooseText("mseg.rateMode", "Function Sync");
    EXPECT_EQ(plain("mseg1RateMode"), 1.0f);
    EXPECT_EQ(plain("mseg1FunctionSyncV225"), 0.5f);
    EXPECT_EQ(plain("mseg1FunctionSyncGridV225"), 1.0f);
    EXPECT_EQ(combo("mseg.syncRate").getText(), "1/2");
    EXPECT_TRUE(combo("mseg.syncRate").getTooltip().startsWith("Function Sync:"));

    setPlain("mseg1FunctionSyncGridV225", 0.0f); // "All"
    chooseText("mseg.syncRate", "1/8T");
    // With the grid on "All", 1/8T sits at step 21 of 26 on the 0 to 1 position, about 0.808.
    EXPECT_NEAR(plain("mseg1FunctionSyncV225"), 21.0f / 26.0f, 1.0e-6f);
    EXPECT_EQ(undo().getUndoDescription(), "Change MSEG sync rate");
    page->syncCombinedControls();
    EXPECT_EQ(combo("mseg.syncRate").getText(), "1/8T");
}

TEST_F(MsegEditorPage, ExtendedSyncRatesUseTheExtensionParameter)
{
    setPlain("mseg2RateMode", 1.0f);
    setPlain("mseg2SyncRate", 6.0f);
    page->selectGenerator(1);
    EXPECT_EQ(page->getSelectedMseg(), 1);
    chooseText("mseg.syncRate", "8 Bars");
    // 8 Bars is carried by the extension parameter alone, and the ordinary rate keeps its 6.
    // Choosing 1/4 must then clear the extension as well as write the rate.
    EXPECT_EQ(plain("mseg2SyncExtension"), 1.0f);
    EXPECT_EQ(plain("mseg2SyncRate"), 6.0f);
    chooseText("mseg.syncRate", "1/4");
    EXPECT_EQ(plain("mseg2SyncExtension"), 0.0f);
    EXPECT_EQ(plain("mseg2SyncRate"), 4.0f);
    EXPECT_EQ(plain("mseg1SyncRate"), 2.0f) << "MSEG 1 untouched";
}

TEST_F(MsegEditorPage, LoweringThePointCountPullsLoopAndSustainInOneStep)
{
    setPlain("mseg3PointCount", 14.0f); // 16 points
    setPlain("mseg3LoopStart", 3.0f);
    setPlain("mseg3LoopEnd", 12.0f);
    setPlain("mseg3SustainPoint", 10.0f);
    (void) state().copyState();
    undo().clearUndoHistory();
    page->selectGenerator(2);
    chooseText("mseg.pointCount", "4");
    // The count is stored minus two, so 4 points is 2. The loop end is pulled from 12 to 3, the
    // loop start from 3 to 2 so that it stays below the end, and the sustain point from 10 to 2.
    EXPECT_EQ(plain("mseg3PointCount"), 2.0f);
    EXPECT_EQ(plain("mseg3LoopStart"), 2.0f);
    EXPECT_EQ(plain("mseg3LoopEnd"), 3.0f);
    EXPECT_EQ(plain("mseg3SustainPoint"), 2.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Change MSEG point count");
    ASSERT_TRUE(undo().undo());
    // An empty history after one undo proves that the count and its three repairs were a single
    // step.
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(plain("mseg3PointCount"), 14.0f);
    EXPECT_EQ(plain("mseg3LoopEnd"), 12.0f);
}

TEST_F(MsegEditorPage, PointCountChangesRepairSeparatedCustomTimes)
{
    // A custom time edited on the graph makes every time explicit (last at 100 %).
    choose("mseg.pointSelector", 3);
    auto& time = knob("mseg.pointTime");
    time.setValue(30.0, juce::sendNotificationSync);
    ASSERT_EQ(plain("mseg1UsePointTimes"), 1.0f);
    ASSERT_NEAR(plain("mseg1Time3"), 30.0f, 1.0e-3f);

    // The old last point sits at 100 %, so a ninth point cannot come after it. The times fall back
    // to steps of 12.5 %.
    chooseText("mseg.pointCount", "9"); // the old last point leaves no room: even spacing
    auto& graph = page->getGraph();
    ASSERT_EQ(graph.pointCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(plain("mseg1Time" + juce::String(i + 1)), 100.0f * static_cast<float>(i) / 8.0f, 1.0e-3f) << i;

    choose("mseg.pointSelector", 4);
    // Point 4 moves from 37.5 to 40, which still fits between its neighbours at 25 and 50, so the
    // edit is stored as typed.
    time.setValue(40.0, juce::sendNotificationSync);
    chooseText("mseg.pointCount", "8"); // points 1..7 keep their times, point 8 moves to 1
    ASSERT_EQ(graph.pointCount(), 8);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(graph.pointTime(i) * 100.0f, i == 3 ? 40.0f : 100.0f * static_cast<float>(i) / 8.0f, 1.0e-3f) << i;
    // Point 8 stood at 87.5 %; as the new last point it has to end the shape at 100 %.
    EXPECT_EQ(plain("mseg1Time8"), 100.0f);
}

TEST_F(MsegEditorPage, ExponentialSwitchesTheWholeMsegsLawInItsOwnStep)
{
    // An edit made before the change stays in its own step: the handler flushes first.
    undo().beginNewTransaction("Earlier edit");
    editPlain("mseg1Point2", 10.0f);
    choose("mseg.segment", 3);
    chooseText("mseg.segmentType", "Exponential");
    // Exponential is not stored as a segment type. It sets the curve law of the whole MSEG and
    // leaves segment 3 with type 0, the curved type.
    EXPECT_EQ(plain("mseg1CurveLawV27"), 1.0f);
    EXPECT_EQ(plain("mseg1SegmentType3"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Change MSEG segment type");

    choose("mseg.segment", 5);
    EXPECT_EQ(combo("mseg.segmentType").getText(), "Exponential") << "every curved segment follows the law";
    chooseText("mseg.segmentType", "Linear");
    EXPECT_EQ(plain("mseg1SegmentType5"), 1.0f);
    EXPECT_EQ(plain("mseg1CurveLawV27"), 1.0f) << "Linear leaves the law alone";
    EXPECT_FALSE(knob("mseg.segmentCurve").isEnabled());

    // Steps come back in reverse order, so two undos must leave the earlier edit on top of the
    // history with its value intact.
    ASSERT_TRUE(undo().undo()); // Linear
    ASSERT_TRUE(undo().undo()); // Exponential
    EXPECT_EQ(plain("mseg1CurveLawV27"), 0.0f);
    EXPECT_EQ(plain("mseg1Point2"), 10.0f) << "the earlier edit is not part of the step";
    EXPECT_EQ(undo().getUndoDescription(), "Earlier edit");
}

TEST_F(MsegEditorPage, TheClockChangeFlushesEarlierEditsFirst)
{
    undo().beginNewTransaction("Earlier edit");
    // This write may still be waiting to reach the value tree when the clock changes. Without a
    // flush first it would join the clock's step, and the undo below would take it back too.
    setPlain("mseg1Point3", -30.0f);
    chooseText("mseg.rateMode", "Sync");
    EXPECT_EQ(plain("mseg1RateMode"), 1.0f);
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(plain("mseg1RateMode"), 0.0f);
    EXPECT_EQ(plain("mseg1Point3"), -30.0f);
}

TEST_F(MsegEditorPage, TypedPointTimesAreOneStepOnInteriorPointsOnly)
{
    auto& time = knob("mseg.pointTime");
    EXPECT_FALSE(time.isEnabled()) << "point 1's time is fixed";
    // setValue reaches the handler even though the knob is disabled, so the handler itself has to
    // refuse point 1.
    time.setValue(25.0, juce::sendNotificationSync);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(plain("mseg1Time1"), 0.0f);
    EXPECT_EQ(plain("mseg1UsePointTimes"), 0.0f);

    choose("mseg.pointSelector", 3);
    EXPECT_TRUE(time.isEnabled());
    time.setValue(25.0, juce::sendNotificationSync);
    EXPECT_NEAR(plain("mseg1Time3"), 25.0f, 1.0e-3f);
    // A typed value must also close the graph edit it opened, or later changes would run into the
    // same gesture.
    EXPECT_FALSE(page->getGraph().isEditing());
    EXPECT_EQ(undo().getUndoDescription(), "Edit MSEG point");
    ASSERT_TRUE(undo().undo());
    EXPECT_FALSE(undo().canUndo());
    // The switch to explicit times belongs to the typed edit, so one undo takes back both.
    EXPECT_EQ(plain("mseg1UsePointTimes"), 0.0f);
}

TEST_F(MsegEditorPage, CompactFormPicksTheSegmentThatStartsAtThePoint)
{
    // The compact form renames the components with a "home." prefix, so lookups after this line
    // need the new IDs.
    page->setCompactHomeMode();
    page->setSize(620, 300);
    EXPECT_NE(findById(*page, "home.mseg.graph"), nullptr);
    EXPECT_EQ(findById(*page, "mseg.graph"), nullptr);
    EXPECT_FALSE(combo("home.mseg.pointCount").isVisible());
    EXPECT_TRUE(findById(*page, "home.mseg.expand")->isVisible());

    auto& point = *dynamic_cast<juce::ComboBox*>(findById(*page, "home.mseg.pointSelector"));
    // Item 5 is point index 4. The segment starting there has the same index, so the curve knob is
    // bound to mseg1Curve5.
    point.setSelectedId(5, juce::sendNotificationSync);
    EXPECT_EQ(page->getSelectedPoint(), 4);
    EXPECT_EQ(page->getSelectedSegment(), 4);
    EXPECT_EQ(page->getGraph().getSelectedSegment(), 4);
    EXPECT_EQ(knob("home.mseg.segmentCurve").getName(), "mseg1Curve5");

    int opened = 0;
    page->onOpenFullEditor = [&] { ++opened; };
    dynamic_cast<juce::Button*>(findById(*page, "home.mseg.expand"))->onClick();
    EXPECT_EQ(opened, 1);
}

TEST_F(MsegEditorPage, CursorNeedsVisualQualityAndFreshTelemetry)
{
    auto& options = processor->getProjectOptions();
    const int savedQuality = options.getUiVisualQuality();
    // Playback frames come from rendered audio, so the processor is prepared and telemetry
    // switched on before the first block.
    processor->setPlayConfigDetails(0, 2, 48000.0, 64);
    processor->prepareToPlay(48000.0, 64);
    processor->getEngine().setVisualTelemetryEnabled(true);
    setPlain("mseg1Scope", 0.0f); // a global MSEG runs without notes
    setPlain("mseg1Mode", 1.0f);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    const auto render = [&] {
        for (int i = 0; i < 4; ++i)
            processor->processBlock(buffer, midi);
    };
    auto& graph = page->getGraph();

    options.setUiVisualQuality(1);
    render();
    page->timerCallback();
    // A phase of zero or more means the cursor is shown; a negative phase means it is hidden.
    EXPECT_GE(graph.getPlaybackPhase(), 0.0f);
    EXPECT_EQ(static_cast<double>(graph.getProperties()["playbackPhase"]), graph.getPlaybackPhase());

    // The limit lies between 240 and 260 ms and counts from the last changed frame. The tick at
    // 240 ms finds nothing new, so it must not restart the count.
    nowMs += 240.0; // no new frame, still live
    page->timerCallback();
    EXPECT_GE(graph.getPlaybackPhase(), 0.0f);
    nowMs += 20.0; // 260 ms after the last change
    page->timerCallback();
    EXPECT_LT(graph.getPlaybackPhase(), 0.0f);

    render(); // fresh frames again, but visual quality 0 hides the cursor
    options.setUiVisualQuality(0);
    page->timerCallback();
    EXPECT_LT(graph.getPlaybackPhase(), 0.0f);

    options.setUiVisualQuality(savedQuality);
    processor->getEngine().setVisualTelemetryEnabled(false);
    processor->releaseResources();
}

// The editor's 20 Hz timer runs only while the editor and every parent are
// visible: a page switch hides its parent page, not the editor itself.
TEST_F(MsegEditorPage, TimerRunsOnlyWhileItAndItsPageAreVisible)
{
    // Two nested parents let the test hide the page's direct parent and its grandparent
    // separately.
    juce::Component window, pageArea;
    window.setVisible(true);
    window.addAndMakeVisible(pageArea);
    pageArea.addChildComponent(*page);
    // SetUp stopped the timer and addChildComponent does not show the page, so nothing has started
    // it yet.
    EXPECT_FALSE(page->isTimerRunning()) << "added hidden";

    page->setVisible(true);
    EXPECT_TRUE(page->isTimerRunning());

    // The page's own visible flag stays true from here on; only its parents change, so the timer
    // has to follow those as well.
    pageArea.setVisible(false); // another page opened
    EXPECT_FALSE(page->isTimerRunning());
    pageArea.setVisible(true);
    EXPECT_TRUE(page->isTimerRunning());

    window.setVisible(false);
    EXPECT_FALSE(page->isTimerRunning());
    window.setVisible(true);
    EXPECT_TRUE(page->isTimerRunning());

    pageArea.removeChildComponent(page.get());
    // This parent is never made visible. The page's own flag is set, yet the move alone must leave
    // the timer stopped.
    juce::Component hiddenArea;
    hiddenArea.addAndMakeVisible(*page);
    EXPECT_FALSE(page->isTimerRunning()) << "moved under a hidden parent";
    // The fixture owns the page, so it is detached before the local parent goes out of scope.
    hiddenArea.removeChildComponent(page.get());
}
