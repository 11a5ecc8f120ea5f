// The ARP / SEQ page's MELODIES and NOTE CLIP buttons in a real window
// (Xvfb): a click opens each pop-over above the editor at its size, a
// screenshot of the screen is saved for review, and the close button
// closes it.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"

#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/pages/Tembra3MelodyPanel.h"

#include <optional>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;

using MelodyPopOverWindow = EditorFixture;

TEST_F(MelodyPopOverWindow, OpensFromTheArpSeqPageAndClosesFromItsButton)
{
    auto& e = open();
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(e.isShowing());
    e.showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::arpSeq));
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
        runLoopUntil([&] { return findById(e.getInspectorHost(), c.panel) != nullptr; });
        auto* panel = findById(e.getInspectorHost(), c.panel);
        ASSERT_NE(panel, nullptr) << c.panel;
        auto* box = panel->findParentComponentOfClass<juce::CallOutBox>();
        ASSERT_NE(box, nullptr);
        juce::Component::SafePointer<juce::Component> boxAlive(box);
        runLoopUntil([&] { return panel->isShowing(); });
        EXPECT_EQ(panel->getWidth(), c.width);
        EXPECT_EQ(panel->getHeight(), c.height);
        runLoopUntil([] { return false; });

        const auto shot = tembra::screengrab::captureScreen();
        EXPECT_FALSE(shot.isNull());
        const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile(c.screenshot);
        EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

        juce::Button* close = nullptr;
        for (auto* child : panel->getChildren())
            if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == "X")
                close = b;
        ASSERT_NE(close, nullptr);
        close->triggerClick();
        runLoopUntil([&] { return boxAlive == nullptr || !boxAlive->isVisible(); });
        EXPECT_TRUE(boxAlive == nullptr || !boxAlive->isVisible());
    }
    shown.reset();
    runLoopUntil([] { return false; });
}
