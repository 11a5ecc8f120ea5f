// The reverb scene: modes outside the range, the tail axis and its pre-delay
// cap, the decay bands, a frozen scene, a scene of one ray, the graphics
// state, and reviewed pictures of every mode.
#include "tests/ui/fx/FxPictureTestKit.h"
#include "ui/fx/pictures/ReverbScene.h"

#include <limits>

namespace lf = tembra::test::lookandfeel;
using namespace tembra::test::fxpictures;
using tembra::ui::ReverbSceneState;

namespace
{
// Baseline for the tests, which then change the fields they look at. Decay is in seconds and
// pre-delay in milliseconds: 3.2 s gives the shortest axis, 6 s, on which 40 ms is a share of
// about 0.007.
ReverbSceneState scene(int mode)
{
    ReverbSceneState s;
    s.mode = mode;
    s.decay = 3.2f;
    s.size = 0.6f;
    s.damping = 0.35f;
    s.dampingFrequency = 6400.0f;
    s.diffusion = 0.7f;
    s.width = 0.8f;
    s.preDelay = 40.0f;
    s.lowCut = 120.0f;
    s.duck = 0.4f;
    s.mix = 0.35f;
    return s;
}

juce::Image paint(const ReverbSceneState& s, const tembra::ui::FxResponseLight& light, int w = 600, int h = 240)
{
    lf::PinnedFontScope fonts;
    auto image = blank(w, h);
    juce::Graphics g(image);
    g.fillAll(skin().background);
    tembra::ui::paintReverbScene(g, { 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h) }, skin(), s, light);
    return image;
}
} // namespace

TEST(ReverbScene, ModesOutsideTheRangeDrawAsTheNearestMode)
{
    EXPECT_EQ(tembra::ui::reverbSceneMode(15), 11);
    EXPECT_EQ(tembra::ui::reverbSceneMode(-1), 0);
    EXPECT_STREQ(tembra::ui::reverbSceneModeName(15), "DISTORTED");
    EXPECT_STREQ(tembra::ui::reverbSceneModeName(-1), "ROOM");
    // Both pictures of a pair use the same light, so a difference could come from the mode alone.
    const auto light = litLight(2);
    EXPECT_TRUE(lf::sameImage(paint(scene(15), light), paint(scene(11), light)));
    EXPECT_TRUE(lf::sameImage(paint(scene(-1), light), paint(scene(0), light)));
}

TEST(ReverbScene, TailSpansWholeFiveSecondStepsOfAtLeastSixAndCapsThePreDelay)
{
    struct Case
    {
        float decay, preDelay, span, share;
    };
    // The span is the decay rounded up to a multiple of 5 s, but at least 6: 7 gives 10, 2 gives 5
    // and so 6, and 10 stays 10. The share is the pre-delay over the span: 600 ms of 6 s is 0.1.
    // Negative input counts as zero.
    const Case cases[] = {
        { 7.0f, 0.0f, 10.0f, 0.0f },     { 2.0f, 600.0f, 6.0f, 0.1f },  { 0.05f, 0.0f, 6.0f, 0.0f },
        { 10.0f, 1000.0f, 10.0f, 0.1f }, { 12.0f, 9000.0f, 15.0f, 0.3f }, // 60 % of the span drawn as 30 %
        { -3.0f, -50.0f, 6.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto s = scene(0);
        s.decay = c.decay;
        s.preDelay = c.preDelay;
        const auto axis = tembra::ui::reverbTailAxis(s);
        EXPECT_FLOAT_EQ(axis.span, c.span) << c.decay;
        EXPECT_NEAR(axis.preDelayShare, c.share, 1.0e-6f) << c.decay << " " << c.preDelay;
    }
}

TEST(ReverbScene, DecayBandsReachMinusSixtyDecibelsAtTheDecayTime)
{
    auto s = scene(0);
    s.decay = 3.0f;
    s.preDelay = 600.0f; // 0.1 of the 6 s span
    s.damping = 0.5f;
    // Positions are shares of the axis, so the decay time lies at the 0.1 pre-delay plus 3 s of 6
    // s, which is 0.6. A level of 0.001 is -60 dB.
    const float atDecay = 0.1f + 3.0f / 6.0f;
    EXPECT_EQ(tembra::ui::reverbTailLevel(s, 0, 0.05f), 0.0f) << "silent during the pre-delay";
    // 0.0001 past the pre-delay is 0.6 ms into a 3 s decay, where the level has already dropped to
    // about 0.9986; the tolerance leaves room for that.
    EXPECT_NEAR(tembra::ui::reverbTailLevel(s, 0, 0.1001f), 1.0f, 2.0e-3f);
    EXPECT_NEAR(tembra::ui::reverbTailLevel(s, 0, atDecay), 0.001f, 1.0e-5f);
    EXPECT_LT(tembra::ui::reverbTailLevel(s, 2, atDecay), tembra::ui::reverbTailLevel(s, 1, atDecay))
        << "damping shortens the upper bands";

    // A very short decay: the exponential modes use 0.1 s, Reverse its own.
    s.preDelay = 0.0f;
    s.decay = 0.03f;
    EXPECT_NEAR(tembra::ui::reverbTailLevel(s, 0, 0.1f / 6.0f), 0.001f, 1.0e-5f);
    s.mode = 7;
    EXPECT_NEAR(tembra::ui::reverbTailLevel(s, 0, 0.03f / 6.0f), 1.0f, 1.0e-3f) << "the triangle peaks at the decay";
    // By 0.1 s the triangle is over, at the point where the exponential modes just reach -60 dB.
    EXPECT_EQ(tembra::ui::reverbTailLevel(s, 0, 0.1f / 6.0f), 0.0f);
    s.decay = 0.0f;
    // The exact comparison with zero also fails on NaN, which a triangle of no width could give.
    EXPECT_EQ(tembra::ui::reverbTailLevel(s, 0, 0.0f), 0.0f) << "no triangle without a decay";

    // Gated cuts off at 35 % of the decay.
    s = scene(8);
    s.preDelay = 0.0f;
    s.decay = 3.0f;
    // 35 % of 3 s is 1.05 s, so 1.0 s still sounds and 1.1 s is silent.
    EXPECT_GT(tembra::ui::reverbTailLevel(s, 0, 1.0f / 6.0f), 0.0f);
    EXPECT_EQ(tembra::ui::reverbTailLevel(s, 0, 1.1f / 6.0f), 0.0f);
}

TEST(ReverbScene, AFrozenSceneHoldsStillWithFlatTailsAfterThePreDelay)
{
    auto s = scene(5);
    s.freeze = true;
    s.preDelay = 900.0f; // 0.15 of 6 s
    // A frozen tail neither falls nor depends on the band: it holds 0.8 from the end of the
    // pre-delay at 0.15 to the end of the axis.
    for (int band = 0; band < 3; ++band)
    {
        EXPECT_EQ(tembra::ui::reverbTailLevel(s, band, 0.1f), 0.0f);
        EXPECT_EQ(tembra::ui::reverbTailLevel(s, band, 0.16f), 0.8f);
        EXPECT_EQ(tembra::ui::reverbTailLevel(s, band, 1.0f), 0.8f);
    }
    for (int mode : { 0, 2, 3, 5, 7 })
    {
        auto frozen = scene(mode);
        frozen.freeze = true;
        EXPECT_TRUE(lf::sameImage(paint(frozen, litLight(2, 0.0f)), paint(frozen, litLight(2, 7.3f)))) << mode;
        frozen.freeze = false;
        // The same two lights must give different pictures once the scene is not frozen, otherwise
        // the check above would prove nothing.
        EXPECT_FALSE(lf::sameImage(paint(frozen, litLight(2, 0.0f)), paint(frozen, litLight(2, 7.3f)))) << mode;
    }
}

TEST(ReverbScene, ASceneOfOneRayDrawsItWithoutDividingByZero)
{
    // Diffusion -1 leaves one ray. Damping above 1.5 makes rays invisible, so
    // the difference at a point of the ray shows the ray is drawn there.
    auto s = scene(0);
    s.diffusion = -1.0f;
    s.size = 0.0f;
    s.damping = 0.0f;
    const tembra::ui::FxResponseLight neutral;
    const auto withRay = paint(s, neutral);
    s.damping = 1.5f;
    const auto without = paint(s, neutral);
    // Scene (600 x 240): x 24 + p * 306.04, y 33 + q * 164; the ray's first leg
    // runs from (0.29, 0.5) to (0.8, 0.2); its middle is (0.545, 0.35).
    const int px = juce::roundToInt(24.0f + 0.545f * 306.04f), py = juce::roundToInt(33.0f + 0.35f * 164.0f);
    // The middle of the leg rounds to pixel (191, 90). One changed pixel in the 3 x 3 block around
    // it is enough, which allows for rounding and soft edges.
    int changed = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            changed += withRay.getPixelAt(px + dx, py + dy) != without.getPixelAt(px + dx, py + dy) ? 1 : 0;
    EXPECT_GT(changed, 0);

    // The plate's one line starts at (0.2, 0.22), where a spring draws nothing.
    auto plate = scene(2);
    plate.diffusion = -1.0f;
    plate.size = 0.0f;
    const auto line = paint(plate, neutral);
    plate.mode = 3;
    const auto spring = paint(plate, neutral);
    // This is pixel (86, 69), one to the right of the line's rounded start. Only the mode differs
    // between the two pictures.
    const int lx = juce::roundToInt(24.0f + 0.2f * 306.04f) + 1, ly = juce::roundToInt(33.0f + 0.22f * 164.0f);
    EXPECT_NE(line.getPixelAt(lx, ly), spring.getPixelAt(lx, ly));
}

TEST(ReverbScene, NonFiniteValuesDrawAsZeroAndTheGraphicsStateIsKept)
{
    auto s = scene(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.decay = nan;
    // Infinity is treated like NaN and not clamped to the largest size: the picture must equal the
    // one with size 0.
    s.size = std::numeric_limits<float>::infinity();
    s.preDelay = nan;
    const auto axis = tembra::ui::reverbTailAxis(s);
    EXPECT_EQ(axis.span, 6.0f);
    EXPECT_EQ(axis.preDelayShare, 0.0f);
    auto zero = scene(1);
    zero.decay = 0.0f;
    zero.size = 0.0f;
    zero.preDelay = 0.0f;
    EXPECT_TRUE(lf::sameImage(paint(s, litLight(2)), paint(zero, litLight(2))));

    // The call below does not go through paint(), so the fonts are pinned here.
    lf::PinnedFontScope fonts;
    expectStateKept([&](juce::Graphics& g) {
        tembra::ui::paintReverbScene(g, { 0.0f, 0.0f, 230.0f, 170.0f }, skin(), scene(9), litLight(2));
    });
}

TEST(ReverbScenePicture, EveryModeMatchesTheReviewedPictures)
{
    lf::PinnedFontScope fonts;
    const auto palette = skin();
    for (int sheet = 0; sheet < 2; ++sheet)
    {
        auto image = blank(1060, 3 * 236);
        juce::Graphics g(image);
        g.fillAll(palette.background);
        for (int i = 0; i < 6; ++i)
        {
            // Twelve modes fill two sheets of two columns by three rows: sheet 1 with i 3 is mode
            // 9, in the right column of the middle row. The light's second value grows with the
            // mode, so changing the order of the modes changes the pictures.
            const int mode = 6 * sheet + i;
            auto s = scene(mode);
            s.freeze = mode == 4;
            const juce::Rectangle<float> cell { 2.0f + 528.0f * static_cast<float>(i % 2), 2.0f + 236.0f * static_cast<float>(i / 2),
                                                524.0f, 232.0f };
            tembra::ui::paintReverbScene(g, cell, palette, s, litLight(i % 3, 0.4f + 1.1f * static_cast<float>(mode)));
        }
        lf::expectMatchesGolden(image, "fx_reverb_scenes_" + juce::String(sheet + 1));
    }
    // The panel's full size at full quality.
    lf::expectMatchesGolden(paint(scene(1), litLight(2), 1047, 228), "fx_reverb_scene_hall_wide");
}
