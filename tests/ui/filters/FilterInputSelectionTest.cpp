// The seven-item source-to-filter choice through the real processor: what the
// three route parameters show, what a choice writes as one undo step, and a
// filter 3/4 choice that is not possible snapping back without an undo step.
#include "tests/ui/ControlTestKit.h"
#include "ui/filters/FilterInputSelection.h"

namespace
{
using tembra::ui::bindFilterInput;
using tembra::ui::selectedFilterInput;

// The tests set plain parameter values on a real processor, then read the choice back through
// selectedFilterInput or through a combo box tied by bindFilterInput. A choice travels the other
// way, from the box's change notification into the source's route parameters and onto the undo
// manager. Item ids run from 1 to 7, and the notification is synchronous, so the parameters can be
// checked straight after choose returns.
class FilterInputSelection : public tembra::test::ProcessorControlTest
{
protected:
    // Picks an item as a user does (the box's change notification).
    void choose(juce::ComboBox& box, int itemId) { box.setSelectedId(itemId, juce::sendNotificationSync); }
};
} // namespace

TEST_F(FilterInputSelection, FilterThreeAndFourFieldsWinWhileSourcesFeedThem)
{
    setPlain("osc2FilterRoute", 2.0f);
    setPlain("osc2SourceFilter", 2.0f);
    // Source filter 2 gives item 4 and hides route 2, which shows as item 5 below once
    // filter34Input is 1.
    EXPECT_EQ(selectedFilterInput(*processor, "osc2"), 4);
    setPlain("filter34Input", 1.0f);
    EXPECT_EQ(selectedFilterInput(*processor, "osc2"), 5);

    setPlain("filter34Input", 0.0f);
    setPlain("noiseBothFilters34", 1.0f);
    setPlain("noiseSourceFilter", 1.0f);
    // The both switch outranks the single filter choice, which by itself would give item 3.
    EXPECT_EQ(selectedFilterInput(*processor, "noise"), 7);
    for (const auto& [route, item] : { std::pair { 0.0f, 1 }, std::pair { 1.0f, 2 }, std::pair { 2.0f, 5 },
                                       std::pair { 3.0f, 6 } })
    {
        setPlain("subFilterRoute", route);
        EXPECT_EQ(selectedFilterInput(*processor, "sub"), item);
    }
}

TEST_F(FilterInputSelection, AChoiceWritesItsParametersAsOneUndoStep)
{
    juce::ComboBox box;
    setPlain("subFilterRoute", 1.0f);
    bindFilterInput(*processor, box, "sub");
    ASSERT_EQ(box.getNumItems(), 7);
    EXPECT_EQ(box.getItemText(6), "Both (3 + 4)");
    EXPECT_EQ(box.getSelectedId(), 2);

    choose(box, 3);
    EXPECT_EQ(plain("subSourceFilter"), 1.0f);
    EXPECT_EQ(plain("subBothFilters34"), 0.0f);
    EXPECT_EQ(plain("subFilterRoute"), 1.0f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Route source to filters");

    choose(box, 6);
    EXPECT_EQ(plain("subFilterRoute"), 3.0f);
    EXPECT_EQ(plain("subSourceFilter"), 0.0f);
    EXPECT_EQ(plain("subBothFilters34"), 0.0f);
    // One undo restores both values, so they were written together and not merged with the earlier
    // choice of item 3.
    ASSERT_TRUE(processor->getUndoManager().undo());
    EXPECT_EQ(plain("subFilterRoute"), 1.0f);
    EXPECT_EQ(plain("subSourceFilter"), 1.0f);
}

TEST_F(FilterInputSelection, AnImpossibleChoiceSnapsBackWithoutAnUndoStep)
{
    setPlain("filter34Input", 1.0f);
    setPlain("osc3FilterRoute", 2.0f);
    juce::ComboBox box;
    bindFilterInput(*processor, box, "osc3");
    EXPECT_FALSE(box.isItemEnabled(7));
    EXPECT_TRUE(box.isItemEnabled(5));
    (void) state().copyState();
    // copyState flushes pending parameter values into the tree, so the set-up edits reach the
    // history before it is cleared and cannot make canUndo true later.
    processor->getUndoManager().clearUndoHistory();

    choose(box, 7);
    // setSelectedId accepts a disabled item, so the bound handler has to put the box back to 5,
    // the item for route 2.
    EXPECT_EQ(box.getSelectedId(), 5);
    EXPECT_EQ(plain("osc3BothFilters34"), 0.0f);
    EXPECT_FALSE(processor->getUndoManager().canUndo());

    choose(box, 1); // still possible: the filter 1/2 route only
    EXPECT_EQ(plain("osc3FilterRoute"), 0.0f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Route source to filters");
}

TEST_F(FilterInputSelection, AMissingParameterReadsZeroAndIsNotWritten)
{
    EXPECT_EQ(selectedFilterInput(*processor, "nothing"), 1);
    juce::ComboBox box;
    bindFilterInput(*processor, box, "nothing");
    choose(box, 6);
    choose(box, 7);
    EXPECT_EQ(state().getParameter("nothingFilterRoute"), nullptr);
}
