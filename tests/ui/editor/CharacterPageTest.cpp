// The CHARACTER page as the SOURCES workspace: which view the sources bar
// and SYNTH's ENGINES / FM show, the header each leaves, and that the page
// shows nothing of its own beside the lab or the source rack.
#include "tests/ui/sources/SourcePanelTestKit.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/PageBackgrounds.h"
#include "ui/sources/Tembra3OscillatorLabPanel.h"
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

using Tab = Tembra3AudioProcessorEditor::Tab;
using tembra::test::sources::SourcePanelFixture;

namespace
{
// Checks what the CHARACTER page shows after each way of reaching it: opening the tab, choosing a
// source view or clicking SYNTH's ENGINES button. The fixture reads the page's visible children
// and the titles kept by its background component. Two panels share the page, the lab and the
// source rack, and one of them is visible at a time. They are built on first use, so the
// state-loading test has to check and load before it opens the page. Titles depend on the layout
// pass as well as on the view.
constexpr const char* sourcesText = "Independent source A-D, complete engine details, tuning and waveform shaping.";
constexpr const char* fmText = "Four FM operators, independent SHARED / OWN bank and selected source.";
} // namespace

// The editor in a headless window, so that its pages count as showing.
class CharacterPage : public SourcePanelFixture
{
protected:

    juce::Component& page() { return *editor->getPageTabs().getTabContentComponent(static_cast<int>(Tab::character)); }

    // Found by type among the direct children; throws when there is none, so callers need no null
    // check.
    Tembra3PageBackground& background()
    {
        for (auto* child : page().getChildren())
            if (auto* found = dynamic_cast<Tembra3PageBackground*>(child))
                return *found;
        throw std::runtime_error("no page background");
    }

    // What the page shows besides its background.
    juce::StringArray shownChildren()
    {
        juce::StringArray shown;
        // Tests the visible flag, not whether the page itself is on screen. A leftover visible
        // component would add an entry and break the exact comparisons below.
        for (auto* child : page().getChildren())
            if (child->isVisible() && child != &background())
                shown.add(child->getComponentID());
        return shown;
    }

    void expectHeader(const char* subtitle)
    {
        EXPECT_EQ(background().title, "SOURCES");
        EXPECT_EQ(background().subtitle, subtitle);
        // With sections the background would show more than the title and subtitle.
        EXPECT_TRUE(background().sections.empty());
    }

    // Dereferenced without a check, like the rack below, so a test has to show the panel first.
    Tembra3OscillatorLabPanel& lab() { return *editor->getOscillatorLab(); }
    Tembra3SourceArchitecturePanel& sources() { return *editor->getSourcePanel(); }
};

TEST_F(CharacterPage, TheFirstVisitShowsTheSourceRack)
{
    editor->showEditorPage(static_cast<int>(Tab::character));
    // View 3 is the source rack; 1, further down, is the lab's engine view.
    EXPECT_EQ(editor->getCharacterView(), 3);
    EXPECT_TRUE(sources().isRackMode());
    EXPECT_TRUE(sources().isShowing());
    // The lab gets the same rectangle in the next test, so switching views does not move the
    // content.
    EXPECT_EQ(sources().getBounds(), juce::Rectangle<int>(20, 110, 1560, 790));
    EXPECT_EQ(shownChildren(), juce::StringArray("tone.sourceDetails"));
    expectHeader(sourcesText);
}

TEST_F(CharacterPage, TheSourcesBarSwitchesBetweenFmOperatorsAndTheRack)
{
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::fm), false);
    // Choosing a source view also brings the CHARACTER tab to the front.
    EXPECT_EQ(editor->getPageTabs().getCurrentTabIndex(), static_cast<int>(Tab::character));
    EXPECT_TRUE(lab().isShowing());
    EXPECT_TRUE(lab().isFmMode());
    EXPECT_EQ(lab().getBounds(), juce::Rectangle<int>(20, 110, 1560, 790));
    EXPECT_EQ(shownChildren(), juce::StringArray("tone.sourceLab"));
    expectHeader(fmText);

    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::engine), false);
    EXPECT_TRUE(sources().isShowing());
    // The lab is hidden, not removed, so it can still be asked for its state.
    EXPECT_FALSE(lab().isVisible());
    expectHeader(sourcesText);
}

TEST_F(CharacterPage, SynthsEnginesButtonShowsTheLabsEngineView)
{
    // Starts in FM mode, so the button has to switch the lab back and not merely show it as it was
    // left.
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::fm), false);
    editor->showEditorPage(static_cast<int>(Tab::synth));
    click("synth.sourceEngines");
    EXPECT_EQ(editor->getPageTabs().getCurrentTabIndex(), static_cast<int>(Tab::character));
    EXPECT_EQ(editor->getCharacterView(), 1);
    EXPECT_TRUE(lab().isShowing());
    EXPECT_FALSE(lab().isFmMode());
    EXPECT_EQ(shownChildren(), juce::StringArray("tone.sourceLab"));
    // The lab's engine view carries the same subtitle as the rack; only FM has its own.
    expectHeader(sourcesText);
}

TEST_F(CharacterPage, ARefreshWithoutALayoutPassNamesTheView)
{
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::fm), false);
    // The refresh writes the view's own title and subtitle. The workspace header returns with the
    // next layout pass, so code that refreshes needs a resized() after it to show SOURCES.
    editor->refreshCharacterView();
    EXPECT_EQ(background().title, "TONE / CHARACTER");
    EXPECT_EQ(background().subtitle, "Shape four operators with ratios, envelopes, feedback and index modulation.");
    editor->resized();
    expectHeader(fmText);
}

TEST_F(CharacterPage, TheVisualTickKeepsTheLabsSourcePicturesCurrent)
{
    editor->showEditorPage(static_cast<int>(Tab::synth));
    click("synth.sourceEngines");
    // Uses up repaints still pending from opening the page, so the count below starts from rest.
    editor->updateVisualFeedback();
    const int before = lab().sourceRepaintCount(2);
    editor->updateVisualFeedback();
    EXPECT_EQ(lab().sourceRepaintCount(2), before);

    auto* drift = processor->getParameterState().getParameter(processor->getOscillatorSourceParameterId(2, "Drift"));
    // Picks a value far from the current one, so the parameter surely changes: above 5 it goes to
    // 1, otherwise to 9. The setter takes a normalised value, hence the conversion.
    drift->setValueNotifyingHost(drift->convertTo0to1(drift->convertFrom0to1(drift->getValue()) > 5.0f ? 1.0f : 9.0f));
    editor->updateVisualFeedback();
    // Exactly one more: the tick repaints the changed source once.
    EXPECT_EQ(lab().sourceRepaintCount(2), before + 1);
}

// The lab and the rack are built when the page first shows one of them; a
// state loaded into the open editor before that is what they show.
TEST_F(CharacterPage, AStateLoadedBeforeTheFirstVisitIsWhatTheRackAndLabShow)
{
    using tembra::test::editor::findById;
    // Looks the panels up by ID, because lab() and sources() would dereference a panel that is not
    // built yet.
    EXPECT_EQ(findById(page(), "tone.sourceDetails"), nullptr);
    EXPECT_EQ(findById(page(), "tone.sourceLab"), nullptr);

    juce::MemoryBlock saved;
    setPlain("osc2CoarseSemitones", 5.0f);
    setPlain("coarseSemitones", -3.0f);
    processor->getStateInformation(saved);
    // Zeroed after saving, so that 5 and -3 can come back only through the loaded state.
    setPlain("osc2CoarseSemitones", 0.0f);
    setPlain("coarseSemitones", 0.0f);
    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    // Lets messages posted by the load be handled before the page is opened.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    editor->showEditorPage(static_cast<int>(Tab::character));
    EXPECT_EQ(findById(page(), "tone.sourceLab"), nullptr); // the rack's view needs no lab
    ASSERT_TRUE(sources().isShowing());
    // The first source's parameter has no number in its ID and the second uses osc2. The third was
    // never set and stays 0, which shows that the values reach the right cells.
    EXPECT_EQ(dial(*sources().rackCell(0), "coarse").knob.getValue(), -3.0);
    EXPECT_EQ(dial(*sources().rackCell(1), "coarse").knob.getValue(), 5.0);
    EXPECT_EQ(dial(*sources().rackCell(2), "coarse").knob.getValue(), 0.0);

    // A load while the rack is built and hidden reaches it too.
    editor->showEditorPage(static_cast<int>(Tab::home));
    // Back to 0 while the home page is shown, so the 5 at the end must come from the second load.
    setPlain("osc2CoarseSemitones", 0.0f);
    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // Opens FM first, which builds the lab after the load, then returns to the rack built earlier.
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::fm), false);
    ASSERT_TRUE(lab().isShowing());
    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::engine), false);
    // Lets the rack catch up before its dial is read.
    settle(sources());
    EXPECT_EQ(dial(*sources().rackCell(1), "coarse").knob.getValue(), 5.0);
}
