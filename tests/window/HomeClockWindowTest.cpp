// The HOME page in an editor in a real window: the display's v-blank takes
// the frame clock over from the start-up timer, for good (a screenshot is
// saved for review), and its frames at rest leave what a whole repaint draws.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/home/Tembra3Dashboard.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <vector>

using tembra::test::editor::EditorFixture;
using tembra::test::window::differingPixels;
using tembra::test::window::runLoopTurns;
using tembra::test::window::runLoopUntil;

class HomeClockWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        window.clearContentComponent();
        close();
    }
    // Shows the editor at the screen's top left without a title bar and
    // waits until HOME's frames follow the display's v-blank.
    void showUntilVBlankDriven(Tembra3AudioProcessorEditor& e)
    {
        auto& home = e.getDashboard();
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(0);
        window.setContentNonOwned(&e, true);
        window.setTopLeftPosition(0, 0);
        window.setVisible(true);
        runLoopUntil([&] { return home.isShowing() && home.isVBlankDriven(); });
    }

    // Pixels of `area` that differ by more than `tolerance` between the
    // screen now and after a repaint of the whole window (and of `alsoAnew`,
    // whose kept pictures are then drawn anew); `where` takes their box.
    int differingFromAWholeRepaint(std::function<juce::Rectangle<int>(juce::Rectangle<int>)> area, int tolerance,
                                   juce::Rectangle<int>& where, juce::Component* alsoAnew = nullptr)
    {
        const auto kept = tembra::screengrab::captureScreen();
        EXPECT_TRUE(kept.isValid());
        if (alsoAnew != nullptr)
            alsoAnew->repaint();
        window.repaint();
        runLoopTurns(10);
        const auto fresh = tembra::screengrab::captureScreen();
        EXPECT_TRUE(fresh.isValid());
        if (!kept.isValid() || !fresh.isValid())
            return -1;
        return differingPixels(kept, fresh, area(kept.getBounds()), tolerance, where);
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
    showUntilVBlankDriven(e);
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

// On another page HOME's v-blank callback is detached; back on HOME the
// frames come from the v-blank again.
TEST_F(HomeClockWindow, AnotherPageDetachesTheVBlankAndHomeResumesItsFrames)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    e.setClock(nullptr);
    auto& home = e.getDashboard();
    showUntilVBlankDriven(e);
    ASSERT_TRUE(home.frameClockAttached());

    e.showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::modulation));
    runLoopTurns(5);
    EXPECT_FALSE(home.isShowing());
    EXPECT_FALSE(home.frameClockAttached());
    const int framesHidden = home.getRefreshCounts().frames;
    runLoopTurns(20);
    EXPECT_EQ(home.getRefreshCounts().frames, framesHidden) << "no frame while another page shows";

    e.showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::home));
    EXPECT_TRUE(home.frameClockAttached());
    const double before = home.getAnimation().visualClock;
    runLoopUntil([&] { return home.getAnimation().visualClock > before + 0.05; });
    EXPECT_GT(home.getAnimation().visualClock, before) << "frames come from the v-blank again";
    EXPECT_FALSE(home.isTimerRunning());
}

// At rest the v-blank's frames repaint the four corner squares of the turning
// halos at each step of the clock, each copied to the window as a picture of
// its own over the page's kept pictures: the page on screen after them is
// what a repaint of the whole window draws.
TEST_F(HomeClockWindow, AtRestTheHaloFramesShowWhatAWholeRepaintDraws)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    auto& home = e.getDashboard();
    processor->getProjectOptions().setUiVectorAtmosphere(7); // halos on
    processor->getProjectOptions().setUiVisualQuality(2);
    showUntilVBlankDriven(e);
    ASSERT_TRUE(home.isVBlankDriven());
    runLoopTurns(10);

    // The halos turn while the clock runs, a step every 38 ms, then stand:
    // the frames after that repaint nothing.
    const double before = home.getAnimation().visualClock;
    bool cornersAlone = false;
    for (int frame = 0; frame < 20; ++frame)
    {
        clock.advance(16.0);
        runLoopTurns(1);
        cornersAlone = cornersAlone || home.getLastRepaint().cornerHalos;
    }
    ASSERT_GT(home.getAnimation().visualClock, before) << "the halos turned";
    ASSERT_TRUE(cornersAlone) << "the frames repaint the corners alone";
    runLoopTurns(5);
    ASSERT_FALSE(home.getLastRepaint().whole);
    EXPECT_FALSE(home.getLastRepaint().cornerHalos) << "a standing clock turns no halo";

    const float scale = e.getAppliedScale();
    const auto editorArea = e.getScreenBounds();
    const auto page = juce::Rectangle<int>::leftTopRightBottom(editorArea.getX(),
        editorArea.getY() + static_cast<int>(std::ceil(61.0f * scale)), editorArea.getRight(),
        editorArea.getY() + static_cast<int>(std::floor(974.0f * scale)));
    juce::Rectangle<int> where;
    EXPECT_EQ(differingFromAWholeRepaint([&](auto screen) { return page.getIntersection(screen); }, 0, where), 0)
        << "within " << where.toString();
}

// After many accent publishes (the breathing gradient's stops move a level
// at a time, and each publish repaints what reads it) the window shows what
// a repaint of the whole window draws, to a level (a few pixels inside the
// repainted box, under the editor's scale, read a level apart).
TEST_F(HomeClockWindow, AfterAccentPublishesThePageShowsWhatAWholeRepaintDraws)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    processor->getProjectOptions().setUiVectorAtmosphere(0); // nothing turns but the accent
    processor->getProjectOptions().setUiVisualQuality(2);
    showUntilVBlankDriven(e);
    runLoopTurns(10);

    auto* look = dynamic_cast<Tembra3LookAndFeel*>(&e.getLookAndFeel());
    ASSERT_NE(look, nullptr);
    ASSERT_EQ(look->getSkin(), Tembra3SkinId::spectral);
    int changes = 0;
    auto last = look->animatedAccent;
    for (int publish = 0; publish < 150; ++publish)
    {
        clock.advance(60.0);
        runLoopTurns(1);
        if (look->animatedAccent != last)
        {
            ++changes;
            last = look->animatedAccent;
        }
    }
    ASSERT_GE(changes, 3) << "the gradient's stops moved";
    runLoopTurns(5);

    const auto editorArea = e.getScreenBounds();
    juce::Rectangle<int> where;
    EXPECT_EQ(differingFromAWholeRepaint([&](auto screen) { return editorArea.getIntersection(screen); }, 1, where), 0)
        << "within " << where.toString();
}

// Under the editor's scale a repaint's edges fall partway across device
// pixels. Bands of the editor (through the window alone) and of the page
// (through the page's kept pictures too), repainted over and over with
// nothing changed, leave what a whole repaint draws, to the last level.
TEST_F(HomeClockWindow, RepaintsWithEdgesInsidePixelsShowWhatAWholeRepaintDraws)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    processor->getProjectOptions().setUiVectorAtmosphere(0); // nothing turns
    processor->getProjectOptions().setUiVisualQuality(2);
    showUntilVBlankDriven(e);
    runLoopTurns(10);
    auto& home = e.getDashboard();
    const float scale = e.getAppliedScale();
    ASSERT_NE(scale, 1.0f) << "the 1440 x 900 screen scales the editor";

    // Bands 37 x 29 units apart: at a scale of about 0.9 their edges fall
    // at every fraction of a pixel.
    for (int pass = 0; pass < 6; ++pass)
    {
        for (int x = 13; x < home.getWidth(); x += 150)
            home.repaint(x, 0, 37, home.getHeight());
        for (int y = 7; y < home.getHeight(); y += 110)
            home.repaint(0, y, home.getWidth(), 29);
        for (int x = 21; x < e.getWidth(); x += 150)
            e.repaint(x, 0, 37, e.getHeight());
        runLoopTurns(2);
    }
    runLoopTurns(5);
    juce::Rectangle<int> where;
    // The page's pictures drawn anew as well.
    EXPECT_EQ(differingFromAWholeRepaint([&](auto screen) { return e.getScreenBounds().getIntersection(screen); }, 0,
                                         where, &home),
              0)
        << "within " << where.toString();
}

// Over a whole breath of the accent every gradient stop moves, each publish
// repainting only the bands of the controls its moved stops reach: the
// window then shows what a repaint of the whole window draws.
TEST_F(HomeClockWindow, OverAWholeBreathTheAccentBandsShowWhatAWholeRepaintDraws)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    processor->getProjectOptions().setUiVectorAtmosphere(0); // nothing turns but the accent
    processor->getProjectOptions().setUiVisualQuality(2);
    showUntilVBlankDriven(e);
    runLoopTurns(10);

    auto* look = dynamic_cast<Tembra3LookAndFeel*>(&e.getLookAndFeel());
    ASSERT_NE(look, nullptr);
    std::vector<bool> moved(static_cast<std::size_t>(look->animatedAccent.getNumColours()), false);
    auto last = look->animatedAccent;
    for (int publish = 0; publish < 400; ++publish)
    {
        clock.advance(publish % 2 == 0 ? 60.0 : 190.0); // 50 s of the 48 s breath
        runLoopTurns(1);
        for (int i = 0; i < last.getNumColours(); ++i)
            if (look->animatedAccent.getColour(i) != last.getColour(i))
                moved[static_cast<std::size_t>(i)] = true;
        last = look->animatedAccent;
    }
    ASSERT_EQ(std::count(moved.begin(), moved.end(), true), static_cast<long>(moved.size())) << "every stop moved";
    runLoopTurns(5);

    const auto editorArea = e.getScreenBounds();
    juce::Rectangle<int> where;
    // A stop moves a level at a time: a band too narrow leaves pixels a level off.
    EXPECT_EQ(differingFromAWholeRepaint([&](auto screen) { return editorArea.getIntersection(screen); }, 0, where), 0)
        << "within " << where.toString();
}
