// The Ruvoro Vovo card in a real window, once per view while notes play:
// each view paints through the window's own repaint path, counts its paints
// where the view keeps statistics, and leaves a screenshot for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

class HomeVectorViewsWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        window.clearContentComponent();
        close();
    }
    tembra::test::window::HostWindow window;
};

TEST_F(HomeVectorViewsWindow, EveryViewPaintsInAWindow)
{
    prepare();
    auto& e = open();
    e.setHeadlessShowing(false);
    auto& page = e.getDashboard();
    page.getViduduVozor().startAudio = [] { return false; };
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    runLoopUntil([&] { return page.isShowing(); });
    ASSERT_TRUE(page.isShowing());
    processor->getParameterState().getParameter("vectorMotionEnabled")->setValueNotifyingHost(1.0f);

    juce::MidiBuffer chord;
    for (const int note : { 48, 55, 64 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
    renderBlocks(1, chord);
    for (int view = 1; view <= 12; ++view)
    {
        page.selectVectorDisplay(view);
        const auto before = page.getVectorDrawCount();
        for (int frame = 0; frame < 6; ++frame)
        {
            renderBlocks(4);
            clock.advance(33.0);
            page.timerCallback();
            page.repaint();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        }
        if (view != 4 && view != 5) // the live-test views keep no paint statistics
        {
            EXPECT_GT(page.getVectorDrawCount(), before) << "view " << view;
        }
        tembra::test::window::saveScreen(("home_vector_view_window_" + juce::String(view).paddedLeft('0', 2) + ".png").toRawUTF8());
    }
}
