// The FX RACK page's behaviour through the real processor and editor: the
// refresh (summary, status line, enablement) for an empty, a three-effect and
// a full rack, drag reorder through the rows' drop targets and synthesized
// presses, power and branch edits as undo steps, the menus inspected unshown
// with their results fed in, and pictures of the chain in each routing.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/fx/FxMenus.h"
#include "ui/fx/FxPageShell.h"
#include "ui/fx/FxPerformancePanel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
// The constructor opens the editor, so a test body starts with a live processor and page. Tests
// that change the rack through the processor call updateFxRackUi() before they read the page;
// those that use the shell's own actions read the result directly.
class FxPageShellTest : public EditorFixture
{
protected:
    FxPageShellTest() { open(); }

    tembra::ui::fx::FxPageShell& shell() { return *editor->getFxPageShell(); }
    tembra::ui::pages::FxPage& page() { return editor->getTabPageControls().fx; }
    // The index is the slot number, not the position in the chain. After a reorder the same slot
    // keeps its row here, so a test can hold on to slot numbers while rackOrder() changes.
    Tembra3FxSlotRow& row(int slot) { return page().rows[static_cast<size_t>(slot)].row; }
    juce::String summary() { return page().summary.getText(); }
    // Reads the parameter in its own units, not normalised to 0..1, so an EchoMode of 3 comes back
    // as 3.0. The ID must exist: the parameter tree returns a null pointer for an unknown one, and
    // it is dereferenced here.
    float raw(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }

    // Adds effects of these types (one undo step each) and refreshes the page.
    void addEffects(std::initializer_list<int> types)
    {
        // The effects go straight to the processor, past the shell's add path, so no "ADDED
        // EFFECT" status is posted and the page has to be refreshed by hand afterwards.
        for (int type : types)
            processor->addFxEffect(type, 0);
        shell().updateFxRackUi();
        editor->resized();
    }

    // Lists slot numbers by chain position: element 0 is the slot of the first effect. Tests take
    // slot numbers from here instead of assuming that effect n sits in slot n.
    std::vector<int> rackOrder()
    {
        std::vector<int> order;
        for (int i = 0; i < processor->getActiveFxSlotCount(); ++i)
            order.push_back(processor->getActiveFxSlotAtIndex(i));
        return order;
    }

    // Builds what a row receives from a drag: the description names the dragged slot, and y, in
    // the target row's coordinates, picks the half it lands on. The tests use 10 for the upper
    // half and 40 for the lower. There is no source component, so a row has to work from the
    // description alone.
    juce::DragAndDropTarget::SourceDetails drag(const juce::String& description, int y)
    {
        return { description, nullptr, { 20, y } };
    }

    // True when each slot button matches the expected state. With mixed states both
    // slotButtonsEnabled(true) and slotButtonsEnabled(false) return false, so one is not the
    // negation of the other.
    bool slotButtonsEnabled(bool expected)
    {
        for (auto& b : page().slotActions)
            if (b.isEnabled() != expected)
                return false;
        return true;
    }

    // Both points are in the target's own coordinates. The press position is passed separately
    // because the drag distance is measured from it, and a synthesized event has no real press to
    // take it from.
    juce::MouseEvent mouse(juce::Component& target, juce::Point<float> at, juce::Point<float> down, bool dragged)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                 juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, dragged };
    }
};

// Item IDs and ticks of a menu, submenus included.
void collect(const juce::PopupMenu& menu, std::vector<int>& ids, std::vector<int>& ticked, std::map<int, juce::String>& texts)
{
    // The second argument makes the iterator descend into submenus. Entries with ID 0, such as
    // separators and submenu headings, cannot be chosen and are skipped. A repeated ID stays twice
    // in ids but overwrites its text in the map, which is why uniqueness is checked on ids.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID != 0)
        {
            ids.push_back(item.itemID);
            texts[item.itemID] = item.text;
            if (item.isTicked)
                ticked.push_back(item.itemID);
        }
    }
}
} // namespace

TEST_F(FxPageShellTest, EmptyRackOffersOnlyTheAddButtons)
{
    EXPECT_EQ(shell().statusLineText(), "EMPTY FX CHAIN - USE + ADD EFFECT");
    EXPECT_EQ(summary(), "IN > DRY\nPOST: DRY > OUT");
    EXPECT_FALSE(page().clearRack.isEnabled());
    // Asks that the whole row of slot buttons is disabled, not merely that some button is.
    EXPECT_TRUE(slotButtonsEnabled(false));
    EXPECT_TRUE(page().addEffect.isEnabled());
    EXPECT_TRUE(page().addPreset.isEnabled());
    EXPECT_FALSE(page().signalFlow.isVisible());
    EXPECT_FALSE(page().performancePanel->isVisible());

    // Routing mode 1 splits the chain into branches A and B, so an empty rack has to report two
    // dry branches instead of one dry path from IN.
    processor->setFxRackRoutingMode(1);
    shell().updateFxRackUi();
    EXPECT_EQ(summary(), "A: DRY  B: DRY\nPOST: DRY");
}

TEST_F(FxPageShellTest, AFullRackRefusesAdditions)
{
    // Uses types 14 to 29, one for each of the 16 slots. The assertion on the count below makes
    // sure the rack really is full before the refusals are tested.
    for (int i = 0; i < 16; ++i)
        processor->addFxEffect(14 + i, 0);
    shell().updateFxRackUi();
    ASSERT_EQ(processor->getActiveFxSlotCount(), 16);
    EXPECT_FALSE(page().addEffect.isEnabled());
    EXPECT_FALSE(page().addPreset.isEnabled());
    EXPECT_TRUE(page().clearRack.isEnabled());

    // On a full rack the request ends in an error status. The result handler is then called
    // directly with the ID of type 15, variant 0 (1000 + 32 * 15 = 1480), as if a menu had still
    // delivered a choice, and it must refuse as well.
    shell().showFxAddEffectMenu(false);
    EXPECT_EQ(shell().statusLineText(), "FX RACK FULL - REMOVE A PROCESSOR FIRST");
    EXPECT_TRUE(shell().statusIsError());
    const auto undo = processor->getUndoManager().getUndoDescriptions().size();
    shell().applyAddResult(false, 1000 + 32 * 15);
    EXPECT_EQ(processor->getUndoManager().getUndoDescriptions().size(), undo) << "the model refused: nothing recorded";
    EXPECT_EQ(shell().statusLineText(), "FX RACK FULL - REMOVE A PROCESSOR FIRST");
}

TEST_F(FxPageShellTest, DropsOnTheLowerOrUpperHalfMoveBeforeOrAfterTheTarget)
{
    addEffects({ 14, 15, 16 });
    const auto start = rackOrder();
    ASSERT_EQ(start.size(), 3u);
    // These are slot numbers, so they still name the same effects after the first drop has changed
    // the order.
    const int first = start[0], third = start[2];

    // With the chain [a, b, c], dropping a on the lower half of c puts it after c and gives [b, c,
    // a]. The moved effect also becomes the selected one.
    row(third).itemDropped(drag("tembra-fx-slot:" + juce::String(first), 40)); // lower half of the third
    EXPECT_EQ(rackOrder(), (std::vector<int> { start[1], third, first }));
    EXPECT_EQ(shell().statusLineText(), "FX ORDER UPDATED");
    EXPECT_EQ(shell().selectedSlot(), first);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Reorder FX chain");

    // From [b, c, a], dropping c on the upper half of b puts it before b and gives [c, b, a].
    row(start[1]).itemDropped(drag("tembra-fx-slot:" + juce::String(third), 10)); // upper half of the (now) first
    EXPECT_EQ(rackOrder(), (std::vector<int> { third, start[1], first }));
}

TEST_F(FxPageShellTest, AMoveToItsOwnPlaceRecordsNothing)
{
    addEffects({ 14, 15, 16 });
    const auto order = rackOrder();
    // A status message holds for 3,000 ms of the fixture's clock. Moving past that and refreshing
    // brings up the idle line, so the final check for "POSITION " would expose any message posted
    // by the two moves.
    clock.advance(5000.0);
    shell().updateFxRackUi();
    const auto undo = processor->getUndoManager().getUndoDescriptions().size();
    row(order[1]).itemDropped(drag("tembra-fx-slot:" + juce::String(order[0]), 10)); // before the second = where it is
    // The third effect is sent to index 2, which it already holds. This covers the direct call,
    // while the drop above reaches its own place through the before/after choice.
    shell().moveFxSlotToActiveIndex(order[2], 2);
    EXPECT_EQ(rackOrder(), order);
    EXPECT_EQ(processor->getUndoManager().getUndoDescriptions().size(), undo);
    EXPECT_TRUE(shell().statusLineText().startsWith("POSITION ")) << "no status message";
}

TEST_F(FxPageShellTest, ForeignDescriptionsAreRefusedWithoutAMarker)
{
    addEffects({ 14, 15 });
    const int target = rackOrder()[1];
    struct Case
    {
        const char* description;
        int source;
    };
    // Slot numbers run from 0 to 15, so 16 and -1 fall just outside and 15 and 0 are the accepted
    // ends. An empty number, trailing text as in "3x" and another prefix must give -1 too, not a
    // partly read number.
    const Case cases[] = { { "tembra-fx-slot:16", -1 }, { "tembra-fx-slot:", -1 }, { "tembra-fx-slot:-1", -1 },
                           { "tembra-fx-slot:3x", -1 }, { "other:1", -1 },          { "tembra-fx-slot:15", 15 },
                           { "tembra-fx-slot:0", 0 } };
    // A row reacts only to a valid slot other than its own, and the marker and the interest in the
    // drag must agree on that. The exit at the end of each pass clears the marker, so one case
    // cannot leak into the next.
    for (const auto& c : cases)
    {
        const auto details = drag(c.description, 10);
        EXPECT_EQ(Tembra3FxSlotRow::sourceSlot(details), c.source) << c.description;
        row(target).itemDragEnter(details);
        EXPECT_EQ(row(target).isDropHighlighted(), c.source >= 0 && c.source != target) << c.description;
        EXPECT_EQ(row(target).isInterestedInDragSource(details), c.source >= 0 && c.source != target) << c.description;
        row(target).itemDragExit(details);
    }

    // A row outside the chain shows the marker but ignores the drop.
    const auto order = rackOrder();
    // Slot 9 holds no effect, as only two were added. The y of 40 also shows that the marker
    // reports the lower half as "after".
    auto& outside = row(9);
    outside.itemDragEnter(drag("tembra-fx-slot:" + juce::String(order[0]), 40));
    EXPECT_TRUE(outside.isDropHighlighted());
    EXPECT_TRUE(outside.isDropAfter());
    bool moved = false;
    // Swaps the row's callback for a recorder, to show that the row itself holds the drop back.
    // The lambda refers to a local variable, so it is valid only until the end of this test.
    outside.onMove = [&moved](int, int, bool) { moved = true; };
    outside.itemDropped(drag("tembra-fx-slot:" + juce::String(order[0]), 40));
    EXPECT_FALSE(moved);
    EXPECT_EQ(rackOrder(), order);
}

TEST_F(FxPageShellTest, APressStartsADragOnlyAfterSixUnits)
{
    addEffects({ 14, 15 });
    editor->showEditorPage(static_cast<int>(Tab::fx)); // rows find the editor as their drag container
    auto& r = row(rackOrder()[0]);
    const juce::Point<float> down { 100.0f, 20.0f };
    r.mouseDown(mouse(r, down, down, false));
    r.mouseDrag(mouse(r, down + juce::Point<float>(5.0f, 0.0f), down, true));
    EXPECT_FALSE(r.isDragging()) << "under 6 units it stays a click";
    // Six units straight down from the press is just enough to start the drag. Distance is taken
    // from the press point and not added up over events, since this position is back at the
    // original x after the earlier move of 5.
    r.mouseDrag(mouse(r, down + juce::Point<float>(0.0f, 6.0f), down, true));
    EXPECT_TRUE(r.isDragging());
    r.mouseUp(mouse(r, down + juce::Point<float>(0.0f, 6.0f), down, true));
    EXPECT_FALSE(r.isDragging());
    // The row is a button as well, so a finished drag must also leave it in the normal state
    // instead of looking pressed.
    EXPECT_EQ(r.getState(), juce::Button::buttonNormal);
}

TEST_F(FxPageShellTest, PowerIsOneUndoStepWithItsStatus)
{
    addEffects({ 15 });
    const int slot = rackOrder()[0];
    // Parameter IDs count slots from 1 while the code counts from 0: slot 0 is "fxSlot1Enabled".
    const auto enabled = "fxSlot" + juce::String(slot + 1) + "Enabled";
    ASSERT_GE(raw(enabled), 0.5f);
    // triggerClick() only posts the click. Without the short run of the message loop that follows,
    // the checks would read the state from before it.
    page().rows[static_cast<size_t>(slot)].power.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_LT(raw(enabled), 0.5f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Toggle FX power");
    EXPECT_EQ(shell().statusLineText(), "CHARACTER DELAY BYPASSED");
    EXPECT_FALSE(row(slot).powered);
    EXPECT_EQ(page().rows[static_cast<size_t>(slot)].power.getButtonText(), "OFF");

    // One undo must bring the power back on. The two toggles then go off and on again, so the last
    // status has to read ON, the state after the toggle and not the one before it.
    processor->getUndoManager().undo();
    EXPECT_GE(raw(enabled), 0.5f);
    shell().togglePower(slot);
    shell().togglePower(slot);
    EXPECT_EQ(shell().statusLineText(), "CHARACTER DELAY ON");
}

TEST_F(FxPageShellTest, BranchAndIdleStatusFollowTheRouting)
{
    addEffects({ 14, 15, 16, 17 });
    const int fourth = rackOrder()[3];
    processor->setFxRackRoutingMode(1);
    auto& branch = page().rows[static_cast<size_t>(fourth)].branch;
    // Combo box IDs start at 1 because 0 means no selection, so item 2 is branch 1, shown as B.
    // The synchronous notification runs the handler before the next check.
    branch.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(processor->getFxSlotBranch(fourth), 1);
    EXPECT_EQ(shell().statusLineText(), "STEREO TOOLS / BRANCH B");

    shell().selectFxSlot(fourth);
    // 2,999 ms keeps the branch message, and 2 ms more makes 3,001 and lets the idle line through.
    // The test clock makes this exact without waiting.
    clock.advance(2999.0);
    shell().updateFxRackUi();
    EXPECT_EQ(shell().statusLineText(), "STEREO TOOLS / BRANCH B") << "still within 3,000 ms";
    clock.advance(2.0);
    shell().updateFxRackUi();
    EXPECT_EQ(shell().statusLineText(),
              "POSITION 4  /  Stereo Tools  /  BRANCH B    |    Drag a row to reorder. REPLACE changes its effect.");
    EXPECT_EQ(summary(), "A: 01 > 02 > 03  B: 04\nPOST: DRY");

    // In serial routing the idle line drops the branch and the summary joins the four positions
    // into one path, although the fourth effect was put on branch B.
    processor->setFxRackRoutingMode(0);
    shell().updateFxRackUi();
    EXPECT_EQ(shell().statusLineText(), "POSITION 4  /  Stereo Tools    |    Drag a row to reorder. REPLACE changes its effect.");
    EXPECT_EQ(summary(), "IN > 01 > 02 > 03 > 04\nPOST: DRY > OUT");
}

TEST_F(FxPageShellTest, MenuIdsDecodeByTheScheme)
{
    struct Case
    {
        int id, type, variant;
    };
    const auto& space = tembra::expandedFxSpec(22);
    // An ID is 1000 + 32 * type + variant: 1742 - 1000 = 742 = 32 * 23 + 6, so type 23, variant 6.
    // A bare type such as 11 or 32 is accepted with variant -1. Refused IDs give type 0: 1447
    // would be type 13 with remainder 31, and 2824 would be type 57.
    const Case cases[] = { { 1742, 23, 6 }, { 1448, 14, 0 },  { 1447, 0, -1 }, { 2824, 0, -1 }, { 11, 11, -1 },
                           { 32, 32, -1 },  { 5, 0, -1 },     { 0, 0, -1 },    { 999, 0, -1 },  { 1000 + 32 * 14 + 11, 14, 11 },
                           { 1000 + 32 * 22 + space.modeCount, 0, -1 } };
    for (const auto& c : cases)
    {
        const auto choice = tembra::ui::decodeFxMenuResult(c.id);
        EXPECT_EQ(choice.type, c.type) << c.id;
        EXPECT_EQ(choice.variant, c.variant) << c.id;
    }
}

TEST_F(FxPageShellTest, ReplaceTicksExactlyTheCurrentTypeAndVariant)
{
    addEffects({ 15, 32 });
    const auto order = rackOrder();
    // setValueNotifyingHost() takes a normalised value, so mode 3 is converted through the
    // parameter's own range first.
    processor->getParameterState().getParameter("fxSlot" + juce::String(order[0] + 1) + "EchoMode")->setValueNotifyingHost(
        processor->getParameterState().getParameter("fxSlot" + juce::String(order[0] + 1) + "EchoMode")->convertTo0to1(3.0f));
    struct Case
    {
        juce::PopupMenu menu;
        std::vector<int> ticked;
    };
    // The add menu has no current effect and ticks nothing. The delay in mode 3 ticks 1000 + 32 *
    // 15 + 3 = 1483, while the type 32 effect ticks its bare type ID.
    const Case cases[] = { { shell().addMenu(false), {} },
                           { shell().replaceMenu(order[0]), { 1000 + 32 * 15 + 3 } },
                           { shell().replaceMenu(order[1]), { 32 } } };
    for (const auto& c : cases)
    {
        std::vector<int> ids, ticked;
        std::map<int, juce::String> texts;
        collect(c.menu, ids, ticked, texts);
        EXPECT_EQ(ticked, c.ticked);
        // Looking up a missing ID in the map yields an empty string, so an absent item shows up as
        // a failed comparison.
        EXPECT_EQ(texts[1742], "Stack Unison");
        EXPECT_EQ(texts[1000 + 32 * 49], "Ring Modulator") << "a one-mode type is one item named after it";
        EXPECT_EQ(texts[1000 + 32 * 34], tembra::expandedFxSpec(34).modeNames[0]) << "types 34 and 35 list variants flat";
        EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << "every ID once";
    }
}

TEST_F(FxPageShellTest, ReplacingAnEchoVariantWritesItsParametersAsOneStep)
{
    addEffects({ 15 });
    const int slot = rackOrder()[0];
    const auto prefix = "fxSlot" + juce::String(slot + 1);
    auto& undo = processor->getUndoManager();

    // A single variant number is spread over two parameters: choice 9 is stored as EchoVariant 2
    // with EchoMode 0, and choice 3 as EchoVariant 0 with EchoMode 3. selectedFxMode() turns the
    // pair back into the one number.
    shell().applyReplaceResult(slot, 1000 + 32 * 15 + 9);
    EXPECT_EQ(raw(prefix + "EchoVariant"), 2.0f);
    EXPECT_EQ(undo.getUndoDescription(), "Change FX variant");
    EXPECT_EQ(tembra::ui::selectedFxMode(processor->getParameterState(), slot, 15), 9);
    EXPECT_EQ(shell().statusLineText(), "REPLACED WITH Character Delay");

    shell().applyReplaceResult(slot, 1000 + 32 * 15 + 3);
    EXPECT_EQ(raw(prefix + "EchoVariant"), 0.0f);
    EXPECT_EQ(raw(prefix + "EchoMode"), 3.0f);
    undo.undo();
    EXPECT_EQ(raw(prefix + "EchoVariant"), 2.0f) << "both writes undo together";
    EXPECT_EQ(raw(prefix + "EchoMode"), 0.0f);
    // Puts choice 3 back, so that the repeated choices below meet a slot that already has it.
    undo.redo();

    const auto steps = undo.getUndoDescriptions().size();
    shell().applyReplaceResult(slot, 1000 + 32 * 15 + 3);
    // A bare type ID carries no variant. For a slot that already has this type it must leave the
    // variant alone and record no step.
    shell().applyReplaceResult(slot, 15);
    EXPECT_EQ(undo.getUndoDescriptions().size(), steps) << "the same choice changes nothing";
}

TEST_F(FxPageShellTest, AddPresetLoadsTheFactoryPresetIntoTheNewSlot)
{
    // The ID is type 32 with variant 3 (1000 + 1024 + 3 = 2027). The first argument makes it a
    // preset choice, so the variant number selects factory preset 3.
    shell().applyAddResult(true, 1000 + 32 * 32 + 3);
    ASSERT_EQ(processor->getActiveFxSlotCount(), 1);
    const int slot = rackOrder()[0];
    EXPECT_EQ(processor->getFxSlotType(slot), 32);
    EXPECT_EQ(shell().selectedSlot(), slot);
    EXPECT_EQ(shell().statusLineText(), "ADDED EFFECT TO SLOT " + juce::String(slot + 1));
    EXPECT_EQ(processor->getFxImpulseId(slot), "factory:ir:v1:stone-chamber") << "factory preset 3 applied";

    std::vector<int> ids, ticked;
    std::map<int, juce::String> texts;
    collect(shell().addMenu(true), ids, ticked, texts);
    EXPECT_EQ(texts[1000 + 32 * 35 + 2], "Diffusion Tank");
    // Voiced presets repeat the scheme from a base of 11000: 11000 + 32 * 35 + 2 = 12122 has the
    // same type and variant as 2122, and the base alone tells the decoder to set withVoicing.
    EXPECT_EQ(texts[11000 + 32 * 35 + 2], "Diffusion Tank / Long Diffusion");
    EXPECT_EQ(texts[2024], "Close Booth");
    const auto choice = tembra::ui::decodeFxPresetResult(11000 + 32 * 35 + 2);
    EXPECT_EQ(choice.type, 35);
    EXPECT_EQ(choice.variant, 2);
    EXPECT_TRUE(choice.withVoicing);
}

TEST_F(FxPageShellTest, PicturesOfTheChain)
{
    lf::PinnedFontScope fonts;
    // A failed assertion in here returns from the lambda only, so the test carries on with the
    // next picture.
    auto expectPage = [this](const juce::String& golden) {
        editor->showEditorPage(static_cast<int>(Tab::fx));
        editor->resized();
        auto* fxPage = editor->getPageTabs().getCurrentContentComponent();
        ASSERT_NE(fxPage, nullptr);
        lf::expectMatchesGolden(fxPage->createComponentSnapshot({ 0, 100, 480, 780 }, true, 1.0f), golden);
    };
    addEffects({ 15, 14, 19 });
    const auto order = rackOrder();
    shell().togglePower(order[1]);
    expectPage("fx_chain_three_linear_bypassed");

    processor->setFxSlotBranch(order[2], 1);
    processor->setFxRackRoutingMode(1);
    shell().updateFxRackUi();
    // The drag enters the row without dropping, which leaves the marker showing for the picture.
    // The matching exit clears it before the next one.
    row(order[1]).itemDragEnter(drag("tembra-fx-slot:" + juce::String(order[2]), 10));
    ASSERT_TRUE(row(order[1]).isDropHighlighted());
    expectPage("fx_chain_three_parallel_drop_marked");
    row(order[1]).itemDragExit(drag("tembra-fx-slot:" + juce::String(order[2]), 10));

    processor->setFxRackRoutingMode(2);
    // Three effects are in the rack already, so types 16 to 28 fill the other 13 slots. Type 19
    // then appears twice, which the rack allows.
    for (int type = 16; processor->getActiveFxSlotCount() < 16; ++type)
        processor->addFxEffect(type, 0);
    shell().updateFxRackUi();
    expectPage("fx_chain_sixteen_send_return");
}

TEST_F(FxPageShellTest, SlotCommandsReportAndKeepTheSelectionOnTheChain)
{
    addEffects({ 14, 15, 16 });
    const auto order = rackOrder();
    shell().selectFxSlot(order[0]);
    auto& actions = page().slotActions; // MOVE EARLIER, MOVE LATER, COPY, PASTE, RESET SLOT, REMOVE
    EXPECT_FALSE(actions[0].isEnabled()) << "the first effect cannot move earlier";
    EXPECT_TRUE(actions[1].isEnabled());

    // PASTE with nothing copied must answer with an error status and leave the chain alone.
    actions[3].triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(shell().statusLineText(), "FX CLIPBOARD EMPTY");
    EXPECT_TRUE(shell().statusIsError());

    // MOVE LATER turns [a, b, c] into [b, a, c]. The selection stays with a, which now has a
    // neighbour in front, so MOVE EARLIER becomes available.
    actions[1].triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(rackOrder(), (std::vector<int> { order[1], order[0], order[2] }));
    EXPECT_TRUE(actions[0].isEnabled());

    // REMOVE acts on the selected slot, still a, and leaves [b, c]. The selected slot has then
    // left the chain, so the selection has to move to one that is in it.
    actions[5].triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(shell().statusLineText(), "REMOVED SLOT PROCESSOR");
    EXPECT_EQ(rackOrder(), (std::vector<int> { order[1], order[2] }));
    EXPECT_EQ(shell().selectedSlot(), order[1]) << "the refresh selects the first remaining effect";

    page().clearRack.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(shell().statusLineText(), "RACK CLEARED");
    EXPECT_EQ(processor->getActiveFxSlotCount(), 0);
    EXPECT_FALSE(page().clearRack.isEnabled());
}

TEST_F(FxPageShellTest, AnotherPageOpensASlotAndThePerformancePanelShowsTheSelection)
{
    addEffects({ 14, 19 });
    const int second = rackOrder()[1];
    // Called without showing the FX page first, so openSlot() has to switch the tab as well as
    // select the slot. The row, the shell and the performance panel must then agree on the same
    // slot.
    shell().openSlot(second);
    EXPECT_EQ(editor->getPageTabs().getCurrentTabIndex(), static_cast<int>(Tab::fx));
    EXPECT_EQ(shell().selectedSlot(), second);
    EXPECT_TRUE(row(second).getToggleState());

    auto* panel = shell().performancePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getSlot(), second);
    EXPECT_EQ(panel->getType(), 19);
    EXPECT_TRUE(panel->isVisible());
}
