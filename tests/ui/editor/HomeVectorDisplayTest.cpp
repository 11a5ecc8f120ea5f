// The Ruvoro Vovo card in the real editor: readouts of the live-test and
// output views, the corner gains, the Vector Motion path and status, the
// surface caching rule (driven by the test clock and read from the rebuild
// counter), the oscillator sample rule and the Shape view's levels.
#include "tests/ui/editor/HomePictureFixture.h"

#include "engine/modulation/VectorMotion.h"
#include "engine/oscillators/WavetableBank.h"
#include "ui/home/SurfaceLiveTest.h"
#include "ui/home/vector/VectorDisplayPainter.h"

#include <cmath>
#include <limits>

using tembra::test::editor::HomePictureFixture;
using Painter = tembra::ui::home::VectorDisplayPainter;

namespace
{
// Level 2 of mixerDisplay keeps its default, which the Shape view test reads back as 0. The
// sequence is the one thing that varies, so a test can hand over a new copy with unchanged
// readings.
tembra::VisualTelemetry displayTelemetry(std::int32_t sequence)
{
    tembra::VisualTelemetry t;
    t.activeVoiceCount = 2;
    t.note = 60;
    t.outputPeak = 0.5f;
    t.oscillatorPosition = { 0.3f, 0.6f, 0.1f, 0.9f };
    t.vectorPosition = { 0.3f, 0.7f };
    t.mixerDisplay[0] = 0.5f;
    t.mixerDisplay[1] = 0.25f;
    t.mixerDisplay[3] = 1.0f;
    t.sequence = sequence;
    return t;
}
} // namespace

class HomeVectorDisplay : public HomePictureFixture
{
protected:
    void SetUp() override
    {
        HomePictureFixture::SetUp();
        // One audible bank shown as it is: OSC MIX on the default square.
        set("sceneFactoryMap", 0);
        set("sceneCustomEnabled", 0);
        set("sceneLayered", 0);
        set("sceneOwnXY", 0);
        set("homeSceneBank", 0);
        uiState().removeProperty("uiSceneEditorBank", nullptr);
    }
    juce::Rectangle<int> vectorArea() { return Tembra3Dashboard::rect(home().sectionBoxes()[4]); }
    // Painting is the point here, not the picture: it refreshes the readouts, the draw count and
    // the surface cache that the tests read afterwards.
    void paintVector() { (void) home().createComponentSnapshot(vectorArea(), true, 1.0f); }
    // A missing label gives a marker text instead of an empty string, because one test expects an
    // empty status and would otherwise pass without the label.
    juce::String text(const char* id)
    {
        auto* label = dynamic_cast<juce::Label*>(tembra::test::editor::findById(home(), id));
        return label != nullptr ? label->getText() : juce::String("<no label>");
    }
    // Gives a void var when the component or the property is absent, which fails the comparison
    // with an expected text.
    juce::var labelProperty(const char* id, const char* key)
    {
        auto* c = tembra::test::editor::findById(home(), id);
        return c != nullptr ? c->getProperties()[key] : juce::var();
    }
    void setQuality(int q)
    {
        processor->getProjectOptions().setUiVisualQuality(q);
        clock.advance(16.0);
        home().timerCallback();
    }
    std::uint64_t builds() { return home().getSurfaceCache().surfaceBuildCount; }
};

TEST_F(HomeVectorDisplay, ViewsFourAndFiveLeaveTheGraphToTheLiveTestChild)
{
    for (const int view : { 4, 5 })
    {
        home().selectVectorDisplay(view);
        // Taken after the view change and before the paint, so the later check covers that paint
        // alone.
        const auto paints = home().getVectorDrawCount();
        paintVector();
        EXPECT_EQ(text("home.vector.weights"), "SURFACE VIEW " + juce::String(view - 2) + " / 3");
        EXPECT_EQ(text("home.vector.status"), "CLICK THE VIEW BUTTON TO CYCLE");
        EXPECT_EQ(text("home.vector.coordinates"),
                  view == 4 ? "LIVE SOURCE / EFFECTIVE WT POS + PHASE" : "LIVE OUTPUT / POST FILTER + FX");
        EXPECT_TRUE(home().getLiveSurface().isVisible());
        EXPECT_EQ(home().getVectorDrawCount(), paints) << "no statistics for the live-test views";
    }
}

TEST_F(HomeVectorDisplay, TheScopeReadsTheOutputLevelAndVoices)
{
    home().selectVectorDisplay(9);
    // Without live telemetry the level has no logarithm to show, so the readout stops at its floor
    // of -80.0 dB.
    home().setTelemetryForPainting({}, false);
    const auto paints = home().getVectorDrawCount();
    paintVector();
    EXPECT_EQ(text("home.vector.weights"), "LEVEL -80.0 dB    VOICES 0");
    EXPECT_EQ(text("home.vector.status"), "LIVE OUTPUT");
    EXPECT_EQ(text("home.vector.coordinates"), "OUTPUT / POST FILTER + FX + MASTER");
    EXPECT_EQ(labelProperty("home.vector.status", "view"), juce::var("scope"));
    EXPECT_EQ(home().getVectorDrawCount(), paints + 1);

    // The peak of 0.5 is 20 * log10(0.5) = -6.02 dB, shown as -6.0.
    home().setTelemetryForPainting(displayTelemetry(3), true);
    paintVector();
    EXPECT_EQ(text("home.vector.weights"), "LEVEL -6.0 dB    VOICES 2");

    setQuality(0);
    // Handed over again after setQuality, whose tick may have replaced it, so the status is tested
    // with live telemetry and quality 0 together.
    home().setTelemetryForPainting(displayTelemetry(4), true);
    paintVector();
    EXPECT_EQ(text("home.vector.status"), "VISUALS OFF");
    home().selectVectorDisplay(10);
    paintVector();
    EXPECT_EQ(text("home.vector.status"), "VISUALS OFF");
    EXPECT_EQ(labelProperty("home.vector.status", "view"), juce::var("vizer"));
}

TEST_F(HomeVectorDisplay, GainsFollowTheMixerOnTheDefaultSquareAndSceneWeightsOtherwise)
{
    home().selectVectorDisplay(7);
    set("vectorX", 30.0f);
    set("vectorY", 70.0f);
    set("vectorAmount", 100.0f);
    paintVector();
    // The same position and morph as the parameters above, with percentages turned into fractions:
    // 30, 70 and 100 become 0.3, 0.7 and 1.
    const auto mixer = tembra::VectorMixer::calculate(0.3f, 0.7f, 1.0f);
    const char* keys[] = { "gainA", "gainB", "gainC", "gainD" };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(static_cast<double>(labelProperty("home.vector.weights", keys[k])), mixer[k], 1e-6) << keys[k];

    // A moved anchor switches to scene weights; morph 0 makes every chip 1.00x.
    set("sceneAnchor00X", 10.0f);
    set("vectorAmount", 0.0f);
    paintVector();
    EXPECT_EQ(text("home.vector.weights"), "GAINS  A 1.00   B 1.00   C 1.00   D 1.00    MORPH 0%");
    set("vectorAmount", 100.0f);
    paintVector();
    // The morph is an argument here, so the 0 passed in counts and not the parameter, which is
    // back at 100. All four gains are then 1, whatever the position.
    const auto weights = Painter::gains(home(), { 0.3f, 0.7f }, 0.0f);
    EXPECT_NE(static_cast<double>(labelProperty("home.vector.weights", "gainA")), mixer[0]);
    for (float w : weights)
        EXPECT_FLOAT_EQ(w, 1.0f);

    // TONE, FX and CUSTOM show the raw weights: percentages summing to about 100.
    for (const int bank : { 1, 2, 3 })
    {
        // Bank 3 is reached by enabling the custom scene, not by its number. It has to come last,
        // because the flag stays set and would stand in the way of banks 1 and 2.
        if (bank == 3)
            set("sceneCustomEnabled", 1);
        else
            set("homeSceneBank", static_cast<float>(bank));
        ASSERT_EQ(home().activeSceneBank(), bank);
        const auto g = Painter::gains(home(), { 0.3f, 0.7f }, 1.0f);
        int sum = 0;
        for (float w : g)
            sum += juce::roundToInt(100.0f * w);
        // Rounding shifts each of the four percentages by at most 0.5, so the sum can miss 100 by
        // up to 2. Weights of 0.254, 0.254, 0.254 and 0.238 give 25 + 25 + 25 + 24 = 99.
        EXPECT_NEAR(sum, 100, 2) << "bank " << bank;
    }
}

TEST_F(HomeVectorDisplay, TheOrbitDrawsTheMotionShapeAndNamesIt)
{
    home().selectVectorDisplay(6);
    set("vectorMotionEnabled", 1);
    const auto G = home().vectorGraphBounds();

    set("vectorMotionShape", 3);
    paintVector();
    EXPECT_TRUE(text("home.vector.status").startsWith("MOTION RANDOM | FREE | ")) << text("home.vector.status");
    // RANDOM reports extent, while the stepped ORBIT further down reports none and gives dots
    // instead.
    EXPECT_TRUE(Painter::motionPath(home(), G, { 0.5f, 0.5f }).extent);
    EXPECT_EQ(labelProperty("home.vector.status", "motionShape"), juce::var("RANDOM"));
    EXPECT_EQ(labelProperty("home.vector.status", "fixedMotionStatus"), juce::var(true));

    // Four steps: four dots, the last one before the shape closes.
    set("vectorMotionShape", 0);
    set("vectorMotionInterpolationV84", 1);
    set("vectorMotionStepsV84", 0);
    const auto stepped = Painter::motionPath(home(), G, { 0.5f, 0.5f });
    EXPECT_EQ(stepped.dots, 4);
    EXPECT_FALSE(stepped.extent);
    paintVector();
    EXPECT_TRUE(text("home.vector.status").startsWith("MOTION ORBIT | FREE | "));

    set("vectorMotionEnabled", 0);
    paintVector();
    EXPECT_EQ(text("home.vector.status"), "MOTION OFF | DRAG TO SET BASE");
    // Motion is still off here, yet view 7 shows its own text: the motion state is named in the
    // orbit view.
    home().selectVectorDisplay(7);
    paintVector();
    EXPECT_EQ(text("home.vector.status"), "BASE POSITION | MOTION DISPLAY IN ORBIT");
}

TEST_F(HomeVectorDisplay, TheMirrorBoundaryFoldsTheMotionBackInside)
{
    home().selectVectorDisplay(6);
    set("vectorMotionEnabled", 1);
    set("vectorMotionShape", 0);
    set("vectorMotionDepthX", 100.0f);
    set("vectorMotionAmount", 100.0f);
    const auto G = home().vectorGraphBounds();
    // Pixel positions of the values 0 and 1, so the path can be checked against the square's edges
    // without knowing the plot's margins.
    const float left = Painter::plot(G, 0.0f, 0.0f).x, right = Painter::plot(G, 1.0f, 0.0f).x;
    const auto atEdge = [&](bool mirror) {
        set("vectorMotionBoundary", mirror ? 1.0f : 0.0f);
        // A base of 0.9 leaves 0.1 up to the right edge, so a wide orbit runs past it. Clamping
        // turns 1.1 into 1.0, and mirroring folds it back to 0.9.
        const auto motion = Painter::motionPath(home(), G, { 0.9f, 0.5f });
        int edge = 0, points = 0;
        // Walks the path's elements and counts those lying on the right edge, with 0.01 pixel
        // allowed for rounding. All of them must stay inside the square under either boundary
        // rule.
        for (juce::Path::Iterator it(motion.path); it.next();)
        {
            ++points;
            EXPECT_GE(it.x1, left - 0.01f);
            EXPECT_LE(it.x1, right + 0.01f);
            edge += it.x1 >= right - 0.01f ? 1 : 0;
        }
        // Without this an empty path would pass the mirrored case, where few edge points are the
        // expected result.
        EXPECT_GT(points, 100);
        return edge;
    };
    EXPECT_GT(atEdge(false), 20) << "clamped: a third of the orbit sticks to the edge";
    EXPECT_LE(atEdge(true), 2) << "mirrored: it turns back at the edge";
}

TEST_F(HomeVectorDisplay, LayerStatusAndTheTerrainGraph)
{
    home().selectVectorDisplay(6);
    set("sceneLayered", 1);
    set("vectorAmount", 0.0f);
    // With the morph at 0 too, no layer has anything to report, so the status must be empty.
    for (int j = 0; j < 4; ++j)
        set("sceneLayerDepth" + juce::String(j), 0.0f);
    paintVector();
    EXPECT_EQ(text("home.vector.status"), "") << "every layer depth 0";
    set("sceneLayerDepth1", 40.0f);
    set("vectorAmount", 25.0f);
    paintVector();
    // The share of OSC MIX comes from vectorAmount, as sceneLayerDepth0 is still 0. Layers at
    // depth 0 are left out of the text.
    EXPECT_EQ(text("home.vector.status"), "OSC MIX 25% + TONE 40%");

    home().showDetails(false);
    home().selectVectorDisplay(7);
    // Measured with the details hidden. The terrain graph is 32 pixels taller in that state and
    // falls back to this height once the details are shown.
    const int other = home().vectorGraphBounds().getHeight();
    home().selectVectorDisplay(2);
    EXPECT_EQ(home().vectorGraphBounds().getHeight(), other + 32);
    home().showDetails(true);
    EXPECT_EQ(home().vectorGraphBounds().getHeight(), other);
}

TEST_F(HomeVectorDisplay, SmallMotionsNeverRebuildTheSurfaceAndLargerOnesWaitForTheThrottle)
{
    home().selectVectorDisplay(3);
    // Indexed by quality, in ms. The 0 for quality 0 means that a move is followed at once,
    // although surfaceThrottleMs(0) gives 200.
    const double throttle[] = { 0.0, 67.0, 33.0, 16.0, 8.0 };
    for (int quality = 0; quality <= 4; ++quality)
    {
        setQuality(quality);
        auto t = displayTelemetry(10 + quality);
        home().setTelemetryForPainting(t, true);
        clock.advance(1000.0); // past any throttle: the picture follows the new copy
        paintVector();
        // The baseline for this quality. Later counts are compared with it, so builds from earlier
        // rounds do not matter.
        const auto built = builds();
        ASSERT_GE(built, 1u);
        paintVector();
        EXPECT_EQ(builds(), built) << "nothing changed";

        t.oscillatorPosition[0] += 0.0015f;
        home().setTelemetryForPainting(t, true);
        paintVector();
        EXPECT_EQ(builds(), built) << "a move within 0.002";

        // Moves are measured from the positions last built, so the position is now 0.0115 away and
        // beyond the 0.002 tolerance.
        t.oscillatorPosition[0] += 0.01f;
        home().setTelemetryForPainting(t, true);
        if (quality > 0)
        {
            // One ms short of the throttle the picture is kept, and exactly at the throttle it is
            // rebuilt. The paints in between must not restart the wait.
            clock.advance(throttle[quality] - 1.0);
            paintVector();
            EXPECT_EQ(builds(), built) << "quality " << quality << ": within the throttle";
            clock.advance(1.0);
        }
        paintVector();
        EXPECT_EQ(builds(), built + 1) << "quality " << quality;
    }

    // Forced, inside the throttle: the sources, the style, the image size.
    const auto before = builds();
    set("osc1Character", 70.0f);
    paintVector();
    EXPECT_EQ(builds(), before + 1) << "sources changed";
    EXPECT_FALSE(home().getSourcesChanged());
    processor->getProjectOptions().setUiVectorSurfaceStyle(1);
    paintVector();
    EXPECT_EQ(builds(), before + 2) << "style";
    processor->getProjectOptions().setUiVectorSurfaceStyle(0);
    paintVector();
    EXPECT_EQ(builds(), before + 3);
    home().setTelemetryForPainting(displayTelemetry(30), true);
    paintVector(); // settle the positions
    const auto settled = builds();
    home().selectVectorDisplay(7);
    home().selectVectorDisplay(3);
    paintVector();
    EXPECT_EQ(builds(), settled) << "selecting a view keeps the cache";
    home().setSize(home().getWidth(), home().getHeight() + 40);
    paintVector();
    EXPECT_EQ(builds(), settled + 1) << "size";
}

TEST(SurfaceCachingRule, FlowTolerancesThrottleAndForcedInputs)
{
    using namespace tembra::ui::home;
    // Describes a picture built at 1000 ms. Its size and style match the inputs below, as a
    // mismatch in either would force a rebuild and hide the tolerance being tested.
    SurfaceCache built;
    built.surfaceImage = juce::Image(juce::Image::ARGB, 10, 8, true);
    built.surfaceStyleBuilt = true;
    built.lastDreamFlow = 0.0f;
    built.lastSurfaceBuild = 1000.0;
    SurfaceInputs now;
    now.imageSize = { 10, 8 };
    now.dreamStyle = true;
    now.quality = 2;

    struct FlowCase
    {
        float flow;
        double at;
        SurfaceRebuild expected;
    };
    // The smallest float above 0.002, which pins the limit: 0.002 itself still keeps the picture.
    const float justOver = std::nextafter(0.002f, 1.0f);
    // The direction of the flow does not matter. Quality 2 has a throttle of 33 ms, so 1032 is one
    // ms too early after the build at 1000, and 1033 is just late enough.
    const FlowCase flows[] = {
        { 0.002f, 2000.0, SurfaceRebuild::keep },   { -0.002f, 2000.0, SurfaceRebuild::keep },
        { justOver, 2000.0, SurfaceRebuild::moved }, { justOver, 1032.0, SurfaceRebuild::keep },
        { justOver, 1033.0, SurfaceRebuild::moved },
    };
    for (const auto& c : flows)
    {
        now.flow = c.flow;
        EXPECT_EQ(decideSurfaceRebuild(built, now, c.at), c.expected) << c.flow << " at " << c.at;
    }
    // Changed on both sides, since a style that differs from the built one would force a rebuild.
    // The flow is still over the limit from the last case, so keeping the picture shows that it is
    // ignored.
    now.dreamStyle = false;
    built.surfaceStyleBuilt = false;
    EXPECT_EQ(decideSurfaceRebuild(built, now, 2000.0), SurfaceRebuild::keep) << "the mesh style ignores the flow";

    // The last entry and the check of -1 show the clamping: quality 5 gets the throttle of 4, and
    // -1 that of 0.
    const double expectedThrottle[] = { 200.0, 67.0, 33.0, 16.0, 8.0, 8.0 };
    for (int q = 0; q <= 5; ++q)
        EXPECT_EQ(surfaceThrottleMs(q), expectedThrottle[q]);
    EXPECT_EQ(surfaceThrottleMs(-1), 200.0);

    now.positions[2] = 0.5f;
    now.quality = 0;
    // No time has passed since the build at 1000 ms, so the 200 ms listed for quality 0 are not
    // applied to a move.
    EXPECT_EQ(decideSurfaceRebuild(built, now, 1000.0), SurfaceRebuild::moved) << "no throttle at quality 0";

    // Position moves count only while the sculpt is active.
    now.positions = {};
    now.position = { 0.5f, 0.5f };
    now.quality = 2;
    EXPECT_EQ(decideSurfaceRebuild(built, now, 5000.0), SurfaceRebuild::keep);
    // Both sides get the same weight, so the weights do not differ; they make the sculpt active.
    // The position that was ignored a moment ago now counts as a move.
    now.sculptWeights[1] = 0.5f;
    built.surfaceSculptWeights[1] = 0.5f;
    EXPECT_EQ(decideSurfaceRebuild(built, now, 5000.0), SurfaceRebuild::moved);

    SurfaceInputs forced = now;
    forced.sourcesChanged = true;
    // Also at 1000 ms, where a plain move would still be held back by the throttle. Starting again
    // from now before each check keeps one forcing input per case.
    EXPECT_EQ(decideSurfaceRebuild(built, forced, 1000.0), SurfaceRebuild::forced);
    forced = now;
    forced.storedPositions[3] = 1.0e-7f;
    EXPECT_EQ(decideSurfaceRebuild(built, forced, 1000.0), SurfaceRebuild::forced) << "stored positions compare exactly";
    forced = now;
    forced.imageSize = { 20, 16 };
    EXPECT_EQ(decideSurfaceRebuild(built, forced, 1000.0), SurfaceRebuild::forced);
    forced = now;
    forced.wavetableIds[0] = "user:x.wav";
    EXPECT_EQ(decideSurfaceRebuild(built, forced, 1000.0), SurfaceRebuild::forced);
}

TEST_F(HomeVectorDisplay, TheSampleRuleReadsTablesAndPreviewWaves)
{
    paintVector(); // refreshes the engine codes and preview flags
    ASSERT_EQ(home().getSourceEngines()[0], 0);
    ASSERT_FALSE(home().getPreviewOverride()[0]);
    const auto& bank = tembra::WavetableBank::factory();
    const int F = bank.frameCount();
    // With a single frame, positions 0 and 1 would read the same table and the frame choice would
    // go untested.
    ASSERT_GE(F, 2);
    struct Case
    {
        double phase;
        float position;
        int frame, index;
    };
    // The phase wraps into one cycle and scales to 2048 samples: -0.25 and 2.75 both become 0.75,
    // index 1536, and 1.0 becomes index 0. The position picks the frame and is clamped, so 1.5
    // gives the last one. A NaN phase reads index 0.
    const Case cases[] = {
        { -0.25, 0.0f, 0, 1536 },   { 1.0, 0.0f, 0, 0 },     { 0.5, 1.0f, F - 1, 1024 },
        { 2.75, 0.0f, 0, 1536 },    { 0.25, 1.5f, F - 1, 512 }, { std::numeric_limits<double>::quiet_NaN(), 0.0f, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(home().sourcePreviewSample(0, bank, 8, c.phase, c.position), bank.table(c.frame, 8)[c.index])
            << "phase " << c.phase << " position " << c.position;
    EXPECT_EQ(home().sourcePreviewSample(0, bank, 42, 0.25, 1.0f), bank.table(F - 1, 10)[512]) << "level clamps to 10";

    tembra::WavetableBank empty("empty");
    // A bank without frames has no table to read, so the result must be silence.
    EXPECT_EQ(home().sourcePreviewSample(0, empty, 8, 0.3, 0.5f), 0.0f);

    set("osc1Character", 70.0f);
    paintVector();
    ASSERT_TRUE(home().getPreviewOverride()[0]);
    const auto& wave = home().getPreviewWaves()[0];
    // Phase 1.25 wraps to 0.25 and lands on sample 32, a quarter of a 128 sample wave. Once the
    // override is on, the bank passed in is not used.
    for (const float position : { 0.0f, 1.0f })
        EXPECT_EQ(home().sourcePreviewSample(0, bank, 8, 1.25, position), wave[32]) << "the preview wave, any position";
}

TEST_F(HomeVectorDisplay, TheShapeViewTakesLiveLevelsAndSilentOscillatorsAddNothing)
{
    home().selectVectorDisplay(8);
    home().setTelemetryForPainting(displayTelemetry(5), true);
    const auto live = Painter::liveWaveLevels(home());
    EXPECT_EQ(live, (std::array<float, 4> { 0.5f, 0.25f, 0.0f, 1.0f }));
    const auto before = home().createComponentSnapshot(home().vectorGraphBounds(), true, 1.0f);
    set("oscillatorGain", -40.0f);
    set("osc2Gain", -100.0f);
    // The levels come from the telemetry's mixer display while voices sound, so the picture must
    // stay the same to the pixel as well.
    EXPECT_EQ(Painter::liveWaveLevels(home()), live) << "live voices: the gain parameters do not count";
    const auto after = home().createComponentSnapshot(home().vectorGraphBounds(), true, 1.0f);
    EXPECT_TRUE(tembra::test::lookandfeel::sameImage(before, after));

    home().setTelemetryForPainting({}, false);
    set("vectorAmount", 0.0f);
    set("oscillatorGain", -6.0f);
    const auto idle = Painter::liveWaveLevels(home());
    // With no voices the gain parameters take over, and a morph of 0 leaves them unweighted: -6 dB
    // is 10^(-0.3), about 0.501.
    EXPECT_NEAR(idle[0], std::pow(10.0f, -6.0f / 20.0f), 1e-4f);
    // The -100 dB were set further up. Plain conversion would give 0.00001, but the level must be
    // exactly 0.
    EXPECT_EQ(idle[1], 0.0f) << "-100 dB adds nothing";
}

TEST(OutputScopeTrace, APeakSampleReachesFortyFourHundredthsOfTheHeight)
{
    const juce::Rectangle<int> area { 10, 20, 300, 201 };
    // The height of 201 halves to 100, not 100.5, so the centre lies at 120.
    const float centre = 20.0f + 100.0f; // integer halving
    struct Case
    {
        float sample, peak, expected;
    };
    // Positive samples go up, so y gets smaller: a full sample reaches 120 - 88.44 = 31.56. A
    // sample above the peak is clamped to that height. The peak counts as at least 0.02, so 0.01
    // over a peak of 0.001 reaches half the swing, 0.22. Silence and NaN stay on the centre line.
    const Case cases[] = {
        { 0.5f, 0.5f, centre - 0.44f * 201.0f },   { -0.5f, 0.5f, centre + 0.44f * 201.0f },
        { 0.9f, 0.5f, centre - 0.44f * 201.0f },   { 0.01f, 0.001f, centre - 0.22f * 201.0f },
        { 0.0f, 0.0f, centre },                     { std::nanf(""), 0.5f, centre },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(tembra::ui::home::scopeTraceY(area, c.sample, c.peak), c.expected, 1e-3f) << c.sample << " / " << c.peak;
}
