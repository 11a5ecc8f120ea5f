// The preset browser's rows and favourite star: the subtitle's parts and
// their order, which clicks reach the browser, and the star's 230 ms fill
// driven by a test clock (reversal from the shown amount, a reused row
// jumping without animation), with golden pictures of rows and stars.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/presets/Tembra3PresetBrowserList.h"

#include <gtest/gtest.h>

namespace lf = tembra::test::lookandfeel;
using Row = Tembra3PresetBrowserListModel::Row;

namespace
{
// The id is "user:" plus the name whatever the source, so the Factory row "Reed" gets "user:Reed",
// which the star tests expect. The favorite, legacy, recent and loaded flags keep their defaults.
Row row(const char* name, const char* source, const char* type, const char* bank)
{
    Row r;
    r.id = juce::String("user:") + name;
    r.name = name;
    r.source = source;
    r.type = type;
    r.bank = bank;
    return r;
}

// A single click at the origin with c as both the event and the original component. The callers
// vary only the modifiers, which carry the mouse button.
juce::MouseEvent mouseEvent(juce::Component& c, juce::ModifierKeys mods)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), {}, juce::Time(), 1, false);
}

// Stands in for the list box: it holds one row overlay and passes it through the model as a list
// would. The overlay is declared last and is therefore destroyed before the clock value and the
// model.
struct StarHarness
{
    Tembra3PresetBrowserListModel model;
    // Time moves only when a test adds to this value, so each fill amount can be computed exactly.
    double nowMs = 1000.0;
    std::unique_ptr<juce::Component> overlay;

    StarHarness()
    {
        // The clock reads nowMs through this, so the harness must stay where it was constructed.
        model.starClock = [this] { return nowMs; };
        model.rows = { row("Glass", "User", "Pad", ""), row("Reed", "Factory", "Lead", "Factory") };
    }
    // Needs an earlier refresh() of an existing row: the cast result is dereferenced unchecked,
    // and the star has to be the overlay's first child.
    Tembra3PresetFavoriteStar& star() { return *dynamic_cast<Tembra3PresetFavoriteStar*>(overlay->getChildComponent(0)); }
    // Follows the JUCE list box contract: the model receives the old component, reuses or deletes
    // it, and returns the one to keep. release() runs before reset(), so the old overlay never has
    // two owners.
    void refresh(int r) { overlay.reset(model.refreshComponentForRow(r, false, overlay.release())); }
};
} // namespace

TEST(PresetBrowserRows, SubtitlesKeepTheirPartsInOrder)
{
    struct Case
    {
        Row r;
        bool legacy, recent, loaded;
        const char* expected;
    };
    // In the first and fifth rows the bank equals the source apart from case, and the subtitle
    // leaves it out, as it does an empty bank. The fourth row has every part and so fixes the full
    // order.
    const Case cases[] = {
        { row("A", "User", "Pad", "user"), false, false, false, "User  /  Pad" },
        { row("A", "User", "Pad", ""), false, false, false, "User  /  Pad" },
        { row("A", "Factory", "Bass", "Zorovav Udevuda"), false, false, false, "Factory  /  Bass  /  Zorovav Udevuda" },
        { row("A", "User", "Keys", "Live Set"), true, true, true, "User  /  Keys  /  Live Set  /  LEGACY v1  /  RECENT  /  LOADED" },
        { row("A", "Preset Packs", "FX", "PRESET PACKS"), false, true, true, "Preset Packs  /  FX  /  RECENT  /  LOADED" },
        { row("A", "User", "Pad", ""), false, false, true, "User  /  Pad  /  LOADED" },
    };
    // Taken by value, because the table is const and the three flags still have to be written into
    // the row.
    for (auto c : cases)
    {
        c.r.legacy = c.legacy;
        c.r.recent = c.recent;
        c.r.loaded = c.loaded;
        EXPECT_EQ(Tembra3PresetBrowserListModel::subtitleFor(c.r), c.expected);
    }
}

TEST(PresetBrowserRows, OnlyALeftClickReachesOnClick)
{
    Tembra3PresetBrowserListModel model;
    model.rows = { row("Glass", "User", "Pad", "") };
    juce::Array<int> clicked, doubled;
    model.onClick = [&](int r) { clicked.add(r); };
    model.onDoubleClick = [&](int r) { doubled.add(r); };
    // Only gives the events a component to refer to; the model is called directly and no list is
    // involved.
    juce::Component target;
    // The right click comes first, while an empty array still proves that it was not passed on.
    model.listBoxItemClicked(0, mouseEvent(target, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_TRUE(clicked.isEmpty());
    model.listBoxItemClicked(0, mouseEvent(target, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ(clicked, juce::Array<int>({ 0 }));
    model.listBoxItemDoubleClicked(0, mouseEvent(target, {}));
    EXPECT_EQ(doubled, juce::Array<int>({ 0 }));
}

TEST(PresetBrowserRows, RowsPastTheEndHaveNoComponentAndStarClicksNameTheirPreset)
{
    StarHarness h;
    juce::StringArray toggled;
    juce::Array<int> clicked;
    h.model.onFavoriteToggled = [&](juce::String id) { toggled.add(id); };
    h.model.onClick = [&](int r) { clicked.add(r); };
    h.refresh(1);
    ASSERT_NE(h.overlay, nullptr);
    // Preset to the opposite of the expected values, so the call has to write both.
    bool self = true, children = false;
    h.overlay->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self); // the row takes clicks beside the star
    EXPECT_TRUE(children);
    // Resizing the overlay lays out the star: 28 wide from x = 9 and as tall as the row, so
    // everything from x = 37 on belongs to the row.
    h.overlay->setSize(420, 46);
    EXPECT_EQ(h.star().getBounds(), juce::Rectangle<int>(9, 0, 28, 46));
    // triggerClick() only posts the click, so the message loop has to run before its effects can
    // be checked.
    h.star().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(toggled, juce::StringArray("user:Reed"));
    EXPECT_TRUE(clicked.isEmpty()) << "a star click does not select the row";
    EXPECT_FALSE(h.star().getToggleState()) << "the star does not toggle itself";

    // Index 2 is one past the two rows. The overlay of row 1 is handed in, and the model must
    // return null in its place.
    h.refresh(2);
    EXPECT_EQ(h.overlay, nullptr);
}

TEST(PresetBrowserStar, FillsOverItsTimeAndReversesFromTheShownAmount)
{
    StarHarness h;
    h.refresh(0);
    // The reference outlives several refreshes, which is valid only while the model reuses the
    // overlay; the address check below confirms that.
    auto& star = h.star();
    EXPECT_EQ(star.getAmount(), 0.0f);
    EXPECT_EQ(star.getTooltip(), "Add this preset to favorites.");

    // The star follows the model's flag only through a refresh. The preset is the same as before,
    // so the change is animated.
    h.model.rows[0].favorite = true;
    h.refresh(0);
    EXPECT_EQ(&h.star(), &star) << "the overlay is reused";
    EXPECT_TRUE(star.isAnimating());
    EXPECT_EQ(star.getTooltip(), "Remove this preset from favorites.");
    EXPECT_EQ(star.getButtonText(), "Favorite: Glass");
    h.nowMs += 115.0; // half-way: smoothstep(0.5) = 0.5
    star.advance();
    EXPECT_NEAR(star.getAmount(), 0.5f, 1e-5f);

    // A second click in flight turns back from what is shown.
    h.nowMs += 23.0; // t = 0.6: 0.648
    h.model.rows[0].favorite = false;
    // There is no advance() before this refresh. The turn must start from the amount at the
    // present clock, 0.648 after 138 of 230 ms, and not from the 0.5 last computed.
    h.refresh(0);
    EXPECT_NEAR(star.getAmount(), 0.648f, 1e-4f);
    // The way back takes the full 230 ms again and scales the starting amount: half-way, 0.648 *
    // (1 - 0.5) = 0.324.
    h.nowMs += 115.0;
    star.advance();
    EXPECT_NEAR(star.getAmount(), 0.324f, 1e-4f);
    // Now 230 ms have passed since the turn, so the amount is exactly 0 and the animation ends.
    h.nowMs += 115.0;
    star.advance();
    EXPECT_EQ(star.getAmount(), 0.0f);
    EXPECT_FALSE(star.isAnimating());
}

TEST(PresetBrowserStar, AReusedRowJumpsToItsNewPresetWithoutAnimating)
{
    StarHarness h;
    h.model.rows[0].favorite = true;
    h.refresh(0);
    EXPECT_EQ(h.star().getAmount(), 1.0f) << "a new overlay shows its state at once";
    // The same overlay now gets another preset id. The clock has not moved, so the amount of 0 can
    // only come from a jump, not from a finished fade.
    h.refresh(1); // scrolled onto a plain row
    EXPECT_EQ(h.star().getAmount(), 0.0f);
    EXPECT_FALSE(h.star().isAnimating());
    EXPECT_EQ(h.star().getPresetId(), "user:Reed");
}

TEST(PresetBrowserRows, RowsAndStarsMatchTheirGoldenPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    Tembra3LookAndFeel lnf;
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);

    Tembra3PresetBrowserListModel model;
    double nowMs = 1000.0;
    model.starClock = [&] { return nowMs; };
    auto rows = std::vector<Row> { row("Glass Choir", "User", "Pad", "Live Set"), row("Orbit Reed", "Factory", "Lead", "Factory"),
                                   row("A very long preset name that has to be fitted into its box", "User", "Keys", "") };
    rows[0].favorite = true;
    rows[1].recent = rows[1].loaded = true;
    rows[2].legacy = true;
    model.rows = rows;

    // Declared after the look and feel and the model, so it is destroyed before both and never
    // refers to a dead object.
    juce::ListBox list("presets", &model);
    list.setLookAndFeel(&lnf);
    list.setRowHeight(46);
    list.setBounds(0, 0, 420, 3 * 46);
    list.setVisible(true); // a hidden list does not refresh its rows
    list.setColour(juce::ListBox::backgroundColourId, palette.panel);
    // Builds the overlays while row 1 is still plain, so that the favourite set below is a change
    // on an existing star and starts the fill.
    list.updateContent();
    list.selectRow(1);
    // The middle star half-way through filling.
    model.rows[1].favorite = true;
    list.updateContent();
    list.repaintRow(1);
    // Moved only after the star has its new state: 115 of 230 ms gives smoothstep(0.5) = 0.5.
    nowMs += 115.0;
    lf::expectMatchesGolden(lf::paintOver(list, palette.panel), "preset_browser_rows");
    // JUCE returns the custom component the model made for the row, so child 0 is the star, as in
    // StarHarness::star().
    auto* rowComponent = list.getComponentForRowNumber(1);
    ASSERT_NE(rowComponent, nullptr);
    auto* middleStar = dynamic_cast<Tembra3PresetFavoriteStar*>(rowComponent->getChildComponent(0)); // the row's overlay
    ASSERT_NE(middleStar, nullptr);
    EXPECT_NEAR(middleStar->getAmount(), 0.5f, 1e-4f) << "the golden shows the star half-way";

    // Stars at rest and highlighted, plain and favourite, at 28 x 46.
    juce::Image stars(juce::Image::ARGB, 4 * 28, 46, true);
    juce::Graphics g(stars);
    g.fillAll(palette.panel);
    // Cells from left to right: plain, plain highlighted, favourite, favourite highlighted. i >= 2
    // chooses the favourite and an odd i the highlight.
    for (int i = 0; i < 4; ++i)
    {
        Tembra3PresetFavoriteStar star;
        star.idleColour = palette.textSecondary;
        star.activeColour = palette.accent;
        star.setBounds(0, 0, 28, 46);
        star.setPreset("user:x", "X", i >= 2);
        // Restores the origin at the end of each turn, so 28 * i counts from the left edge and the
        // offsets do not add up.
        juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(28 * i, 0);
        star.paintEntireComponent(g, true);
        if (i % 2 == 1)
        {
            // Highlighted look drawn through the button's own paint.
            star.setState(juce::Button::buttonOver);
            star.paintEntireComponent(g, true);
        }
    }
    lf::expectMatchesGolden(stars, "preset_favorite_stars");
}
