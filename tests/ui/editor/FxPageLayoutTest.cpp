// The FX page layout through the real editor and processor: the chain rows
// of the active slots, the MAIN / DETAIL / TONE buttons, the expanded-type
// knob grid and choice row, the classic editors, the performance panel pushed
// below the lowest knob, and what an empty rack or a series rack leaves alone.
#include "tests/ui/editor/EditorTestKit.h"

#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "ui/pages/FxEditorViews.h"

using tembra::test::editor::EditorFixture;
namespace pages = tembra::ui::pages;
using Rect = juce::Rectangle<int>;

namespace
{
// Tests that need a processor use the real editor from this fixture. Others build a bare FxPage
// and hand it the layout facts directly, which reaches combinations that are awkward to set up in
// a rack.
class FxPageLayout : public EditorFixture
{
protected:
    FxPageLayout() { open(); }

    pages::FxPage& fx() { return editor->getTabPageControls().fx; }

    // Stands in for the type editor's binding: the first n knobs shown, the rest hidden.
    void showKnobs(int n)
    {
        // Runs over all 16 knobs, so a call with a smaller n also hides those shown by an earlier
        // call. The layout has to be run again afterwards.
        for (int k = 0; k < 16; ++k)
        {
            fx().knobs[static_cast<size_t>(k)].knob.setVisible(k < n);
            fx().knobs[static_cast<size_t>(k)].caption.setVisible(k < n);
        }
    }

    // The slot is filled and selected before resized(), because the layout run there works from
    // the selected slot's type.
    void setType(int slot, int type)
    {
        processor->setFxSlotType(slot, type);
        fx().selectedSlot = slot;
        editor->resized();
    }

    Rect knob(int k) { return fx().knobs[static_cast<size_t>(k)].knob.getBounds(); }
    Rect caption(int k) { return fx().knobs[static_cast<size_t>(k)].caption.getBounds(); }
};
} // namespace

// Slots 0 and 3 are used with a gap between them: rows are stacked by position in the rack and
// leave no space for empty slots.
TEST_F(FxPageLayout, ActiveSlotsGetOneRowEachInRackOrder)
{
    processor->setFxSlotType(0, 11);
    processor->setFxSlotType(3, 14);
    editor->resized();
    // The slot numbers are asked from the processor, as the rows are stored per slot but placed in
    // rack order.
    const int first = processor->getActiveFxSlotAtIndex(0), second = processor->getActiveFxSlotAtIndex(1);
    EXPECT_EQ(fx().chainContent.getBounds().withZeroOrigin(), Rect(0, 0, 419, 437));
    // A row is 50 high with a gap of 6, so the second one starts at 56.
    EXPECT_EQ(fx().rows[static_cast<size_t>(first)].row.getBounds(), Rect(0, 0, 419, 50));
    EXPECT_EQ(fx().rows[static_cast<size_t>(second)].row.getBounds(), Rect(0, 56, 419, 50));
    EXPECT_EQ(fx().rows[static_cast<size_t>(second)].replace.getBounds(), Rect(294, 8, 78, 34));
    EXPECT_EQ(fx().addPreset.getBounds(), Rect(251, 777, 211, 36));
}

// The strip is 260 wide from x 1296 with gaps of 6. Three buttons get (260 - 12) / 3 = 82 rounded
// down, two get (260 - 6) / 2 = 127, and one gets the full 260.
TEST_F(FxPageLayout, VisibleViewButtonsShareTheirRowEvenly)
{
    setType(0, 15);
    fx().mainView.setVisible(true);
    fx().detailView.setVisible(true);
    fx().toneView.setVisible(true);
    editor->resized();
    EXPECT_EQ(fx().mainView.getBounds(), Rect(1296, 334, 82, 24));
    EXPECT_EQ(fx().detailView.getBounds(), Rect(1384, 334, 82, 24));
    EXPECT_EQ(fx().toneView.getBounds(), Rect(1472, 334, 82, 24));

    // Visibility alone moves nothing. The remaining buttons take over the space when the layout
    // runs again.
    fx().detailView.setVisible(false);
    editor->resized();
    EXPECT_EQ(fx().mainView.getBounds(), Rect(1296, 334, 127, 24));
    EXPECT_EQ(fx().toneView.getBounds(), Rect(1429, 334, 127, 24));

    fx().toneView.setVisible(false);
    editor->resized();
    EXPECT_EQ(fx().mainView.getBounds(), Rect(1296, 334, 260, 24));
    EXPECT_EQ(fx().slotKnobs[0][2].knob.getBounds(), Rect(1040, 222, 90, 100));
}

TEST_F(FxPageLayout, TwelveKnobsTakeSixColumnsOf175)
{
    // Twelve controls: the Pitch DETAIL page in mode 6 (no catalogue type has twelve on MAIN).
    pages::FxLayoutFacts facts;
    facts.activeSlots = { 0 };
    facts.selectedType = 16;
    facts.mode = 6;
    facts.modeExists = true;
    // Guards the rectangles below, which hold for twelve knobs. Another count would give other
    // columns and a confusing list of failures.
    ASSERT_EQ(pages::fxEditorGrid(facts, true, false).knobCount, 12);
    pages::FxPage page;
    // Chooses the DETAIL controls, matching the detail flag passed to the grid check above.
    page.showDetail = true;
    Tembra3PageBackground background;
    page.layout(background, facts);
    auto rect = [&page](int k, bool caption) {
        auto& cell = page.knobs[static_cast<size_t>(k)];
        return caption ? cell.caption.getBounds() : cell.knob.getBounds();
    };
    // Column 5 starts 5 * 175 = 875 to the right, at 1384. The 90 wide knob is centred under its
    // 159 wide caption, which puts it at 509 + 34 = 543, and the second row lies 92 lower.
    EXPECT_EQ(rect(0, true), Rect(509, 430, 159, 16));
    EXPECT_EQ(rect(0, false), Rect(543, 446, 90, 68));
    EXPECT_EQ(rect(5, true), Rect(1384, 430, 159, 16));
    EXPECT_EQ(rect(6, false), Rect(543, 538, 90, 68));
    EXPECT_EQ(rect(11, false), Rect(1418, 538, 90, 68));
    EXPECT_EQ(page.combos[0].combo.getBounds(), Rect(517, 384, 304, 28));
    EXPECT_EQ(rect(12, false), Rect()) << "knobs past the count are not placed";
    EXPECT_EQ(background.sections.size(), 2u);
}

// The grid function is tested without a page. The facts select the case, and the two flags passed
// beside them choose the DETAIL or TONE view.
TEST_F(FxPageLayout, GridColumnsFollowTheKnobCountPageAndCircuit)
{
    pages::FxLayoutFacts facts;
    struct Case
    {
        int type, mode;
        bool modeExists;
        float tank, bands;
        bool detail, tone;
        int knobs, columns, choices;
    };
    // The column count does not follow from the knob count alone: six knobs take six columns with
    // the tank circuit but five in the TONE view of mode 10.
    const Case cases[] = {
        { 14, 0, true, 1.0f, 0.0f, false, false, 7, 7, 1 },  // tank: one row
        { 14, 0, true, 1.0f, 0.0f, true, false, 6, 6, 1 },
        { 14, 6, true, 0.0f, 0.0f, false, false, 16, 8, 4 }, // wide
        { 14, 6, false, 0.0f, 0.0f, false, false, 9, 5, 1 }, // mode 6 without the parameter is not wide
        { 14, 2, true, 0.0f, 0.0f, true, false, 16, 8, 1 },  // DETAIL: 16 detail controls
        { 14, 10, true, 0.0f, 0.0f, true, true, 6, 5, 1 },   // TONE in mode 10: six
        { 27, 0, true, 0.0f, 1.0f, false, false, 16, 8, 1 }, // bands columns
        { 27, 0, true, 0.0f, 1.0f, true, false, 9, 5, 1 },
        { 16, 4, true, 0.0f, 0.0f, true, false, 10, 6, 1 },  // Pitch detail in mode 4: ten
    };
    for (const auto& c : cases)
    {
        // Names the failing row, as the expectations in the loop share the same lines for all
        // cases.
        SCOPED_TRACE(juce::String(c.type) + " mode " + juce::String(c.mode) + (c.detail ? " detail" : " main"));
        facts.selectedType = c.type;
        facts.mode = c.mode;
        facts.modeExists = c.modeExists;
        facts.tankCircuit = c.tank;
        facts.bandsCircuit = c.bands;
        const auto grid = pages::fxEditorGrid(facts, c.detail, c.tone);
        EXPECT_EQ(grid.knobCount, c.knobs);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.choiceCount, c.choices);
        // The row pitch depends on the type and not on mode or view: 86 for type 14 and 92 for the
        // other types in the table.
        EXPECT_EQ(grid.rowPitch, c.type == 14 ? 86 : 92);
    }
    // Core types count their main or detail part of the processor's controls.
    facts = {};
    // The facts were cleared just before, so the mode and circuit values of the last table row do
    // not leak into this case.
    facts.selectedType = 40;
    // Taken from the control table so the test follows its size. A total of 20 would give 16 knobs
    // on MAIN and 4 on DETAIL; a total of 12 gives 12 and none.
    const int total = tembra::coreFxSpec(40, 0).controlCount;
    EXPECT_EQ(pages::fxEditorGrid(facts, false, false).knobCount, std::min(total, 16));
    EXPECT_EQ(pages::fxEditorGrid(facts, true, false).knobCount, std::clamp(total - 16, 0, 16));
    facts.selectedType = 17;
    facts.mixerCircuit = 1.0f;
    // With the mixer circuit on, type 17 shows a single knob.
    EXPECT_EQ(pages::fxEditorGrid(facts, false, false).knobCount, 1);
}

// The number of choices changes the positions and widths of the boxes. Slot 0 keeps its type when
// slot 1 is filled, so the second half also shows that the selected slot decides the layout.
TEST_F(FxPageLayout, FuzzGetsFourChoicesAndEqThree)
{
    setType(0, 19);
    EXPECT_EQ(fx().combos[0].combo.getBounds(), Rect(517, 384, 244, 28));
    EXPECT_EQ(fx().combos[1].caption.getBounds(), Rect(799, 362, 160, 18));
    EXPECT_EQ(fx().combos[3].combo.getBounds(), Rect(1195, 384, 244, 28));
    setType(1, 26);
    EXPECT_EQ(fx().combos[1].combo.getBounds(), Rect(861, 384, 234, 28));
    EXPECT_EQ(fx().combos[2].combo.getBounds(), Rect(1139, 384, 244, 28));
}

TEST_F(FxPageLayout, KnobsBelow536PushThePerformancePanelDown)
{
    // An empty component is enough here, since the test reads nothing but the bounds that the
    // layout gives it.
    fx().performancePanel = std::make_unique<juce::Component>();
    // The numbers below need sixteen controls in two rows, so a changed control count stops the
    // test here.
    ASSERT_EQ(tembra::expandedFxSpec(26).controlCount, 16);
    setType(0, 26);
    showKnobs(16);
    editor->resized();
    // Two rows of eight: the lowest knob ends at 446 + 92 + 68 = 606.
    EXPECT_EQ(knob(15).getBottom(), 606);
    // The panel starts 14 below the lowest knob, 606 + 14 = 620, and its bottom edge stays at 813,
    // so its height shrinks to 193.
    EXPECT_EQ(fx().performancePanel->getBounds(), Rect(509, 620, 1047, 193));

    showKnobs(4);
    editor->resized();
    // With one row the lowest visible knob ends at 446 + 68 = 514, above the limit of 536. The
    // panel then starts at 536 + 14 = 550, which shows that hidden knobs do not count.
    EXPECT_EQ(fx().performancePanel->getBounds(), Rect(509, 550, 1047, 263));
    fx().performancePanel.reset();
}

TEST_F(FxPageLayout, ClassicTypesUseTheirOwnRows)
{
    // Older stored types are laid out too, though the rack no longer offers them.
    pages::FxPage page;
    Tembra3PageBackground background;
    pages::FxLayoutFacts facts;
    facts.activeSlots = { 0 };
    // One page is laid out again for each type, so the new layout has to replace the positions of
    // the previous one. The accent role is passed in as a fact because the layout does not get it
    // from a processor here.
    auto layoutType = [&](int type) {
        facts.selectedType = type;
        facts.accentRole = tembra::ui::style::fxAccentRole(type, -1);
        page.layout(background, facts);
    };
    layoutType(8);
    EXPECT_EQ(page.knobs[6].caption.getBounds(), Rect(1416, 374, 137, 18));
    EXPECT_EQ(page.knobs[6].knob.getBounds(), Rect(1439, 392, 90, 99));
    layoutType(4);
    EXPECT_EQ(page.combos[3].combo.getBounds(), Rect(1279, 396, 234, 28));
    EXPECT_EQ(page.knobs[4].knob.getBounds(), Rect(1375, 510, 90, 99));
    // The section takes the role computed for type 4, which is 4.
    EXPECT_EQ(background.sections[1].accentRole, 4);

    // From here on the real editor is used, as these types can still be set in a rack slot.
    setType(0, 32);
    EXPECT_EQ(fx().impulseChooser.getBounds(), Rect(655, 378, 320, 33));
    EXPECT_EQ(fx().designIr.getBounds(), Rect(1203, 378, 132, 33));
    setType(0, 12);
    EXPECT_EQ(fx().combos[2].combo.getBounds(), Rect(1178, 396, 264, 28));
    EXPECT_EQ(knob(3), Rect(1335, 482, 90, 99));
}

// Type 13 first gives the controls real positions. With the slot emptied, a new layout must leave
// them there rather than move or clear them.
TEST_F(FxPageLayout, AnEmptyRackAndASeriesRackLeaveTheirControlsWhereTheyWere)
{
    setType(0, 13);
    std::array<Rect, 16> before;
    for (int k = 0; k < 16; ++k)
        before[static_cast<size_t>(k)] = knob(k);
    const auto mixLaw = fx().mixLaw.getBounds();
    processor->setFxSlotType(0, 0);
    // Confirms that type 0 really emptied the rack, otherwise the comparisons below would test an
    // ordinary layout.
    ASSERT_EQ(processor->getActiveFxSlotCount(), 0);
    editor->resized();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(knob(k), before[static_cast<size_t>(k)]) << k;
    EXPECT_EQ(fx().mixLaw.getBounds(), mixLaw);
    EXPECT_EQ(fx().slotActions[5].getBounds(), Rect(1343, 831, 158, 32));

    processor->setFxRackRoutingMode(1);
    editor->resized();
    EXPECT_EQ(fx().abMix.knob.getBounds(), Rect(315, 162, 90, 70));
    processor->setFxRackRoutingMode(0);
    // Bounds that the layout would not produce by itself. If they survive resized(), the mix knob
    // was not touched in routing mode 0, whereas mode 1 placed it just above.
    fx().abMix.knob.setBounds(1, 2, 3, 4);
    editor->resized();
    EXPECT_EQ(fx().abMix.knob.getBounds(), Rect(1, 2, 3, 4));
}

// These are plain functions of type, mode or variant, so no editor is opened. A count of 0 means
// that the view has no controls for that mode.
TEST(FxEditorViews, DetailAndToneViewsAndAccentRoles)
{
    auto tone6 = tembra::fxDetailView(14, 6, true);
    EXPECT_EQ(tone6.count, 1);
    EXPECT_EQ(tone6.index[0], 8);
    // fromMain tells which set an index refers to: here index 8 is a MAIN control shown again in
    // the TONE view.
    EXPECT_TRUE(tone6.fromMain[0]);
    EXPECT_EQ(tembra::fxDetailView(14, 6, false).count, 0);
    auto tone10 = tembra::fxDetailView(14, 10, true);
    EXPECT_EQ(tone10.count, 6);
    EXPECT_EQ(tone10.index[4], 20);
    EXPECT_TRUE(tone10.fromMain[5]);
    EXPECT_EQ(tembra::fxDetailView(14, 3, true).count, 5);
    auto pitch = tembra::fxDetailView(16, 5, false);
    EXPECT_EQ(pitch.count, 10);
    // The order is chosen for display and is not ascending: the list opens with 12 and ends with
    // 11. The echo view below likewise puts 3 before 2.
    EXPECT_EQ(pitch.index[0], 12);
    EXPECT_EQ(pitch.index[9], 11);
    EXPECT_EQ(tembra::fxDetailView(16, 1, false).count, 0);
    auto echo = tembra::fxDetailView(15, 0, false);
    EXPECT_EQ(echo.count, 10);
    EXPECT_EQ(echo.index[2], 3);
    EXPECT_EQ(echo.index[3], 2);

    using tembra::ui::style::fxAccentRole;
    // The second argument is the variant, with -1 for none. Type 23 with variant 6 takes the pitch
    // role, and an out-of-range 99 further down is clamped instead of failing.
    EXPECT_EQ(fxAccentRole(23, 6), 3);  // Pitch
    EXPECT_EQ(fxAccentRole(4, -1), 4);  // legacy Delay
    EXPECT_EQ(fxAccentRole(5, -1), 9);  // legacy Reverb
    EXPECT_EQ(fxAccentRole(26, -1), 5); // EQ
    EXPECT_EQ(fxAccentRole(28, -1), 6); // Dynamics
    EXPECT_EQ(fxAccentRole(35, 2), 9);  // variant Reverb
    EXPECT_EQ(fxAccentRole(34, 99), 6); // variant clamped to Dynamics
    EXPECT_EQ(fxAccentRole(36, 0), 8);  // Stereo
    // Type 0, an empty slot, gets role 0.
    EXPECT_EQ(fxAccentRole(0, -1), 0);
}
