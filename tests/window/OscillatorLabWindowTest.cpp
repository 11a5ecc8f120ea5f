// The oscillator lab inside the editor in a real window (Xvfb): both views
// show and a screenshot of each is saved for review; the help button opens
// a message box whose text is the button's tooltip.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/sources/Tembra3OscillatorLabPanel.h"

#include <optional>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using tembra::test::window::runLoopUntil;
using tembra::test::window::saveScreen;
using tembra::test::window::ShownInHostWindow;

namespace
{
juce::AlertWindow* openAlertWindow()
{
    // Matches by type alone, visible or not, and returns the alert furthest back if several are
    // open.
    auto& desktop = juce::Desktop::getInstance();
    for (int k = 0; k < desktop.getNumComponents(); ++k)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(k)))
            return alert;
    return nullptr;
}
} // namespace

using OscillatorLabWindow = EditorFixture;

TEST_F(OscillatorLabWindow, ShowsBothViewsAndItsHelp)
{
    auto& e = open();
    // The lab belongs to the test: adding it to the editor links the two but passes on no
    // ownership.
    Tembra3OscillatorLabPanel lab(*processor);
    e.addAndMakeVisible(lab);
    lab.setBounds(20, 110, 1560, 790);
    // Held in an optional so that the window can be closed by hand below, while the lab and the
    // editor both still exist.
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(lab.isShowing());
    processor->selectOscillatorEngineChoice(1, 2); // Vintage
    processor->selectOscillatorEngineChoice(3, 5); // FM
    // The engine choices reach the panel through an asynchronous update, so the test first waits
    // until none is pending. The next wait has a condition that is never true and so runs its full
    // length, which gives the panel time to paint.
    runLoopUntil([&] { return !lab.isUpdatePending(); });
    runLoopUntil([] { return false; });
    EXPECT_TRUE(findById(lab, "tone.source.osc4SourceLabel")->isShowing());
    saveScreen("oscillator_lab_engines_window.png");

    lab.setMode(true);
    runLoopUntil([] { return false; });
    EXPECT_TRUE(lab.envelopeEditor(3).isShowing());
    saveScreen("oscillator_lab_fm_window.png");

    auto* help = dynamic_cast<juce::Button*>(findById(lab, "tone.source.help"));
    ASSERT_NE(help, nullptr);
    help->triggerClick();
    runLoopUntil([] { return openAlertWindow() != nullptr; });
    auto* alert = openAlertWindow();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Oscillators and FM");
    // The alert joins title and message with a full stop and a space, so the expected text is
    // "Oscillators and FM. " followed by the tooltip.
    EXPECT_EQ(alert->getDescription(), alert->getName() + ". " + help->getTooltip()) << "its message is the tooltip";
    EXPECT_EQ(alert->getNumButtons(), 1);
    runLoopUntil([] { return false; }); // let the box paint
    saveScreen("oscillator_lab_help_window.png");
    // Becomes null when the alert is deleted, so the wait below proves that the box is destroyed
    // and not merely hidden, without touching a dangling pointer.
    juce::Component::SafePointer<juce::AlertWindow> alive(alert);
    alert->exitModalState(0);
    runLoopUntil([&] { return alive == nullptr; });
    EXPECT_EQ(alive, nullptr);

    // The order matters: the window closes first, then the lab leaves the editor, and the last
    // wait lets queued messages run while both are still alive.
    shown.reset();
    e.removeChildComponent(&lab);
    runLoopUntil([] { return false; });
}
