// The HOME page in a real window: a press, drag and release on the Ruvoro
// Vovo graph move the Vector base in one undo step. A screenshot is saved
// for review.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

// Passes made-up mouse events straight to the page's own handlers and reads the two Vector
// parameters back in plain units. The page must be showing with its view selected before the
// press, because the points are fixed page coordinates. Press, moves and release form one gesture:
// each event carries the same press position, and the undo description is read after the release.
class HomeVectorDragWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        window.clearContentComponent();
        close();
    }
    tembra::test::window::HostWindow window;
};

TEST_F(HomeVectorDragWindow, ADragOnTheGraphMovesTheVectorBaseInOneUndoStep)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    auto& page = e.getDashboard();
    page.getViduduVozor().startAudio = [] { return false; };
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    runLoopUntil([&] { return page.isShowing(); });
    ASSERT_TRUE(page.isShowing());
    page.selectVectorDisplay(3);
    auto* x = processor->getParameterState().getParameter("vectorX");
    auto* y = processor->getParameterState().getParameter("vectorY");
    processor->getParameterState().getParameter("sceneFactoryMap")->setValueNotifyingHost(0.0f);
    // Both switches are set before the press, so the drag's edit is the latest undo step when its
    // name is checked.
    processor->getParameterState().getParameter("sceneOwnXY")->setValueNotifyingHost(0.0f); // drag the shared position

    // The fractions lie in an area at 509, 160 that is 582 wide and 323 high, so the drag runs
    // from about (741.8, 353.8) to (916.4, 256.9). A change of the page layout must be followed
    // here.
    const juce::Point<float> from { 509.0f + 582.0f * 0.4f, 160.0f + 323.0f * 0.6f },
        to { 509.0f + 582.0f * 0.7f, 160.0f + 323.0f * 0.3f };
    page.mouseDown(tembra::test::mouseEvent(page, from, tembra::test::leftButton, from));
    ASSERT_TRUE(page.isVectorDragging());
    for (int step = 1; step <= 8; ++step)
    {
        // Each step moves about 21.8 px right and 12.1 px up; step 8 lands on the end point.
        const auto p = from + (to - from) * (static_cast<float>(step) / 8.0f);
        page.mouseDrag(tembra::test::mouseEvent(page, p, tembra::test::leftButton, from));
        runLoopUntil([] { return true; });
    }
    page.mouseUp(tembra::test::mouseEvent(page, to, {}, from));
    EXPECT_FALSE(page.isVectorDragging());
    EXPECT_NEAR(x->convertFrom0to1(x->getValue()), 70.0f, 0.05f);
    // Y grows upwards while pixels grow downwards: 0.3 of the height from the top reads as 70.
    EXPECT_NEAR(y->convertFrom0to1(y->getValue()), 70.0f, 0.05f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Move Vector base");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(400); // let the window paint
    tembra::test::window::saveScreen("home_vector_drag_window.png");
}
