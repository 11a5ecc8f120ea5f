// The ARP / SEQ page's MELODIES and NOTE CLIP buttons in a real window
// (Xvfb): a click opens each pop-over above the editor at its size, a
// screenshot of the screen is saved for review, and the close button
// closes it.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/PopOverClose.h"
#include "tests/window/WindowTestKit.h"
#include "ui/pages/Tembra3MelodyPanel.h"

#include <optional>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using tembra::test::window::expectShowsAtSizeAndCloses;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;

using MelodyPopOverWindow = EditorFixture;

// Runs both pop-overs through the same steps, one after the other in one editor: click the page's
// button, wait for the panel in the inspector host, find its call-out box and X button, then hand
// all of them to the shared check of size, screenshot and closing.
TEST_F(MelodyPopOverWindow, OpensFromTheArpSeqPageAndClosesFromItsButton)
{
    auto& e = open();
    // Held in an optional so the test can end the window's life itself, before its body returns.
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(e.isShowing());
    e.showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::arpSeq));
    // Looks the button up on every turn, testing for null first, since it may not exist yet when
    // the wait begins.
    runLoopUntil([&] { return find("seq.melodies") != nullptr && find("seq.melodies")->isShowing(); });

    struct Case
    {
        const char* button;
        const char* panel;
        int width, height;
        const char* screenshot;
    };
    const Case cases[] = { { "seq.melodies", "seq.melodies.panel", 640, 400, "melodies_popover_window.png" },
                           { "performance.noteClip.open", "performance.noteClip", 760, 370, "note_clip_popover_window.png" } };
    for (const auto& c : cases)
    {
        auto* button = dynamic_cast<juce::Button*>(find(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        button->triggerClick();
        // triggerClick only posts the click, so the panel can appear no sooner than a later turn
        // of the message loop.
        runLoopUntil([&] { return findById(e.getInspectorHost(), c.panel) != nullptr; });
        auto* panel = findById(e.getInspectorHost(), c.panel);
        ASSERT_NE(panel, nullptr) << c.panel;
        auto* box = panel->findParentComponentOfClass<juce::CallOutBox>();
        ASSERT_NE(box, nullptr);
        juce::Button* close = nullptr;
        // Only direct children of the panel are searched, by their text; a panel without an X
        // button there fails the assertion below.
        for (auto* child : panel->getChildren())
            if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == "X")
                close = b;
        ASSERT_NE(close, nullptr);
        expectShowsAtSizeAndCloses(*panel, *box, c.width, c.height, c.screenshot, *close);
    }
    shown.reset();
    runLoopUntil([] { return false; });
}
