// Page and workspace navigation, driven through the real editor's buttons:
// the arrows, the nine targets, the remembered sub-pages, the hidden page
// chooser and the source views.
#include "tests/ui/editor/EditorTestKit.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
// Turns a Tab into the page index that the tab component and showEditorPage use. The chooser's
// item ID is this index plus 1, because a juce::ComboBox keeps ID 0 for "nothing selected".
constexpr int tabOf(Tab tab) { return static_cast<int>(tab); }
} // namespace

// Opens the editor before each test, so the bodies start with a live one and read its state back
// through component IDs.
class EditorNavigation : public EditorFixture
{
protected:
    void SetUp() override { open(); }

    int tab() const { return editor->getPageTabs().getCurrentTabIndex(); }
    // The IDs of the target buttons that are on.
    juce::StringArray targetsOn() const
    {
        juce::StringArray on;
        // These are target numbers, not tab indices: several tabs can light the same target. An ID
        // that finds no button is skipped, so it shows as a missing entry in the list.
        for (int page : tembra::ui::navigation::pages)
            if (auto* b = dynamic_cast<juce::Button*>(find("nav.detail." + juce::String(page))); b != nullptr && b->getToggleState())
                on.add(b->getComponentID());
        return on;
    }
    juce::ComboBox& chooser() const { return *dynamic_cast<juce::ComboBox*>(find("nav.editors")); }
};

// The arrows step by target, not by tab: wavetable, synth, character and sourceSetup belong to one
// target, so "next" leads from each of them to modulation. The first two rows wrap round the ends,
// home back to output and output on to home.
TEST_F(EditorNavigation, ArrowsStepThroughTheTargetsAndWrap)
{
    struct Case
    {
        Tab from;
        const char* arrow;
        Tab expected;
    };
    const Case cases[] = {
        { Tab::home, "nav.previousPage", Tab::output },     { Tab::output, "nav.nextPage", Tab::home },
        { Tab::wavetable, "nav.nextPage", Tab::modulation }, { Tab::synth, "nav.nextPage", Tab::modulation },
        { Tab::character, "nav.nextPage", Tab::modulation }, { Tab::sourceSetup, "nav.nextPage", Tab::modulation },
        { Tab::home, "nav.nextPage", Tab::character },      { Tab::filters, "nav.previousPage", Tab::modulation },
    };
    for (const auto& c : cases)
    {
        editor->showEditorPage(tabOf(c.from));
        // Confirms the starting page, so that a mismatch after the click is down to the arrow.
        ASSERT_EQ(tab(), tabOf(c.from));
        click(c.arrow);
        EXPECT_EQ(tab(), tabOf(c.expected)) << "from tab " << tabOf(c.from) << " " << c.arrow;
        // Exactly one target is on, the chooser follows the page, the editor names the target.
        const auto on = targetsOn();
        // Must hold before on[0] is read. None or two lit targets end the test with the lit IDs in
        // the message.
        ASSERT_EQ(on.size(), 1) << on.joinIntoString(",");
        EXPECT_EQ(on[0], "nav.detail." + juce::String(editor->navigationPage()));
        EXPECT_EQ(chooser().getSelectedId(), tab() + 1);
        EXPECT_TRUE(editor->getProperties().contains("workspaceKey"));
    }
}

// Fourteen tabs share nine targets, so target and view bar are checked separately. For example,
// synth lights nav.detail.6 like the other source pages but shows no view bar, and modulation and
// mseg share nav.detail.3 while only mseg shows mod.view.
TEST_F(EditorNavigation, EveryPageLightsItsOneTargetAndOnlyItsViewBar)
{
    struct Case
    {
        Tab tab;
        const char* target;
        const char* viewBar; // nullptr: none
    };
    const Case cases[] = {
        { Tab::home, "nav.detail.0", nullptr },          { Tab::wavetable, "nav.detail.6", "source.view" },
        { Tab::synth, "nav.detail.6", nullptr },         { Tab::modulation, "nav.detail.3", nullptr },
        { Tab::mseg, "nav.detail.3", "mod.view" },       { Tab::routing, "nav.detail.5", "vector.view" },
        { Tab::character, "nav.detail.6", "source.view" }, { Tab::fx, "nav.detail.7", nullptr },
        { Tab::performance, "nav.detail.8", "perform.view" }, { Tab::arpSeq, "nav.detail.9", nullptr },
        { Tab::output, "nav.detail.10", nullptr },       { Tab::filters, "nav.detail.11", nullptr },
        { Tab::sourceSetup, "nav.detail.6", "source.view" }, { Tab::voiceKeyboard, "nav.detail.8", "perform.view" },
    };
    for (const auto& c : cases)
    {
        editor->showEditorPage(tabOf(c.tab));
        // Comparing the whole list also catches a target left on from the previous row.
        EXPECT_EQ(targetsOn(), juce::StringArray(c.target)) << "tab " << tabOf(c.tab);
        // Checks all four bars for each tab, so a bar that fails to hide counts as well. The null
        // test comes first, so the names are compared only when a bar is expected.
        for (const char* bar : { "source.view", "perform.view", "vector.view", "mod.view" })
            EXPECT_EQ(visible(bar), c.viewBar != nullptr && juce::String(bar) == c.viewBar) << "tab " << tabOf(c.tab) << " " << bar;
        // The header art strip hides only on the plain HOME page.
        EXPECT_EQ(visible("workspace.header.wave"), c.tab != Tab::home);
    }
}

TEST_F(EditorNavigation, SourceViewFiveActsAndIsRememberedAsView0)
{
    editor->showSourceWorkspace(2, false); // FM first, so view 0 has to change something
    ASSERT_EQ(editor->getCharacterView(), 2);
    editor->showSourceWorkspace(5, false);
    EXPECT_EQ(tab(), tabOf(Tab::character));
    // View 5 is not kept as 5: it becomes view 0 with character view 3, and the ENGINE button
    // lights instead of FM.
    EXPECT_EQ(editor->getSourceWorkspaceView(), 0);
    EXPECT_EQ(editor->getCharacterView(), 3);
    EXPECT_TRUE(dynamic_cast<juce::Button*>(find("source.view.engine"))->getToggleState());
    EXPECT_FALSE(dynamic_cast<juce::Button*>(find("source.view.fm"))->getToggleState());

    // SOURCES returns to the remembered view; each view reaches its page.
    struct Case
    {
        int view;
        Tab page;
        const char* on;
    };
    // Each page serves two views, so the tab alone cannot tell them apart; the stored view and the
    // lit button do.
    const Case cases[] = { { 1, Tab::wavetable, "source.view.table" },     { 6, Tab::wavetable, "source.view.instruments" },
                           { 3, Tab::sourceSetup, "source.view.unison" },  { 4, Tab::sourceSetup, "source.view.layers" },
                           { 2, Tab::character, "source.view.fm" },        { 0, Tab::character, "source.view.engine" } };
    for (const auto& c : cases)
    {
        editor->showSourceWorkspace(c.view, false);
        // Leaves for another target first, so that the click has to restore the view from memory
        // and not merely stay on it.
        editor->showEditorPage(tabOf(Tab::fx));
        click("nav.detail.6");
        EXPECT_EQ(tab(), tabOf(c.page)) << "view " << c.view;
        EXPECT_EQ(editor->getSourceWorkspaceView(), c.view);
        EXPECT_TRUE(dynamic_cast<juce::Button*>(find(c.on))->getToggleState()) << c.on;
    }
}

TEST_F(EditorNavigation, PageChooserOpensAPageAndIgnoresNothingSelected)
{
    chooser().setSelectedId(tabOf(Tab::fx) + 1, juce::sendNotificationSync);
    ASSERT_EQ(tab(), tabOf(Tab::fx));
    // ID 0 is how a ComboBox reports an empty selection. Taken as ID minus 1 it would mean page
    // -1, so it has to be ignored.
    chooser().setSelectedId(0, juce::sendNotificationSync);
    EXPECT_EQ(tab(), tabOf(Tab::fx));
    EXPECT_EQ(targetsOn(), juce::StringArray("nav.detail.7"));
    // Out-of-range pages change nothing either.
    editor->showEditorPage(-1);
    // tabCount is one past the last valid index, the upper edge matching the -1 above.
    editor->showEditorPage(Tembra3AudioProcessorEditor::tabCount);
    EXPECT_EQ(tab(), tabOf(Tab::fx));
}

// Each part goes to a sub-page, leaves for another target and comes back through the target
// button, so the page reached has to come from memory.
TEST_F(EditorNavigation, TargetsReturnToTheirRememberedSubPage)
{
    // MSEG, another target, MOD: back on MSEG; MODULATION through the chooser resets it.
    click("nav.detail.3");
    click("mod.mseg.3");
    ASSERT_EQ(tab(), tabOf(Tab::mseg));
    click("nav.detail.7");
    click("nav.detail.3");
    EXPECT_EQ(tab(), tabOf(Tab::mseg));
    // Choosing the main page outright replaces the remembered MSEG. Without the detour through
    // nav.detail.9 the last click would not show which of the two is remembered.
    chooser().setSelectedId(tabOf(Tab::modulation) + 1, juce::sendNotificationSync);
    click("nav.detail.9");
    click("nav.detail.3");
    EXPECT_EQ(tab(), tabOf(Tab::modulation));

    // VOICE / KEYBOARD is remembered by PERFORM.
    click("nav.detail.8");
    click("perform.view.voice");
    click("nav.detail.0");
    click("nav.detail.8");
    EXPECT_EQ(tab(), tabOf(Tab::voiceKeyboard));

    // SCENES / SURFACE: HOME shows plain HOME, VECTOR returns to the scenes.
    click("nav.detail.5");
    ASSERT_EQ(tab(), tabOf(Tab::routing));
    // The scenes share the home tab, so the tab index cannot tell them from plain HOME. The vector
    // flag and the lit target make the difference, and both are checked from here on.
    click("vector.view.scenes");
    EXPECT_EQ(tab(), tabOf(Tab::home));
    EXPECT_TRUE(editor->isVectorWorkspaceActive());
    EXPECT_EQ(targetsOn(), juce::StringArray("nav.detail.5"));
    // The tab is already home, so this click has to clear the vector state even though the page
    // index does not change.
    click("nav.detail.0");
    EXPECT_FALSE(editor->isVectorWorkspaceActive());
    EXPECT_EQ(targetsOn(), juce::StringArray("nav.detail.0"));
    click("nav.detail.5");
    EXPECT_EQ(tab(), tabOf(Tab::home));
    EXPECT_TRUE(editor->isVectorWorkspaceActive());
    EXPECT_TRUE(dynamic_cast<juce::Button*>(find("vector.view.scenes"))->getToggleState());
    // Replaces the remembered scenes, after which VECTOR leads back to the routing page.
    click("vector.view.motion");
    click("nav.detail.7");
    click("nav.detail.5");
    EXPECT_EQ(tab(), tabOf(Tab::routing));
}

TEST_F(EditorNavigation, AFocusCallbackReenteringTheSourceSelectionIsIgnored)
{
    std::vector<int> told;
    // The callback answers the selection of 1 by selecting 3 while the first call is still
    // running. The nested call must be dropped: the source stays 1 and the callback is told
    // exactly once.
    editor->onWorkspaceSourceFocus = [&](int oscillator) {
        told.push_back(oscillator);
        editor->selectWorkspaceSource(3); // a panel answering with its own focus callback
    };
    editor->selectWorkspaceSource(1);
    EXPECT_EQ(editor->getWorkspaceSource(), 1);
    EXPECT_EQ(told, std::vector<int>({ 1 }));
    EXPECT_EQ(static_cast<int>(editor->getProperties()["workspaceOscillator"]), 1);

    // The guard is down again afterwards, and the oscillator is clamped.
    editor->onWorkspaceSourceFocus = nullptr;
    // The callback has to be gone here: its nested selection was also 3, so only without it does a
    // 3 prove that 9 was clamped.
    editor->selectWorkspaceSource(9);
    EXPECT_EQ(editor->getWorkspaceSource(), 3);
}
