// The HOME page's painting state on a page of its own (no editor, so no
// effective-value frames): which sources a clipped paint refreshes, the
// sculpt weights and amounts with the TONE layer, the sculpt law, the card
// contrast, the filter state reader over the processor, the filter cards'
// published cutoffs and the modulation strip's preview rate.
#include "engine/records/VisualTelemetry.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/home/Tembra3Dashboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Each test gets a new processor and page. The constructor turns the scene parameters off, so the
// TONE layer adds nothing until a test raises homeSceneBank and vectorAmount.
class HomePaintingState : public ::testing::Test
{
protected:
    HomePaintingState()
    {
        page = std::make_unique<Tembra3Dashboard>(processor, Tembra3SkinId::spectral);
        // The rectangles and pixel rows in these tests are positions on a page of exactly this
        // size.
        page->setBounds(0, 0, 1600, 915);
        set("sceneFactoryMap", 0);
        set("sceneCustomEnabled", 0);
        set("sceneLayered", 0);
        set("sceneOwnXY", 0);
        set("homeSceneBank", 0);
        set("vectorAmount", 0);
    }

    // Takes the value in the parameter's own units and sends it normalised, as a host would. A
    // missing id fails the test, but the ASSERT ends only this call and the test body goes on.
    void set(const juce::String& id, float plain)
    {
        auto* p = processor.getParameterState().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    // A raw value the parameter's own range would not produce.
    void forceRaw(const juce::String& id, float raw) { processor.getParameterState().getRawParameterValue(id)->store(raw); }

    // One paint of the page clipped to an area.
    juce::Image paintClip(juce::Rectangle<int> clip)
    {
        // The image has the size of the page, so pixel positions equal page positions whatever the
        // clip. Calling paint() directly draws the page alone, without its child components.
        juce::Image image(juce::Image::ARGB, 1600, 915, true);
        juce::Graphics g(image);
        g.reduceClipRegion(clip);
        page->paint(g);
        return image;
    }
    void paintAll() { (void) paintClip({ 0, 0, 1600, 915 }); }

    // The same TONE corner value k (1..4) for all four corners.
    void toneCorners(int k, float plain)
    {
        // Builds ids such as sceneToneA3. With the same value at all four corners, the vector
        // position has no influence on the blended result.
        for (const char* corner : { "A", "B", "C", "D" })
            set("sceneTone" + juce::String(corner) + juce::String(k), plain);
    }

    // A telemetry copy with voices sounding, to be filled and shown live.
    static tembra::VisualTelemetry sounding(int voices = 1)
    {
        tembra::VisualTelemetry t;
        t.activeVoiceCount = voices;
        return t;
    }
    void showLive(const tembra::VisualTelemetry& t) { page->setTelemetryForPainting(t, true); }

    // A property that was never published reads as 0, so a test expecting a value other than 0
    // also shows that the paint wrote it.
    double published(const juce::String& name) { return static_cast<double>(page->getProperties()[juce::Identifier(name)]); }

    // The processor is declared before the page that refers to it, so it is built first and
    // destroyed last.
    Tembra3AudioProcessor processor;
    std::unique_ptr<Tembra3Dashboard> page;
};

const juce::Rectangle<int> dnaCard { 12, 645, 350, 258 };
const juce::Rectangle<int> performanceCard { 1238, 645, 350, 258 };
const juce::Rectangle<int> modulationCard { 374, 645, 852, 258 };
} // namespace

TEST_F(HomePaintingState, CardsSitOnTheFixedGridAndEachWellUnderItsCard)
{
    // Wells lie 143 px apart: 131 + 2 x 143 = 417 and 417 + 143 = 560. The last one is a pixel
    // taller.
    EXPECT_EQ(page->oscillatorWell(0), juce::Rectangle<int>(25, 131, 174, 62));
    EXPECT_EQ(page->oscillatorWell(2), juce::Rectangle<int>(25, 417, 174, 62));
    EXPECT_EQ(page->oscillatorWell(3), juce::Rectangle<int>(25, 560, 174, 63));
}

TEST_F(HomePaintingState, AClipOverOneWellRefreshesThatSourceAloneAndTheDnaCardRefreshesAll)
{
    set("osc1Engine", 1);
    set("osc3Engine", 1);
    // The page reports engine 0 for a source it has not refreshed, so the processor's engines must
    // be above 0 to tell a refreshed source from an untouched one.
    ASSERT_GT(processor.getOscillatorEngine(0), 0);
    ASSERT_GT(processor.getOscillatorEngine(2), 0);

    paintClip(page->oscillatorWell(2));
    EXPECT_EQ(page->getSourceEngines()[2], processor.getOscillatorEngine(2));
    EXPECT_EQ(page->getSourceEngines()[0], 0) << "OSC A's well was not painted";
    EXPECT_TRUE(page->getSourcesChanged());
    const auto waveC = page->getPreviewWaves()[2];
    EXPECT_TRUE(std::any_of(waveC.begin(), waveC.end(), [](float v) { return v != 0.0f; }));
    EXPECT_TRUE(std::all_of(page->getPreviewWaves()[0].begin(), page->getPreviewWaves()[0].end(),
                            [](float v) { return v == 0.0f; }));

    page->clearSourcesChanged();
    paintClip(performanceCard);
    EXPECT_EQ(page->getSourceEngines()[0], 0) << "an unrelated card refreshes no source";
    EXPECT_FALSE(page->getSourcesChanged());

    // withSize keeps the top left corner, so a clip over 20 by 20 px of the card is already enough
    // to bring in OSC A, which the earlier clips left out.
    paintClip(dnaCard.withSize(20, 20));
    EXPECT_EQ(page->getSourceEngines()[0], processor.getOscillatorEngine(0));
    EXPECT_TRUE(page->getSourcesChanged());

    // Nothing new: a repaint leaves the flag down.
    page->clearSourcesChanged();
    paintClip(dnaCard);
    EXPECT_FALSE(page->getSourcesChanged());
}

TEST_F(HomePaintingState, AChangedPreviewWaveAloneSetsSourcesChanged)
{
    set("osc3Engine", 1);
    paintAll();
    page->clearSourcesChanged();
    const auto before = page->getPreviewWaves()[2];
    const auto waveId = processor.getOscillatorSourceParameterId(2, "Wave");
    ASSERT_TRUE(waveId.isNotEmpty());
    auto* wave = processor.getParameterState().getParameter(waveId);
    ASSERT_NE(wave, nullptr) << waveId;
    // Jumps to the far side of the range, so the value changes wherever it started: 0.3 goes to
    // 0.9 and 0.7 goes to 0.1.
    wave->setValueNotifyingHost(wave->getValue() < 0.5f ? 0.9f : 0.1f);

    paintClip(page->oscillatorWell(2));
    ASSERT_NE(page->getPreviewWaves()[2], before) << "the reference wave follows the source's shape";
    // The engine is the same as before, which leaves the new wave as the reason for the flag.
    EXPECT_EQ(page->getSourceEngines()[2], processor.getOscillatorEngine(2));
    EXPECT_TRUE(page->getSourcesChanged());
}

TEST_F(HomePaintingState, APlainWavetableOscillatorKeepsNoOverrideAndNoPreviewWave)
{
    set("osc1Engine", 0);
    paintAll();
    EXPECT_EQ(page->getSourceEngines()[0], 0);
    EXPECT_FALSE(page->getPreviewOverride()[0]);
    EXPECT_TRUE(std::all_of(page->getPreviewWaves()[0].begin(), page->getPreviewWaves()[0].end(),
                            [](float v) { return v == 0.0f; }));
}

TEST_F(HomePaintingState, SculptWeightsFollowTheModeTheAmountAndTheToneLayer)
{
    // Weight k belongs to mode k + 1. In the first row 0.4 x 0.5 gives 0.2 for Round. In the
    // second, Flatten goes from 0.6 toward 0.5 by 40 % of the gap: 0.6 + 0.4 x (0.5 - 0.6) = 0.56.
    const struct
    {
        int mode;
        float amount, depth, target; // percent; depth 0 leaves the TONE layer out
        std::array<float, 4> weights;
    } cases[] = {
        { 0, 0.0f, 40.0f, 50.0f, { 0.0f, 0.2f, 0.0f, 0.0f } },  // Off becomes Round at depth x target
        { 3, 60.0f, 40.0f, 50.0f, { 0.0f, 0.0f, 0.56f, 0.0f } }, // Flatten moves 40 % toward the target
        { 1, 70.0f, 0.0f, 50.0f, { 0.7f, 0.0f, 0.0f, 0.0f } },
        { 4, 100.0f, 0.0f, 0.0f, { 0.0f, 0.0f, 0.0f, 1.0f } },
        { 0, 80.0f, 0.0f, 0.0f, { 0.0f, 0.0f, 0.0f, 0.0f } },   // Off without the layer: nothing
    };
    for (const auto& c : cases)
    {
        set("homeSceneBank", c.depth > 0.0f ? 1.0f : 0.0f);
        set("vectorAmount", c.depth);
        toneCorners(3, c.target);
        set("vectorSculptMode", static_cast<float>(c.mode));
        set("vectorSculptAmount", c.amount);
        // The weights are worked out during a paint, so the getters show new parameter values only
        // after a clip that reaches a card using them.
        paintClip(performanceCard);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(page->getSculptWeights()[k], c.weights[k], 1.0e-4f) << "mode " << c.mode << " shape " << k;
    }
}

TEST_F(HomePaintingState, SculptModesOutsideOneToFourLeaveEveryWeightZero)
{
    set("vectorSculptMode", 2);
    set("vectorSculptAmount", 50);
    paintClip(performanceCard);
    // Proves first that a valid mode gives a weight, so the zeros below come from the bad mode and
    // not from a weight that was never set.
    ASSERT_NEAR(page->getSculptWeights()[1], 0.5f, 1.0e-6f);
    for (const float raw : { 5.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        forceRaw("vectorSculptMode", raw);
        paintClip(performanceCard);
        for (const float w : page->getSculptWeights())
            EXPECT_EQ(w, 0.0f) << raw;
    }
}

TEST_F(HomePaintingState, NonFiniteSculptInputsShapeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    set("vectorSculptMode", 1);
    // NaN and infinity are stored past the parameter's range conversion, so the page itself has to
    // cope with them.
    forceRaw("vectorSculptAmount", nan);
    forceRaw("vectorX", nan);
    forceRaw("vectorY", std::numeric_limits<float>::infinity());
    paintClip(performanceCard);
    for (const float w : page->getSculptWeights())
        EXPECT_EQ(w, 0.0f);
    // The amounts need only be finite here; no particular share is promised for a position that is
    // not a number.
    for (const float a : page->getSculptAmounts())
        EXPECT_TRUE(std::isfinite(a));
    // With every weight at zero the sample comes back exactly as it went in.
    EXPECT_EQ(page->sculptSample(0.5f, 0), 0.5f);
}

TEST_F(HomePaintingState, LiveTelemetryHandsItsOwnSculptWeights)
{
    set("vectorSculptMode", 1);
    set("vectorSculptAmount", 100);
    auto t = sounding(1);
    // The parameters alone would give 1 for the first shape and 0 for the rest. The telemetry uses
    // other shapes, so the exact match below can only come from it.
    t.sculptWeights = { 0.0f, 0.3f, 0.0f, 0.6f };
    showLive(t);
    paintClip(performanceCard);
    EXPECT_EQ(page->getSculptWeights(), t.sculptWeights);
}

TEST_F(HomePaintingState, SculptAmountsShareTheVectorPositionAmongTheCorners)
{
    // A bilinear share in the order A, B, C, D, with y = 100 on the side of A and B. At x = 25, y
    // = 100 that is A = 0.75 x 1 and B = 0.25 x 1. The four shares add up to 1.
    const struct
    {
        float x, y;
        std::array<float, 4> amounts;
    } cases[] = { { 25.0f, 100.0f, { 0.75f, 0.25f, 0.0f, 0.0f } },
                  { 50.0f, 50.0f, { 0.25f, 0.25f, 0.25f, 0.25f } },
                  { 100.0f, 0.0f, { 0.0f, 0.0f, 0.0f, 1.0f } } };
    for (const auto& c : cases)
    {
        set("vectorX", c.x);
        set("vectorY", c.y);
        paintClip(performanceCard);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(page->getSculptAmounts()[k], c.amounts[k], 1.0e-6f) << c.x << ", " << c.y << " corner " << k;
    }
}

TEST_F(HomePaintingState, TheSculptLawShapesBySharpenRoundFlattenAndInvert)
{
    // At x = 0, y = 100 OSC A holds the full share, so the shape applies completely. Invert at
    // half share mixes 0.4 and -0.4 equally and gives 0. Flatten runs 1.8 x 0.5 = 0.9 through the
    // Round curve: 1.35 - 0.3645 = 0.9855.
    const struct
    {
        int mode;
        float x, y, amount, in, out; // x, y and amount in percent
    } cases[] = {
        { 1, 0.0f, 100.0f, 100.0f, 0.5f, 0.125f },  // Sharpen: c^3
        { 4, 50.0f, 100.0f, 100.0f, 0.4f, 0.0f },   // Invert at half the corner's share
        { 2, 0.0f, 100.0f, 100.0f, 0.5f, 0.6875f }, // Round: 1.5c - 0.5c^3
        { 3, 0.0f, 100.0f, 100.0f, 0.5f, 0.9855f }, // Flatten on 1.8c
        { 1, 100.0f, 0.0f, 100.0f, 0.5f, 0.5f },    // OSC A has no share at D's corner
        { 1, 0.0f, 100.0f, 100.0f, 1.5f, 1.0f },    // beyond full scale the shape starts from the clamped sample
    };
    for (const auto& c : cases)
    {
        set("vectorSculptMode", static_cast<float>(c.mode));
        set("vectorSculptAmount", c.amount);
        set("vectorX", c.x);
        set("vectorY", c.y);
        paintClip(performanceCard);
        EXPECT_NEAR(page->sculptSample(c.in, 0), c.out, 1.0e-4f) << "mode " << c.mode << " at " << c.in;
    }
}

TEST_F(HomePaintingState, ContrastIsOneWithoutLiveVoicesOrOnTheDirectRouteAndNeverBelowEightyFivePercent)
{
    EXPECT_EQ(page->oscillatorContrast(0), 1.0f) << "no live telemetry";

    auto t = sounding(1);
    t.note = 96;
    t.filterDisplay = { 20.0f, 20.0f, 0.0f, 0.0f }; // both filters closed far below the harmonic
    showLive(t);
    set("filterMode", 0);
    set("filter2Mode", 0);
    set("filterSplitMode", 0);
    set("filterRouting", 0);

    // Contrast runs from 1 for an open path down to 0.85 for a closed one. With both filters in
    // the path and only Filter 1 mixed in, the result lies half way, at about 0.925.
    const struct
    {
        int route;
        float mix1, mix2; // percent
        float low, high;
    } cases[] = {
        { 3, 100.0f, 100.0f, 1.0f, 1.0f },    // Direct
        { 0, 100.0f, 100.0f, 0.85f, 0.86f },  // closed Filter 1, fully mixed
        { 0, 0.0f, 100.0f, 1.0f, 1.0f },      // nothing of Filter 1 in the mix
        { 2, 100.0f, 0.0f, 0.92f, 0.93f },    // Both: half open
    };
    for (const auto& c : cases)
    {
        set("osc1FilterRoute", static_cast<float>(c.route));
        set("filter1Mix", c.mix1);
        set("filter2Mix", c.mix2);
        const float contrast = page->oscillatorContrast(0);
        EXPECT_GE(contrast, c.low) << "route " << c.route;
        EXPECT_LE(contrast, c.high) << "route " << c.route;
    }

    // A modulated mix above full counts as full.
    set("osc1FilterRoute", 0);
    set("filter1Mix", 100.0f);
    // This comes on top of the 100 % parameter. The result must stay in the same narrow band as
    // the fully mixed case above instead of falling below the 0.85 floor.
    t.frame.filter1Mix = 0.8f;
    showLive(t);
    EXPECT_GE(page->oscillatorContrast(0), 0.85f);
    EXPECT_LE(page->oscillatorContrast(0), 0.86f);
}

TEST_F(HomePaintingState, TheFilterStateReadsThroughTheStoredParameters)
{
    // The stage count is held between 1 and 128: 0 is raised to 1, 500 is cut to 128, and 40
    // passes unchanged.
    const struct
    {
        float stages;
        int expected;
    } cases[] = { { 0.0f, 1 }, { 1.0f, 1 }, { 40.0f, 40 }, { 500.0f, 128 } };
    for (const auto& c : cases)
    {
        forceRaw("filter1AllpassStagesV6", c.stages);
        EXPECT_EQ(page->filterState(0).allpassStages, c.expected) << c.stages;
    }
}

TEST_F(HomePaintingState, FilterCardsPublishTheirCutoffsWithTheStereoSpread)
{
    set("filter1StereoEnabled", 1);
    // The spread is the whole distance between the sides in semitones, and each side takes half.
    // With 24, left goes an octave down to 500 Hz and right an octave up to 2000 Hz. From 15000 Hz
    // the right side would reach 30000 Hz and stops at 20000 Hz.
    const struct
    {
        float cutoff, spread;
        bool stereo;
        double left, right;
    } cases[] = {
        { 1000.0f, 24.0f, true, 500.0, 2000.0 },
        { 1000.0f, 0.0f, true, 1000.0, 1000.0 },
        { 15000.0f, 24.0f, true, 7500.0, 20000.0 },
        { 1000.0f, 24.0f, false, 1000.0, 1000.0 }, // stereo off: one curve whatever the spread
    };
    for (const auto& c : cases)
    {
        set("filterCutoffHz", c.cutoff);
        set("filter1CutoffSpread", c.spread);
        set("filter1StereoEnabled", c.stereo ? 1.0f : 0.0f);
        paintClip({ 1155, 72, 433, 274 });
        // The centre cutoff is published unchanged beside the two sides. The tolerances grow with
        // the frequency, because a fixed one would be too strict at 20 kHz or too loose at 500 Hz.
        EXPECT_NEAR(published("filter1.cutoffHz"), c.cutoff, c.cutoff * 1.0e-4);
        EXPECT_NEAR(published("filter1.cutoffLeftHz"), c.left, c.left * 1.0e-4) << c.cutoff << " / " << c.spread;
        EXPECT_NEAR(published("filter1.cutoffRightHz"), c.right, c.right * 1.0e-4) << c.cutoff << " / " << c.spread;
        EXPECT_NEAR(published("filter1.plotTop"), 72.0 + 72.0, 1.0e-6);
        // Rows grow downward, so this upper limit means that the peak lies at row 242 or higher up
        // on the card.
        EXPECT_LE(published("filter1.peakY"), 144.0 + 8.0 + 90.0);
    }

    // A spread beyond 24 semitones counts as 24.
    set("filter1StereoEnabled", 1);
    set("filterCutoffHz", 1000.0f);
    // Taken as it is, 40 semitones would move each side by 20 and give about 315 and 3175 Hz, well
    // outside the tolerances below.
    forceRaw("filter1CutoffSpread", 40.0f);
    paintClip({ 1155, 72, 433, 274 });
    EXPECT_NEAR(published("filter1.cutoffLeftHz"), 500.0, 0.05);
    EXPECT_NEAR(published("filter1.cutoffRightHz"), 2000.0, 0.2);
}

TEST_F(HomePaintingState, FilterOneFollowsTheToneLayerOnALogScaleAndFilterTwoNever)
{
    set("homeSceneBank", 1);
    set("vectorAmount", 50);
    // Half depth on a log scale lands on the geometric mean: the root of 100 x 1600 is 400 Hz. A
    // linear blend would give 850 Hz.
    toneCorners(2, 1600.0f);
    set("filterCutoffHz", 100.0f);
    set("filter2CutoffHz", 100.0f);
    set("filter1CutoffSpread", 0.0f);
    set("filter2CutoffSpread", 0.0f);
    // This clip is tall enough for both filter cards; the 274 px one used below covers only Filter
    // 1.
    paintClip({ 1155, 72, 433, 561 });
    EXPECT_NEAR(published("filter1.cutoffHz"), 400.0, 0.5);
    EXPECT_NEAR(published("filter2.cutoffHz"), 100.0, 0.01);

    set("filter1SceneCutoffEnabled", 0);
    // Without its scene switch, Filter 1 returns to the parameter's 100 Hz although the layer is
    // still at half depth.
    paintClip({ 1155, 72, 433, 274 });
    EXPECT_NEAR(published("filter1.cutoffHz"), 100.0, 0.01);
}

TEST_F(HomePaintingState, LiveAndPausedFilterCardsDrawTheirOwnCutoffs)
{
    set("filterCutoffHz", 1000.0f);
    set("filter1CutoffSpread", 0.0f);
    auto t = sounding(2);
    // Differs from the 1000 Hz set by parameter, so the published value shows which of the two the
    // card drew.
    t.filterDisplay = { 3000.0f, 500.0f, 0.2f, 0.1f };
    showLive(t);
    paintClip({ 1155, 72, 433, 561 });
    EXPECT_NEAR(published("filter1.cutoffHz"), 3000.0, 1.0e-3);
    EXPECT_NEAR(published("filter2.cutoffHz"), 500.0, 1.0e-3);

    // The pause comes after a paint at 3000 Hz. Telemetry and parameter then both move away, so
    // 3000 can only be the held value. Filter 2 reaching 700 Hz shows that the new telemetry did
    // arrive.
    page->toggleFilterPause(0);
    t.filterDisplay = { 8000.0f, 700.0f, 0.2f, 0.1f };
    showLive(t);
    set("filterCutoffHz", 5000.0f);
    paintClip({ 1155, 72, 433, 561 });
    EXPECT_NEAR(published("filter1.cutoffHz"), 3000.0, 1.0e-3) << "a paused card ignores later cutoffs";
    EXPECT_NEAR(published("filter2.cutoffHz"), 700.0, 1.0e-3);
}

TEST_F(HomePaintingState, TheLfoPreviewRateFollowsSyncDivisionsAndTheRateLaw)
{
    page->setSelectedModSource(3); // LFO 1
    set("lfo1RateBaseV6", -1.0f);
    set("lfo1TempoSync", 1);
    // Against division 18, division 19 is slower by a factor of 1.5 (0.5 / 1.5 = 1/3) and division
    // 20 faster by the same factor (0.5 x 1.5 = 0.75).
    const struct
    {
        float division;
        double hz;
    } synced[] = { { 18.0f, 0.5 }, { 19.0f, 1.0 / 3.0 }, { 20.0f, 0.75 } };
    for (const auto& c : synced)
    {
        set("lfo1SyncDivision", c.division);
        paintClip(modulationCard);
        EXPECT_NEAR(published("lfo.preview.rate"), c.hz, 1.0e-6) << "division " << c.division;
        // No live telemetry was handed over, so the preview has a rate but does not run.
        EXPECT_FALSE(static_cast<bool>(page->getProperties()["lfo.preview.animated"]));
    }

    set("lfo1TempoSync", 0);
    set("lfo1RateLawV199", 1);
    // The two ends of the rate law. The tolerance is relative because the results are a factor of
    // 20000 apart.
    const struct
    {
        float position;
        double hz;
    } free[] = { { 1.0f, 200.0 }, { 0.0f, 0.01 } };
    for (const auto& c : free)
    {
        set("lfo1RateBaseV6", c.position);
        paintClip(modulationCard);
        EXPECT_NEAR(published("lfo.preview.rate"), c.hz, c.hz * 1.0e-4) << "position " << c.position;
    }
}

TEST_F(HomePaintingState, ALiveLfoPreviewRunsAtTheEnginesRateFromItsPhase)
{
    // Source 8 on the strip reads slot 2 of the telemetry arrays, since these count the LFOs from
    // 0.
    page->setSelectedModSource(8); // LFO 3
    set("lfo3OneShot", 0);
    set("lfo3LorenzV73", 0);
    auto t = sounding(1);
    t.lfoRateHz[2] = 3.5f;
    t.lfoPhase[2] = 0.25f;
    showLive(t);
    paintClip(modulationCard);
    EXPECT_NEAR(published("lfo.preview.rate"), 3.5, 1.0e-6);
    EXPECT_NEAR(published("lfo.preview.phase"), 0.25, 1.0e-6);
    EXPECT_TRUE(static_cast<bool>(page->getProperties()["lfo.preview.animated"]));

    set("lfo3LorenzV73", 1);
    // The live telemetry is still in place, so the Lorenz switch alone stops the animation.
    paintClip(modulationCard);
    EXPECT_FALSE(static_cast<bool>(page->getProperties()["lfo.preview.animated"])) << "Lorenz never animates";
}

namespace
{
// Row of the brightest pixel of a column between two rows.
int brightestRow(const juce::Image& image, int x, int top, int bottom)
{
    // Stays at top when the range is empty. The level starts below black, so the first row is
    // accepted, and a later row must be strictly brighter: of equally bright rows the topmost
    // wins.
    int best = top;
    float bestLevel = -1.0f;
    for (int y = top; y < bottom; ++y)
    {
        const auto c = image.getPixelAt(x, y);
        const float level = c.getFloatRed() + c.getFloatGreen() + c.getFloatBlue();
        if (level > bestLevel)
        {
            bestLevel = level;
            best = y;
        }
    }
    return best;
}

// Compares exactly, with no tolerance. The right and bottom edges are outside the area, as in
// juce::Rectangle.
bool sameArea(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST_F(HomePaintingState, TheDnaPreviewOfFullMassDrawsTwoPeriodsAtEightyFivePercentOfTheSwing)
{
    set("soundDnaMass", 100);
    set("soundDnaGrain", 0);
    set("soundDnaMotion", 0);
    const auto image = paintClip(dnaCard);
    // Plot (26, 697, 322, 62) with its centre line at 728; swing 26.04 px.
    const float swing = 0.85f * 26.04f;
    // Two sine periods across the plot put the extremes at odd eighths. At t = 0.125 the column is
    // 66 and the expected row 728 - 22.1, about 706; a positive sign means upward, toward smaller
    // rows.
    const struct
    {
        float t;
        float sign;
    } extremes[] = { { 0.125f, 1.0f }, { 0.375f, -1.0f }, { 0.625f, 1.0f }, { 0.875f, -1.0f } };
    for (const auto& e : extremes)
    {
        const int x = juce::roundToInt(26.0f + 322.0f * e.t);
        EXPECT_NEAR(static_cast<float>(brightestRow(image, x, 698, 758)), 728.0f - e.sign * swing, 1.5f) << "t " << e.t;
    }
    // Half way between the extremes the curve crosses the centre line.
    EXPECT_NEAR(static_cast<float>(brightestRow(image, juce::roundToInt(26.0f + 322.0f * 0.25f), 698, 758)), 728.0f, 1.5f);

    set("soundDnaMass", 0);
    // Without mass the same peak reaches only 0.35 of the swing, about 9 px above the centre line.
    const auto light = paintClip(dnaCard);
    EXPECT_NEAR(static_cast<float>(brightestRow(light, juce::roundToInt(26.0f + 322.0f * 0.125f), 698, 758)),
                728.0f - 0.35f * 26.04f, 1.5f);
}

TEST_F(HomePaintingState, MsegSourcesPaintNothingEnvelopesOnlyTheirTitleAndLfosTheirCurve)
{
    const juce::Rectangle<int> title { 538, 683, 120, 16 }, graph { 521, 707, 690, 116 };
    page->setSelectedModSource(5); // MSEG 1
    // An MSEG source leaves the strip without its own drawing, so this picture is the baseline:
    // whatever differs from it was painted for the selected source.
    const auto mseg = paintClip(modulationCard);
    page->setSelectedModSource(1); // ENV 2
    const auto envelope = paintClip(modulationCard);
    page->setSelectedModSource(3); // LFO 1
    const auto lfo = paintClip(modulationCard);

    EXPECT_FALSE(sameArea(mseg, envelope, title)) << "ENVELOPE is written";
    EXPECT_TRUE(sameArea(mseg, envelope, graph)) << "an envelope draws no graph";
    EXPECT_FALSE(sameArea(envelope, lfo, graph));
    for (const int source : { 6, 18, 19 })
    {
        page->setSelectedModSource(source);
        // The whole card is compared here, so neither a title nor a curve may appear for these
        // sources.
        EXPECT_TRUE(sameArea(mseg, paintClip(modulationCard), modulationCard)) << source;
    }
}

TEST_F(HomePaintingState, ANegativeLfoLevelDrawsTheCurveInvertedAtThatHeight)
{
    page->setSelectedModSource(3); // LFO 1: graph (521, 707, 690, 116), bipolar centre 765
    set("lfo1Wave", 0);
    set("lfo1WaveExtension", 0);
    set("lfo1Polarity", 0);
    set("lfo1Skew", 0);
    set("lfo1TempoSync", 0);
    set("lfo1RateBaseV6", -1.0f);
    set("lfo1RateHz", 1.0f);
    set("lfo1PhaseDegrees", 0.0f);
    set("lfo1LevelV47", 100.0f);
    const auto full = paintClip(modulationCard);
    set("lfo1LevelV47", -50.0f);
    const auto inverted = paintClip(modulationCard);

    // One cycle per second over two seconds: peaks a quarter of the way into each cycle.
    const float centre = 707.0f + 116.0f / 2.0f, swing = 0.5f * (116.0f - 14.0f);
    // The curve is inset by 5 px at both ends of the graph, so t runs over 680 px from column 526;
    // t = 0.125 is column 611.
    const float left = 521.0f + 5.0f, span = 690.0f - 10.0f;
    for (const float t : { 0.125f, 0.625f })
    {
        const int x = juce::roundToInt(left + t * span);
        EXPECT_NEAR(static_cast<float>(brightestRow(full, x, 709, 821)), centre - swing, 2.0f) << t;
        EXPECT_NEAR(static_cast<float>(brightestRow(inverted, x, 709, 821)), centre + 0.5f * swing, 2.0f) << t;
    }
}
