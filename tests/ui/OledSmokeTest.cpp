// The animated smoke and the header's OLED panel: what each smoke layer and
// detail draws (through a recording context that notes every filled path),
// the OLED's half-resolution cache and when it is rebuilt, and reviewed
// golden pictures of the panel and of both smoke orientations.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/AmbientSmoke.h"
#include "ui/foundation/OledDisplay.h"
#include "ui/foundation/macframe/Recorder.h"

#include <gtest/gtest.h>

#include <limits>

namespace lf = tembra::test::lookandfeel;
namespace smoke = tembra::ui::smoke;

namespace
{
// Notes the fill of every path the paint code fills (strokes arrive as
// filled outlines).
class PathLog : public tembra::ui::macframe::Recorder
{
public:
    explicit PathLog(tembra::ui::macframe::Frame& target)
        : Recorder(target)
    {
    }

    // The fill is read from the recorder's state at the time of the call, because later drawing
    // may change it. The call is then passed on, so the frame is still recorded as usual.
    void fillPath(const juce::Path& path, const juce::AffineTransform& transform) override
    {
        fills.push_back(state().fill);
        Recorder::fillPath(path, transform);
    }

    std::vector<juce::FillType> fills;
};

// Draws one horizontal smoke at the fixed time 3.0 into a recorded frame and returns the fills in
// drawing order. The 300 x 120 frame leaves a margin of 10 around the 280 x 100 area the tests
// use.
std::vector<juce::FillType> smokeFills(
    smoke::Layer layer, int detail, juce::Rectangle<float> area, const Tembra3Palette& palette, float level = 0.5f)
{
    tembra::ui::macframe::Frame frame;
    frame.width = 300;
    frame.height = 120;
    PathLog log(frame);
    {
        // The graphics context ends with this block, before the log is read.
        juce::Graphics g(log);
        smoke::drawAmbient(g, area, 3.0, palette, smoke::Orientation::horizontal, detail, layer, level);
    }
    return log.fills;
}

// Separates the core lines, which are filled with gradients, from the bands and trails, which are
// not.
int gradientCount(const std::vector<juce::FillType>& fills)
{
    return static_cast<int>(std::count_if(fills.begin(), fills.end(), [](const auto& f) { return f.isGradient(); }));
}
} // namespace

TEST(AmbientSmoke, EachLayerAndDetailDrawsItsPaths)
{
    struct Row
    {
        smoke::Layer layer;
        int detail;
        int paths; // per strand: bands between copies, wide strokes every third copy, thin strokes, core
        int gradients; // the core lines
    };
    // The factor 3 is the number of strands. Detail 1 has 10 copies of a strand, hence 9 bands
    // between them, 4 wide strokes (copies 0, 3, 6 and 9) and 10 thin ones: 3 * 23 = 69 paths, or
    // 72 with the core lines. Details 2 and 3 follow the same count with 20 and 28 copies.
    const Row rows[] = {
        { smoke::Layer::coreLines, 1, 3, 3 },
        { smoke::Layer::coreLines, 3, 3, 3 },
        { smoke::Layer::softTrails, 1, 3 * (9 + 4 + 10), 0 },
        { smoke::Layer::everything, 1, 3 * (9 + 4 + 10 + 1), 3 },
        { smoke::Layer::softTrails, 2, 3 * (19 + 7 + 20), 0 },
        { smoke::Layer::everything, 3, 3 * (27 + 10 + 28 + 1), 3 },
    };
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    for (const auto& row : rows)
    {
        const auto fills = smokeFills(row.layer, row.detail, { 10.0f, 10.0f, 280.0f, 100.0f }, palette);
        EXPECT_EQ(static_cast<int>(fills.size()), row.paths) << static_cast<int>(row.layer) << " detail " << row.detail;
        EXPECT_EQ(gradientCount(fills), row.gradients) << static_cast<int>(row.layer) << " detail " << row.detail;
    }
    // An area without width or with a negative height must draw no path at all.
    EXPECT_TRUE(smokeFills(smoke::Layer::everything, 1, { 10.0f, 10.0f, 0.0f, 100.0f }, palette).empty());
    EXPECT_TRUE(smokeFills(smoke::Layer::everything, 1, { 10.0f, 10.0f, 100.0f, -5.0f }, palette).empty());
}

TEST(AmbientSmoke, CoreLinesAreTheThreeStrandColoursFadingAtTheEnds)
{
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::gold);
    const auto fills = smokeFills(smoke::Layer::coreLines, 2, { 10.0f, 10.0f, 280.0f, 100.0f }, palette);
    // Stops the test here on a wrong count, since the loop below indexes three fills.
    ASSERT_EQ(fills.size(), 3u);
    // In drawing order; the second strand's colour lies 65 % of the way from the accent to
    // roleAccent4.
    const juce::Colour strands[]
        = { palette.accent, palette.accent.interpolatedWith(palette.roleAccent4, 0.65f), palette.roleAccent1 };
    // Opacity of each strand at its brightest point, for the default level of 0.5 in smokeFills().
    const float peaks[] = { 0.55f, 0.29f, 0.29f };
    for (std::size_t k = 0; k < 3; ++k)
    {
        ASSERT_TRUE(fills[k].isGradient());
        const auto& gradient = *fills[k].gradient;
        // Opacity is set to 1 on both sides so that this line compares the colour alone; the next
        // lines check the opacity along the strand. For the first strand that is 0.55 at 0.22,
        // 0.44 at 0.68 and about 0.02 at either end.
        EXPECT_EQ(gradient.getColourAtPosition(0.22).withAlpha(1.0f), strands[k].withAlpha(1.0f)) << k;
        EXPECT_NEAR(gradient.getColourAtPosition(0.22).getFloatAlpha(), peaks[k], 0.01f) << k;
        EXPECT_NEAR(gradient.getColourAtPosition(0.68).getFloatAlpha(), 0.8f * peaks[k], 0.01f) << k;
        EXPECT_NEAR(gradient.getColourAtPosition(0.0).getFloatAlpha(), 0.02f, 0.01f) << k;
        EXPECT_NEAR(gradient.getColourAtPosition(1.0).getFloatAlpha(), 0.02f, 0.01f) << k;
        // For the 280 wide area that starts at 10, the gradient runs from x = 21.2 to 278.8.
        EXPECT_FLOAT_EQ(gradient.point1.x, 10.0f + 0.04f * 280.0f) << "from 4 % to 96 % of the width";
        EXPECT_FLOAT_EQ(gradient.point2.x, 10.0f + 0.96f * 280.0f);
    }
}

TEST(AmbientSmoke, StrandsStayInsideTheAreaWhateverTheInput)
{
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        double time;
        float level;
        smoke::Orientation orientation;
    };
    // Ordinary values come first, then a very large time, a time that is not a number with an
    // infinite level, and a negative level.
    const Row rows[] = { { 0.0, 0.0f, smoke::Orientation::horizontal }, { 1.0e6, 1.0f, smoke::Orientation::vertical },
        { nan, std::numeric_limits<float>::infinity(), smoke::Orientation::horizontal },
        { 7.5, -1.0f, smoke::Orientation::vertical } };
    for (const auto& row : rows)
    {
        // Starts fully transparent, so any opacity outside the area was put there by the smoke.
        juce::Image image(juce::Image::ARGB, 120, 120, true);
        {
            juce::Graphics g(image);
            smoke::drawAmbient(g, { 30.0f, 20.0f, 60.0f, 80.0f }, row.time, palette, row.orientation, 2,
                smoke::Layer::everything, row.level);
        }
        int inside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // The right and bottom edges are exclusive: x runs from 30 to 89 and y from 20 to
                // 99, which makes 4800 pixels.
                const bool within = x >= 30 && x < 90 && y >= 20 && y < 100;
                if (!within)
                    ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y << " time " << row.time;
                else if (image.getPixelAt(x, y).getAlpha() > 0)
                    ++inside;
            }
        // Without this lower limit a smoke that drew nothing for a strange input would pass.
        EXPECT_GT(inside, 200) << "time " << row.time;
    }
}

TEST(OledDisplay, TheSoftLayerIsRenderedAgainOnlyWhenItsInputsChange)
{
    Tembra3LookAndFeel lnf;
    Tembra3OledDisplay oled;
    EXPECT_EQ(oled.getComponentID(), "chrome.oled");
    // Both flags start as true, so the false expected below must come from the component.
    bool clicks = true, childClicks = true;
    oled.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(oled.isAccessible());
    oled.setLookAndFeel(&lnf);
    oled.setSize(160, 40);

    struct Step
    {
        const char* change;
        std::function<void()> apply;
        // The total number of renders so far, not those of this step. Every step keeps the changes
        // of the steps before it, so their order matters.
        int renders;
    };
    // The odd size keeps the count because 160 and 161 both halve to 80 in whole numbers, and 40
    // and 41 both to 20. A width of 200 halves to 100 and needs a new render.
    const Step steps[] = {
        { "first paint", [] {}, 1 },
        { "nothing", [] {}, 1 },
        { "phase", [&] { oled.phase = 0.25f; }, 2 },
        { "the level", [&] { oled.level = 0.6f; }, 3 },
        { "the update time only", [&] { oled.lastUpdateTime = 12.0; }, 3 },
        { "an odd width, same half", [&] { oled.setSize(161, 41); }, 3 },
        { "the size", [&] { oled.setSize(200, 40); }, 4 },
        { "a skin with other smoke colours", [&] { lnf.setSkin(Tembra3SkinId::red); }, 5 },
        { "nothing again", [] {}, 5 },
    };
    for (const auto& step : steps)
    {
        step.apply();
        lf::snapshot(oled);
        EXPECT_EQ(oled.cacheRenders(), step.renders) << step.change;
    }
    // With no look-and-feel of its own the component falls back to the default one. The phase is
    // changed as well, so a panel that still drew would raise the count to 6.
    oled.setLookAndFeel(nullptr);
    oled.phase = 3.0f;
    const auto blank = lf::snapshot(oled);
    EXPECT_EQ(oled.cacheRenders(), 5) << "nothing is drawn under another look-and-feel";
    for (int y = 0; y < blank.getHeight(); ++y)
        for (int x = 0; x < blank.getWidth(); ++x)
            ASSERT_EQ(blank.getPixelAt(x, y).getAlpha(), 0);
}

TEST(OledDisplay, EachTickEasesTheLevelTowardTheMeterAndAdvancesThePhase)
{
    struct Row
    {
        float levelBefore, meterDb;
        double elapsed;
        float level, phaseStep;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The level moves 12 % of the way to the meter, on which -60 dB is 0, -30 dB is 0.5 and 0 dB
    // is 1, with values beyond limited to that range. This share is the same for 0.05 s and 0.5 s.
    // The phase then advances by the elapsed time, held within 0 to 0.1 s, times 1 + 3 * the new
    // level: 0.05 * 1.36 = 0.068 in the first row.
    const Row rows[] = {
        { 0.0f, 0.0f, 0.05f, 0.12f, 0.05f * (1.0f + 3.0f * 0.12f) }, // full scale: 12 % of the way
        { 0.5f, -30.0f, 0.02f, 0.5f, 0.02f * 2.5f }, // already there
        { 1.0f, -60.0f, 0.02f, 0.88f, 0.02f * (1.0f + 3.0f * 0.88f) }, // silence
        { 0.0f, 6.0f, 0.5f, 0.12f, 0.1f * (1.0f + 3.0f * 0.12f) }, // a long gap counts as 0.1 s
        { 0.0f, -80.0f, -1.0, 0.0f, 0.0f }, // time going back: no step
        { 0.25f, nan, 0.01, 0.22f, 0.01f * (1.0f + 3.0f * 0.22f) }, // an unreadable level is silence
    };
    for (const auto& row : rows)
    {
        Tembra3OledDisplay oled;
        oled.level = row.levelBefore;
        // Starts away from 0, so the check below measures the step and would notice a phase that
        // was set instead of advanced.
        oled.phase = 2.0f;
        oled.advanceAnimation(row.meterDb, row.elapsed, 42.5);
        EXPECT_NEAR(oled.level, row.level, 1.0e-5f) << row.meterDb;
        EXPECT_NEAR(oled.phase - 2.0f, row.phaseStep, 1.0e-5f) << row.meterDb;
        // The update time is stored even in the row where time goes back and the phase stands
        // still.
        EXPECT_EQ(oled.lastUpdateTime, 42.5);
    }
}

TEST(OledDisplay, ThePanelMatchesItsReviewedPicture)
{
    struct Cell
    {
        Tembra3SkinId skin;
        float phase, level;
    };
    const Cell cells[] = { { Tembra3SkinId::spectral, 0.0f, 0.0f }, { Tembra3SkinId::spectral, 2.5f, 0.9f },
        { Tembra3SkinId::pearl, 1.0f, 0.4f }, { Tembra3SkinId::atelier, 4.0f, 1.0f } };
    // Two columns of 190 and two rows of 56, each cell holding a 170 x 44 panel with a margin of
    // 10 at the sides and 6 above and below.
    juce::Image image(juce::Image::ARGB, 2 * 190, 2 * 56, true);
    juce::Graphics g(image);
    for (int i = 0; i < 4; ++i)
    {
        Tembra3LookAndFeel lnf;
        lnf.setSkin(cells[i].skin);
        Tembra3OledDisplay oled;
        oled.setLookAndFeel(&lnf);
        oled.setSize(170, 44);
        oled.phase = cells[i].phase;
        oled.level = cells[i].level;
        // Restores the origin after each cell; without it the offsets would add up from one panel
        // to the next.
        const juce::Graphics::ScopedSaveState saved(g);
        // The last cell, i = 3, starts at x = 10 + 190 = 200 and y = 6 + 56 = 62.
        g.setOrigin(10 + 190 * (i % 2), 6 + 56 * (i / 2));
        g.setColour(lnf.getPalette().well);
        g.fillRect(oled.getLocalBounds());
        oled.paintEntireComponent(g, true);
        // Detached before the look-and-feel of this cell goes out of scope.
        oled.setLookAndFeel(nullptr);
    }
    lf::expectMatchesGolden(image, "oled_display");
}

TEST(AmbientSmoke, BothOrientationsMatchTheirReviewedPicture)
{
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::neonViolet);
    juce::Image image(juce::Image::ARGB, 420, 200, true);
    juce::Graphics g(image);
    g.fillAll(palette.background);
    // The fixed time makes the strands repeatable. The two areas, x from 10 to 270 and from 290 to
    // 410, do not overlap, so a difference in the picture can be traced to one orientation.
    smoke::drawAmbient(g, { 10.0f, 10.0f, 260.0f, 180.0f }, 1.7, palette, smoke::Orientation::horizontal, 3,
        smoke::Layer::everything, 0.5f);
    smoke::drawAmbient(g, { 290.0f, 10.0f, 120.0f, 180.0f }, 1.7, palette, smoke::Orientation::vertical, 2,
        smoke::Layer::everything, -1.0f);
    lf::expectMatchesGolden(image, "ambient_smoke");
}
