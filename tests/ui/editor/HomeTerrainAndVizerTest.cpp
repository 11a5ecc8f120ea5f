// The Ruvoro Vovo's Terrain view and VIZER modes on the real HOME page:
// pictures from fixed band levels, scope and clocks; the same pixels for the
// same frame; the 24 output bands following the played output at the
// response slider's rate and decaying in silence; when the Live Wave Terrain
// picture is redrawn; and the frame clock repainting while the bands move.
#include "tests/ui/editor/HomePictureFixture.h"

#include "ui/home/terrain/TerrainBands.h"
#include "ui/shell/VisualTick.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::HomePictureFixture;
using tembra::ui::TerrainBands;

namespace
{
// These are view numbers, while liveTerrainMode below is an item id of the vizer box. The tests
// reach the Live Wave Terrain both ways: by selecting view 12, or by view 10 with mode 7.
constexpr int terrainView = 2, visualsView = 10, liveTerrainView = 12;
constexpr int liveTerrainMode = 7;

// A scope with components at 3, 9 and 21 cycles per block.
tembra::VisualTelemetry playingCopy(std::int32_t sequence, float gain = 1.0f)
{
    // gain scales the output peak and the scope together and leaves the rest alone, so two copies
    // with different gains differ in loudness but not in waveform shape.
    tembra::VisualTelemetry t;
    t.activeVoiceCount = 2;
    t.note = 57;
    t.velocity = 0.8f;
    t.outputPeak = 0.55f * gain;
    t.oscillatorPosition = { 0.2f, 0.5f, 0.7f, 0.9f };
    t.vectorPosition = { 0.65f, 0.35f };
    for (auto& bank : t.sceneBankPositions)
        bank = { 0.65f, 0.35f };
    // One cycle per 128 samples, so the factors 3, 9 and 21 below give whole cycles in 128 samples
    // and the waveform joins up at the block's end.
    constexpr float w = 2.0f * juce::MathConstants<float>::pi / 128.0f;
    for (size_t k = 0; k < t.scope.size(); ++k)
    {
        const auto n = static_cast<float>(k);
        t.scope[k] = gain * (0.3f * std::sin(3.0f * w * n) + 0.15f * std::sin(9.0f * w * n + 0.4f) + 0.08f * std::sin(21.0f * w * n + 1.1f));
    }
    t.sequence = sequence;
    return t;
}

tembra::ui::home::HomeAnimation playingAnimation(std::int32_t sequence)
{
    // Every value is a constant or computed from an index, with no clock or random source, so the
    // same picture can be compared from run to run.
    tembra::ui::home::HomeAnimation a;
    a.outputEnergy = 0.5f;
    a.organLevels = { 0.8f, 0.45f, 0.25f };
    a.organPeaks = { 0.9f, 0.6f, 0.4f };
    a.organTexture = { 0.4f, 0.6f };
    a.visualDrive = 0.7f;
    a.visualPulse = 0.35f;
    a.drivePhase = 12.5;
    a.prismPhase = 86400.0 + 8.25;
    a.visualClock = 4.0;
    for (size_t n = 0; n < a.scopeHistory.size(); ++n)
    {
        // Rows are shifted by 0.5 radians from one to the next, so a mix-up of history rows would
        // show in the picture. The peak stored for each row equals the sine's amplitude, 0.4.
        for (size_t k = 0; k < 128; ++k)
            a.scopeHistory[n][k] = 0.4f * std::sin(0.1f * static_cast<float>(k) + 0.5f * static_cast<float>(n));
        a.scopeHistoryPeaks[n] = 0.4f;
    }
    a.scopeHistoryIndex = 2;
    a.historySequence = sequence;
    return a;
}

float largest(const std::array<float, TerrainBands::count>& bands)
{
    return *std::max_element(bands.begin(), bands.end());
}

class HomeTerrainAndVizer : public HomePictureFixture
{
protected:
    juce::Rectangle<int> vectorArea() { return Tembra3Dashboard::rect(home().sectionBoxes()[4]); }
    juce::Image shot() { return home().createComponentSnapshot(vectorArea(), true, 1.0f); }
    // The result of the cast is dereferenced directly, so the id must belong to an existing combo
    // box.
    juce::ComboBox& vizerBox() { return *dynamic_cast<juce::ComboBox*>(tembra::test::editor::findById(home(), "home.vector.vizerMode")); }
    juce::Slider& rateSlider() { return *dynamic_cast<juce::Slider*>(tembra::test::editor::findById(home(), "home.vector.terrainRate")); }
    // The visuals view comes first because the mode is picked inside it. The synchronous
    // notification runs the box's handlers before setSelectedId returns, so a shot taken next
    // already shows the new mode.
    void showMode(int mode)
    {
        home().selectVectorDisplay(visualsView);
        vizerBox().setSelectedId(mode, juce::sendNotificationSync);
    }
    // This runs a timer tick, so fixed telemetry or animation that a test relies on has to be set
    // after this call.
    void setQuality(int quality)
    {
        processor->getProjectOptions().setUiVisualQuality(quality);
        home().timerCallback();
    }
    // The fixed frame every picture shows (after any tick, which would move it).
    void fixedFrame()
    {
        home().setTelemetryForPainting(playingCopy(7), true);
        home().setAnimationForPainting(playingAnimation(7));
    }
    // Moves the bands from the fixed scope, as the frame clock would for 3 s.
    void feedBands()
    {
        // The view is selected before the steps because the bands belong to the Live Wave Terrain;
        // the Colour organ leaves them alone. At a rate of 2 per second, 12 steps of 0.25 s cover
        // 1 - exp(-6), about 99.8% of the way to the targets.
        home().selectVectorDisplay(liveTerrainView);
        home().setTelemetryForPainting(playingCopy(7), true);
        for (int k = 0; k < 12; ++k)
            home().updateTerrainOutput(0.25f);
    }
    // Turns the refresh rate in Hz into a period in ms: 30 Hz would give 33.3 ms.
    double refreshMs() { return 1000.0 / tembra::ui::visualRefreshHz(home(), uiState(), 2); }
};

// The editor on a prepared processor that plays.
class HomeTerrainPlaying : public HomeTerrainAndVizer
{
protected:
    void SetUp() override
    {
        // The processor is prepared ahead of the base SetUp, which keeps the order that the class
        // comment promises: the editor meets a processor that can already play.
        prepare();
        HomeTerrainAndVizer::SetUp();
    }
    // Audio is rendered before the clock moves and the timer fires, so each tick can see the
    // output of its own frame. With 33 ms a frame, 30 frames stand for about 1 s.
    void frames(int count)
    {
        for (int k = 0; k < count; ++k)
        {
            renderBlocks(4);
            clock.advance(33.0);
            home().timerCallback();
        }
    }
};
} // namespace

TEST_F(HomeTerrainAndVizer, TheTerrainViewAndEveryVizerModeFromFixedLevels)
{
    // feedBands comes first because it sets its own telemetry and moves the bands. After
    // fixedFrame, views and modes change but neither the clock nor the bands are stepped, so these
    // pictures share one set of levels.
    feedBands();
    fixedFrame();
    home().selectVectorDisplay(terrainView);
    lf::expectMatchesGolden(shot(), "home_terrain_view");
    for (int mode = 1; mode <= 7; ++mode)
    {
        showMode(mode);
        lf::expectMatchesGolden(shot(), "home_vizer_mode_" + juce::String(mode));
    }

    setQuality(0);
    fixedFrame(); // ignored at quality 0: levels 0, still lines, the visuals-off caption
    showMode(1);
    lf::expectMatchesGolden(shot(), "home_vizer_visuals_off");
    home().selectVectorDisplay(terrainView);
    lf::expectMatchesGolden(shot(), "home_terrain_view_quality_0");
}

TEST_F(HomeTerrainAndVizer, TheSameFrameGivesTheSamePixels)
{
    feedBands();
    fixedFrame();
    // Paints twice with no tick, clock step or band step in between, so a difference can come from
    // nothing but the painting itself.
    const auto twice = [this](const juce::String& what) {
        const auto first = shot();
        const auto second = shot();
        EXPECT_TRUE(lf::sameImage(first, second)) << what;
    };
    home().selectVectorDisplay(terrainView);
    twice("Terrain");
    for (int mode = 1; mode <= 7; ++mode)
    {
        showMode(mode);
        twice("VIZER mode " + juce::String(mode));
    }
}

TEST_F(HomeTerrainAndVizer, EachStepMovesTheBandsAtTheSlidersRate)
{
    feedBands();
    // The expected targets come from analysing the same scope that the page is given below, so the
    // test checks the movement towards them and not the analysis.
    const auto copy = playingCopy(7);
    const auto targets = TerrainBands::analyse(&copy.scope);
    for (const double rate : { 0.5, 2.0, 8.0 })
    {
        // Start from silence-decayed bands so every step has room to move.
        home().setTelemetryForPainting({}, false);
        // These steps still run at the rate left by the round before: exp(-0.5) keeps 61% of the
        // levels after the 0.5 round, exp(-2) keeps 14% after the 2.0 round. Either way the bands
        // end up below their targets.
        for (int k = 0; k < 4; ++k)
            home().updateTerrainOutput(0.25f);
        rateSlider().setValue(rate, juce::sendNotificationSync);
        home().setTelemetryForPainting(copy, true);
        const auto before = home().getTerrainBands().levels();
        home().updateTerrainOutput(0.1f);
        const auto after = home().getTerrainBands().levels();
        // A step covers 1 - exp(-seconds * rate) of the remaining distance: about 0.049, 0.181 and
        // 0.551 for the three rates. At rate 2 a band at 0.1 with target 0.5 moves by 0.181 * 0.4
        // = 0.073.
        const float share = 1.0f - std::exp(-0.1f * static_cast<float>(rate));
        for (size_t i = 0; i < TerrainBands::count; ++i)
            EXPECT_NEAR(after[i] - before[i], share * (targets[i] - before[i]), 1.0e-5f) << "rate " << rate << ", band " << i;
    }
}

TEST_F(HomeTerrainAndVizer, WithoutALiveAudibleFiniteOutputTheBandsDecay)
{
    struct Case
    {
        const char* what;
        int quality;
        bool live;
        float peak;
        bool poisoned;
    };
    // Each row breaks one condition and keeps the others good, so a failure points at that
    // condition. A peak of exactly 1e-5 still counts as silent.
    const Case cases[] = { { "telemetry not live", 2, false, 0.55f, false },
                           { "output peak at 1e-5", 2, true, 1.0e-5f, false },
                           { "visuals off", 0, true, 0.55f, false },
                           { "a NaN in the scope", 2, true, 0.55f, true } };
    for (const auto& c : cases)
    {
        // The case before may have left quality 0, at which the bands fall instead of rising, so
        // quality 2 has to return before they are fed.
        setQuality(2);
        feedBands();
        setQuality(c.quality);
        auto copy = playingCopy(8);
        copy.outputPeak = c.peak;
        if (c.poisoned)
            copy.scope[40] = std::numeric_limits<float>::quiet_NaN();
        home().setTelemetryForPainting(copy, c.live);
        // Read after the quality change, because that ran a tick and may have moved the bands.
        const auto before = home().getTerrainBands().levels();
        home().updateTerrainOutput(0.25f);
        const auto after = home().getTerrainBands().levels();
        // The decay uses the slider's starting rate of 2 per second: exp(-0.5) is 0.607, so a band
        // at 0.4 falls to 0.243 in this step.
        const float keep = std::exp(-0.25f * 2.0f);
        for (size_t i = 0; i < TerrainBands::count; ++i)
        {
            ASSERT_TRUE(std::isfinite(after[i])) << c.what;
            EXPECT_NEAR(after[i], keep * before[i], 1.0e-6f) << c.what << ", band " << i;
        }
        // Guards against an empty pass: bands already at 0 would meet the decay check without
        // moving.
        EXPECT_GT(largest(before), 0.1f) << c.what;
    }
}

TEST_F(HomeTerrainAndVizer, OnlyAStepAboveTheThresholdAsksForARedraw)
{
    // The fastest rate the tests use. 60 steps of 0.25 s leave exp(-120) of the distance, so a
    // later move can come only from the changed telemetry.
    rateSlider().setValue(8.0, juce::sendNotificationSync);
    home().selectVectorDisplay(liveTerrainView);
    home().setTelemetryForPainting(playingCopy(7), true);
    for (int k = 0; k < 60; ++k)
        home().updateTerrainOutput(0.25f); // settled
    // Moves past the refresh period; otherwise the paint could keep the old picture and leave the
    // request standing.
    clock.advance(1000.0);
    shot();
    ASSERT_FALSE(home().isTerrainDirty()) << "the redraw clears the request";

    home().setTelemetryForPainting(playingCopy(7, 1.0001f), true);
    home().updateTerrainOutput(0.25f);
    EXPECT_FALSE(home().isTerrainDirty()) << "a level change of 1e-4 moves no band by more than 1.4e-4";
    // At rate 8 one step of 0.25 s covers 1 - exp(-2), about 86% of the way, so most of the 5%
    // louder level reaches the bands at once.
    home().setTelemetryForPainting(playingCopy(7, 1.05f), true);
    home().updateTerrainOutput(0.25f);
    EXPECT_TRUE(home().isTerrainDirty());
}

TEST_F(HomeTerrainAndVizer, TheLiveWaveTerrainRedrawsOnResizeOrWhenDirtyAtMostAtTheRefreshRate)
{
    feedBands();
    const auto builds = [this] { return home().getLiveTerrainBuildCount(); };
    shot();
    ASSERT_EQ(builds(), 1u) << "the first paint draws the picture";
    EXPECT_FALSE(home().isTerrainDirty());

    home().setTelemetryForPainting(playingCopy(7, 0.5f), true);
    home().updateTerrainOutput(0.25f);
    ASSERT_TRUE(home().isTerrainDirty());
    // Counted from the first paint, this stops 1 ms short of the period. The 1.5 ms added below
    // land 0.5 ms past it, and the request must have outlived the paint in between.
    clock.advance(refreshMs() - 1.0);
    shot();
    EXPECT_EQ(builds(), 1u) << "dirty, but within one refresh period";
    clock.advance(1.5);
    shot();
    EXPECT_EQ(builds(), 2u);
    EXPECT_FALSE(home().isTerrainDirty());

    // The refresh period is long over here, so this shows that time alone does not redraw: a
    // request is needed as well.
    clock.advance(1000.0);
    shot();
    EXPECT_EQ(builds(), 2u) << "still bands keep the picture";

    const auto size = home().getBounds();
    // The request is clear at this point, so the new picture can come only from the changed size.
    home().setSize(size.getWidth() - 80, size.getHeight());
    shot();
    EXPECT_EQ(builds(), 3u) << "a new area size redraws at once";
    home().setSize(size.getWidth(), size.getHeight());

    setQuality(1);
    shot();
    EXPECT_EQ(builds(), 4u) << "a new quality changes the ridge rows";
}

TEST_F(HomeTerrainPlaying, TheBandsFollowThePlayedOutputOnlyInTheLiveWaveTerrain)
{
    juce::MidiBuffer chord;
    for (const int note : { 45, 57, 64 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
    home().selectVectorDisplay(visualsView);
    vizerBox().setSelectedId(1, juce::sendNotificationSync);
    renderBlocks(1, chord);
    frames(10);
    ASSERT_TRUE(home().isTelemetryLive());
    // An exact 0 is expected, since the bands start at 0 and ten frames of sound must not have
    // stepped them at all.
    EXPECT_EQ(largest(home().getTerrainBands().levels()), 0.0f) << "the Colour organ leaves the bands alone";

    vizerBox().setSelectedId(liveTerrainMode, juce::sendNotificationSync);
    shot(); // draws the picture and clears the request
    bool askedForRedraw = false;
    for (int k = 0; k < 30; ++k)
    {
        frames(1);
        // Latched over the 30 frames, so one request is enough. The vector section, in contrast,
        // has to be repainted on every frame.
        askedForRedraw = askedForRedraw || home().isTerrainDirty();
        EXPECT_TRUE(home().getLastRepaint().vectorSection) << "frame " << k;
    }
    EXPECT_TRUE(askedForRedraw);
    const float played = largest(home().getTerrainBands().levels());
    EXPECT_GT(played, 0.2f);

    juce::MidiBuffer release;
    for (const int note : { 45, 57, 64 })
        release.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    renderBlocks(1, release);
    // At rate 2 the bands need about 2.3 s to fall to 1%, so 4.95 s leaves roughly 2.6 s for the
    // notes to release before that.
    frames(150); // 5 s
    EXPECT_LT(largest(home().getTerrainBands().levels()), 0.01f * played);
}

TEST_F(HomeTerrainAndVizer, TheFrameClockRepaintsTheLiveWaveTerrainWhileItsBandsSettle)
{
    // Both modes start from the same raised bands. Mode 1 is the control: with the same quiet
    // inputs it must stop repainting, so the repaint in mode 7 can be put down to the bands.
    for (const int mode : { 1, liveTerrainMode })
    {
        home().selectVectorDisplay(liveTerrainView);
        home().setTelemetryForPainting(playingCopy(7), true);
        for (int k = 0; k < 12; ++k)
            home().updateTerrainOutput(0.25f);
        vizerBox().setSelectedId(mode, juce::sendNotificationSync);
        home().setTelemetryForPainting({}, false);
        home().setAnimationForPainting({}); // everything else has gone quiet
        // Three ticks make 99 ms, in which bands at rate 2 lose about 18%, so they are still well
        // on their way down. getLastRepaint is read after the third tick.
        for (int k = 0; k < 3; ++k)
        {
            clock.advance(33.0);
            home().timerCallback();
        }
        if (mode == liveTerrainMode)
        {
            EXPECT_TRUE(home().isTerrainDirty());
            EXPECT_TRUE(home().getLastRepaint().vectorSection) << "the bands still fall";
        }
        else
            EXPECT_FALSE(home().getLastRepaint().vectorSection) << "nothing moves in the Colour organ";
    }
}
