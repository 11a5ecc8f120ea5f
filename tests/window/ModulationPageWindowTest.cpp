// The MODULATION page in a real window on Xvfb: the view buttons switch the
// shown view through real clicks, and a screenshot of each view is saved to
// the build folder for a reviewer.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;

using ModulationPageWindow = EditorFixture;

TEST_F(ModulationPageWindow, ViewButtonsSwitchTheShownViewInAWindow)
{
    auto& e = open();
    {
        const ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        e.showEditorPage(static_cast<int>(Tab::modulation));

        const char* views[] = { "mod.view.env", "mod.view.matrix", "mod.view.lfo" };
        for (const auto* view : views)
        {
            auto* button = dynamic_cast<juce::Button*>(find(view));
            ASSERT_NE(button, nullptr);
            auto* container = find(juce::String(view) + ".container");
            ASSERT_NE(container, nullptr);
            button->triggerClick();
            runLoopUntil([&] { return container->isShowing(); });
            EXPECT_TRUE(container->isShowing()) << view;
            EXPECT_TRUE(button->getToggleState()) << view;
            runLoopUntil([] { return false; });
            const auto shot = tembra::screengrab::captureScreen();
            ASSERT_TRUE(shot.isValid());
            tembra::screengrab::savePng(shot, juce::File(TEMBRA_TEST_OUTPUT_DIR)
                                                  .getChildFile("window_" + juce::String(view).replace(".", "_") + ".png"));
        }
    }
    close();
}
