// The layout pass: header, footer and drawer rectangles on the canvas, pages
// in the page area, scale only in the canvas layer's transform, a repeated
// pass changing nothing, and the knob and choice cell rules.
#include "tests/ui/editor/EditorTestKit.h"

using tembra::test::editor::EditorFixture;

using EditorLayout = EditorFixture;

// Looks up rectangles by component ID in one snapshot taken after opening, so the order of the
// rows does not matter. A row for a drawer child is relative to its drawer: preset.save.name at
// (20, 66) in a drawer at (820, 78) is at (840, 144) on the canvas.
TEST_F(EditorLayout, ChromeAndDrawersSitAtTheirCanvasRectangles)
{
    open();
    const auto placed = placedBounds();
    struct Row
    {
        const char* id;
        juce::Rectangle<int> bounds; // in the parent: canvas, or drawer for drawer children
    };
    // The numbers hang together, so moving one edge means checking its neighbours. The pages span
    // y 60 to 975 and the footer controls start at 976. The compare drawer leaves 330 px on both
    // sides (330 + 940 + 330 = 1600), and the save drawer ends 20 px from the right edge.
    // nav.detail and workspace.header.wave start below y 60, so they overlap the top of the page
    // area.
    const Row rows[] = {
        { "chrome.logo", { 14, 8, 188, 42 } },       { "chrome.preset", { 598, 5, 260, 49 } },
        { "history.compare", { 1194, 15, 64, 30 } }, { "chrome.options", { 1266, 15, 68, 30 } },
        { "chrome.master", { 1344, 4, 43, 54 } },    { "chrome.meter", { 1398, 7, 182, 46 } },
        { "nav.detail", { 326, 67, 868, 26 } },      { "workspace.header.wave", { 1208, 63, 370, 52 } },
        { "updates.open", { 20, 976, 152, 22 } },    { "preset.status", { 184, 977, 256, 20 } },
        { "global.latch", { 1140, 976, 86, 22 } },   { "midi.clear", { 1324, 976, 86, 22 } },
        { "chrome.scale", { 1490, 976, 90, 22 } },   { "pages", { 0, 60, 1600, 915 } },
        { "preset.save.drawer", { 820, 78, 760, 720 } }, { "preset.save.name", { 20, 66, 350, 32 } },
        { "preset.save.commit", { 423, 660, 145, 34 } }, { "drawer.compare", { 330, 215, 940, 480 } },
        { "preset.mutation.seed", { 24, 176, 170, 32 } }, { "preset.mutation.fixedSeed", { 702, 176, 136, 32 } },
        { "compare.close", { 786, 414, 130, 36 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        // Stops here for a missing ID, because at() on the next line would throw without naming
        // the row.
        ASSERT_EQ(placed.count(row.id), 1u);
        EXPECT_EQ(placed.at(row.id), row.bounds);
    }
    // Both drawers are hidden, yet their rectangles matched above: the pass has to lay out closed
    // drawers too.
    EXPECT_FALSE(find("preset.save.drawer")->isVisible());
    EXPECT_FALSE(find("drawer.compare")->isVisible());
}

// Only the size is compared, and it equals the "pages" rectangle of the chrome test. A page that
// is laid out only when shown would fail here.
TEST_F(EditorLayout, EveryPageIsPageSizedWhetherShownOrNot)
{
    auto& e = open();
    auto& tabs = e.getPageTabs();
    for (int tab = 0; tab < tabs.getNumTabs(); ++tab)
    {
        SCOPED_TRACE(tabs.getTabNames()[tab]);
        EXPECT_EQ(tabs.getTabContentComponent(tab)->getWidth(), 1600);
        EXPECT_EQ(tabs.getTabContentComponent(tab)->getHeight(), 915);
    }
}

TEST_F(EditorLayout, ScaleChangesOnlyTheCanvasTransformAndARepeatedPassNothing)
{
    auto& e = open();
    const auto atOne = placedBounds();
    // Same size, second call: any step that adds to the previous bounds instead of computing them
    // afresh shows up as a difference.
    e.resized();
    EXPECT_EQ(placedBounds(), atOne) << "a second pass moved something";

    // Scale 1 is left out because it is the reference. At 0.75 the editor is 1200 wide and at 1.5
    // it is 2400, while the canvas keeps 1600 x 1000 in its own coordinates and so do the bounds
    // inside it.
    for (const float scale : { 0.75f, 0.9f, 1.25f, 1.5f })
    {
        SCOPED_TRACE(scale);
        e.applyUiScale(scale);
        EXPECT_EQ(e.getWidth(), juce::roundToInt(1600.0f * scale));
        EXPECT_EQ(e.getInspectorHost().getBounds(), juce::Rectangle<int>(0, 0, 1600, 1000));
        EXPECT_EQ(e.getInspectorHost().getTransform(), juce::AffineTransform::scale(scale));
        EXPECT_EQ(placedBounds(), atOne);
    }
}

// The expected rows follow from a 4 px side inset, a caption across the top and a knob of at most
// 90 x 100 in what is left. In a cell 100 wide the inset leaves 92, so a 90 wide knob is centred 1
// px further in, at x 5.
TEST(EditorCells, KnobCellsGiveCaptionAndKnobByTheCellHeight)
{
    struct Case
    {
        juce::Rectangle<int> cell, caption, knob;
    };
    // In the 99 high cell the caption ends at 2 + 16 = 18 and the knob gets 99 - 2 - 18 = 79. In
    // the big cell the knob is centred only across, 14 + (292 - 90) / 2 = 115; downwards it stays
    // right under the caption at y 42.
    const Case cases[] = {
        // Under 100 high: pad 2, caption 16.
        { { 0, 0, 100, 99 }, { 4, 2, 92, 16 }, { 5, 18, 90, 79 } },
        // 100 high: pad 4, caption 18.
        { { 0, 0, 100, 100 }, { 4, 4, 92, 18 }, { 5, 22, 90, 74 } },
        // A big cell: the knob stops at 90 x 100, centred.
        { { 10, 20, 300, 400 }, { 14, 24, 292, 18 }, { 115, 42, 90, 100 } },
        // Too small: everything clamps at 0.
        { { 0, 0, 6, 3 }, { 4, 2, 0, 0 }, { 4, 2, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        juce::Slider knob;
        juce::Label caption;
        Tembra3AudioProcessorEditor::placeKnob(knob, caption, c.cell);
        SCOPED_TRACE(c.cell.toString());
        EXPECT_EQ(caption.getBounds(), c.caption);
        EXPECT_EQ(knob.getBounds(), c.knob);
    }
}

TEST(EditorCells, ChoiceCellsGiveCaptionGapAndCombo)
{
    struct Case
    {
        juce::Rectangle<int> cell, caption, combo;
    };
    // The sides are inset by 8, top and bottom by 4, then come an 18 px caption, a 4 px gap and a
    // combo of at most 28. With height 30, 4 + 18 + 4 = 26 already reaches the bottom inset, so
    // the combo gets 0. Width and height clamp separately: the 12 px wide cell still gives a 28
    // high combo of no width.
    const Case cases[] = {
        { { 0, 0, 200, 30 }, { 8, 4, 184, 18 }, { 8, 26, 184, 0 } },     // no room for the combo
        { { 0, 0, 200, 80 }, { 8, 4, 184, 18 }, { 8, 26, 184, 28 } },    // full combo
        { { 100, 50, 12, 60 }, { 108, 54, 0, 18 }, { 108, 76, 0, 28 } }, // narrower than 16
        { { 0, 0, 200, 6 }, { 8, 4, 184, 0 }, { 8, 4, 184, 0 } },
    };
    for (const auto& c : cases)
    {
        juce::ComboBox combo;
        juce::Label caption;
        Tembra3AudioProcessorEditor::placeChoice(combo, caption, c.cell);
        SCOPED_TRACE(c.cell.toString());
        EXPECT_EQ(caption.getBounds(), c.caption);
        EXPECT_EQ(combo.getBounds(), c.combo);
    }
}

TEST_F(EditorLayout, ClicksHideTheFocusRingTabbingShowsItAndAPlugInWindowNeverMoves)
{
    auto& e = open();
    auto& lnf = e.getTembraLookAndFeel();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at(100.0f, 20.0f);
    const juce::MouseEvent press(source, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &e, &e,
                                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);

    e.focusOfChildComponentChanged(juce::Component::focusChangedByTabKey);
    EXPECT_TRUE(lnf.keyboardFocusVisible());
    e.focusOfChildComponentChanged(juce::Component::focusChangedDirectly);
    // Checked while the ring is on, so this shows that a direct focus change does not clear it.
    EXPECT_TRUE(lnf.keyboardFocusVisible()) << "a direct change leaves the ring as it is";
    e.mouseDown(press);
    // The drag goes 300 px right and 280 px down, far enough that a window-moving handler would
    // shift the editor away from (0, 0).
    e.mouseDrag(press.withNewPosition(juce::Point<float>(400.0f, 300.0f)));
    EXPECT_FALSE(lnf.keyboardFocusVisible());
    EXPECT_EQ(e.getPosition(), juce::Point<int>(0, 0));

    // Turns the ring on again; otherwise the last check would pass on the state the mouse press
    // left behind.
    e.focusOfChildComponentChanged(juce::Component::focusChangedByTabKey);
    e.focusOfChildComponentChanged(juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE(lnf.keyboardFocusVisible());
}
