// The SCENES editor of the HOME page on a real processor and editor: capture,
// copy and paste, bank and layer switches, own-XY memory, the Custom lanes
// (target box, typed values, curves, starting points and power scenes), the
// panel's refresh and layout, the VECTOR / SCENES workspace and the MIDI XY
// guard during switches. Every edit is checked as one step of the real undo
// manager.
#include "tests/ui/editor/HomeEditorFixture.h"

#include "engine/modulation/ModDestination.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/home/HomePerformanceControls.h"
#include "ui/home/HomeSceneControls.h"

#include <functional>

using tembra::test::editor::HomeEditorFixture;

namespace
{
// Runs the scene editor's operations on a live page and checks parameters, controls and undo
// history together. A test makes a bank audible with playBank(), writes its starting values, calls
// settle() to close them off, performs one edit, and then reads the values and the name of the
// undo step. Banks are numbered 0 OSC MIX, 1 TONE, 2 FX and 3 Custom, and corners 0 to 3 carry the
// letters A to D in parameter names. Skipping settle() could let starting values share a step with
// the edit under test.
class HomeScenes : public HomeEditorFixture
{
protected:
    void SetUp() override
    {
        HomeEditorFixture::SetUp();
        set("sceneFactoryMap", 0.0f);
    }
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    Tembra3DashboardSceneControls& scenes() { return home().getSceneControls(); }
    // Values written so far land in the state; the next edit starts a step of its own.
    void settle()
    {
        (void) tree().copyState();
        // The new transaction starts only after copyState() has flushed waiting parameter values
        // into the tree; in the other order they would land in the step being tested.
        undo().beginNewTransaction();
    }
    // Layers on with bank `bank` audible.
    void playBank(int bank)
    {
        set("sceneLayered", 1.0f);
        set("sceneCustomEnabled", bank == 3 ? 1.0f : 0.0f);
        if (bank < 3)
            set("homeSceneBank", static_cast<float>(bank));
        // Confirms that the page agrees before the test relies on the bank. A failed ASSERT leaves
        // only this helper, and the calling test runs on.
        ASSERT_EQ(home().activeSceneBank(), bank);
    }
    // Counts steps by undoing them, so the state is rolled back afterwards and later checks must
    // set up their own values. The limit of 100 ends the loop even if the history never runs out.
    int undoSteps()
    {
        (void) tree().copyState();
        int steps = 0;
        while (undo().canUndo() && steps < 100 && undo().undo())
            ++steps;
        return steps;
    }
    // Reads a view property as text; one that was never written comes back as an empty string.
    juce::String ui(const char* id) { return tree().state.getProperty(id).toString(); }
};

// ---- Editing ----

TEST_F(HomeScenes, CaptureOnOscMixMakesNoStepAndCustomCaptureWritesPerLaneKind)
{
    playBank(0);
    settle();
    // With the history emptied, canUndo() can only report what the capture itself adds.
    undo().clearUndoHistory();
    home().captureScene();
    EXPECT_FALSE(undo().canUndo()) << "OSC MIX has nothing to capture";

    playBank(3);
    set("sceneCustom1ModTarget", 5.0f);
    set("sceneCustom1A", 10.0f);
    set("sceneCustom2ModTarget", 0.0f);
    set("sceneCustom2Target", 10.0f); // Filter 1 Cutoff, 20 Hz .. 20 kHz, logarithmic
    set("filterCutoffHz", 632.4555f); // the middle of the log range
    set("sceneCustom3ModTarget", 0.0f);
    set("sceneCustom3Target", 0.0f);
    set("sceneCustom3A", 33.0f);
    set("sceneCustom4ModTarget", 0.0f);
    set("sceneCustom4Target", 18.0f); // Sculpt Amount, with Sculpt off
    set("vectorSculptMode", 0.0f);
    set("vectorSculptAmount", 80.0f);
    // Corner 0 is letter A, so the capture below writes the fields ending in A.
    home().selectedSceneCorner = 0;
    settle();
    home().captureScene();
    // A lane aimed at a modulation destination has no parameter value to read, so capture writes
    // the centre, 50, over the 10.
    EXPECT_FLOAT_EQ(get("sceneCustom1A"), 50.0f);
    // The range is logarithmic: the square root of 20 x 20000 is 632.4555, which lies at 50 % of
    // the way.
    EXPECT_NEAR(get("sceneCustom2A"), 50.0f, 0.05f);
    EXPECT_FLOAT_EQ(get("sceneCustom3A"), 33.0f) << "an Off lane is left alone";
    // With Sculpt off its effective amount is zero, so capture stores 0 and not the 80 left in the
    // amount field.
    EXPECT_FLOAT_EQ(get("sceneCustom4A"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Capture Custom scene");
    // One undo is enough to bring lane 1 back, so the lanes were written as a single step.
    ASSERT_TRUE(undo().undo());
    EXPECT_FLOAT_EQ(get("sceneCustom1A"), 10.0f);
}

TEST_F(HomeScenes, FxCaptureTakesTheEarliestEnabledReverbInRackOrder)
{
    // Three effects of the same type are added. The returned slots count from zero, while the
    // parameter names made by slotId count from one.
    const int disabled = processor->addFxEffect(14, -1);
    const int first = processor->addFxEffect(14, -1);
    const int second = processor->addFxEffect(14, -1);
    ASSERT_GE(second, 0);
    const auto slotId = [](int slot, const char* field) { return "fxSlot" + juce::String(slot + 1) + field; };
    set(slotId(disabled, "Enabled"), 0.0f);
    set(slotId(disabled, "Mix"), 11.0f);
    set(slotId(first, "Mix"), 30.0f);
    set(slotId(second, "Mix"), 70.0f);
    set("fxDistDriveDb", 6.0f);
    playBank(2);
    home().selectedSceneCorner = 1;
    settle();
    home().captureScene();
    // The first reverb, at 11, is disabled and skipped; of the two enabled ones the earlier gives
    // 30 and the later 70 is not used.
    EXPECT_FLOAT_EQ(get("sceneFxB3"), 30.0f);
    EXPECT_FLOAT_EQ(get("sceneFxB1"), 6.0f) << "the drive comes from the shared distortion";
    EXPECT_EQ(undo().getUndoDescription(), "Capture HOME scene");
}

// The painting asks each corner's colour at every frame; what it gets
// follows every edit of the stored index, its undo, and the shown bank.
TEST_F(HomeScenes, ACornersColourFollowsItsStoredIndexThroughEditsUndoAndBanks)
{
    // sceneColour() hands this back when a corner has no stored index, so comparing with it tells
    // stored from unset.
    const auto fallback = juce::Colours::black;
    playBank(1);
    home().selectedSceneCorner = 0;
    ASSERT_EQ(home().sceneColour(0, fallback), fallback) << "nothing stored";
    home().setSceneMetadata("colour", 3);
    settle();
    const auto third = home().sceneColour(0, fallback);
    EXPECT_NE(third, fallback);
    home().setSceneMetadata("colour", 5);
    // Settling after every colour keeps the edits in separate steps; otherwise the single undo
    // below would drop colour 3 together with colour 5.
    settle();
    const auto fifth = home().sceneColour(0, fallback);
    EXPECT_NE(fifth, third);
    EXPECT_EQ(home().sceneColour(1, fallback), fallback) << "another corner keeps its own";
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(home().sceneColour(0, fallback), third) << "the undone edit";
    // Colours belong to a bank as well as a corner: the FX bank must not show TONE's, and going
    // back must find TONE's again.
    playBank(2);
    EXPECT_EQ(home().sceneColour(0, fallback), fallback) << "the FX bank stores none";
    playBank(1);
    EXPECT_EQ(home().sceneColour(0, fallback), third);
    // No settle() follows this edit, so a remembered colour has to be replaced by the edit itself
    // and not at a later flush.
    home().setSceneMetadata("colour", 7);
    EXPECT_NE(home().sceneColour(0, fallback), third) << "an edit shows at once";
}

TEST_F(HomeScenes, ToneToTonePasteIsOneStepAndAnotherBanksClipboardPastesNothing)
{
    playBank(1);
    const float values[] = { 25.0f, 4000.0f, 40.0f, 9.0f };
    for (int k = 0; k < 4; ++k)
        set("sceneToneA" + juce::String(k + 1), values[k]);
    set("sceneTonePitchA", 7.0f);
    set("sceneAnchor10X", 20.0f);
    home().selectedSceneCorner = 0;
    home().setSceneMetadata("name", "WARM");
    home().setSceneMetadata("colour", 3);
    // The clipboard takes corner A with its four values, pitch, anchor, name and colour. Selecting
    // corner C afterwards makes that the place to paste.
    home().copySelectedScene();
    home().selectSceneCorner(2);
    settle();

    ASSERT_TRUE(home().pasteSelectedScene());
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(get("sceneToneC" + juce::String(k + 1)), values[k]) << k;
    EXPECT_FLOAT_EQ(get("sceneTonePitchC"), 7.0f);
    // Anchor digits read bank, then corner: 10 is TONE's corner A and 12 its corner C. The Y check
    // covers the half of the anchor that the test did not write itself.
    EXPECT_FLOAT_EQ(get("sceneAnchor12X"), 20.0f);
    EXPECT_FLOAT_EQ(get("sceneAnchor12Y"), 100.0f);
    EXPECT_EQ(home().sceneName(2), "WARM");
    EXPECT_EQ(undo().getUndoDescription(), "Paste scene");
    // This comes last in the first half because counting the steps also undoes the paste that was
    // just checked.
    EXPECT_EQ(undoSteps(), 3) << "paste, colour and name; the set-up's host values make no step";

    // Another bank: nothing pasted, no step.
    playBank(1);
    home().copySelectedScene();
    playBank(2);
    settle();
    undo().clearUndoHistory();
    // The clipboard remembers the bank it was copied from. TONE values have no place among the FX
    // fields, so the paste reports false and leaves the history empty.
    EXPECT_FALSE(home().pasteSelectedScene());
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(HomeScenes, BankSwitchWithLayersOnStoresTheDepthsInOneStepAndWithLayersOffOnlyPreviews)
{
    playBank(1);
    set("vectorAmount", 40.0f);
    set("sceneLayerDepth2", 70.0f);
    settle();
    // Each bank keeps its own depth. Leaving bank 1 stores its 40 in sceneLayerDepth1, and
    // entering bank 2 loads that bank's 70 into vectorAmount.
    home().selectSceneBank(2, true);
    EXPECT_FLOAT_EQ(get("sceneLayerDepth1"), 40.0f);
    EXPECT_FLOAT_EQ(get("vectorAmount"), 70.0f);
    EXPECT_FLOAT_EQ(get("homeSceneBank"), 2.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Select scene mode");
    ASSERT_TRUE(undo().undo());
    // Depth and bank return together; a step that restored only one would leave bank 1 playing at
    // bank 2's depth.
    EXPECT_FLOAT_EQ(get("vectorAmount"), 40.0f);
    EXPECT_FLOAT_EQ(get("homeSceneBank"), 1.0f);

    set("sceneLayered", 0.0f);
    settle();
    undo().clearUndoHistory();
    const float bankBefore = get("homeSceneBank");
    home().selectSceneBank(2, true);
    // With layers off the choice goes into a view property only. The editor shows bank 2 while
    // homeSceneBank, which the sound uses, stays put.
    EXPECT_EQ(ui("uiSceneEditorBank"), "2");
    EXPECT_EQ(home().activeSceneBank(), 2);
    EXPECT_TRUE(home().sceneBankPreview());
    EXPECT_FLOAT_EQ(get("homeSceneBank"), bankBefore);
    (void) tree().copyState();
    EXPECT_FALSE(undo().canUndo()) << "a preview is no edit";
}

TEST_F(HomeScenes, OwnXYOffContinuesFromTheBanksOwnPosition)
{
    playBank(2);
    set("sceneOwnXY", 1.0f);
    set("scenePosition2X", 20.0f);
    set("scenePosition2Y", 80.0f);
    set("vectorX", 50.0f);
    set("vectorY", 50.0f);
    settle();
    // With own XY on, bank 2 sits at 20 / 80 while the shared position is 50 / 50. Turning it off
    // copies the bank's position to the shared one, so the point does not jump to 50 / 50.
    home().toggleSceneOwnXY();
    EXPECT_FLOAT_EQ(get("vectorX"), 20.0f);
    EXPECT_FLOAT_EQ(get("vectorY"), 80.0f);
    EXPECT_FLOAT_EQ(get("sceneOwnXY"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Scene XY memory");
}

TEST_F(HomeScenes, ResetPointsAndGoToAreOneStepEach)
{
    playBank(1);
    set("sceneOwnXY", 0.0f);
    set("sceneAnchor12X", 30.0f);
    settle();
    // Anchor 12 is bank 1, corner C, whose home X is 0; the 30 written above must be gone.
    home().resetScenePoints();
    EXPECT_FLOAT_EQ(get("sceneAnchor12X"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Reset scene points");

    home().selectSceneCorner(3);
    set("vectorX", 50.0f);
    settle();
    // Corner D lies at the right edge and the bottom, so going to it moves the point to 100 / 0.
    home().goToScenePoint();
    EXPECT_FLOAT_EQ(get("vectorX"), 100.0f);
    EXPECT_FLOAT_EQ(get("vectorY"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Recall scene point");
    // The jump must also finish any drag it began, or the page would still count as being dragged.
    EXPECT_FALSE(home().isVectorDragging());
}

// ---- Target box ----

TEST_F(HomeScenes, TheTargetMenuIsSharedAndGroupsEveryDestination)
{
    namespace sc = tembra::ui::scenes;
    const auto& menu = sc::customSceneTargetMenu();
    // Equal addresses show that repeated calls return one menu and do not build the long list
    // again.
    EXPECT_EQ(&menu, &sc::customSceneTargetMenu());
    juce::StringArray top;
    std::vector<const juce::PopupMenu*> subs;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        top.add(it.getItem().text);
        // These are plain pointers into the items. They stay valid because the shared menu owns
        // the submenus and outlives this test.
        subs.push_back(it.getItem().subMenu.get());
    }
    EXPECT_EQ(top.joinIntoString("|"), "Off|Scene controls|Synth modulation|FX modulation");

    const auto& groups = sc::synthModulationGroups();
    ASSERT_EQ(groups.size(), 71u);
    EXPECT_EQ(groups.front().key, "ARP");
    EXPECT_EQ(groups.back().key, "Wide");
    // A key is the first word, joined by a number when that stands as the second word. "OSC 2
    // Fine" gives "OSC 2", while "Unison Detune" gives only "Unison".
    EXPECT_EQ(sc::modulationGroupKey("Unison Detune"), "Unison");
    EXPECT_EQ(sc::modulationGroupKey("OSC 2 Fine"), "OSC 2");
    EXPECT_EQ(sc::modulationGroupKey("MSEG 1 Duration"), "MSEG 1");
    EXPECT_EQ(sc::modulationGroupKey("Filter1 Cutoff"), "Filter1");
    int oscGroups = 0;
    // The wildcard accepts any fifth character, so the digit test keeps out other keys that happen
    // to start with OSC.
    for (const auto& group : groups)
        if (juce::String(group.key).matchesWildcard("OSC ?", false) && juce::CharacterFunctions::isDigit(group.key.back()))
        {
            ++oscGroups;
            EXPECT_EQ(group.destinations.size(), 129u) << group.key;
        }
    EXPECT_EQ(oscGroups, 4);
    // Runs of 20: 129 entries make seven.
    ASSERT_NE(subs[2], nullptr);
    for (juce::PopupMenu::MenuItemIterator it(*subs[2]); it.next();)
        if (it.getItem().text == "OSC 1")
        {
            int runs = 0;
            for (juce::PopupMenu::MenuItemIterator run(*it.getItem().subMenu); run.next();)
                runs += run.getItem().subMenu != nullptr ? 1 : 0;
            EXPECT_EQ(runs, 7);
        }

    // FX destinations by slot, IDs j + 17384.
    ASSERT_NE(subs[3], nullptr);
    int fxItems = 0, slot = 0;
    for (juce::PopupMenu::MenuItemIterator it(*subs[3]); it.next();)
    {
        ++slot;
        EXPECT_EQ(it.getItem().text, "Slot " + juce::String(slot));
        for (juce::PopupMenu::MenuItemIterator item(*it.getItem().subMenu); item.next();)
        {
            // Taking the offset off the item ID gives the destination index. Its slot must equal
            // the submenu it was found in, so a destination filed under the wrong slot fails here.
            const int j = item.getItem().itemID - 17384;
            EXPECT_EQ(sc::fxDestinationSlot(j), slot) << j;
            ++fxItems;
        }
    }
    EXPECT_EQ(fxItems, 496);

    // A group of 20 lists directly, one of 21 in runs of 20 and 1.
    for (const int count : { 20, 21 })
    {
        std::vector<int> ids;
        std::vector<juce::String> names;
        for (int k = 0; k < count; ++k)
        {
            ids.push_back(1001 + k);
            names.push_back("N" + juce::String(k));
        }
        juce::PopupMenu built;
        sc::addGroupEntries(built, ids, names);
        std::vector<int> sizes;
        // Only items with a submenu are measured; twenty direct entries therefore leave the list
        // of sizes empty.
        for (juce::PopupMenu::MenuItemIterator it(built); it.next();)
            if (it.getItem().subMenu != nullptr)
                sizes.push_back(it.getItem().subMenu->getNumItems());
        EXPECT_EQ(sizes, count == 20 ? std::vector<int> {} : (std::vector<int> { 20, 1 })) << count;
    }
}

TEST_F(HomeScenes, TheTargetBoxRebuildsForANewDestinationAndReChoosingCallsNothing)
{
    CustomSceneTargetBox box;
    int changes = 0;
    box.onChange = [&changes] { ++changes; };
    // Scene target 0 with modulation target 0 is Off, and the box then holds only its 59 fixed
    // items.
    box.selectTarget(0, 0);
    EXPECT_EQ(box.getNumItems(), 59);
    EXPECT_EQ(box.getText(), "Off");
    // Modulation destinations use their index plus 1000 as the ID. The box does not normally list
    // them, so destination 12 is added as a sixtieth item, ID 1012.
    box.applyMenuResult(1000 + 12);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.getNumItems(), 60);
    EXPECT_EQ(box.getSelectedId(), 1012);
    box.applyMenuResult(1012);
    EXPECT_EQ(changes, 1) << "the chosen target again";
    box.applyMenuResult(1000 + 20);
    EXPECT_EQ(box.getNumItems(), 60);
    EXPECT_EQ(box.indexOfItemId(1012), -1) << "the extra item was replaced";
    // IDs below 1000 are scene controls, numbered one above the target, so 11 means target 10.
    box.applyMenuResult(11);
    EXPECT_EQ(box.getSelectedId(), 11);
    EXPECT_EQ(box.indexOfItemId(1020), 59) << "a scene control keeps the extra item";
    // 0 is what a menu returns when it is dismissed. The count stays at three, from the choices
    // 1012, 1020 and 11.
    box.applyMenuResult(0);
    EXPECT_EQ(changes, 3);
}

// ---- Lanes ----

TEST_F(HomeScenes, TypedLaneValuesFollowTheTargetsUnits)
{
    playBank(3);
    home().showSceneEditor(true);
    home().selectSceneCorner(0);
    set("sceneCustom1ModTarget", 0.0f);
    set("sceneCustom1Target", 11.0f); // Filter 1 Resonance, %, 0..1
    settle();
    // A leading plus and a decimal comma are both accepted. Resonance is typed in percent and the
    // lane stores percent of the range, so the text becomes 1.5.
    home().applyCustomLaneText(1, "+1,5");
    EXPECT_NEAR(get("sceneCustom1A"), 1.5f, 1e-4f);
    EXPECT_EQ(undo().getUndoDescription(), "Custom scene value");

    set("sceneCustom2ModTarget", 12.0f);
    // Modulation lanes are typed from -100 to 100 and stored from 0 to 100: (-60 + 100) / 2 = 20.
    home().applyCustomLaneText(2, "-60");
    EXPECT_FLOAT_EQ(get("sceneCustom2A"), 20.0f);
    // 150 is first limited to 100, which then maps to (100 + 100) / 2 = 100.
    home().applyCustomLaneText(2, "150");
    EXPECT_FLOAT_EQ(get("sceneCustom2A"), 100.0f);
    home().applyCustomLaneText(2, "12abc");
    EXPECT_FLOAT_EQ(get("sceneCustom2A"), 100.0f) << "an incomplete number changes nothing";
    set("sceneCustom3ModTarget", 0.0f);
    set("sceneCustom3Target", 0.0f);
    set("sceneCustom3A", 42.0f);
    home().applyCustomLaneText(3, "10");
    EXPECT_FLOAT_EQ(get("sceneCustom3A"), 42.0f) << "an Off lane takes nothing";

    // sceneValueText() takes a position in the range, here half of the cutoff's, while
    // scenePhysicalText() takes the real value: 0.35 of resonance prints as 35.0 %.
    EXPECT_EQ(Tembra3Dashboard::sceneValueText(10, 0.5f), "632 Hz");
    EXPECT_EQ(Tembra3Dashboard::scenePhysicalText(11, 0.35f), "35.0 %");
    EXPECT_EQ(Tembra3Dashboard::scenePhysicalText(1, -12.0f), "-12.0 st");
}

TEST_F(HomeScenes, ReverseRangeMirrorsTheCornersInOneStep)
{
    playBank(3);
    const float corners[] = { 10.0f, 40.0f, 20.0f, 80.0f };
    for (int i = 0; i < 4; ++i)
        set("sceneCustom5" + juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)), corners[i]);
    settle();
    // Choice 10 is an action and not a curve. It mirrors each corner between the lane's own lowest
    // and highest values, 10 and 80: 10 + 80 - 40 = 50 for corner B, and the two extremes change
    // places.
    home().setCustomLaneCurve(5, 10);
    const float expected[] = { 80.0f, 50.0f, 70.0f, 10.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(get("sceneCustom5" + juce::String::charToString(static_cast<juce::juce_wchar>('A' + i))), expected[i]);
    EXPECT_EQ(undo().getUndoDescription(), "Scene lane curve / direction");
    // Curve choices run one above the stored value, so choice 5 stores 4.
    home().setCustomLaneCurve(5, 5);
    EXPECT_FLOAT_EQ(get("sceneCustom5Curve"), 4.0f);
}

TEST_F(HomeScenes, APowerSceneWithLayersOffKeepsTheDepthAndShowsCustomInOneStep)
{
    set("sceneLayered", 0.0f);
    set("sceneCustomEnabled", 0.0f);
    set("homeSceneBank", 1.0f);
    set("vectorAmount", 40.0f);
    set("sceneLayerDepth1", 10.0f);
    settle();
    home().loadPowerScene(0);
    // Bank 1 was playing at 40 while its stored depth was 10. Loading saves the 40 before
    // vectorAmount is raised to 100 for Custom, so bank 1 can return at its former depth.
    EXPECT_FLOAT_EQ(get("sceneLayerDepth1"), 40.0f);
    EXPECT_FLOAT_EQ(get("sceneLayered"), 1.0f);
    EXPECT_EQ(home().activeSceneBank(), 3);
    EXPECT_FLOAT_EQ(get("vectorAmount"), 100.0f);
    EXPECT_FLOAT_EQ(get("scenePosition3Y"), 100.0f);
    // laneControls[0] belongs to lane 1, and box IDs are the target plus one.
    EXPECT_EQ(home().getSceneControls().laneControls[0].target.getSelectedId(), static_cast<int>(get("sceneCustom1Target")) + 1);
    EXPECT_EQ(undo().getUndoDescription(), "Custom scene starting point");
    home().showSceneEditor(true);
    home().refreshSceneControls();
    // The scene's name appears as the box's placeholder text and not as a selected item.
    EXPECT_EQ(as<juce::ComboBox>("home.vector.power").getTextWhenNothingSelected(), "DARK TO BRIGHT");

    // Layers, bank depth and amount all change in one step, so this single undo must restore the
    // three of them.
    ASSERT_TRUE(undo().undo());
    EXPECT_FLOAT_EQ(get("sceneLayered"), 0.0f);
    EXPECT_FLOAT_EQ(get("sceneLayerDepth1"), 10.0f);
    EXPECT_FLOAT_EQ(get("vectorAmount"), 40.0f);
}

TEST_F(HomeScenes, StartingPointsClearOrBuildTheLanes)
{
    playBank(3);
    set("sceneCustom2Target", 12.0f);
    settle();
    home().loadSceneStarter(4); // COSMIC CHAOS
    EXPECT_FLOAT_EQ(get("sceneCustom1Target"), 1.0f);
    // Target 1 spans -24 to 24 st: -24 is 0 %, and +12 is 36 of 48 st, or 75 %.
    EXPECT_NEAR(get("sceneCustom1A"), 0.0f, 1e-4f);   // -24 st
    EXPECT_NEAR(get("sceneCustom1B"), 75.0f, 1e-3f);  // +12 st
    // The stored 57.5 % is 0.12 + 0.7 x 0.65, so T[1] is 0.65 here.
    EXPECT_NEAR(get("sceneCustom2A"), 57.5f, 1e-3f);  // lane 2, corner A: 0.12 + 0.7 x T[1]
    // The FM lane scales the same kind of sum by 55: 0.82 x 55 = 45.1.
    EXPECT_NEAR(get("sceneCustom4A"), (0.12f + 0.7f) * 55.0f, 1e-3f); // FM, T[3]
    EXPECT_FLOAT_EQ(get("vectorAmount"), 100.0f);
    EXPECT_FLOAT_EQ(get("sceneOwnXY"), 1.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Custom scene starting point");

    // INIT / EMPTY while previewing another bank only clears the lanes.
    set("sceneLayered", 0.0f);
    set("sceneCustomEnabled", 0.0f);
    set("homeSceneBank", 1.0f);
    // Writing the view property directly, without the undo manager, shows Custom in the editor
    // while bank 1 stays the stored one.
    tree().state.setProperty("uiSceneEditorBank", 3, nullptr);
    ASSERT_TRUE(home().sceneBankPreview());
    set("vectorAmount", 33.0f);
    home().loadSceneStarter(0);
    EXPECT_FLOAT_EQ(get("sceneCustom1Target"), 0.0f);
    // An emptied lane has target 0 and its corners at 50, the centre. Custom stays off and the
    // amount keeps its 33, so the bank being heard is not touched.
    EXPECT_FLOAT_EQ(get("sceneCustom1A"), 50.0f);
    EXPECT_FLOAT_EQ(get("sceneCustomEnabled"), 0.0f);
    EXPECT_FLOAT_EQ(get("vectorAmount"), 33.0f);
}

TEST_F(HomeScenes, LanesTakeTwoColumnsAboveFourHundredFiftyFivePixelsAndAnOvertoneTargetEnablesTheLevels)
{
    playBank(3);
    home().showSceneEditor(true);
    auto& s = scenes();
    EXPECT_TRUE(s.lanes.isVisible());
    EXPECT_EQ(s.lanes.getBounds(), juce::Rectangle<int>(550, 732, 660, 137));
    // Eight lanes in two columns make four rows of 84 px, which is 336.
    EXPECT_EQ(s.laneContent->getHeight(), 336);
    EXPECT_NE(s.laneControls[1].target.getY(), s.laneControls[2].target.getY() + 84) << "two columns";
    // Index 2 is the third lane. It opens the second row, one row height down plus the 7 px inset.
    EXPECT_EQ(s.laneControls[2].target.getY(), 84 + 7);

    // A page whose modulation box leaves 455 px: one column of eight.
    const auto boxes = home().sectionBoxes();
    const int modulationW = boxes[8].w;
    // The lanes get the modulation box's width less 176, so the page is narrowed by whatever
    // exceeds 455.
    home().setSize(home().getWidth() - (modulationW - 176 - 455), home().getHeight());
    // The one-column checks run only if the box followed the page width exactly.
    if (home().sectionBoxes()[8].w - 176 == 455)
    {
        home().refreshSceneControls();
        EXPECT_EQ(s.laneContent->getHeight(), 8 * 84);
        EXPECT_EQ(s.laneControls[1].target.getY(), 84 + 7);
    }
    // Returns the page to its full size before the second half of the test.
    home().setSize(1600, 915);

    const int osc = 2;
    processor->selectOscillatorEngineChoice(osc, 14);
    auto* mode = tree().getParameter(Tembra3AudioProcessor::overtoneFieldId(osc, 7, false));
    ASSERT_NE(mode, nullptr);
    // The level's switch must start below one half, or the check after the assignment would pass
    // without any change.
    ASSERT_LT(mode->convertFrom0to1(mode->getValue()), 0.5f);
    settle();
    // After the 1000 offset, destinations from 663 are laid out 64 to an oscillator: 663 + 2 x 64
    // + 5 = 796 is a level of oscillator index 2. Assigning it must also switch that level on, in
    // addition to storing 796.
    home().setCustomLaneTarget(1, 1000 + 663 + 2 * 64 + 5);
    EXPECT_GE(mode->convertFrom0to1(mode->getValue()), 0.5f);
    EXPECT_FLOAT_EQ(get("sceneCustom1ModTarget"), 663.0f + 128.0f + 5.0f);
    EXPECT_FLOAT_EQ(get("sceneCustom1Target"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Assign Custom XY lane");
}

// ---- Panel ----

TEST_F(HomeScenes, ToneBToFxBReBindsTheDialsOnce)
{
    playBank(1);
    home().showSceneEditor(true);
    home().selectSceneCorner(1);
    auto& s = scenes();
    // The key is bank, colon, corner. The dials are bound again only when it changes.
    EXPECT_EQ(s.bindingKey, "1:1");
    const int before = s.rebinds;
    home().selectSceneBank(2, true);
    EXPECT_EQ(s.bindingKey, "2:1");
    // Bank, corner and depth are handled in one switch, yet the dials may be bound just once;
    // binding after each part would count more.
    EXPECT_EQ(s.rebinds, before + 1);
    ASSERT_NE(s.dials[1].getParameter(), nullptr);
    EXPECT_EQ(s.dials[1].getParameter()->getParameterID(), "sceneFxB2");
    // The key is still 2:1, so neither refresh may bind again.
    home().refreshSceneControls();
    home().refreshSceneControls();
    EXPECT_EQ(s.rebinds, before + 1);
}

TEST_F(HomeScenes, OscMixOutputsSumToAHundredPercent)
{
    playBank(0);
    set("sceneOwnXY", 0.0f);
    set("vectorX", 30.0f);
    set("vectorY", 65.0f);
    home().showSceneEditor(true);
    home().refreshSceneControls();
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        const auto text = scenes().outputs[static_cast<size_t>(k)].getText();
        ASSERT_TRUE(text.startsWith("SOURCE ")) << text;
        // Cuts the number out between the label and the percent sign, so the test adds up what the
        // user reads and not an internal weight.
        sum += text.fromFirstOccurrenceOf("SOURCE ", false, false).upToFirstOccurrenceOf(" %", false, false).getDoubleValue();
        EXPECT_TRUE(scenes().outputs[static_cast<size_t>(k)].isVisible());
    }
    // Four shares rounded to one decimal can each be off by 0.05, together 0.2; the limit sits
    // just above that.
    EXPECT_NEAR(sum, 100.0, 0.21);
}

TEST_F(HomeScenes, AStepLaneAtPointSixPointFourBlendsCornerDOnly)
{
    playBank(3);
    set("sceneOwnXY", 0.0f);
    set("vectorX", 60.0f);
    set("vectorY", 40.0f);
    set("vectorAmount", 100.0f);
    set("sceneCustom1ModTarget", 0.0f);
    set("sceneCustom1Target", 1.0f); // All OSC Pitch, -24..24 st
    set("sceneCustom1Curve", 4.0f);  // STEP
    // Corners A to C at 0 % mean -24 st and D at 100 % means 24 st, so any share of another corner
    // pulls the result below 24.
    for (const char* corner : { "A", "B", "C" })
        set(juce::String("sceneCustom1") + corner, 0.0f);
    set("sceneCustom1D", 100.0f);
    home().showSceneEditor(true);
    home().refreshSceneControls();
    // At 60 / 40 the point lies right of the middle and below it, which is D's quarter. STEP takes
    // that corner whole.
    EXPECT_EQ(scenes().laneControls[0].result.getText(), "0.0 st -> 24.0 st");
    set("sceneCustom1Curve", 0.0f);
    home().refreshSceneControls();
    EXPECT_NE(scenes().laneControls[0].result.getText(), "0.0 st -> 24.0 st") << "linear blends all four";
}

TEST_F(HomeScenes, AFactoryMapHidesTheCornerToolsAndNamesItselfAndTheRectanglesSitWhereTheLayoutPutsThem)
{
    playBank(3);
    home().showSceneEditor(true);
    EXPECT_EQ(home().sceneMapBounds(), juce::Rectangle<float>(399, 757, 130, 42));
    for (const char* id : { "home.scenes.ownXY", "home.scenes.resetPoints", "home.scenes.name", "home.scenes.options",
                            "home.scenes.starter", "home.scenes.capture", "home.scenes.lanes" })
        EXPECT_TRUE(child(id)->isVisible()) << id;

    settle();
    // Factory maps are listed from 100 upwards, so item 102 stores map 2.
    home().chooseSceneBankItem(102);
    EXPECT_FLOAT_EQ(get("sceneFactoryMap"), 2.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Select vector layer");
    // A factory map brings its own content, so the tools that edit corners, points and lanes have
    // nothing to act on and must be hidden.
    for (const char* id : { "home.scenes.ownXY", "home.scenes.resetPoints", "home.scenes.name", "home.scenes.options",
                            "home.scenes.starter", "home.scenes.capture", "home.scenes.lanes" })
        EXPECT_FALSE(child(id)->isVisible()) << id;
    EXPECT_TRUE(as<juce::Label>("home.scenes.hint").getText().startsWith("Filter / Resonant Sweep | "));
    EXPECT_EQ(as<juce::ComboBox>("home.scenes.bank").getSelectedId(), 102);

    // Items 1 to 4 are the banks, one above their index. Choosing one also has to clear the map,
    // or the map would stay in force over bank 1.
    home().chooseSceneBankItem(2);
    EXPECT_FLOAT_EQ(get("sceneFactoryMap"), 0.0f);
    EXPECT_EQ(home().activeSceneBank(), 1);

    home().setVectorWorkspace(true);
    // The workspace has its own layout: the same map and buttons move to other rectangles instead
    // of being drawn by separate components.
    EXPECT_EQ(home().sceneMapBounds(), juce::Rectangle<float>(989, 188, 190, 120));
    EXPECT_EQ(child("home.scenes.ownXY")->getBounds(), juce::Rectangle<int>(1205, 158, 355, 28));
    home().setVectorWorkspace(false);
}

// ---- Workspace ----

TEST_F(HomeScenes, TheWorkspaceSnapshotsOnceEndsADragAndGivesTheHomeViewBack)
{
    auto& page = home();
    page.selectVectorDisplay(3);
    const int kind = page.getVectorKind();
    // The drag is left open on purpose, since switching views has to end it.
    page.beginVectorDrag("Move Vector base");
    page.setVectorWorkspace(true);
    EXPECT_FALSE(page.isVectorDragging());
    EXPECT_TRUE(page.isVectorWorkspace());
    EXPECT_TRUE(static_cast<bool>(page.getProperties()["vectorWorkspace"]));
    EXPECT_FALSE(child("home.vector.motion")->isVisible());
    EXPECT_FALSE(child("home.osc1.engine")->isVisible());
    EXPECT_TRUE(child("home.scenes.hint")->isVisible());
    EXPECT_TRUE(child("home.scenes.corner0")->isVisible());
    EXPECT_FALSE(child("home.scenes.open")->isVisible());

    // The snapshot records how HOME looked. Taken a second time, when its controls are already
    // hidden, it would record them as hidden and leaving could not bring them back.
    const auto snapshot = scenes().homeViewSnapshot.size();
    page.setVectorWorkspace(true);
    EXPECT_EQ(scenes().homeViewSnapshot.size(), snapshot);
    // A timer frame updates the page's controls and could show one that the workspace had hidden.
    page.timerCallback();
    EXPECT_FALSE(child("home.vector.motion")->isVisible()) << "the frame keeps it hidden";
    // Changes the display inside the workspace, so the check after leaving proves that HOME's
    // earlier choice is restored.
    page.selectVectorDisplay(1);

    page.setVectorWorkspace(false);
    EXPECT_EQ(page.getVectorKind(), kind);
    EXPECT_TRUE(child("home.osc1.engine")->isVisible());
    EXPECT_TRUE(child("home.vector.motion")->isVisible());
    EXPECT_FALSE(child("home.scenes.corner0")->isVisible()) << "the scene editor was hidden on HOME";
    // An emptied snapshot lets the next entry record the HOME view afresh.
    EXPECT_TRUE(scenes().homeViewSnapshot.empty());
}

// ---- MIDI XY during switches ----

struct CallDuring : juce::AudioProcessorParameter::Listener
{
    // Called inside the parameter's change notification, so it runs while the operation that wrote
    // the parameter is still under way. Left empty, it does nothing.
    std::function<void()> action;
    void parameterValueChanged(int, float) override
    {
        if (action)
            action();
    }
    void parameterGestureChanged(int, bool) override {}
};

TEST_F(HomeScenes, MidiXYInputDuringABankLayerOrMapSwitchIsNotStored)
{
    tembra::MidiXYController::Config config;
    config.enabled = true;
    config.autoDepth = false;
    // X listens to controller 64 on channel 1, the same pair that the test message carries.
    config.x = { 1, 64, 0, 0.0f, 1.0f, false };
    config.y = { 1, 17, 0, 0.0f, 1.0f, false };
    processor->configureMidiXY(config, false);
    // Asks each target and component with -1 as the fallback. Stored values are not negative, so a
    // result of 0 or more means that input is waiting.
    const auto anyPending = [this] {
        for (int target = 0; target <= 8; ++target)
            for (int component = 0; component < 3; ++component)
                if (processor->pendingMidiXYValue(target, component, -1.0f) >= 0.0f)
                    return true;
        return false;
    };
    CallDuring during;
    int sent = 0;
    // Sends a controller message from within the switch and counts it, which imitates a player
    // moving the knob at that moment.
    during.action = [this, &sent] {
        ++sent;
        processor->processMidiXY(juce::MidiMessage::controllerEvent(1, 64, 100));
    };

    struct Switch
    {
        const char* watched;
        std::function<void()> setUp, run;
    };
    // Each entry names a parameter that its switch writes, because that write is what triggers the
    // message.
    const std::vector<Switch> switches {
        { "homeSceneBank", [this] { playBank(1); }, [this] { home().selectSceneBank(2, true); } },
        { "sceneLayered",
          [this] {
              set("sceneLayered", 0.0f);
              tree().state.setProperty("uiSceneEditorBank", 0, nullptr);
          },
          [this] { home().enableSceneLayers(true); } },
        { "sceneFactoryMap", [] {}, [this] { home().chooseSceneBankItem(103); } },
    };
    for (const auto& step : switches)
    {
        set("sceneFactoryMap", 0.0f);
        step.setUp();
        // The set-up comes first and the discard after it, so a value found later can only come
        // from the switch.
        processor->discardPendingMidiXY();
        auto* parameter = tree().getParameter(step.watched);
        ASSERT_NE(parameter, nullptr);
        sent = 0;
        // Attached after the set-up, so its writes send nothing, and removed straight after the
        // run, since the listener is a local object.
        parameter->addListener(&during);
        step.run();
        parameter->removeListener(&during);
        // Without this check a switch that never wrote the parameter would pass, having sent no
        // message at all.
        EXPECT_GT(sent, 0) << step.watched;
        EXPECT_FALSE(anyPending()) << step.watched;
    }
    // The same message outside a switch is stored.
    processor->processMidiXY(juce::MidiMessage::controllerEvent(1, 64, 100));
    // Shows that the mapping does accept this message, so the empty results above come from the
    // guard and not from a wrong configuration.
    EXPECT_TRUE(anyPending());
}
} // namespace
