// The MODULATION page shell through the real processor and editor: the view
// switch, the LFO and ENV page toggles and where they are remembered, and
// the PERFORMANCE learn status the slow timer pass refreshes.
#include "tests/ui/editor/EditorTestKit.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
// Most lookups report a missing control as a plain value (false, or a marker text), so the
// comparison in the test fails and names the control. The two helpers that cannot go on without
// their target fail by themselves: background() throws and press() asserts.
class ModulationPageShell : public EditorFixture
{
protected:
    Tembra3PageBackground& background() const
    {
        // The page is fetched by tab index, so this works whichever tab is current. Only the
        // page's direct children are searched; a background nested deeper would end in the
        // exception below.
        auto* page = editor->getPageTabs().getTabContentComponent(static_cast<int>(Tab::modulation));
        for (auto* child : page->getChildren())
            if (auto* b = dynamic_cast<Tembra3PageBackground*>(child))
                return *b;
        throw std::runtime_error("no MODULATION page background");
    }
    juce::StringArray sectionTitles() const
    {
        // Titles are read afresh on each call and keep the order of the background's sections, so
        // index 0 is the first section of the view that shows now.
        juce::StringArray titles;
        for (const auto& section : background().sections)
            titles.add(section.title);
        return titles;
    }
    // Controls of the MODULATION and PERFORMANCE pages, whichever tab shows.
    juce::Component* control(const juce::String& id) const
    {
        // Both pages are searched through their tab content, because a test may ask for a
        // PERFORMANCE control while MODULATION is the current tab. The fixture's own find() is the
        // fallback for ids on neither page.
        for (auto tab : { Tab::modulation, Tab::performance })
            if (auto* found = tembra::test::editor::findById(
                    *editor->getPageTabs().getTabContentComponent(static_cast<int>(tab)), id))
                return found;
        return find(id);
    }
    bool shown(const juce::String& id) const
    {
        // isVisible() is the control's own flag and ignores hidden parents. A control inside a
        // hidden container, or on a tab that is not current, can therefore still count as shown.
        auto* c = control(id);
        return c != nullptr && c->isVisible();
    }
    void press(const juce::String& id)
    {
        // The handler is called directly, with no mouse event and no change of the toggle state by
        // JUCE. A failed ASSERT leaves only this helper; the calling test runs on.
        auto* button = dynamic_cast<juce::Button*>(control(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->onClick != nullptr) << id;
        button->onClick();
    }
    juce::String text(const juce::String& id) const
    {
        if (auto* label = dynamic_cast<juce::Label*>(control(id)))
            return label->getText();
        if (auto* button = dynamic_cast<juce::Button*>(control(id)))
            return button->getButtonText();
        // The marker carries the id, so a failed text comparison says which control was not found.
        return "<missing " + id + ">";
    }
    bool toggled(const juce::String& id) const
    {
        // A missing button reads as off, so an expected false does not prove that the button
        // exists.
        auto* button = dynamic_cast<juce::Button*>(control(id));
        return button != nullptr && button->getToggleState();
    }
    // The container shown, by its view button's index.
    int shownView() const
    {
        // Exactly one container must be visible. With none or with two visible the count is not 1
        // and the result is -2, which matches no view index.
        int which = -1, count = 0;
        const char* containers[] = { "mod.view.lfo.container", "mod.view.env.container", "mod.view.matrix.container" };
        for (int v = 0; v < 3; ++v)
            if (shown(containers[v]))
            {
                which = v;
                ++count;
            }
        return count == 1 ? which : -2;
    }
    void reopenFromSavedState()
    {
        // The order matters: the state is taken while the old processor lives, the editor is
        // closed before the processor it refers to is replaced, and the state is restored before
        // open() so that the new editor is built from it.
        juce::MemoryBlock saved;
        processor->getStateInformation(saved);
        close();
        processor = std::make_unique<Tembra3AudioProcessor>();
        processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        open();
    }
};

TEST_F(ModulationPageShell, IsTheFourthTabAndSwitchesItsThreeViews)
{
    open();
    EXPECT_EQ(editor->getPageTabs().getTabNames()[static_cast<int>(Tab::modulation)], "MODULATION");
    // The enum value doubles as the index into the tab names and tab contents, so the zero-based 3
    // has to be the fourth tab.
    EXPECT_EQ(static_cast<int>(Tab::modulation), 3);
    EXPECT_EQ(background().title, "MODULATION");

    // `asked` goes to selectModulationView() as it is, while `shown` is the view expected after
    // clamping to 0..2.
    struct Case
    {
        int asked, shown;
        const char* button;
        const char* subtitle;
        const char* firstSection;
    };
    // -3 ends at view 0 and 7 at view 2. The rows run 2, 0, 1, 2, so each row leaves the view the
    // row before it had selected.
    const Case cases[] = {
        { 2, 2, "mod.view.matrix", "Assign modulation sources to sound parameters. 64 routes available.", "MODULATION MATRIX" },
        { -3, 0, "mod.view.lfo", "Shape LFOs. Draw custom shapes in MSEG.", "LFO 1" },
        { 1, 1, "mod.view.env", "ENV 1 / AMP | ENV 2 | ENV 3 | ENV 4", "ENV 1 / AMP" },
        { 7, 2, "mod.view.matrix", "Assign modulation sources to sound parameters. 64 routes available.", "MODULATION MATRIX" },
    };
    for (const auto& c : cases)
    {
        editor->selectModulationView(c.asked);
        EXPECT_EQ(shownView(), c.shown) << c.asked;
        for (auto* button : { "mod.view.lfo", "mod.view.env", "mod.view.matrix" })
            EXPECT_EQ(toggled(button), juce::String(button) == c.button) << c.asked << " " << button;
        EXPECT_EQ(background().subtitle, c.subtitle);
        EXPECT_EQ(sectionTitles()[0], c.firstSection);
        // Each view's page navigation shows only in that view.
        EXPECT_EQ(shown("mod.lfo.nextPage"), c.shown == 0);
        // Since shown() reads the control's own flag, these two checks need the navigation button
        // itself to be hidden, not just the container around it.
        EXPECT_EQ(shown("mod.env.nextPage"), c.shown == 1);
    }

    // The view buttons and the shell's view bar reach the same views.
    press("mod.view.env");
    EXPECT_EQ(shownView(), 1);
    // The ENV view is up at this point, so arriving at view 2 is a real change. This button stays
    // on the MODULATION tab, whereas mod.openMseg below leaves it for the MSEG tab.
    click("mod.mseg.2");
    EXPECT_EQ(editor->getPageTabs().getCurrentTabIndex(), static_cast<int>(Tab::modulation));
    EXPECT_EQ(shownView(), 2);
    press("mod.openMseg");
    EXPECT_EQ(editor->getPageTabs().getCurrentTabIndex(), static_cast<int>(Tab::mseg));
}

TEST_F(ModulationPageShell, LfoPagesToggleAndAreRememberedWithoutAnUndoStep)
{
    open();
    auto& undo = processor->getUndoManager();
    // Both counts are taken before the first press. The descriptions would reveal a new
    // transaction, and the action count would reveal an action slipped into the transaction
    // already open.
    const auto undoSteps = undo.getUndoDescriptions().size();
    const int actions = undo.getNumActionsInCurrentTransaction();

    // The label counts pages from 1 and the stored property from 0: "2 / 2" goes with uiLfoPage 1.
    EXPECT_EQ(text("mod.lfo.page"), "1 / 2  |  LFO 1 - 4");
    press("mod.lfo.nextPage");
    EXPECT_EQ(sectionTitles(), juce::StringArray({ "LFO 5", "LFO 6", "LFO 7", "LFO 8" }));
    EXPECT_EQ(text("mod.lfo.page"), "2 / 2  |  LFO 5 - 8");
    EXPECT_EQ(static_cast<int>(uiState().getProperty("uiLfoPage")), 1);
    EXPECT_TRUE(shown("generator.lfo5.rate"));
    EXPECT_FALSE(shown("generator.lfo1.rate"));

    press("mod.lfo.nextPage"); // with two pages both buttons toggle
    // From page 2, next wraps round to page 1 and previous wraps back to page 2, so LFO 5 to 8
    // show again. The third press, previous from page 2, then ends on page 1.
    press("mod.lfo.previousPage");
    EXPECT_EQ(sectionTitles(), juce::StringArray({ "LFO 5", "LFO 6", "LFO 7", "LFO 8" }));
    press("mod.lfo.previousPage");
    EXPECT_EQ(sectionTitles(), juce::StringArray({ "LFO 1", "LFO 2", "LFO 3", "LFO 4" }));
    EXPECT_EQ(text("mod.lfo.page"), "1 / 2  |  LFO 1 - 4");
    EXPECT_EQ(static_cast<int>(uiState().getProperty("uiLfoPage")), 0);
    EXPECT_TRUE(shown("generator.lfo1.rate"));

    EXPECT_EQ(undo.getUndoDescriptions().size(), undoSteps);
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), actions);
}

TEST_F(ModulationPageShell, StoredPagesOpenTheSecondPageAboveZero)
{
    struct Case
    {
        juce::var stored;
        const char* label;
    };
    // 5 and 1 both open page 2, 0 and -2 both open page 1, and the void value in the last row
    // stands for a property that is absent.
    const Case cases[] = { { 5, "2 / 2  |  LFO 5 - 8" }, { 1, "2 / 2  |  LFO 5 - 8" }, { 0, "1 / 2  |  LFO 1 - 4" },
                           { -2, "1 / 2  |  LFO 1 - 4" }, { {}, "1 / 2  |  LFO 1 - 4" } };
    for (const auto& c : cases)
    {
        // The stored page takes effect when an editor opens, so the old editor is closed before
        // the value changes.
        close();
        // Setting a void value would still leave the property in the tree, so the absent case has
        // to remove it.
        if (c.stored.isVoid())
            uiState().removeProperty("uiLfoPage", nullptr);
        else
            uiState().setProperty("uiLfoPage", c.stored, nullptr);
        open();
        EXPECT_EQ(text("mod.lfo.page"), c.label) << c.stored.toString();
    }
}

TEST_F(ModulationPageShell, EnvPageTwoShowsOnlyTheExtraEnvelopes)
{
    open();
    // Overlays (modulation targets, MIDI learn) keep the visibility their own code gives them.
    auto* envView = control("mod.view.env.container");
    ASSERT_NE(envView, nullptr);
    // The container does not own these two. addChildComponent() leaves both hidden and only one is
    // then shown, so a page switch that showed or hid all children alike would be caught either
    // way.
    juce::Component shownOverlay, hiddenOverlay;
    for (auto* overlay : { &shownOverlay, &hiddenOverlay })
    {
        overlay->getProperties().set("tembraOverlay", true);
        envView->addChildComponent(*overlay);
    }
    shownOverlay.setVisible(true);

    press("mod.view.env");
    EXPECT_TRUE(shown("mod.env.2.knob.0.caption"));
    EXPECT_FALSE(shown("mod.env.extraPage"));
    press("mod.env.nextPage");
    EXPECT_EQ(static_cast<int>(uiState().getProperty("uiEnvPage")), 1);
    // The ENV container stays up; the page toggle changes only what is visible inside it.
    EXPECT_EQ(shownView(), 1);
    EXPECT_EQ(text("mod.env.page"), "2 / 2  |  ENV 5 - 8");
    EXPECT_EQ(background().subtitle, "ENV 5 | ENV 6 | ENV 7 | ENV 8");
    EXPECT_TRUE(shown("mod.env.extraPage"));
    EXPECT_FALSE(shown("mod.env.2.knob.0.caption"));
    EXPECT_FALSE(shown("mod.ampEnvLoop"));
    EXPECT_TRUE(shown("mod.env.nextPage")) << "the page navigation stays";
    EXPECT_TRUE(shownOverlay.isVisible());
    EXPECT_FALSE(hiddenOverlay.isVisible());
    // The way back is checked as well, because bringing the page 1 controls back must not reveal
    // the hidden overlay.
    press("mod.env.previousPage");
    EXPECT_TRUE(shownOverlay.isVisible());
    EXPECT_FALSE(hiddenOverlay.isVisible());
    EXPECT_TRUE(shown("mod.env.2.knob.0.caption"));
    envView->removeChildComponent(&shownOverlay);
    envView->removeChildComponent(&hiddenOverlay);
}

TEST_F(ModulationPageShell, PagesSurviveAStateRoundTripAndReopeningStartsOnLfo)
{
    open();
    press("mod.lfo.nextPage");
    press("mod.view.env");
    press("mod.env.nextPage");
    // The matrix is chosen last, so a remembered view would come back as 2. The pages are restored
    // but the view is not.
    editor->selectModulationView(2);
    reopenFromSavedState();

    EXPECT_EQ(shownView(), 0) << "every opening starts on the LFO view";
    EXPECT_EQ(text("mod.lfo.page"), "2 / 2  |  LFO 5 - 8");
    press("mod.view.env");
    EXPECT_EQ(text("mod.env.page"), "2 / 2  |  ENV 5 - 8");
}

TEST_F(ModulationPageShell, PerformanceStatusShowsLearnStateAndRebuildsOnlyOnChange)
{
    open();
    // Later checks compare against this baseline, so refreshes done while opening do not count.
    const int refreshes = editor->getMacroStripRefreshCount();
    editor->updatePerformanceUi();
    for (int n = 1; n <= 8; ++n)
    {
        EXPECT_EQ(text("macro." + juce::String(n) + ".status"), "No MIDI CC") << n;
        EXPECT_EQ(text("macro." + juce::String(n) + ".learn"), "LEARN") << n;
    }
    EXPECT_EQ(text("perf.learnModCc"), "LEARN MOD CC");
    EXPECT_EQ(editor->getMacroStripRefreshCount(), refreshes) << "names and colours match: nothing rebuilt";

    // Macro indices in the processor start at 0 and those in the control ids at 1, so index 2
    // appears as macro.3.
    processor->setMacroName(2, "Grit");
    editor->updatePerformanceUi();
    EXPECT_EQ(editor->getMacroStripRefreshCount(), refreshes + 1);
    EXPECT_EQ(text("macro.3.caption"), "Grit");
    processor->getMacroState().setMacroColourIndex(5, 7);
    editor->updatePerformanceUi();
    EXPECT_EQ(editor->getMacroStripRefreshCount(), refreshes + 2);
    // A pass without a new change leaves the counter where it was.
    editor->updatePerformanceUi();
    EXPECT_EQ(editor->getMacroStripRefreshCount(), refreshes + 2);

    // Starting to learn does not touch the labels by itself here; they are read after the next
    // updatePerformanceUi(). Index 3 is macro.4.
    processor->beginMacroMidiLearn(3);
    processor->beginModCcMidiLearn();
    editor->updatePerformanceUi();
    EXPECT_EQ(text("macro.4.status"), "Waiting for MIDI CC...");
    EXPECT_EQ(text("macro.4.learn"), "MOVE CC...");
    EXPECT_EQ(text("perf.learnModCc"), "MOVE CC...");
    EXPECT_EQ(text("perf.learnModCc.status"), "Waiting for CC");
    processor->cancelMacroMidiLearn();
    processor->cancelModCcMidiLearn();
}

TEST_F(ModulationPageShell, TheSlowTimerPassRefreshesThePerformanceStatus)
{
    open();
    processor->beginMacroMidiLearn(0);
    // The fixture's clock is moved far enough for the slow pass to be due, and the refresh then
    // has to come from the timer, not from a direct call.
    clock.advance(1000.0);
    editor->timerCallback();
    EXPECT_EQ(text("macro.1.learn"), "MOVE CC...");
    processor->cancelMacroMidiLearn();
}
} // namespace
