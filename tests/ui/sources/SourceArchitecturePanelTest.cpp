// The source architecture panel's menus, undo steps, rack and compact forms
// and parameter listening, driven through its menus and the processor's
// parameters.
#include "tests/ui/sources/SourcePanelTestKit.h"
#include "ui/sources/SourceEngineMenus.h"
#include "ui/sources/SourcePopOvers.h"

#include <thread>

using tembra::test::editor::itemIds;
using tembra::test::sources::SourcePanelFixture;
using tembra::test::sources::wavetableChoice;
using tembra::test::sources::emberChoice;
using tembra::test::sources::zadedChoice;

namespace
{
// Row ID of "Instruments", which is an action and not an engine: picking it must leave the menu on
// the engine that was already selected.
constexpr int instrumentsItem = 15;

// Keeps the heading texts alone, in menu order. The iterator is not asked to recurse, so headings
// inside submenus would not be found.
juce::StringArray sectionHeadings(juce::ComboBox& box)
{
    juce::StringArray headings;
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu()); it.next();)
        if (it.getItem().isSectionHeader)
            headings.add(it.getItem().text);
    return headings;
}

// Item IDs in menu order with the headings in place (as "#text").
juce::StringArray menuOrder(juce::ComboBox& box)
{
    juce::StringArray order;
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu()); it.next();)
        order.add(it.getItem().isSectionHeader ? "#" + it.getItem().text : juce::String(it.getItem().itemID));
    return order;
}

// A synthetic left-button press at the centre of the component, in that component's own
// coordinates. To deliver it to a parent, convert it first with getEventRelativeTo, as the rack
// test does for a knob inside a cell.
juce::MouseEvent clickOn(juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // The press position and press time equal the event's own, and the drag flag is false, so the
    // handler sees a single still click.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), centre,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, centre, now, 1, false);
}
} // namespace

// Empty on purpose: it gives the suite its name, while the processor, the editor and the helpers
// come from the fixture. Googletest builds a new fixture for each test, so undo steps and focus do
// not carry over.
class SourceArchitecturePanel : public SourcePanelFixture
{
};

TEST_F(SourceArchitecturePanel, EngineMenuListsEnginesThenTheDesignCores)
{
    auto& panel = makePanel();
    EXPECT_EQ(panel.getComponentID(), "tone.sourceDetails");
    // IDs are not positions: 15 sits second, between 1 and 2. That is why the text checks below go
    // through indexOfItemId.
    EXPECT_EQ(menuOrder(engineBox(panel)).joinIntoString(","),
              "1,15,2,3,4,5,6,7,8,9,10,11,12,13,14,#DESIGN CORES,1001,1004,1005");
    EXPECT_EQ(engineBox(panel).getItemText(engineBox(panel).indexOfItemId(instrumentsItem)), "Instruments");
    EXPECT_EQ(engineBox(panel).getItemText(engineBox(panel).indexOfItemId(1005)), "Wave Circuit");

    // The oscillator lab's form: instruments under another ID, disabled.
    juce::ComboBox lab;
    tembra::ui::populateSourceEngineMenu(lab, 2001, false);
    // Index 1 is the slot that ID 15 holds in the panel's own menu, so the row keeps its place
    // when its ID changes.
    EXPECT_EQ(itemIds(lab)[1], 2001);
    EXPECT_FALSE(lab.isItemEnabled(2001));
    EXPECT_EQ(sectionHeadings(lab), juce::StringArray("DESIGN CORES"));

    juce::ComboBox zaded;
    tembra::ui::populateZadedSourceModes(zaded);
    EXPECT_EQ(itemIds(zaded), juce::Array<int>({ 1, 2, 3, 4, 5 }));
    // getItemText takes a zero-based index, so 4 means the fifth item, ID 5. Later tests choose
    // "Sample" by that ID.
    EXPECT_EQ(zaded.getItemText(4), "Sample");
    EXPECT_TRUE(zaded.getTooltip().startsWith("Zaded source type."));
}

TEST_F(SourceArchitecturePanel, InstrumentsOpensTheBrowserAndNeverChangesTheEngine)
{
    auto& panel = makePanel();
    std::vector<std::pair<int, bool>> browsed;
    panel.onBrowseSource = [&](int oscillator, bool instruments) { browsed.emplace_back(oscillator, instruments); };
    // Menu IDs count from one and oscillators from zero, so item 3 focuses oscillator 2. A
    // non-zero oscillator also proves that the callback passes on the focused one and not a fixed
    // 0.
    choose(control<juce::ComboBox>(panel, "oscillator"), 3);
    ASSERT_EQ(panel.getFocusedOscillator(), 2);

    // Counted after the oscillator choice, so that only the Instruments choice lies between the
    // two counts.
    const auto undoSteps = undo().getUndoDescriptions().size();
    choose(engineBox(panel), instrumentsItem);
    EXPECT_EQ(engineBox(panel).getSelectedId(), wavetableChoice) << "the menu snaps back to the current engine";
    EXPECT_EQ(processor->getOscillatorEngineChoice(2), wavetableChoice);
    ASSERT_EQ(browsed.size(), 1u);
    EXPECT_EQ(browsed[0], std::make_pair(2, true));
    (void) state().copyState();
    // copyState has just flushed parameter values into the state tree, where the undo manager
    // records them. Without that flush an unwanted step could still be pending and this comparison
    // would pass too early.
    EXPECT_EQ(undo().getUndoDescriptions().size(), undoSteps);

    // Without a host callback the choice is dropped just the same.
    panel.onBrowseSource = nullptr;
    choose(engineBox(panel), instrumentsItem);
    EXPECT_EQ(engineBox(panel).getSelectedId(), wavetableChoice);
}

TEST_F(SourceArchitecturePanel, AnEngineChangeIsOneUndoStepAndRechoosingMakesNone)
{
    auto& panel = makePanel();
    // Drops whatever building the panel may have recorded, so canUndo below answers for the
    // rechoosing alone.
    undo().clearUndoHistory();

    choose(engineBox(panel), wavetableChoice); // the engine already playing
    (void) state().copyState();
    EXPECT_FALSE(undo().canUndo());

    choose(engineBox(panel), emberChoice);
    // This is the engine number, not the menu's item ID. The same 8 appears in this engine's
    // parameter IDs, such as osc1Architecture8P2 edited below.
    EXPECT_EQ(processor->getOscillatorEngine(0), 8);
    EXPECT_EQ(engineBox(panel).getSelectedId(), emberChoice);
    (void) state().copyState();
    EXPECT_EQ(undo().getUndoDescriptions(), juce::StringArray("Select source architecture"));

    // A later edit starts a step of its own.
    editPlain("osc1Architecture8P2", 12.0f);
    (void) state().copyState();
    // The edit opened no transaction itself, so a count of 2 shows that the engine change closed
    // its own step behind it.
    EXPECT_EQ(undo().getUndoDescriptions().size(), 2);
    // Undo runs backwards: the first call takes back the P2 edit, the second the engine selection.
    ASSERT_TRUE(undo().undo());
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(processor->getOscillatorEngine(0), 0) << "one step takes back every engine write";
    settle(panel);
    EXPECT_EQ(engineBox(panel).getSelectedId(), wavetableChoice);
}

TEST_F(SourceArchitecturePanel, AZadedTypeChangeIsOneUndoStepOfItsOwn)
{
    auto& panel = makePanel();
    choose(engineBox(panel), zadedChoice);
    ASSERT_EQ(processor->getZadedSourceMode(0), tembra::ZadedSourceMode::dco);
    ASSERT_TRUE(zadedBox(panel).isVisible());
    EXPECT_EQ(zadedBox(panel).getSelectedId(), 1);
    // Choosing the Zaded engine made a step with the same name as a type change, so it must go
    // before the names are compared.
    undo().clearUndoHistory();

    // An edit whose step is still open must not swallow the type change.
    undo().beginNewTransaction("Other edit");
    // Lands in the "Other edit" transaction, which stays open when the type is chosen on the next
    // line.
    editPlain("osc1Architecture12P1", 40.0f);
    choose(zadedBox(panel), 4); // Modal
    EXPECT_EQ(processor->getZadedSourceMode(0), tembra::ZadedSourceMode::modal);
    // The type is a second level under one engine entry: the mode moves from dco to modal while
    // the engine menu stays put.
    EXPECT_EQ(engineBox(panel).getSelectedId(), zadedChoice);
    (void) state().copyState();
    // Descriptions come newest first, so the type change is on top. Had it joined the open
    // transaction, there would be a single entry.
    EXPECT_EQ(undo().getUndoDescriptions(), juce::StringArray({ "Select source architecture", "Other edit" }));

    choose(zadedBox(panel), 4); // the same type again
    (void) state().copyState();
    EXPECT_EQ(undo().getUndoDescriptions().size(), 2);

    // One undo must restore dco and leave the 40.0 written just before the type change, which
    // holds only if the two are separate steps.
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(processor->getZadedSourceMode(0), tembra::ZadedSourceMode::dco);
    EXPECT_EQ(plain("osc1Architecture12P1"), 40.0f) << "the other edit stays";
}

TEST_F(SourceArchitecturePanel, ZadedSampleWithoutASampleAsksForTheInstrumentList)
{
    auto& panel = makePanel();
    std::vector<std::pair<int, bool>> browsed;
    panel.onBrowseSource = [&](int oscillator, bool instruments) { browsed.emplace_back(oscillator, instruments); };
    choose(engineBox(panel), zadedChoice);
    choose(zadedBox(panel), 5);
    // The processor reports the Sample type as a choice of its own, 1007, an ID that is not among
    // the rows of the engine menu.
    EXPECT_EQ(processor->getOscillatorEngineChoice(0), 1007);
    // Whether a sample is present depends on what the processor could find, so the test accepts
    // both outcomes. Without a bank or sample the panel must ask once for instruments; with one it
    // must stay silent.
    const auto bank = processor->getOscillatorWavetableBank(0);
    if (bank == nullptr || bank->sample() == nullptr)
    {
        ASSERT_EQ(browsed.size(), 1u);
        EXPECT_EQ(browsed[0], std::make_pair(0, true));
    }
    else
    {
        EXPECT_TRUE(browsed.empty()) << "the processor found an instrument itself";
    }
    // Holds in both branches: the browse button does not depend on a sample being loaded.
    EXPECT_TRUE(control<juce::TextButton>(panel, "sampleBrowse").isVisible());
}

TEST_F(SourceArchitecturePanel, FullFormFollowsItsOscillatorMenu)
{
    auto& panel = makePanel();
    std::vector<int> focused;
    panel.onOscillatorFocused = [&](int oscillator) { focused.push_back(oscillator); };
    choose(control<juce::ComboBox>(panel, "oscillator"), 2);
    EXPECT_EQ(panel.getFocusedOscillator(), 1);
    EXPECT_EQ(static_cast<int>(panel.getProperties()["focusedOscillator"]), 1);
    // A dial's name is the ID of the parameter it is bound to, so this shows that the controls
    // were rebound and not just the menu moved.
    EXPECT_EQ(dial(panel, "coarse").getName(), "osc2CoarseSemitones");
    EXPECT_EQ(focused, std::vector<int>({ 1 }));

    // The host's focus is shown without being reported back.
    panel.focusOscillator(3);
    EXPECT_EQ(panel.getFocusedOscillator(), 3);
    EXPECT_EQ(control<juce::ComboBox>(panel, "oscillator").getSelectedId(), 4);
    // Valid oscillators are 0 to 3, so 9 ends on the last one.
    panel.focusOscillator(9);
    EXPECT_EQ(panel.getFocusedOscillator(), 3) << "clamped";
    EXPECT_EQ(focused.size(), 1u);
}

TEST_F(SourceArchitecturePanel, RackHoldsFourCellsAndFocusesOnClickWheelAndTab)
{
    auto& rack = makePanel(true);
    // makePanel(true) has already made this a rack. Calling again must not add another four cells,
    // which the count below would show as 8.
    rack.enableRackMode();
    int cells = 0;
    for (auto* child : rack.getChildren())
        if (auto* cell = dynamic_cast<Tembra3SourceArchitecturePanel*>(child))
        {
            ++cells;
            EXPECT_TRUE(cell->isCompactSource());
        }
    EXPECT_EQ(cells, 4) << "a second enableRackMode does nothing";
    EXPECT_TRUE(static_cast<bool>(rack.getProperties()["rackMode"]));
    // The rack itself listens to no parameter; its cells do the listening.
    EXPECT_TRUE(rack.getListenedIds().isEmpty());
    EXPECT_EQ(rack.rackCell(1)->getComponentID(), "tone.sourceDetails.osc2");
    // Four cells of 381 with three gaps of 12 fill the width: 4 * 381 + 3 * 12 = 1560. The last
    // cell starts at 3 * (381 + 12) = 1179.
    EXPECT_EQ(rack.rackCell(3)->getBounds(), juce::Rectangle<int>(1179, 0, 381, 790));
    EXPECT_TRUE(rack.rackCell(0)->isSelectedCell());

    std::vector<int> focused;
    rack.onOscillatorFocused = [&](int oscillator) { focused.push_back(oscillator); };

    auto& cellB = *rack.rackCell(1);
    cellB.mouseDown(clickOn(cellB));
    EXPECT_EQ(rack.getFocusedOscillator(), 1);
    EXPECT_TRUE(cellB.isSelectedCell());
    EXPECT_FALSE(rack.rackCell(0)->isSelectedCell());
    EXPECT_TRUE(static_cast<bool>(cellB.getProperties()["selectedSource"]));
    // A click on a control inside the cell reaches the cell too; on the focused cell nothing happens.
    auto& knobB = dial(cellB, "wave").knob;
    // The position is converted to the cell's coordinates while the knob remains the originating
    // component, as when a parent hears its child's clicks. Cell B already has focus, so no second
    // report follows.
    cellB.mouseDown(clickOn(knobB).getEventRelativeTo(&cellB));
    EXPECT_EQ(focused, std::vector<int>({ 1 }));

    auto& cellC = *rack.rackCell(2);
    cellC.mouseWheelMove(clickOn(cellC), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ(rack.getFocusedOscillator(), 2);

    // Tabbing into cell D focuses it; focusing one of its controls from code does not.
    auto& cellD = *rack.rackCell(3);
    auto& coarseD = dial(cellD, "coarse").knob;
    // JUCE reports this focus change as made directly, not by the tab key, and the cell must tell
    // the two apart.
    coarseD.grabKeyboardFocus();
    ASSERT_TRUE(cellD.hasKeyboardFocus(true));
    EXPECT_EQ(rack.getFocusedOscillator(), 2);
    // Cell D has to lose keyboard focus first; otherwise the tab below would move within D and not
    // into it.
    dial(cellC, "coarse").knob.grabKeyboardFocus();
    ASSERT_FALSE(cellD.hasKeyboardFocus(true));
    // The move is reckoned from coarseD's place in the tab order, not from where focus is now.
    // Focus therefore jumps from cell C to a neighbour of coarseD inside D, with the tab key as
    // its cause.
    coarseD.moveKeyboardFocusToSibling(true);
    ASSERT_TRUE(cellD.hasKeyboardFocus(true));
    EXPECT_EQ(rack.getFocusedOscillator(), 3);
    // One report per gesture, in order: click on B, wheel over C, tab into D.
    EXPECT_EQ(focused, std::vector<int>({ 1, 2, 3 }));

    // The host's focus never echoes.
    rack.focusOscillator(0);
    EXPECT_TRUE(rack.rackCell(0)->isSelectedCell());
    EXPECT_EQ(focused.size(), 3u);
    // The cell's OSC header asks for focus only while the cell is not focused.
    control<juce::TextButton>(*rack.rackCell(0), "select").onClick();
    EXPECT_EQ(focused.size(), 3u);
    // Focus is on cell A here, so C's header must report oscillator 2.
    control<juce::TextButton>(cellC, "select").onClick();
    EXPECT_EQ(focused.back(), 2);
}

TEST_F(SourceArchitecturePanel, CellsListenOnlyToTheirOwnOscillator)
{
    auto& rack = makePanel(true);
    auto& cellA = *rack.rackCell(0);
    auto& cellB = *rack.rackCell(1);
    const auto& heardByB = cellB.getListenedIds();
    // The first oscillator's coarse parameter has no "osc1" prefix, so both spellings are checked
    // to catch cell A's parameters leaking into B.
    EXPECT_FALSE(heardByB.contains("coarseSemitones"));
    EXPECT_FALSE(heardByB.contains("osc1Enabled"));
    EXPECT_TRUE(heardByB.contains("osc2CoarseSemitones"));
    // Cell B also hears IDs that do not start with "osc2", so its list cannot be built from that
    // prefix alone.
    EXPECT_TRUE(heardByB.contains("fm4Index"));
    EXPECT_TRUE(heardByB.contains("doraziAmount"));
    EXPECT_TRUE(cellA.getListenedIds().contains("coarseSemitones"));

    const int refreshesA = cellA.refreshCount(), refreshesB = cellB.refreshCount();
    setAndSettle(rack, "coarseSemitones", 7.0f);
    // Exactly one more, not merely some: the change must reach cell A once and cell B not at all.
    EXPECT_EQ(cellA.refreshCount(), refreshesA + 1);
    EXPECT_EQ(cellB.refreshCount(), refreshesB);
    EXPECT_EQ(dial(cellA, "coarse").knob.getValue(), 7.0);
}

// The editor builds its rack in one step: it must listen exactly like a full
// panel turned into a rack, and its cells must still follow the host.
TEST_F(SourceArchitecturePanel, ARackBuiltAsARackListensLikeAPanelTurnedIntoOne)
{
    auto& turned = makePanel(true);
    auto& compactC = makePanel(false);
    // A lone compact panel for oscillator 2 serves as a third reference, compared with the cell of
    // the same index in the built rack.
    compactC.configureCompactSource(2);
    auto built = Tembra3SourceArchitecturePanel::createRack(*processor);
    editor->addAndMakeVisible(*built);
    // Same width as the rack made by the fixture, which the comparison of cell bounds below relies
    // on.
    built->setBounds(20, 110, 1560, 790);

    EXPECT_TRUE(built->getListenedIds().isEmpty());
    for (int k = 0; k < 4; ++k)
    {
        ASSERT_NE(built->rackCell(k), nullptr);
        EXPECT_FALSE(built->rackCell(k)->getListenedIds().isEmpty()) << "cell " << k;
        EXPECT_EQ(built->rackCell(k)->getListenedIds(), turned.rackCell(k)->getListenedIds()) << "cell " << k;
    }
    EXPECT_EQ(built->rackCell(2)->getListenedIds(), compactC.getListenedIds());
    EXPECT_EQ(built->rackCell(3)->getBounds(), turned.rackCell(3)->getBounds());

    auto& cellB = *built->rackCell(1);
    auto& cellD = *built->rackCell(3);
    const int refreshesB = cellB.refreshCount(), refreshesD = cellD.refreshCount();
    setPlain("osc2CoarseSemitones", 5.0f);
    // The cells are settled one by one because the pending update belongs to the listening cell,
    // and the rack listens to nothing.
    settle(cellB);
    settle(cellD);
    EXPECT_EQ(cellB.refreshCount(), refreshesB + 1);
    EXPECT_EQ(cellD.refreshCount(), refreshesD);
    EXPECT_EQ(dial(cellB, "coarse").knob.getValue(), 5.0);
    // The editor does not own its children. The local pointer still owns the rack and destroys it
    // when the test ends, so it is taken out of the editor first.
    editor->removeChildComponent(built.get());
}

TEST_F(SourceArchitecturePanel, ParameterChangesOnlyTriggerTheUpdateAndABurstRefreshesOnce)
{
    auto& panel = makePanel();
    const int before = panel.refreshCount();

    // Automation on another thread: nothing but the pending update.
    std::thread audio([this] { setPlain("osc1ArchitectureV4", 2.0f); });
    // Joining makes sure the write and its listener call are finished before the checks. No
    // messages have been dispatched yet, so the update is still pending and the menu still shows
    // the old engine.
    audio.join();
    EXPECT_TRUE(panel.isUpdatePending());
    EXPECT_EQ(panel.refreshCount(), before);
    EXPECT_EQ(engineBox(panel).getSelectedId(), wavetableChoice);

    for (int i = 0; i < 20; ++i)
        setPlain("osc1Drift", static_cast<float>(i) * 0.1f);
    settle(panel);
    // The engine write and the twenty drift writes share one pending update, so 21 changes add a
    // single refresh.
    EXPECT_EQ(panel.refreshCount(), before + 1);
    EXPECT_EQ(engineBox(panel).getSelectedId(), emberChoice);

    // Design point parameters never ask for a refresh.
    setPlain("osc1PartialStructureP3V19", 2.0f);
    setPlain("osc1WaveCircuitP19V19", 0.3f);
    EXPECT_FALSE(panel.isUpdatePending());

    // Hidden, the update does nothing; showing again refreshes.
    panel.setVisible(false);
    setAndSettle(panel, "osc1Character", 10.0f);
    // Settling while hidden runs the update, but the count stays where it was.
    EXPECT_EQ(panel.refreshCount(), before + 1);
    panel.setVisible(true);
    // No settling comes before this check: setVisible(true) refreshes at once, which also picks up
    // the character change made while hidden.
    EXPECT_EQ(panel.refreshCount(), before + 2);
}

TEST_F(SourceArchitecturePanel, ARefreshThatFindsNothingNewCreatesNoAttachment)
{
    auto& panel = makePanel();
    // Item 8 is the engine numbered 7 in parameter IDs, hence osc1Architecture7Character below.
    choose(engineBox(panel), 8); // Reed: dials, a detail menu and the base-wave menu bound

    // Dropping an attachment strips the feedback properties from its control,
    // so a mark left on every bound control shows whether any was replaced.
    juce::Array<juce::Component*> bound;
    for (const auto* role : { "wave", "character", "drift", "p1", "p3", "coarse", "fine", "phase", "level", "pan", "warpAmount" })
        bound.add(&dial(panel, role).knob);
    for (const auto* box : { "shape", "p2Choice", "warpMode" })
        bound.add(&control<juce::ComboBox>(panel, box));
    for (auto* c : bound)
    {
        ASSERT_TRUE(c->getProperties().contains("tembraParameterId")) << c->getComponentID();
        // What counts is that the property exists, not its value, so the later checks use
        // contains.
        c->getProperties().set("tembraSceneLocked", false);
    }
    // Both routes are tried: a direct refresh with nothing changed, then one caused by a parameter
    // change.
    panel.refresh();
    setAndSettle(panel, "osc1Architecture7Character", 55.0f);
    for (auto* c : bound)
        EXPECT_TRUE(c->getProperties().contains("tembraSceneLocked")) << c->getComponentID() << " was rebound";

    // A new engine rebinds what changed only: COARSE keeps its binding, CHARACTER gets a new one.
    choose(engineBox(panel), emberChoice);
    // Coarse tuning belongs to the oscillator and keeps its parameter across engines, while
    // character has one parameter per engine and moves from Architecture7 to Architecture8.
    EXPECT_TRUE(dial(panel, "coarse").knob.getProperties().contains("tembraSceneLocked"));
    EXPECT_FALSE(dial(panel, "character").knob.getProperties().contains("tembraSceneLocked"));
    EXPECT_EQ(dial(panel, "character").getName(), "osc1Architecture8Character");
}

TEST_F(SourceArchitecturePanel, InspectorButtonsPickTheInspectorOfTheSource)
{
    using tembra::ui::SourceInspector;
    auto& panel = makePanel();
    // A zadedItem of 0 means that no type is chosen. The inspector and the button's visibility are
    // separate expectations: the Ember row still names two inspectors although both buttons are
    // hidden.
    struct Case
    {
        int choice, zadedItem;
        SourceInspector levels, design;
        bool levelsShown, designShown;
    };
    const Case cases[] = {
        { wavetableChoice, 0, SourceInspector::overtoneSpectrum, SourceInspector::sourceDesign, false, true },
        { 14, 0, SourceInspector::overtoneSpectrum, SourceInspector::overtoneSourceDesign, true, true },
        { zadedChoice, 5, SourceInspector::sampleTransport, SourceInspector::zadedResonator, true, true },
        { emberChoice, 0, SourceInspector::overtoneSpectrum, SourceInspector::sourceDesign, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.choice);
        // One panel runs through all the rows, so a row starts from the engine left by the one
        // before. The engine must be chosen first, since the type menu belongs to the Zaded
        // engine.
        choose(engineBox(panel), c.choice);
        if (c.zadedItem > 0)
            choose(zadedBox(panel), c.zadedItem);
        EXPECT_EQ(tembra::ui::levelsInspectorFor(*processor, 0), c.levels);
        EXPECT_EQ(tembra::ui::designInspectorFor(*processor, 0), c.design);
        EXPECT_EQ(control<juce::TextButton>(panel, "partials").isVisible(), c.levelsShown);
        EXPECT_EQ(control<juce::TextButton>(panel, "design").isVisible(), c.designShown);
    }
}
