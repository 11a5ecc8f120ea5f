// Pictures of the Ruvoro Vovo in each of its twelve views at a fixed live
// telemetry copy, of the FX rack summary with serial and parallel rows, and
// of the SURFACE LAB on its own with both surfaces; and the SURFACE LAB's
// history rules driven by a test clock and a fixed telemetry source.
#include "tests/ui/editor/HomePictureFixture.h"

#include "ui/home/SurfaceLiveTest.h"

#include <cmath>

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::HomePictureFixture;

namespace
{
// Builds the same frame for every picture, so only the sequence number tells two frames apart. The
// scope holds a sine of amplitude 0.4 with three cycles per 128 samples; the output gain check
// further down relies on that 0.4.
tembra::VisualTelemetry viewsTelemetry(std::int32_t sequence)
{
    tembra::VisualTelemetry t;
    t.activeVoiceCount = 1;
    t.note = 60;
    t.outputPeak = 0.5f;
    t.oscillatorPhase = { 0.25f, 0.5f, 0.75f, 0.0f };
    t.oscillatorPosition = { 0.3f, 0.6f, 0.1f, 0.9f };
    t.vectorPosition = { 0.3f, 0.7f };
    for (auto& bank : t.sceneBankPositions)
        bank = { 0.3f, 0.7f };
    t.mixerDisplay[0] = 0.6f;
    t.mixerDisplay[1] = 0.3f;
    t.mixerDisplay[2] = 0.2f;
    t.mixerDisplay[3] = 0.1f;
    for (size_t k = 0; k < t.scope.size(); ++k)
        t.scope[k] = 0.4f * std::sin(2.0f * juce::MathConstants<float>::pi * 3.0f * static_cast<float>(k) / 128.0f);
    t.sequence = sequence;
    return t;
}

class HomeVectorViewsPicture : public HomePictureFixture
{
protected:
    // The area is in page coordinates, and the scale of 1.0 keeps the picture at one pixel per
    // unit.
    juce::Image part(juce::Rectangle<int> area) { return home().createComponentSnapshot(area, true, 1.0f); }
    // The boxes are picked by index, here 4 and below 10, so a new order of sectionBoxes() would
    // make the pictures show another section.
    juce::Rectangle<int> vectorArea() { return Tembra3Dashboard::rect(home().sectionBoxes()[4]); }
    juce::Rectangle<int> fxArea() { return Tembra3Dashboard::rect(home().sectionBoxes()[10]); }
};

// The lab is created without a page around it and gets its time and telemetry from now and frame.
// A test changes frame, then calls tick(), and nothing moves in between.
class SurfaceLab : public HomePictureFixture
{
protected:
    // The base SetUp comes first because the lab is built on its processor. The clock and the
    // telemetry source read this fixture's members at each call, so later changes to them are
    // seen.
    void SetUp() override
    {
        HomePictureFixture::SetUp();
        lab = std::make_unique<tembra::ui::SurfaceLiveTest>(*processor);
        lab->setShowingForTests(true);
        lab->setClock([this] { return now; });
        lab->setTelemetrySource([this] { return frame; });
    }
    // The clock moves before the callback runs, so the callback already sees the new time.
    void tick(double ms)
    {
        now += ms;
        lab->timerCallback();
    }
    double now = 1000.0;
    tembra::VisualTelemetry frame {};
    // Declared last and so destroyed first, while now and frame, which its callbacks read, still
    // exist.
    std::unique_ptr<tembra::ui::SurfaceLiveTest> lab;
};
} // namespace

TEST_F(HomeVectorViewsPicture, TheTwelveViewsAtAFixedTelemetryCopy)
{
    // One frame serves all twelve pictures, so they differ by view alone.
    home().setTelemetryForPainting(viewsTelemetry(7), true);
    for (int view = 1; view <= 12; ++view)
    {
        home().selectVectorDisplay(view);
        lf::expectMatchesGolden(part(vectorArea()), "home_vector_view_" + juce::String(view).paddedLeft('0', 2));
    }
}

TEST_F(HomeVectorViewsPicture, ScopeMessagesMotionPathsAndSceneChips)
{
    const auto shot = [this](const char* name) { lf::expectMatchesGolden(part(vectorArea()), name); };
    // The page's timer callback is run by hand after the option changes, so the page has had its
    // update before the next picture is taken.
    const auto setQuality = [this](int q) {
        processor->getProjectOptions().setUiVisualQuality(q);
        home().timerCallback();
    };
    home().selectVectorDisplay(9);
    home().setTelemetryForPainting({}, false);
    shot("home_vector_scope_idle");
    setQuality(0);
    home().setTelemetryForPainting(viewsTelemetry(8), true);
    shot("home_vector_scope_off");
    // Quality goes back to 2 here, or the orbit pictures below would be taken with the setting of
    // the "off" picture.
    setQuality(2);

    home().setTelemetryForPainting({}, false);
    // These switches are cleared first so that the vectorX and vectorY set below are the position
    // being drawn.
    for (const char* id : { "sceneFactoryMap", "sceneCustomEnabled", "sceneLayered", "sceneOwnXY", "homeSceneBank" })
        set(id, 0.0f); // the plain Vector position, OSC MIX audible and shown
    home().selectVectorDisplay(6);
    set("vectorMotionEnabled", 1);
    set("vectorMotionShape", 1); // Figure 8
    set("vectorX", 35.0f);
    set("vectorY", 55.0f);
    set("vectorAmount", 100.0f);
    set("vectorMotionDepthX", 80.0f);
    shot("home_vector_orbit_motion");
    set("vectorMotionShapeV84", 7); // Rose
    set("vectorMotionInterpolationV84", 1);
    set("vectorMotionStepsV84", 2); // 12 steps
    shot("home_vector_orbit_steps");

    set("vectorMotionEnabled", 0);
    set("homeSceneBank", 1); // TONE: the chips show percentages
    set("sceneAnchor10X", 20.0f);
    // sceneAnchor10X is corner 0 of bank 1, the bank just selected, so its new position belongs to
    // the scene in this picture.
    home().selectVectorDisplay(7);
    shot("home_vector_wave_tone");
}

TEST_F(HomeVectorViewsPicture, TheFxRackSummaryWithParallelBranches)
{
    ASSERT_GE(processor->addFxEffect(14, -1), 0);
    // Only this index is kept, because the middle one of the three effects is the one put on the
    // other branch and switched off.
    const int unison = processor->addFxEffect(23, 6);
    ASSERT_GE(unison, 0);
    ASSERT_GE(processor->addFxEffect(15, -1), 0);
    processor->setFxRackRoutingMode(1);
    processor->setFxSlotBranch(unison, 1);
    set("fxSlot" + juce::String(unison + 1) + "Enabled", 0.0f);
    home().showPerformanceFx(true);
    lf::expectMatchesGolden(part(fxArea()), "home_fx_rack_summary");
}

TEST_F(SurfaceLab, BothSurfacesWithTheirTitles)
{
    frame = viewsTelemetry(3);
    // Every tick brings a new sequence number, 3 to 14, so the lab stays live over the 396 ms and
    // both surfaces have history to draw.
    for (int k = 0; k < 12; ++k)
    {
        frame.sequence = 3 + k;
        tick(33.0);
    }
    ASSERT_TRUE(lab->isLive());
    lf::expectMatchesGolden(lab->createComponentSnapshot(lab->getLocalBounds(), true, 1.0f), "surface_lab_both");
}

TEST_F(SurfaceLab, SequenceZeroIsNoTelemetryAndAFrozenSequenceStaysLiveFor300Ms)
{
    frame = viewsTelemetry(0);
    // Time passes but the sequence stays 0, so no row may be added however often the timer runs.
    tick(33.0);
    tick(33.0);
    EXPECT_FALSE(lab->isLive());
    EXPECT_TRUE(lab->isHistoryCleared());
    EXPECT_EQ(lab->getTotalRows(), 0);

    frame.sequence = 5;
    tick(33.0);
    EXPECT_TRUE(lab->isLive());
    EXPECT_FALSE(lab->isHistoryCleared());
    // The sequence stays at 5 from here on. The waits add up to 200, 300 and 301 ms since it last
    // changed, which puts the limit at 300 ms inclusive.
    tick(200.0);
    EXPECT_TRUE(lab->isLive()) << "200 ms without a new sequence";
    tick(100.0);
    EXPECT_TRUE(lab->isLive()) << "exactly 300 ms";
    EXPECT_GT(lab->getTotalRows(), 0);
    tick(1.0);
    EXPECT_FALSE(lab->isLive());
    EXPECT_TRUE(lab->isHistoryCleared());
    // Clearing must set the samples themselves to zero, not just raise the flag.
    for (const auto& row : lab->getHistory())
        for (const float s : row)
            ASSERT_EQ(s, 0.0f);
}

TEST_F(SurfaceLab, ATickAfterSecondsAddsAtMostAQuarterSecondOfRowsAndSilenceDrawsAtGainEight)
{
    // Silence has no peak to divide by, so the gain is a fixed 8 instead.
    EXPECT_FLOAT_EQ(lab->outputGain(), 8.0f) << "an all-silent history";
    frame = viewsTelemetry(1);
    tick(33.0);
    // Counted after a first normal tick, so the difference below belongs to the long gap alone.
    const auto before = lab->getTotalRows();
    frame.sequence = 2;
    // Five seconds would make 150 rows. The step is cut to 0.25 s, and 0.25 * 30 = 7.5 gives 7
    // whole rows.
    tick(5000.0);
    EXPECT_EQ(lab->getTotalRows() - before, 7) << "0.25 s at 30 rows per second";
    EXPECT_EQ(lab->getProperties()["historyRows"], juce::var(static_cast<juce::int64>(lab->getTotalRows())));
    // With sound in the history the gain brings its peak to 0.9: the scope's 0.4 gives 2.25.
    EXPECT_NEAR(lab->outputGain(), 0.9f / 0.4f, 0.01f);
}

TEST_F(HomeVectorViewsPicture, ThePageWithDetailsAndTheMacros)
{
    home().setTelemetryForPainting(viewsTelemetry(7), true);
    home().showDetails(true);
    // Passing false shows the macros where the rack summary picture passes true.
    home().showPerformanceFx(false);
    lf::expectMatchesGolden(part(home().getLocalBounds()), "home_performance_details_macros");
}
