// Buttons by role, toggle buttons, combo boxes and text-editor outlines drawn
// by the look-and-feel on bare components: colours at known pixels in all
// skins, the hover and press rules, and a reviewed golden picture.
#include "tests/ui/LookAndFeelTestKit.h"

#include <gtest/gtest.h>

using namespace tembra::test::lookandfeel;

namespace
{
// Paints the body and then the text onto a fresh transparent image of the button's own size, so
// the button must be sized first. With the default background a pixel's alpha is the drawing's
// own; with an opaque one the final mixed colour is read.
juce::Image drawButton(Tembra3LookAndFeel& lnf, juce::TextButton& button, bool hover, bool down,
                       juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(background);
    lnf.drawButtonBackground(g, button, {}, hover, down);
    lnf.drawButtonText(g, button, hover, down);
    return image;
}

juce::Image drawText(Tembra3LookAndFeel& lnf, juce::TextButton& button, bool hover)
{
    juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g(image);
    lnf.drawButtonText(g, button, hover, false);
    return image;
}

// Even the faintest antialiased pixel counts as drawn. This is meant for images that start
// transparent: after an opaque fill the first pixel already returns false.
bool isEmpty(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// The colour of the most covered pixel: the text's own colour.
juce::Colour strongestPixel(const juce::Image& image)
{
    // The default colour has alpha 0, so an image with nothing drawn returns transparent black.
    // Among equally covered pixels the first in row order stays, as only a larger alpha replaces
    // it.
    juce::Colour best;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt(x, y);
    return best;
}

void set(juce::Component& component, const char* key)
{
    component.getProperties().set(key, true);
}
} // namespace

TEST(LookAndFeelButtons, AnIdleTransparentButtonDrawsNothing)
{
    Tembra3LookAndFeel lnf;
    juce::TextButton button("Delete");
    button.setSize(60, 24);
    set(button, "transparent");
    EXPECT_TRUE(isEmpty(drawButton(lnf, button, false, false)));
    // Hovered: a faint body, but still no text.
    const auto hovered = drawButton(lnf, button, true, false);
    EXPECT_FALSE(isEmpty(hovered));
    EXPECT_TRUE(isEmpty(drawText(lnf, button, true)));
    // The text was just shown to be empty, so the centre pixel holds the body alone and its alpha
    // is the body's opacity.
    EXPECT_NEAR(hovered.getPixelAt(30, 12).getFloatAlpha(), 0.12f, 0.01f);
}

TEST(LookAndFeelButtons, AHoveredDestructiveButtonGetsTheAccentOutlineAndRoleText)
{
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::nightline);
    const auto& p = lnf.getPalette();
    juce::TextButton button("Delete");
    button.setSize(80, 24);
    tembra::ui::style::setButtonRole(button, tembra::ui::style::ButtonRole::destructive);

    // Column 40 is the middle of the 80-pixel width, so row 0 shows a straight stretch of outline
    // away from the corners. Over the transparent image the expected alphas are 0.58 * 0.9 = 0.522
    // hovered and 0.82 * 0.9 = 0.738 idle.
    const auto idle = drawButton(lnf, button, false, false);
    const auto hovered = drawButton(lnf, button, true, false);
    // Outline on the top edge (y = 0.5, width 0.9): the accent at 0.58 covering 0.9 of the row.
    expectNear(hovered.getPixelAt(40, 0), p.roleAccent3.withAlpha(0.58f * 0.9f), 10);
    expectNear(idle.getPixelAt(40, 0), p.outline.withAlpha(0.82f * 0.9f), 6);

    // Even the best covered glyph pixel may be partly transparent, so the alpha is forced to 1 and
    // only the colour itself is compared.
    expectNear(strongestPixel(drawText(lnf, button, true)).withAlpha(1.0f), p.roleAccent3, 12);
    expectNear(strongestPixel(drawText(lnf, button, false)).withAlpha(1.0f), p.textSecondary, 12);
}

TEST(LookAndFeelButtons, PressingDarkensOnlyPlainButtons)
{
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::graphite);
    const auto& p = lnf.getPalette();
    juce::TextButton button;
    button.setSize(80, 30);
    // Draws anew on each call, so it shows the button's state at that moment. The button has no
    // caption, so no glyph can fall on the sampled pixel.
    const auto centre = [&](bool hover, bool down) { return drawButton(lnf, button, hover, down).getPixelAt(60, 15); };

    // A plain button's body at mid-height: the gradient of surface brighter
    // by 0.025 to darker by 0.1, halfway.
    const auto base = p.surface;
    const auto middle = [](juce::Colour c, float brighter) {
        return c.brighter(brighter).interpolatedWith(c.darker(0.1f), 0.5f);
    };
    expectNear(centre(false, false), middle(base, 0.025f), 4);
    // The surface is first brightened by 0.065, then darkened by 0.09, and the gradient is built
    // from the result. The test presses with hover on, as a real mouse press would.
    expectNear(centre(true, true), middle(base.brighter(0.065f).darker(0.09f), 0.025f), 4);

    // A primary button only changes its alpha: 0.16 idle, 0.25 pressed.
    tembra::ui::style::setButtonRole(button, tembra::ui::style::ButtonRole::primary);
    button.getProperties().set("accentRole", 4); // solid accent in skin 1 anyway
    // A second layer of alpha 0.055 adds to the fill, and stacked layers combine as a + b * (1 -
    // a): 0.16 + 0.055 * 0.84 = 0.206 idle and 0.25 + 0.055 * 0.75 = 0.291 pressed. The gap of
    // 0.085 is well beyond the tolerance of 0.02, so the two states can't be mistaken.
    EXPECT_NEAR(drawButton(lnf, button, false, false).getPixelAt(60, 15).getFloatAlpha(), 0.16f + 0.055f * (1.0f - 0.16f), 0.02f);
    EXPECT_NEAR(drawButton(lnf, button, true, true).getPixelAt(60, 15).getFloatAlpha(), 0.25f + 0.055f * (1.0f - 0.25f), 0.02f);
}

TEST(LookAndFeelButtons, AToggledPowerSwitchShowsOnlyItsSymbolInTheAccent)
{
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::gold);
    const auto& p = lnf.getPalette();
    juce::TextButton button("Power");
    button.setSize(25, 25); // the symbol's stem runs down the middle of pixel column 12
    set(button, "power");
    button.setToggleState(true, juce::dontSendNotification);
    // The opaque panel makes the pixels comparable with opaque palette colours. Columns 2 and 22
    // mirror each other about column 12, so an accent bar on the left alone would set them apart.
    const auto image = drawButton(lnf, button, false, false, p.panel);
    // No left bar at x 1..3.5: the body looks the same on both sides.
    EXPECT_LT(colourDistance(image.getPixelAt(2, 12), image.getPixelAt(22, 12)), 8);
    expectNear(image.getPixelAt(12, 8), p.accent, 3);
    EXPECT_TRUE(isEmpty(drawText(lnf, button, false)));

    // Off: the symbol in the secondary text colour.
    button.setToggleState(false, juce::dontSendNotification);
    expectNear(drawButton(lnf, button, false, false, p.panel).getPixelAt(12, 8), p.textSecondary, 3);
}

TEST(LookAndFeelButtons, NarrowFxRowsShowNeitherBadgeNorText)
{
    Tembra3LookAndFeel lnf;
    juce::TextButton button("Delay");
    set(button, "fxRow");
    // 26 is blank and 27 below draws something, which pins the limit from both sides; 20 checks a
    // width well under it.
    for (const int width : { 20, 26 })
    {
        button.setSize(width, 24);
        EXPECT_TRUE(isEmpty(drawText(lnf, button, false))) << width;
    }
    button.setSize(27, 24);
    EXPECT_FALSE(isEmpty(drawText(lnf, button, false)));

    // A wide row: the badge sits at the right end, within 31 pixels.
    button.setSize(200, 24);
    button.setButtonText({});
    const auto image = drawText(lnf, button, false);
    // Starts one past the last column: if nothing is drawn it stays at 200 and the check against
    // 195 fails, so a missing badge isn't taken for a well placed one.
    int leftmost = image.getWidth();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                leftmost = std::min(leftmost, x);
    EXPECT_GE(leftmost, 200 - 5 - 31);
    EXPECT_LT(leftmost, 200 - 5);
}

// The arrow zone is checked twice: through the label's width, which stops short of it, and through
// the separator line drawn at its edge. Two separate methods place them and must agree on the same
// zone.
TEST(LookAndFeelButtons, ComboArrowZonesFollowTheHeight)
{
    Tembra3LookAndFeel lnf;
    juce::ComboBox combo;
    combo.setLookAndFeel(&lnf);
    struct Case
    {
        int height, zone;
    };
    // The zone grows with the height but isn't a fixed share of it: 32 of 40, 28 of 30, 22 of 20.
    for (const auto& c : { Case { 40, 32 }, Case { 20, 22 }, Case { 30, 28 } })
    {
        SCOPED_TRACE(c.height);
        combo.setSize(200, c.height);
        juce::Label label;
        lnf.positionComboBoxText(combo, label);
        // Height 40 gives a width of 200 + 4 - 32 - 14 = 158, height 20 gives 168. One pixel stays
        // free above and below, hence height - 2.
        EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(6, 1, 200 + 4 - c.zone - 14, c.height - 2));
        EXPECT_TRUE(label.getBorderSize().isEmpty());

        // The separator line at x = 200 - 0.5 - zone, in `outline` at 0.42 over the body.
        juce::Image image(juce::Image::ARGB, 200, c.height, true);
        {
            juce::Graphics g(image);
            lnf.drawComboBox(g, 200, c.height, false, 0, 0, 0, 0, combo);
        }
        // For a zone of 32 this is 167.5, rounded to column 168, with the reference pixel at 165.
        // Both pixels share a row and so the same step of the vertical body gradient, which leaves
        // the line as the cause of a difference.
        const int separator = juce::roundToInt(200.0f - 0.5f - static_cast<float>(c.zone));
        const auto line = image.getPixelAt(separator, c.height / 2);
        const auto beside = image.getPixelAt(separator - 3, c.height / 2);
        EXPECT_GT(colourDistance(line, beside), 10);
    }
    // The component ID selects another layout: the text starts at 10 instead of 6 and the width
    // loses the extra 4, giving 200 - 32 - 14 = 154.
    combo.setComponentID("nav.editors");
    juce::Label label;
    combo.setSize(200, 40);
    lnf.positionComboBoxText(combo, label);
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(10, 1, 200 - 32 - 14, 38));
    combo.setLookAndFeel(nullptr);
}

TEST(LookAndFeelButtons, WidgetColoursInEverySkin)
{
    Tembra3LookAndFeel lnf;
    for (int id = 0; id < Tembra3SkinRegistry::skinCount; ++id)
    {
        SCOPED_TRACE(id);
        lnf.setSkin(static_cast<Tembra3SkinId>(id));
        const auto& p = lnf.getPalette();

        // Combo body: the gradient ends in `well` at the bottom.
        juce::ComboBox combo;
        juce::Image comboImage(juce::Image::ARGB, 120, 24, true);
        {
            juce::Graphics g(comboImage);
            lnf.drawComboBox(g, 120, 24, false, 0, 0, 0, 0, combo);
        }
        // Row 22 has its centre at 22.5; with the gradient starting at y = 1 and running over 23
        // pixels, that is 21.5 / 23 = 0.93 of the way to `well`. Row 2 is only 1.5 / 23 = 0.07 of
        // the way.
        expectNear(comboImage.getPixelAt(40, 22), p.well.brighter(0.04f).interpolatedWith(p.well, 21.5f / 23.0f), 3);
        expectNear(comboImage.getPixelAt(40, 2), p.well.brighter(0.04f).interpolatedWith(p.well, 1.5f / 23.0f), 3);

        // Toggle box: `well` while off; 0.22 of the accent while on.
        juce::ToggleButton toggle;
        toggle.setSize(120, 24);
        const auto drawToggle = [&] {
            juce::Image image(juce::Image::ARGB, 120, 24, true);
            juce::Graphics g(image);
            g.fillAll(p.panel);
            lnf.drawToggleButton(g, toggle, false, false);
            return image;
        };
        expectNear(drawToggle().getPixelAt(8, 6), p.well, 2);
        toggle.setToggleState(true, juce::dontSendNotification);
        // The accent is asked for this very toggle, because it depends on the component as well as
        // on the skin. It mixes with the opaque panel underneath, so the expected colour is
        // overlaid on that.
        expectNear(drawToggle().getPixelAt(6, 16), p.panel.overlaidWith(lnf.accentFor(toggle).withAlpha(0.22f)), 2);

        // Text-editor outline in `outline` while idle.
        juce::TextEditor editor;
        juce::Image editorImage(juce::Image::ARGB, 100, 24, true);
        {
            juce::Graphics g(editorImage);
            lnf.drawTextEditorOutline(g, 100, 24, editor);
        }
        expectNear(editorImage.getPixelAt(50, 0), p.outline, 3);

        // A toggled button carries the left bar in the accent at 0.75.
        juce::TextButton button("Mono");
        button.setSize(80, 26);
        button.setToggleState(true, juce::dontSendNotification);
        button.getProperties().set("accentRole", 2);
        const auto image = drawButton(lnf, button, false, false);
        // Pixel (2, 13) lies inside the bar at mid-height. The bar is translucent and mixes with
        // the body below it, hence the alpha forced to 1 and the wide tolerance of 30.
        expectNear(image.getPixelAt(2, 13).withAlpha(1.0f), p.roleAccent2, 30);
    }
}

TEST(LookAndFeelButtons, ButtonsTogglesAndCombosMatchTheReviewedPicture)
{
    // Glyph shapes depend on the fonts in use, so the picture is only comparable with the pinned
    // ones; if they didn't load, the test stops before it draws anything.
    PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded()) << "fonts-noto-core (scripts/common.sh) provides the pinned fonts";
    TextSizeRestore size;
    LanguageRestore language;
    tembra::ui::typography::setIndex(0, false);
    ASSERT_TRUE(tembra::ui::i18n::setLanguage("en", false));

    const Tembra3SkinId skins[] = { Tembra3SkinId::spectral, Tembra3SkinId::classic, Tembra3SkinId::green,
                                    Tembra3SkinId::atelier };
    constexpr int columnWidth = 150;
    constexpr int rowHeight = 30;
    // Nine buttons, two toggles and one combo box fill the 12 rows. A control added below needs
    // another row here and a new golden picture.
    constexpr int rows = 12;
    juce::Image sheet(juce::Image::ARGB, columnWidth * 4, rowHeight * rows, true);
    juce::Graphics g(sheet);
    Tembra3LookAndFeel lnf;

    for (int column = 0; column < 4; ++column)
    {
        lnf.setSkin(skins[column]);
        const auto& p = lnf.getPalette();
        g.setColour(p.panel);
        g.fillRect(column * columnWidth, 0, columnWidth, sheet.getHeight());
        int row = 0;
        // Each call takes the next row, so the order of the calls is the order in the picture.
        // Column 1, row 3 and height 24 give the point (156, 93). The component itself stays at
        // (0, 0), as the graphics origin is moved instead.
        const auto place = [&](juce::Component& component, int height) {
            component.setBounds(0, 0, columnWidth - 12, height);
            return juce::Point<int>(column * columnWidth + 6, row++ * rowHeight + (rowHeight - height) / 2);
        };
        const auto paintButton = [&](juce::TextButton& button, bool hover, bool down) {
            const auto at = place(button, 24);
            // setOrigin adds to the current origin, so without restoring it after each control the
            // next one would land too far right and down.
            juce::Graphics::ScopedSaveState saved(g);
            g.setOrigin(at);
            lnf.drawButtonBackground(g, button, {}, hover, down);
            lnf.drawButtonText(g, button, hover, down);
        };

        juce::TextButton plain("Randomise"), hovered("Randomise"), pressed("Randomise"), primary("Save"),
            destructive("Delete"), toggled("Mono"), quiet("Compare"), fxRow("Delay"), sourceRow("OSC 1");
        paintButton(plain, false, false);
        paintButton(hovered, true, false);
        paintButton(pressed, true, true);
        tembra::ui::style::setButtonRole(primary, tembra::ui::style::ButtonRole::primary);
        paintButton(primary, false, false);
        tembra::ui::style::setButtonRole(destructive, tembra::ui::style::ButtonRole::destructive);
        // Drawn hovered, since the role's accent doesn't show while idle.
        paintButton(destructive, true, false);
        toggled.setToggleState(true, juce::dontSendNotification);
        paintButton(toggled, false, false);
        tembra::ui::style::setButtonRole(quiet, tembra::ui::style::ButtonRole::quiet);
        paintButton(quiet, false, false);
        set(fxRow, "fxRow");
        fxRow.setToggleState(true, juce::dontSendNotification);
        paintButton(fxRow, false, false);
        set(sourceRow, "sourceRow");
        paintButton(sourceRow, false, false);

        juce::ToggleButton on("Legato"), off("Retrigger");
        on.setToggleState(true, juce::dontSendNotification);
        for (auto* toggle : { &on, &off })
        {
            const auto at = place(*toggle, 24);
            juce::Graphics::ScopedSaveState saved(g);
            g.setOrigin(at);
            lnf.drawToggleButton(g, *toggle, false, false);
        }

        juce::ComboBox combo;
        combo.setLookAndFeel(&lnf);
        combo.addItemList({ "Low-pass 24", "Band-pass" }, 1);
        combo.setSelectedId(1, juce::dontSendNotification);
        const auto at = place(combo, 24);
        {
            juce::Graphics::ScopedSaveState saved(g);
            g.setOrigin(at);
            // Painted whole, unlike the buttons and toggles: the selected text is drawn by the
            // box's label child, which drawComboBox alone would leave out.
            combo.paintEntireComponent(g, false);
        }
        combo.setLookAndFeel(nullptr);
    }
    expectMatchesGolden(sheet, "buttons-toggles-combos");
}

TEST(LookAndFeelButtons, SkinZeroBodiesFollowTheAnimatedGradient)
{
    Tembra3LookAndFeel lnf;
    juce::TextButton primary("Save"), toggled("Mono"), plain("Init");
    tembra::ui::style::setButtonRole(primary, tembra::ui::style::ButtonRole::primary);
    toggled.setToggleState(true, juce::dontSendNotification);
    for (auto* button : { &primary, &toggled, &plain })
        button->setSize(100, 24);

    // The editor writes a new gradient; left ends turn red, right ends green.
    lnf.animatedAccent = juce::ColourGradient(juce::Colours::red, 0.0f, 0.0f, juce::Colours::lime, 1.0f, 0.0f, false);
    for (auto* button : { &primary, &toggled })
    {
        SCOPED_TRACE(button->getButtonText().toStdString());
        const auto image = drawButton(lnf, *button, false, false, juce::Colours::black);
        EXPECT_GT(image.getPixelAt(8, 12).getRed(), image.getPixelAt(8, 12).getGreen());
        EXPECT_GT(image.getPixelAt(92, 12).getGreen(), image.getPixelAt(92, 12).getRed());
    }
    // A plain idle button has no accent in its body.
    const auto image = drawButton(lnf, plain, false, false, juce::Colours::black);
    // The channels become int before the subtraction, so a negative difference is fine for abs.
    // The limit of 12 leaves room for a slight tint in the palette's surface.
    EXPECT_LT(std::abs(image.getPixelAt(8, 12).getRed() - image.getPixelAt(8, 12).getGreen()), 12);
}

TEST(LookAndFeelButtons, FontsAndPlaceholders)
{
    TextSizeRestore restore;
    Tembra3LookAndFeel lnf;
    juce::TextButton button;
    juce::ComboBox combo;
    juce::Label label({}, "Cutoff");
    label.setFont(juce::Font(14.0f));

    struct Case
    {
        int height;
        float size;
        bool bold;
    };
    for (const int index : { 0, 3 })
    {
        tembra::ui::typography::setIndex(index, false);
        const float scale = tembra::ui::typography::scale();
        // 25 and 26 lie on either side of the step from 11 to 12, and 30 adds bold; each size is
        // then multiplied by the text scale.
        for (const auto& c : { Case { 25, 11.0f, false }, Case { 26, 12.0f, false }, Case { 30, 12.0f, true } })
        {
            const auto font = lnf.getTextButtonFont(button, c.height);
            EXPECT_FLOAT_EQ(font.getHeight(), c.size * scale) << c.height;
            EXPECT_EQ(font.isBold(), c.bold) << c.height;
        }
        // The combo box font keeps its 12 at both indices, while a label's own 14 grows with the
        // scale.
        EXPECT_FLOAT_EQ(lnf.getComboBoxFont(combo).getHeight(), 12.0f);
        EXPECT_FLOAT_EQ(lnf.getLabelFont(label).getHeight(), 14.0f * scale);
    }

    // The empty combo's text at half the text colour's alpha, 0.38 when disabled.
    tembra::ui::typography::setIndex(0, false);
    combo.setLookAndFeel(&lnf);
    combo.setTextWhenNothingSelected("Choose");
    combo.setSize(160, 24);
    juce::Label comboLabel;
    // The label isn't drawn here; it tells the drawing method where the text goes, so it has to be
    // positioned first.
    lnf.positionComboBoxText(combo, comboLabel);
    const auto strongest = [&] {
        juce::Image image(juce::Image::ARGB, 160, 24, true);
        juce::Graphics g(image);
        lnf.drawComboBoxTextWhenNothingSelected(g, combo, comboLabel);
        return strongestPixel(image);
    };
    const auto text = lnf.getPalette().text;
    expectNear(strongest(), text.withAlpha(0.5f), 6);
    combo.setEnabled(false);
    expectNear(strongest(), text.withAlpha(0.38f), 6);
    combo.setLookAndFeel(nullptr);

    // A disabled text editor keeps only a faint outline.
    juce::TextEditor editor;
    editor.setEnabled(false);
    juce::Image image(juce::Image::ARGB, 100, 24, true);
    {
        juce::Graphics g(image);
        lnf.drawTextEditorOutline(g, 100, 24, editor);
    }
    expectNear(image.getPixelAt(50, 0), lnf.getPalette().outline.withAlpha(0.38f), 4);
}

namespace
{
// Counts the change messages a value's listeners get.
struct ComboTextBoxListener : juce::Value::Listener
{
    // The counter belongs to the caller and must outlive the listener.
    explicit ComboTextBoxListener(int& count) : told(count) {}
    void valueChanged(juce::Value&) override { ++told; }
    int& told;
};
} // namespace

// A combo box rebuilds its text box on every look-and-feel, colour or parent
// change; the box shows the selection and typed text without posting a
// message for each text.
TEST(LookAndFeelButtons, ComboTextBoxesShowTheSelectionWithoutPostingMessages)
{
    // The look-and-feel sits on the outermost parent and reaches the box by inheritance once the
    // box has joined that chain.
    Tembra3LookAndFeel lnf;
    juce::Component parent;
    parent.setLookAndFeel(&lnf);
    juce::Component holder;
    juce::ComboBox box;
    box.addItemList({ "Low", "Band", "High" }, 1);
    box.setSelectedId(2, juce::dontSendNotification);
    holder.addAndMakeVisible(box);
    parent.addAndMakeVisible(holder);

    // Looked up anew each time, since a rebuilt text box is a different object and a kept pointer
    // would dangle.
    auto textBox = [&box]() -> juce::Label* {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return label;
        return nullptr;
    };
    // The colours go white, red, white: each pass sets one other than the last, so setColour is a
    // real change and the text box is rebuilt. The first pass keeps selection 2, to see that the
    // rebuild alone doesn't lose it.
    for (const int id : { 2, 3, 1 })
    {
        box.setSelectedId(id, juce::dontSendNotification);
        box.setColour(juce::ComboBox::textColourId, id == 3 ? juce::Colours::red : juce::Colours::white);
        auto* label = textBox();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), box.getItemText(id - 1));
        // The framework tells a text value's listeners through a posted message.
        juce::Value heard;
        // Sharing the label's value source makes this listener hear what the label's own value
        // would be told.
        heard.referTo(label->getTextValue());
        int told = 0;
        ComboTextBoxListener listener { told };
        heard.addListener(&listener);
        label->setText(label->getText() + "+", juce::dontSendNotification);
        // Runs the message loop for 5 ms, so that a posted message would be delivered before the
        // count is read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        EXPECT_EQ(told, 0) << id;
        // The value is declared before the listener and outlives it, so the listener is taken off
        // while it still exists.
        heard.removeListener(&listener);
    }

    box.setEditableText(true);
    int changes = 0;
    box.onChange = [&changes] { ++changes; };
    auto* label = textBox();
    ASSERT_NE(label, nullptr);
    label->setText("Notch", juce::sendNotificationSync);
    // Waits at most 50 * 5 ms = 250 ms and stops at the first change, as the box may pass the
    // typed text on through a message.
    for (int i = 0; i < 50 && changes == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(box.getText(), "Notch");
    EXPECT_EQ(changes, 1);
    parent.removeChildComponent(&holder);
    parent.setLookAndFeel(nullptr);
}
