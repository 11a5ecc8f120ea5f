// Both ENV pages of the MODULATION page in a real window on Xvfb: the page
// buttons swap the four envelope cards for the extra envelopes panel, whose
// timer runs while it shows, and a screenshot of each page is saved to the
// build folder for a reviewer.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;

using EnvelopePagesWindow = EditorFixture;

TEST_F(EnvelopePagesWindow, PageButtonsSwapTheCardsForTheExtraEnvelopes)
{
    auto& e = open();
    {
        const ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        e.showEditorPage(static_cast<int>(Tab::modulation));
        e.selectModulationView(1);
        auto* cards = find("mod.env1.attackMs");
        auto* extra = find("mod.env.extraPage");
        ASSERT_NE(cards, nullptr);
        ASSERT_NE(extra, nullptr);
        runLoopUntil([&] { return cards->isShowing(); });
        runLoopUntil([] { return false; });
        const auto output = juce::File(TEMBRA_TEST_OUTPUT_DIR);
        auto shot = tembra::screengrab::captureScreen();
        ASSERT_TRUE(shot.isValid());
        tembra::screengrab::savePng(shot, output.getChildFile("window_mod_env_page1.png"));

        auto* next = dynamic_cast<juce::Button*>(find("mod.env.nextPage"));
        ASSERT_NE(next, nullptr);
        next->triggerClick();
        runLoopUntil([&] { return extra->isShowing(); });
        EXPECT_TRUE(extra->isShowing());
        EXPECT_FALSE(cards->isShowing());
        EXPECT_TRUE(find("mod.env.graph5")->isShowing());
        runLoopUntil([] { return false; });
        shot = tembra::screengrab::captureScreen();
        ASSERT_TRUE(shot.isValid());
        tembra::screengrab::savePng(shot, output.getChildFile("window_mod_env_page2.png"));

        next->triggerClick();
        runLoopUntil([&] { return cards->isShowing(); });
        EXPECT_TRUE(cards->isShowing());
    }
    close();
}
