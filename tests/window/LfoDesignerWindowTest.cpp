// The LFO designer opened from an LFO card's SHAPE button in a real window
// (Xvfb): it shows above the editor at its size, a screenshot is saved for
// review, and closing the editor takes the pop-over with it.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "tests/support/TestPaths.h"

#include <optional>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;

using LfoDesignerWindow = EditorFixture;

TEST_F(LfoDesignerWindow, ShapeOpensTheDesignerWhichClosesWithTheEditor)
{
    auto& e = open();
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(e.isShowing());
    e.showEditorPage(static_cast<int>(Tab::modulation));

    auto* shape = dynamic_cast<juce::Button*>(find("generator.lfo2.shapeDesign"));
    ASSERT_NE(shape, nullptr);
    runLoopUntil([&] { return shape->isShowing(); });
    shape->triggerClick();
    runLoopUntil([&] { return findById(e.getInspectorHost(), "lfo.spectrum.design") != nullptr; });
    auto* panel = findById(e.getInspectorHost(), "lfo.spectrum.design");
    ASSERT_NE(panel, nullptr);
    runLoopUntil([&] { return panel->isShowing(); });
    EXPECT_TRUE(panel->isShowing());
    EXPECT_EQ(panel->getWidth(), 540);
    EXPECT_EQ(panel->getHeight(), 704);
    runLoopUntil([] { return false; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("window_lfo_designer_2.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

    juce::Component::SafePointer<juce::Component> alive(panel);
    shown.reset();
    close();
    EXPECT_EQ(alive.getComponent(), nullptr);
    runLoopUntil([] { return false; });
}
