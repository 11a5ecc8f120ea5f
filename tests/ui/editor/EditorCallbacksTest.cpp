// What the editor's buttons and HOME's requests do: CHARACTER view buttons
// and ENGINES / FM, the navigation codes, FX slot requests with their
// clamping, the MSEG and source requests, and the SYNTH previews' sources
// following the oscillator pair.
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/shell/EditorCallbacks.h"
#include "ui/fx/FxPageShell.h"
#include "ui/shell/NavigationBars.h"
#include "ui/tiles/SourceReferenceWave.h"
#include "ui/vector/Tembra3MidiXYPanel.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
// Some requests change the page inside the call, others post a message that the page chooser acts
// on later. Where the change is posted, as for navigation code 5, a test runs deliver() before it
// reads the tab; without it the old page would still be seen.
class EditorCallbacks : public EditorFixture
{
protected:
    // Dereferences `editor`, so a test must have called open() before.
    int currentTab() { return editor->getPageTabs().getCurrentTabIndex(); }
    // Delivers the page chooser's asynchronous change.
    void deliver() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }
};
} // namespace

TEST_F(EditorCallbacks, NavigationCodesOutsideTheKnownOnesShowHome)
{
    auto& e = open();
    auto& home = e.getDashboard();
    for (int code : { 4, 6, 7, 8, 9, 14, 0, -1, 99 })
    {
        // Starts from SYNTH on each pass, so that HOME in the check below is a real change and not
        // what the pass before left behind.
        e.showEditorPage(static_cast<int>(Tab::synth));
        home.onNavigate(code);
        deliver();
        EXPECT_EQ(currentTab(), static_cast<int>(Tab::home)) << code;
    }
    home.onNavigate(5);
    deliver();
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::fx));

    // Code 2: the MOD MATRIX view is chosen before the page shows.
    e.showEditorPage(static_cast<int>(Tab::home));
    home.onNavigate(2);
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::home)) << "the chooser switches when its message arrives";
    deliver();
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::modulation));
    EXPECT_EQ(e.getTabPageControls().modulation.view, 2);

    // Checked with no deliver(): code 1 has to switch within the call, unlike codes 2 and 5.
    home.onNavigate(1);
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::character));
}

TEST_F(EditorCallbacks, AnOscillatorCardOpensItsTableOrInstrumentView)
{
    using tembra::ui::SourceView;
    // The ending decides, in capitals or not: "Keys.TEMBRA3INST" is an instrument, while
    // "tembra3inst.wav" only has the word in its name and stays a table.
    EXPECT_EQ(tembra::ui::tableViewFor("user:Keys.TEMBRA3INST"), static_cast<int>(SourceView::instruments));
    EXPECT_EQ(tembra::ui::tableViewFor("user:Keys.tembra3inst"), static_cast<int>(SourceView::instruments));
    EXPECT_EQ(tembra::ui::tableViewFor("factory:core"), static_cast<int>(SourceView::table));
    EXPECT_EQ(tembra::ui::tableViewFor("user:tembra3inst.wav"), static_cast<int>(SourceView::table));

    auto& e = open();
    e.getDashboard().onNavigate(12);
    EXPECT_EQ(e.getWorkspaceSource(), 2);
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::wavetable));
    EXPECT_EQ(e.getSourceWorkspaceView(), static_cast<int>(SourceView::table)) << "the factory table is no instrument";
}

TEST_F(EditorCallbacks, FxSlotRequestsAreClampedAndOpenTheRack)
{
    auto& e = open();
    auto& home = e.getDashboard();
    // Selected slots stay within 0 to 15, so 20 becomes 15 and -3 becomes 0. The slot is set at
    // once but the page follows by message, hence deliver() before the tab is read.
    home.onOpenFxSlot(20);
    EXPECT_EQ(e.getFxPageShell()->selectedSlot(), 15);
    deliver();
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::fx));
    home.onOpenFxSlot(-3);
    EXPECT_EQ(e.getFxPageShell()->selectedSlot(), 0);
}

TEST_F(EditorCallbacks, CharacterButtonsAndEnginesFm)
{
    auto& e = open();
    e.showEditorPage(static_cast<int>(Tab::character));
    const int before = e.getCharacterView();
    for (const char* id : { "tone.view.filters", "tone.view.filterDetails" })
    {
        // The click of the pass before left the editor on FILTERS, so the page is put back before
        // the next button is tried.
        e.showEditorPage(static_cast<int>(Tab::character));
        click(id);
        EXPECT_EQ(currentTab(), static_cast<int>(Tab::filters)) << id;
        EXPECT_EQ(e.getCharacterView(), before) << "the CHARACTER view stays";
    }
    e.showEditorPage(static_cast<int>(Tab::character));
    click("tone.view.fm");
    EXPECT_EQ(e.getCharacterView(), 2);
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::character)) << "the page does not switch";

    e.showEditorPage(static_cast<int>(Tab::synth));
    // Unlike the FM button this one also switches the page. The view has to go from the 2 set
    // above to 1, so an unchanged view would fail here.
    click("synth.sourceEngines");
    EXPECT_EQ(e.getCharacterView(), 1);
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::character));
}

TEST_F(EditorCallbacks, HomeRequestsOpenSourceFilterMsegAndMidiXy)
{
    auto& e = open();
    auto& home = e.getDashboard();
    home.onOpenEngine(3);
    EXPECT_EQ(e.getWorkspaceSource(), 3);
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::character));
    // This and the next two requests each lead to a page other than the one just shown, so no
    // reset is needed between them.
    home.onOpenFilter(1);
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::filters));
    home.onOpenMseg(2);
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::mseg));
    home.onOpenVectorMotion();
    EXPECT_EQ(currentTab(), static_cast<int>(Tab::routing));

    home.onOpenMidiXY();
    ASSERT_NE(e.getMidiXYPanel(), nullptr);
    EXPECT_TRUE(e.getMidiXYPanel()->isVisible());
    home.onOpenMidiXY();
    EXPECT_FALSE(e.getMidiXYPanel()->isVisible()) << "a second request hides it";
}

TEST_F(EditorCallbacks, PreviewsFollowTheOscillatorPair)
{
    namespace previews = tembra::ui::previews;
    // Index 2 is oscillator 3, the left one of the second pair.
    processor->selectZadedSourceMode(2, tembra::ZadedSourceMode::dco);
    // The lambdas capture `pair` by reference, so setting it moves both previews to the other pair
    // without binding them again. It is declared before the displays and so outlives them.
    int pair = 0;
    juce::Slider position;
    WavetableDisplay left(position, previews::bankSource(*processor, 0, [&] { return pair; }));
    WavetableDisplay right(position, previews::bankSource(*processor, 1, [&] { return pair; }));
    previews::bindLabelAndWave(left, *processor, 0, [&] { return pair; });
    previews::bindLabelAndWave(right, *processor, 1, [&] { return pair; });

    EXPECT_EQ(left.sourceLabel(), "") << "OSC A plays a wavetable";
    pair = 1; // OSC C / D
    EXPECT_EQ(left.sourceLabel(), "Zaded / DCO") << "the left preview shows oscillator 3";
    EXPECT_EQ(right.sourceLabel(), "");
    // Side and pair give the oscillator index: side 0 of pair 1 is 2, side 1 is 3. That is why
    // only the left preview gets the Zaded label.
    EXPECT_EQ(previews::oscillatorOf(0, 1), 2);
    EXPECT_EQ(previews::oscillatorOf(1, 1), 3);
    // Kept as a copy, to be compared once `pair` is back at 0.
    const auto wave = left.referenceWave();
    EXPECT_EQ(wave, tembraSourceReferenceWave(*processor, 2, &left, true, nullptr));
    pair = 0;
    EXPECT_NE(left.referenceWave(), wave) << "oscillator 1 sounds different from the Zaded source";
}
