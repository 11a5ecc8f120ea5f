// The look-and-feel's colours, skins, focus flag and accent rules, and its
// labels, menus, tooltips, call-outs, tabs and scroll bars, drawn headlessly
// on bare JUCE components; colours are read at known pixels. Also the default
// look-and-feel the editor's controls are made with.
#include "tests/support/HeadlessWindow.h"
#include "tests/ui/LookAndFeelTestKit.h"

#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/AccentUse.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/SilentLabelText.h"
#include "ui/foundation/Typography.h"
#include "ui/shell/SilentDefaultLook.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <typeinfo>

using namespace tembra::test::lookandfeel;

namespace
{
// The expected accent of skin 0 at animation time 0, halfway between the blue and the violet end.
// Some checks compare it exactly, so it is interpolated here and not written as a rounded hex
// value.
const juce::Colour breathingMiddle = juce::Colour(0xff4b86d1).interpolatedWith(juce::Colour(0xffa177cf), 0.5f);

// Builds a single, undragged press by hand, with the component as both the event's target and its
// origin, so mouseDown can be called directly without a window.
juce::MouseEvent pressOn(juce::Component& component)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
             juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false };
}
} // namespace

TEST(LookAndFeelCore, ANewLookAndFeelDrawsSkinZeroWithoutFocusRings)
{
    Tembra3LookAndFeel lnf;
    EXPECT_EQ(lnf.getSkin(), Tembra3SkinId::spectral);
    EXPECT_EQ(lnf.getPalette().key, "spectral");
    EXPECT_FALSE(lnf.keyboardFocusVisible());
    EXPECT_EQ(lnf.logoAccentColour, juce::Colour(0xff56d9ff));
    EXPECT_EQ(lnf.animatedAccent.getColour(0), tembra::ui::accentGradient({ 0, 0, 1, 1 }, 0.0, false, false, 1.0f).getColour(0));

    lnf.setKeyboardFocusVisible(true);
    EXPECT_TRUE(lnf.keyboardFocusVisible());

    // A press on a component of another look-and-feel leaves the rings; one
    // on this look-and-feel's components hides them.
    juce::Component foreign;
    // This component uses the default look-and-feel, not lnf, so the press must be ignored
    // although the call reaches lnf directly.
    lnf.mouseDown(pressOn(foreign));
    EXPECT_TRUE(lnf.keyboardFocusVisible());
    juce::Component own;
    own.setLookAndFeel(&lnf);
    lnf.mouseDown(pressOn(own));
    EXPECT_FALSE(lnf.keyboardFocusVisible());
    own.setLookAndFeel(nullptr);
}

// A press the window delivers reaches the look-and-feel through the desktop
// and hides shown rings, however often they are shown again.
TEST(LookAndFeelCore, APressInAWindowHidesShownRingsThroughTheDesktop)
{
    Tembra3LookAndFeel lnf;
    tembra::test::HeadlessWindow window { 100, 60 };
    juce::Component own;
    own.setLookAndFeel(&lnf);
    own.setBounds(0, 0, 100, 60);
    window.addAndMakeVisible(own);
    window.show();
    // Sends a press and its release 1 ms later at (20, 20), inside `own`, through the window's
    // peer. Without the release the next call would continue a held button instead of starting a
    // new press. A failed assertion returns only from the lambda.
    const auto press = [&window] {
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 20.0f, 20.0f },
                               juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, now);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 20.0f, 20.0f },
                               juce::ModifierKeys::noModifiers, 0.0f, 0.0f, now + 1);
    };
    press();
    EXPECT_FALSE(lnf.keyboardFocusVisible());
    lnf.setKeyboardFocusVisible(true);
    press();
    EXPECT_FALSE(lnf.keyboardFocusVisible()) << "the window's press reaches the look-and-feel";
    // Shown and hidden with no press in between: the press that follows finds nothing to hide, and
    // rings shown after it must still give way to a further press.
    lnf.setKeyboardFocusVisible(true);
    lnf.setKeyboardFocusVisible(false);
    press();
    EXPECT_FALSE(lnf.keyboardFocusVisible());
    lnf.setKeyboardFocusVisible(true);
    press();
    EXPECT_FALSE(lnf.keyboardFocusVisible()) << "shown again, a press hides them again";
    window.hide();
    own.setLookAndFeel(nullptr);
}

TEST(LookAndFeelCore, AControlWithoutFocusNeverShowsARing)
{
    Tembra3LookAndFeel lnf;
    // The flag is on, so the missing keyboard focus is the one reason left for no ring: the button
    // is on no window and can't hold it.
    lnf.setKeyboardFocusVisible(true);
    juce::TextButton button("Go");
    button.setLookAndFeel(&lnf);
    EXPECT_FALSE(tembra::ui::style::focusRingVisible(button));
    button.setLookAndFeel(nullptr);
}

TEST(LookAndFeelCore, InstallsTheSkinColoursOfEverySkin)
{
    Tembra3LookAndFeel lnf;
    for (int id = 0; id < Tembra3SkinRegistry::skinCount; ++id)
    {
        SCOPED_TRACE(id);
        lnf.setSkin(static_cast<Tembra3SkinId>(id));
        const auto p = Tembra3SkinRegistry::palette(static_cast<Tembra3SkinId>(id));
        // Skins 3 and 5 take the keyboard's colours from other palette entries: white keys from
        // the surface instead of the text colour, black keys from knobCapBottom instead of the
        // well. Expected values come from the registry, not from lnf.
        const bool light = id == 3 || id == 5;
        EXPECT_EQ(lnf.getPalette().key, p.key);
        EXPECT_EQ(lnf.findColour(juce::ResizableWindow::backgroundColourId), p.background);
        EXPECT_EQ(lnf.findColour(juce::Label::textColourId), p.textSecondary);
        EXPECT_EQ(lnf.findColour(juce::Slider::rotarySliderOutlineColourId), p.track);
        EXPECT_EQ(lnf.findColour(juce::ComboBox::arrowColourId), p.accent);
        EXPECT_EQ(lnf.findColour(juce::PopupMenu::highlightedBackgroundColourId), p.accent.withAlpha(0.18f));
        EXPECT_EQ(lnf.findColour(juce::TextButton::buttonOnColourId), p.accent.withAlpha(0.22f));
        EXPECT_EQ(lnf.findColour(juce::TooltipWindow::outlineColourId), p.accentSoft);
        EXPECT_EQ(lnf.findColour(juce::TextEditor::focusedOutlineColourId), p.accent.withAlpha(0.65f));
        EXPECT_EQ(lnf.findColour(juce::MidiKeyboardComponent::whiteNoteColourId), light ? p.surface : p.text);
        EXPECT_EQ(lnf.findColour(juce::MidiKeyboardComponent::blackNoteColourId), light ? p.knobCapBottom : p.well);
        EXPECT_EQ(lnf.findColour(juce::MidiKeyboardComponent::textLabelColourId), light ? p.text : p.background);
        // The V4 colour scheme is a second store besides the colour ids, read by the framework's
        // own drawing, so it must follow the skin as well.
        EXPECT_EQ(lnf.getCurrentColourScheme().getUIColour(juce::LookAndFeel_V4::ColourScheme::highlightedFill),
                  p.accent.withAlpha(0.22f));
    }
}

TEST(LookAndFeelCore, AccentRulesOfSlidersButtonsAndSourcePositions)
{
    Tembra3LookAndFeel lnf;
    juce::Slider slider;
    juce::TextButton button;
    juce::Component plain;
    // The same role on both, to show that skin 0 treats them differently: the slider breathes in
    // spite of it, the button takes the role's colour. `plain` carries no role.
    slider.getProperties().set("accentRole", 5);
    button.getProperties().set("accentRole", 5);

    // Skin 0: the slider breathes blue-violet, the button takes its role.
    EXPECT_EQ(lnf.accentFor(slider), breathingMiddle);
    EXPECT_EQ(lnf.accentFor(button), juce::Colour(0xff52da97));
    EXPECT_EQ(lnf.accentFor(plain), breathingMiddle);
    // The mix moves from 0.5 at time 0 to 0.518 here. The time stays at 12 for the loop below,
    // where the expected palette colours don't depend on it.
    lnf.animationTime = 12.0; // a quarter of the 48-second breath
    EXPECT_EQ(lnf.accentFor(slider),
              juce::Colour(0xff4b86d1).interpolatedWith(juce::Colour(0xffa177cf), 0.518f));

    for (int id = 1; id < Tembra3SkinRegistry::skinCount; ++id)
    {
        SCOPED_TRACE(id);
        lnf.setSkin(static_cast<Tembra3SkinId>(id));
        const auto p = Tembra3SkinRegistry::palette(static_cast<Tembra3SkinId>(id));
        EXPECT_EQ(lnf.accentFor(slider), p.roleAccent5);
        EXPECT_EQ(lnf.accentFor(button), p.roleAccent5);
        EXPECT_EQ(lnf.accentFor(plain), p.accent);
    }

    // A source position wins over the role and the skin.
    button.getProperties().set("sourceSpectrumPosition", 0.24);
    EXPECT_EQ(lnf.accentFor(button), juce::Colour(0xff27dceb));
    lnf.setSkin(Tembra3SkinId::spectral);
    EXPECT_EQ(lnf.accentFor(button), juce::Colour(0xff27dceb));
}

TEST(LookAndFeelCore, AccentFillIsTheAnimatedGradientOnlyWhereSkinZeroAnimates)
{
    Tembra3LookAndFeel lnf;
    juce::Slider slider;
    const auto first = lnf.animatedAccent.getColour(0);
    const auto last = lnf.animatedAccent.getColour(lnf.animatedAccent.getNumColours() - 1);

    // An empty area gets the gradient's first colour as a solid fill.
    expectNear(fillPixel(lnf, slider, { 10.0f, 10.0f, 0.0f, 4.0f }, false, 1.0f, { 90, 90 }), first);

    // Horizontal: the first colour at the left, the last at the right;
    // vertical: the first at the bottom, for a scroll bar at the top.
    expectNear(fillPixel(lnf, slider, { 0, 0, 100, 10 }, false, 1.0f, { 0, 5 }), first, 8);
    // Pixel 99 has its centre at 99.5 of 100, so its colour isn't quite the gradient's last one;
    // the tolerance of 8 allows for that.
    expectNear(fillPixel(lnf, slider, { 0, 0, 100, 10 }, false, 1.0f, { 99, 5 }), last, 8);
    expectNear(fillPixel(lnf, slider, { 0, 0, 10, 100 }, true, 1.0f, { 5, 99 }), first, 8);
    // The same vertical area as above, yet with the order reversed, because the fill looks at the
    // kind of component.
    juce::ScrollBar bar(true);
    expectNear(fillPixel(lnf, bar, { 0, 0, 10, 100 }, true, 1.0f, { 5, 0 }), first, 8);
    expectNear(fillPixel(lnf, bar, { 0, 0, 10, 100 }, true, 1.0f, { 5, 99 }), last, 8);

    // Solid fills: a button carrying a role, a disabled slider, another skin.
    juce::TextButton button;
    button.getProperties().set("accentRole", 2);
    expectNear(fillPixel(lnf, button, { 0, 0, 100, 10 }, false, 1.0f, { 0, 5 }), juce::Colour(0xffffb647));
    slider.setEnabled(false);
    // Both ends are read: equal colours at x = 0 and x = 99 show that the fill is solid and not
    // just right at one end.
    expectNear(fillPixel(lnf, slider, { 0, 0, 100, 10 }, false, 1.0f, { 0, 5 }), breathingMiddle);
    expectNear(fillPixel(lnf, slider, { 0, 0, 100, 10 }, false, 1.0f, { 99, 5 }), breathingMiddle);
    // Enabled again first, so that the skin is the only reason left for a solid fill.
    slider.setEnabled(true);
    lnf.setSkin(Tembra3SkinId::gold);
    expectNear(fillPixel(lnf, slider, { 0, 0, 100, 10 }, false, 1.0f, { 99, 5 }), juce::Colour(0xffe8c06c));
}

TEST(LookAndFeelCore, FocusRingUsesThePaletteAccentInTwoStrokes)
{
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::red);
    // An opaque ground lets the expected colours be built by overlaying the strokes in drawing
    // order: the wide outer one first, the inner one on top.
    const auto background = juce::Colours::black;
    juce::Image image(juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g(image);
        g.fillAll(background);
        lnf.drawFocusRing(g, { 10.0f, 10.0f, 20.0f, 10.0f }, 1.0f, 1.0f);
    }
    // Left edges: the inner stroke (width 1 on x = 10.5) covers column 10,
    // the outer one (width 2.2 on x = 9.5) 0.6 of it and 0.6 of column 8.
    const auto accent = lnf.getPalette().accent;
    // The outer stroke spans x from 8.4 to 10.6, which covers 0.6 of columns 8 and 10 each: 0.22 *
    // 0.6 = 0.132.
    const auto outer = accent.withAlpha(0.22f * 0.6f);
    expectNear(image.getPixelAt(10, 15), background.overlaidWith(outer).overlaidWith(accent.withAlpha(0.82f)), 6);
    expectNear(image.getPixelAt(8, 15), background.overlaidWith(outer), 6);
    // The centre of the area and a point 5 pixels left of its edge must stay black: the ring has
    // no fill and reaches only a little outwards.
    EXPECT_EQ(image.getPixelAt(20, 15), background);
    EXPECT_EQ(image.getPixelAt(5, 15), background);
}

TEST(LookAndFeelCore, AReadoutLabelShowsTheEffectiveValue)
{
    Tembra3LookAndFeel lnf;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel(&lnf);
    slider.setRange(0.0, 10.0, 0.01);
    slider.setValue(2.0, juce::dontSendNotification);
    slider.setBounds(0, 0, 80, 100);
    slider.getProperties().set("tembraValueReadout", true);
    auto* label = textBoxOf(slider);
    ASSERT_NE(label, nullptr);

    const auto own = snapshot(*label);
    // The property changes only what is drawn: the slider's value stays at 2, so the difference
    // must come from the look-and-feel reading the property while painting.
    slider.getProperties().set("tembraEffectiveValue", 7.5);
    const auto effective = snapshot(*label);
    EXPECT_FALSE(sameImage(own, effective));

    // The same picture as a slider whose own value is 7.5.
    slider.getProperties().remove("tembraEffectiveValue");
    slider.setValue(7.5, juce::dontSendNotification);
    EXPECT_TRUE(sameImage(snapshot(*label), effective));

    // A readout is filled with the well and outlined in `outline` while idle.
    const auto& p = lnf.getPalette();
    // Column 2 at mid-height lies inside the outline but left of the text, so it shows the bare
    // fill. Full outline colour in the corner pixel also means that the corners aren't rounded.
    expectNear(effective.getPixelAt(2, label->getHeight() / 2), p.well);
    expectNear(effective.getPixelAt(0, 0), p.outline);
    slider.setLookAndFeel(nullptr);
}

TEST(LookAndFeelCore, AComboLabelShowsTheEffectiveChoiceText)
{
    Tembra3LookAndFeel lnf;
    juce::ComboBox combo;
    combo.setLookAndFeel(&lnf);
    combo.addItemList({ "Saw", "Pulse", "Triangle" }, 1);
    combo.setSelectedId(1, juce::dontSendNotification);
    combo.setBounds(0, 0, 160, 24);
    auto* label = dynamic_cast<juce::Label*>(combo.getChildComponent(0));
    ASSERT_NE(label, nullptr);

    // The selection is still Saw, id 1, while the label must read Triangle. Later id 3 is selected
    // for real, and the two pictures have to match.
    combo.getProperties().set("tembraEffectiveChoiceText", "Triangle");
    const auto effective = snapshot(*label);
    combo.getProperties().remove("tembraEffectiveChoiceText");
    const auto own = snapshot(*label);
    combo.setSelectedId(3, juce::dontSendNotification);
    EXPECT_FALSE(sameImage(own, effective));
    EXPECT_TRUE(sameImage(snapshot(*label), effective));
    combo.setLookAndFeel(nullptr);
}

namespace
{
// Counts the items that go through this override, then draws them as usual. The count is how the
// test below tells the translating path from the literal one without comparing pictures.
struct CountingLookAndFeel : Tembra3LookAndFeel
{
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcut, const juce::Drawable* icon, const juce::Colour* colour) override
    {
        ++translatedDrawings;
        Tembra3LookAndFeel::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                              shortcut, icon, colour);
    }
    int translatedDrawings = 0;
};
} // namespace

TEST(LookAndFeelCore, ALiteralMenuTargetKeepsItsItemsUntranslated)
{
    CountingLookAndFeel lnf;
    juce::Image image(juce::Image::ARGB, 200, 24, true);
    juce::Graphics g(image);
    juce::PopupMenu::Item item("Init");
    item.itemID = 1;
    juce::Component target;

    lnf.drawPopupMenuItemWithOptions(g, { 0, 0, 200, 24 }, false, item, juce::PopupMenu::Options().withTargetComponent(&target));
    EXPECT_EQ(lnf.translatedDrawings, 1);
    target.getProperties().set("tembraLiteralText", true);
    // The count stays at 1, as the item is now drawn without coming through the override. The
    // property is read from the menu's target component, not from the item.
    lnf.drawPopupMenuItemWithOptions(g, { 0, 0, 200, 24 }, false, item, juce::PopupMenu::Options().withTargetComponent(&target));
    EXPECT_EQ(lnf.translatedDrawings, 1);
}

TEST(LookAndFeelCore, MenuFontFollowsTheTextSize)
{
    TextSizeRestore restore;
    Tembra3LookAndFeel lnf;
    tembra::ui::typography::setIndex(0, false);
    EXPECT_FLOAT_EQ(lnf.getPopupMenuFont().getHeight(), 12.0f);
    int width100 = 0, height100 = 0;
    // -1 means that no standard height is given, so the item's height can follow the font.
    lnf.getIdealPopupMenuItemSize("Randomise", false, -1, width100, height100);
    tembra::ui::typography::setIndex(3, false);
    EXPECT_FLOAT_EQ(lnf.getPopupMenuFont().getHeight(), 12.0f * 1.3f);
    int width130 = 0, height130 = 0;
    lnf.getIdealPopupMenuItemSize("Randomise", false, -1, width130, height130);
    EXPECT_GT(width130, width100);
    EXPECT_GT(height130, height100);
}

TEST(LookAndFeelCore, TooltipsAreJucesAtFullSizeEnglishOtherwiseEnlarged)
{
    TextSizeRestore restore;
    LanguageRestore language;
    Tembra3LookAndFeel lnf;
    const juce::String tip = "Cutoff frequency of the filter";
    const juce::Rectangle<int> parent(0, 0, 1000, 600);

    ASSERT_TRUE(tembra::ui::i18n::setLanguage("en", false));
    tembra::ui::typography::setIndex(0, false);
    // The qualified call skips the override, so the expected bounds are exactly what the framework
    // itself would give.
    EXPECT_EQ(lnf.getTooltipBounds(tip, { 100, 100 }, parent), lnf.LookAndFeel_V4::getTooltipBounds(tip, { 100, 100 }, parent));

    // Either condition is enough: enlarged English text, or another language at full size.
    for (const auto& [code, index] : { std::pair<const char*, int> { "en", 2 }, { "de", 0 } })
    {
        SCOPED_TRACE(code);
        ASSERT_TRUE(tembra::ui::i18n::setLanguage(code, false));
        tembra::ui::typography::setIndex(index, false);
        const auto layout = lnf.enlargedTooltipLayout(tip, juce::Colours::white);
        // The expected box is the laid-out text rounded up to whole pixels, plus 14 across and 6
        // down. Taken from the same layout, it doesn't depend on the installed fonts.
        const int w = static_cast<int>(std::ceil(layout.getWidth())) + 14;
        const int h = static_cast<int>(std::ceil(layout.getHeight())) + 6;
        // Left and above the centre: right of and below the mouse.
        EXPECT_EQ(lnf.getTooltipBounds(tip, { 100, 100 }, parent), juce::Rectangle<int>(124, 106, w, h));
        // Right of and below the centre: to the left and above.
        EXPECT_EQ(lnf.getTooltipBounds(tip, { 900, 500 }, parent), juce::Rectangle<int>(900 - (w + 12), 500 - (h + 6), w, h));
        // Clamped into a parent smaller than the tooltip.
        const auto small = lnf.getTooltipBounds(tip, { 30, 10 }, { 20, 0, 60, 12 });
        // The parent is only 60 by 12, too small for the tooltip, which is cut to that size and so
        // ends up at the parent's own corner, (20, 0).
        EXPECT_EQ(small.getPosition(), juce::Point<int>(20, 0));
        EXPECT_EQ(small.getWidth(), 60);
        EXPECT_EQ(small.getHeight(), 12);
    }
    // At 120 % the text is larger than at 100 %.
    tembra::ui::typography::setIndex(0, false);
    // Both heights are measured in German, the language the loop ended with, so only the text size
    // differs.
    const auto plain = lnf.enlargedTooltipLayout(tip, juce::Colours::white).getHeight();
    tembra::ui::typography::setIndex(2, false);
    EXPECT_GT(lnf.enlargedTooltipLayout(tip, juce::Colours::white).getHeight(), plain);
}

TEST(LookAndFeelCore, EnlargedTooltipsAreRoundedSurfacesOutlinedInTheSoftAccent)
{
    TextSizeRestore restore;
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::green);
    tembra::ui::typography::setIndex(1, false);
    juce::Image image(juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g(image);
        // The empty text keeps glyphs off the centre pixel, which must show the plain surface.
        lnf.drawTooltip(g, "", 120, 30);
    }
    const auto& p = lnf.getPalette();
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0); // rounded corner
    expectNear(image.getPixelAt(60, 0), p.accentSoft, 40);
    expectNear(image.getPixelAt(60, 15), p.surface);
}

TEST(LookAndFeelCore, SkinProtytypeDrawsTheOlderScrollBarOnlyForThePresetList)
{
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::protytype);
    juce::ScrollBar presetBar(true), otherBar(true);
    presetBar.setComponentID("preset.list.scrollbar");
    // Takes the painter as an argument, so that the look-and-feel's drawing and both framework
    // versions run on equal blank images with the same thumb, which starts at 30 and is 40 long.
    const auto draw = [](juce::ScrollBar& bar, auto&& paint) {
        juce::Image image(juce::Image::ARGB, 14, 120, true);
        juce::Graphics g(image);
        paint(g, bar);
        return image;
    };
    const auto v2 = [&](juce::Graphics& g, juce::ScrollBar& bar) {
        lnf.LookAndFeel_V2::drawScrollbar(g, bar, 0, 0, 14, 120, true, 30, 40, false, false);
    };
    const auto v4 = [&](juce::Graphics& g, juce::ScrollBar& bar) {
        lnf.LookAndFeel_V4::drawScrollbar(g, bar, 0, 0, 14, 120, true, 30, 40, false, false);
    };
    const auto own = [&](juce::Graphics& g, juce::ScrollBar& bar) { lnf.drawScrollbar(g, bar, 0, 0, 14, 120, true, 30, 40, false, false); };

    EXPECT_TRUE(sameImage(draw(presetBar, own), draw(presetBar, v2)));
    EXPECT_TRUE(sameImage(draw(otherBar, own), draw(otherBar, v4)));
    // Without this the two checks above could pass for nothing: if both framework drawings were
    // the same, a match wouldn't tell which one was chosen.
    EXPECT_FALSE(sameImage(draw(presetBar, v2), draw(presetBar, v4)));

    // Skin 0: a well track and an accent thumb; dimmer while idle.
    lnf.setSkin(Tembra3SkinId::spectral);
    // Row 100 lies below the thumb, which ends at 70, and so shows the track; row 50 is the middle
    // of the thumb.
    const auto idle = draw(otherBar, own);
    expectNear(idle.getPixelAt(7, 100), lnf.getPalette().well);
    const auto hovered = draw(otherBar, [&](juce::Graphics& g, juce::ScrollBar& bar) {
        lnf.drawScrollbar(g, bar, 0, 0, 14, 120, true, 30, 40, true, false);
    });
    const auto thumb = hovered.getPixelAt(7, 50);
    EXPECT_GT(colourDistance(thumb, lnf.getPalette().well), 60);
    // The idle thumb is the hovered one at 0.85 over the well. Its colour is taken from the
    // hovered picture, so the test needn't know the accent.
    expectNear(idle.getPixelAt(7, 50), lnf.getPalette().well.overlaidWith(thumb.withAlpha(0.85f)), 4);
}

TEST(LookAndFeelCore, TabsFillFrontAndBackInTheirLayersWithAnAccentBar)
{
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::nightline);
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel(&lnf);
    // The tabs' own colours are transparent, so the fills read below must come from the
    // look-and-feel.
    bar.addTab("SYNTH", juce::Colours::transparentBlack, -1);
    bar.addTab("FX", juce::Colours::transparentBlack, -1);
    bar.setCurrentTabIndex(0, false);
    bar.setBounds(0, 0, 240, 30);
    auto* front = bar.getTabButton(0);
    auto* back = bar.getTabButton(1);
    const auto& p = lnf.getPalette();

    const auto frontImage = snapshot(*front);
    expectNear(frontImage.getPixelAt(2, 4), p.surface);
    // getBottom is one past the end, so - 1 hits the last row of the active area, where the front
    // tab has its bar.
    expectNear(frontImage.getPixelAt(2, front->getActiveArea().getBottom() - 1), p.accent);
    const auto backImage = snapshot(*back);
    expectNear(backImage.getPixelAt(2, 4), p.panel);
    expectNear(backImage.getPixelAt(2, back->getActiveArea().getBottom() - 1), p.panel);
    bar.setLookAndFeel(nullptr);
}

TEST(LookAndFeelCore, InspectorCalloutsHaveTheirOwnBorderAndBackground)
{
    Tembra3LookAndFeel lnf;
    juce::Component parent, content;
    parent.setBounds(0, 0, 400, 300);
    content.setSize(100, 60);
    // Given a parent, the box opens inside it and needs no desktop window. It only refers to its
    // content, so that is declared first and outlives it.
    juce::CallOutBox box(content, { 150, 20, 20, 20 }, &parent);
    EXPECT_EQ(lnf.getCallOutBoxBorderSize(box), 20);
    box.setComponentID("tembra.inspector.callout");
    EXPECT_EQ(lnf.getCallOutBoxBorderSize(box), 12);

    juce::Path path;
    path.addRectangle(10.0f, 10.0f, 80.0f, 40.0f);
    juce::Image cached, image(juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g(image);
        lnf.drawCallOutBoxBackground(box, g, path, cached);
    }
    const auto& p = lnf.getPalette();
    // The body is a gradient, so one pixel is read just inside each of two opposite corners of the
    // path, which runs from (10, 10) to (90, 50).
    expectNear(image.getPixelAt(11, 11), p.surface, 6);
    expectNear(image.getPixelAt(88, 48), p.panelRaised, 6);
    expectNear(image.getPixelAt(50, 52), p.shadow.withAlpha(0.5f), 30); // the shadow below
    EXPECT_EQ(image.getPixelAt(50, 10).getAlpha(), 255);                 // the outline
}

TEST(LookAndFeelCore, ArabicMenuItemsAreDrawnFromTheRight)
{
    LanguageRestore language;
    Tembra3LookAndFeel lnf;
    // Finds the columns that hold drawn pixels. Alpha of 64 or less is ignored, so faint edges
    // don't move the start; one hit settles a column, hence the break.
    const auto textColumns = [&](const juce::String& text) {
        juce::Image image(juce::Image::ARGB, 300, 24, true);
        {
            juce::Graphics g(image);
            lnf.drawPopupMenuItem(g, { 0, 0, 300, 24 }, false, true, false, false, false, text, {}, nullptr, nullptr);
        }
        juce::Range<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt(x, y).getAlpha() > 64)
                {
                    // An empty range has to be replaced, not extended, or its start at 0 would
                    // remain the left edge of the union.
                    columns = columns.isEmpty() ? juce::Range<int>(x, x + 1) : columns.getUnionWith(x);
                    break;
                }
        return columns;
    };
    const auto mixed = juce::String("Preset ") + juce::String::charToString(static_cast<juce::juce_wchar>(0x627));

    ASSERT_TRUE(tembra::ui::i18n::setLanguage("ar", false));
    const auto arabic = textColumns(mixed);
    const auto latin = textColumns("Preset");
    ASSERT_FALSE(arabic.isEmpty());
    ASSERT_FALSE(latin.isEmpty());
    // Column 150 is the middle of the item. Moving to the right takes both the Arabic language and
    // an Arabic letter: plain Latin stays left, and so does the mixed text in English below.
    EXPECT_GT(arabic.getStart(), 150);
    EXPECT_LT(latin.getStart(), 150);

    ASSERT_TRUE(tembra::ui::i18n::setLanguage("en", false));
    EXPECT_LT(textColumns(mixed).getStart(), 150);
}

namespace
{
// The text box a slider or combo box made for itself.
juce::Label* ownTextBoxOf(juce::Component& control)
{
    for (auto* child : control.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

// Looks at the kind of source behind the label's text value instead of waiting for messages that
// shouldn't come.
bool textPostsNothing(juce::Label& label)
{
    return dynamic_cast<tembra::ui::SilentTextSource*>(&label.getTextValue().getValueSource()) != nullptr;
}

// Adds nothing to the framework's look-and-feel; only its type differs. That makes it the closest
// case for telling a host's default from the framework's own.
struct AHostsOwnLook : juce::LookAndFeel_V4
{
};
} // namespace

// The framework's own default gives way to one whose slider and combo-box
// text boxes keep their texts in a value that posts no message; a default of
// another kind (a host's or a test's) is left in place.
TEST(LookAndFeelCore, TheSilentDefaultTakesThePlaceOfTheFrameworksOwnDefaultOnly)
{
    // nullptr drops whatever default was set before, so that the framework falls back to its own.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    tembra::ui::useSilentDefaultLook();
    // Held by reference, so that typeid gives the object's real class and its address can be
    // compared later.
    auto& silent = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE(typeid(silent), typeid(juce::LookAndFeel_V4));
    {
        // Controls made with it, before they join a parent of their own.
        juce::Slider slider;
        // With no parent and no look-and-feel of their own, the controls take the default one. The
        // inner scope destroys them before the default is changed below.
        slider.setRange(0.0, 10.0, 0.5);
        slider.setValue(2.5, juce::dontSendNotification);
        juce::ComboBox box;
        box.addItem("One", 1);
        box.setSelectedId(1, juce::dontSendNotification);
        auto* sliderText = ownTextBoxOf(slider);
        auto* boxText = ownTextBoxOf(box);
        ASSERT_NE(sliderText, nullptr);
        ASSERT_NE(boxText, nullptr);
        EXPECT_TRUE(textPostsNothing(*sliderText));
        EXPECT_TRUE(textPostsNothing(*boxText));
        EXPECT_EQ(sliderText->getText(), "2.5"); // the texts still show
        EXPECT_EQ(boxText->getText(), "One");
    }
    tembra::ui::useSilentDefaultLook(); // again: the same one stays
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &silent);

    AHostsOwnLook host;
    juce::LookAndFeel::setDefaultLookAndFeel(&host);
    tembra::ui::useSilentDefaultLook();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &host);
    // Taken off as default while `host` still exists, since it is a local object and code run
    // later uses the default too.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// An accent publish repaints the controls whose drawing reads the breathing
// accent, and a control whose latest drawing did not (a plain button) only
// once its own state makes it read it; a control not yet drawn counts as
// reading it.
TEST(LookAndFeelCore, AnAccentPublishRepaintsOnlyControlsWhoseDrawingReadTheAccent)
{
    Tembra3LookAndFeel lnf;
    juce::Component host;
    host.setLookAndFeel(&lnf);
    host.setSize(400, 100);
    juce::TextButton plain("PLAIN"), toggled("ON"), unseen("LATER");
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    toggled.setClickingTogglesState(true);
    toggled.setToggleState(true, juce::dontSendNotification);
    // The bounds don't overlap, so an area that lies on one control isn't mistaken for another's.
    plain.setBounds(10, 10, 80, 24);
    toggled.setBounds(100, 10, 80, 24);
    knob.setBounds(200, 10, 48, 48);
    unseen.setBounds(300, 10, 80, 24);
    // Only these three are in the host for the first snapshot, which draws them and so settles
    // whether each one's drawing read the accent.
    for (auto* c : std::initializer_list<juce::Component*> { &plain, &toggled, &knob })
        host.addAndMakeVisible(c);
    (void) host.createComponentSnapshot(host.getLocalBounds(), true, 1.0f);
    host.addAndMakeVisible(unseen); // added after the paint

    const auto repainted = [&host](const juce::Component& c) {
        // Asks for the accented areas and reports whether they touch the control, without waiting
        // for a real repaint.
        return tembra::ui::accentuse::accentedAreas(host).intersects(c.getBounds());
    };
    EXPECT_TRUE(repainted(knob)) << "its track and value arc";
    EXPECT_TRUE(repainted(toggled)) << "its accent fill and outline";
    EXPECT_TRUE(repainted(unseen)) << "not drawn yet";
    EXPECT_FALSE(repainted(plain)) << "surface, outline and text of the palette alone";

    // What counts is the latest drawing, so the new state shows only after the second snapshot has
    // drawn the button again.
    plain.setToggleState(true, juce::dontSendNotification);
    (void) host.createComponentSnapshot(host.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(repainted(plain)) << "toggled on, it draws the accent";
    host.setLookAndFeel(nullptr);
}
