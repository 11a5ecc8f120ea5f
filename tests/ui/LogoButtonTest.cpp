// The header logo: the glyph outlines, the wordmark's colours at known pixels
// in skin 0 and another skin, the menu gestures, blank painting under a
// foreign look-and-feel and a reviewed golden picture.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/Tembra3LogoButton.h"

#include <gtest/gtest.h>

namespace lf = tembra::test::lookandfeel;

namespace
{
// A point on the top bar of the "3" and one on the top bar of the "T".
constexpr int threeX = 160, tX = 16, topBarY = 13;

juce::Image paintLogo(Tembra3LogoButton& logo, juce::Colour background)
{
    return lf::paintOver(logo, background);
}

// The size of 190 by 40 is what the pixel positions threeX, tX and topBarY refer to. Opening the
// menu is observed through onClick, which only counts.
struct LogoFixture : ::testing::Test
{
    LogoFixture()
    {
        logo.setLookAndFeel(&lookAndFeel);
        logo.setSize(190, 40);
        logo.onClick = [this] { ++menus; };
    }
    ~LogoFixture() override { logo.setLookAndFeel(nullptr); }

    Tembra3LookAndFeel lookAndFeel;
    Tembra3LogoButton logo { "Tembra3" };
    int menus = 0;
};
} // namespace

TEST(LogoGlyphs, EveryGlyphStaysInTheCellWithStraightStrokesAndSmallChamfers)
{
    const auto& glyphs = tembra::ui::logo::wordmarkGlyphs();
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        for (const auto& line : glyphs[i])
        {
            // A stroke needs two points. The assertion also protects the later access to front and
            // back.
            ASSERT_GE(line.size(), 2u) << "glyph " << i;
            for (std::size_t k = 0; k < line.size(); ++k)
            {
                EXPECT_GE(line[k].x, 0.0f);
                EXPECT_LE(line[k].x, 0.95f);
                EXPECT_GE(line[k].y, 0.06f);
                EXPECT_LE(line[k].y, 0.96f);
                // The first point has no predecessor and therefore ends no segment.
                if (k == 0)
                    continue;
                const auto dx = std::abs(line[k].x - line[k - 1].x), dy = std::abs(line[k].y - line[k - 1].y);
                const bool straight = dx < 1.0e-6f || dy < 1.0e-6f;
                // The limits are 0.14 across and 0.11 down, plus 0.0001 for rounding. A step of
                // 0.14 by 0.11 passes, while one of 0.2 by 0.05 is neither straight nor small
                // enough.
                const bool chamfer = dx <= 0.1401f && dy <= 0.1101f;
                EXPECT_TRUE(straight || chamfer) << "glyph " << i << " segment " << k;
            }
        }
    // T and 3 as the wordmark defines them.
    EXPECT_EQ(glyphs[0][0].back(), juce::Point<float>(0.94f, 0.06f));
    // Index 6 is the last character of "Tembra3", the 3, just as index 0 is the T.
    EXPECT_EQ(glyphs[6][0].size(), 9u);
    EXPECT_EQ(glyphs[6][1].front(), juce::Point<float>(0.35f, 0.51f));
}

TEST_F(LogoFixture, InSkinZeroTheThreeFollowsTheLogoAccentElsewhereThePaletteAccent)
{
    lookAndFeel.setSkin(Tembra3SkinId::spectral);
    // Two different colours, so a 3 drawn in one fixed colour cannot pass both rounds.
    for (auto colour : { juce::Colour(0xffff2040), juce::Colour(0xff20ff80) })
    {
        lookAndFeel.logoAccentColour = colour;
        const auto image = paintLogo(logo, juce::Colours::black);
        lf::expectNear(image.getPixelAt(threeX, topBarY), colour);
        lf::expectNear(image.getPixelAt(tX, topBarY), lookAndFeel.getPalette().text);
    }

    lookAndFeel.setSkin(Tembra3SkinId::graphite);
    // Set to a colour that must have no effect here, because in this skin the 3 takes the accent
    // of the palette.
    lookAndFeel.logoAccentColour = juce::Colour(0xffff2040);
    const auto image = paintLogo(logo, juce::Colours::black);
    lf::expectNear(image.getPixelAt(threeX, topBarY), lookAndFeel.getPalette().accent);
    lf::expectNear(image.getPixelAt(tX, topBarY), lookAndFeel.getPalette().text);
}

// The accent publish repaints only `accentGlyphArea`: the picture an accent
// leaves there over the old one must be what a whole paint draws, in pixels,
// and the other glyphs are not drawn into it.
TEST_F(LogoFixture, RepaintingTheAccentAreaAloneLeavesNoStalePixels)
{
    lookAndFeel.setSkin(Tembra3SkinId::spectral);
    // The area has to cover the 3 and leave out the T. The comparison below would not notice an
    // area that is merely too large.
    const auto area = logo.accentGlyphArea();
    EXPECT_TRUE(area.contains(threeX, topBarY));
    EXPECT_FALSE(area.contains(tX, topBarY));
    // The last accent is half transparent, so a remnant of the previous colour would show through
    // it.
    const juce::Colour accents[] = { juce::Colour(0xffff2040), juce::Colour(0xff20ff80), juce::Colour(0x80a0a0ff) };
    for (const auto& before : accents)
        for (const auto& after : accents)
        {
            lookAndFeel.logoAccentColour = before;
            auto partial = paintLogo(logo, juce::Colours::black);
            lookAndFeel.logoAccentColour = after;
            {
                // Repeats a partial repaint: the clip confines both the black fill and the
                // painting to the area, and pixels outside it stay from the picture with the old
                // accent.
                juce::Graphics g(partial);
                g.reduceClipRegion(area);
                g.fillAll(juce::Colours::black);
                logo.paintEntireComponent(g, true);
            }
            const auto whole = paintLogo(logo, juce::Colours::black);
            for (int y = 0; y < whole.getHeight(); ++y)
                for (int x = 0; x < whole.getWidth(); ++x)
                    ASSERT_EQ(partial.getPixelAt(x, y).getARGB(), whole.getPixelAt(x, y).getARGB())
                        << x << ", " << y << " from " << before.toString() << " to " << after.toString();
        }
}

TEST_F(LogoFixture, UnderAnotherLookAndFeelTheButtonIsBlank)
{
    juce::LookAndFeel_V4 other;
    logo.setLookAndFeel(&other);
    const auto image = lf::snapshot(logo);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
    // The other look-and-feel is a local and is destroyed before the logo of the fixture, so the
    // logo must let go of it here.
    logo.setLookAndFeel(nullptr);
}

TEST_F(LogoFixture, RightClickAndCtrlClickOpenTheMenuALeftClickDoesNot)
{
    const juce::Point<float> at(40.0f, 20.0f);
    struct Case
    {
        juce::ModifierKeys mods;
        int menus;
    };
    const Case cases[] = {
        { juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0 },
        { juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 1 },
        { juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), 1 },
    };
    for (const auto& c : cases)
    {
        // The cases share one logo, so the count starts afresh for each.
        menus = 0;
        const auto event = tembra::test::mouseEvent(logo, at, c.mods, at);
        logo.mouseDown(event);
        logo.mouseUp(event);
        // Gives posted clicks time to arrive. The plain left click needs the wait too, or a late
        // menu would escape its expected 0.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_EQ(menus, c.menus) << c.mods.getRawFlags();
    }
}

TEST_F(LogoFixture, ShiftF10OpensTheMenuF10AloneIsLeftToTheButtonReturnClicks)
{
    EXPECT_TRUE(logo.keyPressed(juce::KeyPress(juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(menus, 1);
    // The false result says that the key was not consumed, and the unchanged count that no menu
    // opened.
    EXPECT_FALSE(logo.keyPressed(juce::KeyPress(juce::KeyPress::F10Key)));
    EXPECT_EQ(menus, 1);

    EXPECT_TRUE(logo.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    // Return is accepted at once, but its click comes through the message loop. The wait ends at a
    // count of 2, which includes the menu from Shift+F10, or after about two seconds.
    for (int turn = 0; turn < 100 && menus < 2; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(menus, 2);
}

TEST_F(LogoFixture, TheWordmarkMatchesItsReviewedPicture)
{
    lookAndFeel.setSkin(Tembra3SkinId::spectral);
    // A fixed argument gives the same accent on each run, which a comparison with a stored picture
    // needs.
    lookAndFeel.logoAccentColour = tembra::ui::logoAccent(0.0);
    juce::Image board(juce::Image::ARGB, 190, 80, true);
    {
        juce::Graphics g(board);
        g.fillAll(lookAndFeel.getPalette().background);
        logo.paintEntireComponent(g, true);
        lookAndFeel.setSkin(Tembra3SkinId::graphite);
        g.setOrigin(0, 40);
        // The clip is given in the shifted coordinates and covers rows 40 to 79 of the board.
        // Without it the next fillAll would paint over the first wordmark.
        g.reduceClipRegion(0, 0, 190, 40);
        g.fillAll(lookAndFeel.getPalette().background);
        logo.paintEntireComponent(g, true);
    }
    lf::expectMatchesGolden(board, "logo_wordmark");
}
