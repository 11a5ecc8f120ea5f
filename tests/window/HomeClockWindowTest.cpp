// The HOME page in an editor in a real window: the display's v-blank takes
// the frame clock over from the start-up timer, for good. A screenshot is
// saved for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/home/Tembra3Dashboard.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

class HomeClockWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        window.clearContentComponent();
        close();
    }
    tembra::test::window::HostWindow window;
};

TEST_F(HomeClockWindow, TheVBlankTakesOverFromTheStartUpTimer)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    e.setClock(nullptr); // the real clock: v-blanks advance display time
    auto& home = e.getDashboard();
    EXPECT_TRUE(home.isTimerRunning());
    window.setUsingNativeTitleBar(false);
    window.setTitleBarHeight(0);
    window.setContentNonOwned(&e, true);
    window.setTopLeftPosition(0, 0);
    window.setVisible(true);
    runLoopUntil([&] { return home.isShowing() && home.isVBlankDriven(); });
    ASSERT_TRUE(home.isVBlankDriven());
    EXPECT_EQ(home.getProperties()["nativeVBlankClock"], juce::var(true));
    EXPECT_FALSE(home.isTimerRunning()) << "the timer stops for good";

    const double before = home.getAnimation().visualClock;
    runLoopUntil([&] { return home.getAnimation().visualClock > before + 0.05; });
    EXPECT_GT(home.getAnimation().visualClock, before) << "frames keep coming from the v-blank";
    EXPECT_FALSE(home.isTimerRunning());
    EXPECT_GE(static_cast<int>(home.getProperties()["displayFps"]), 15);
    tembra::screengrab::savePng(tembra::screengrab::captureScreen(),
                                juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("home_window.png"));
}
