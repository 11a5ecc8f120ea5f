// HOME's oscillator wells drawn by their worker thread in a real window on
// Xvfb while a chord sounds: each frame the worker finished shows the pixels
// the page draws in place for the same frame, byte for byte, on the 1440 x
// 900 screen (the editor scaled down) and on 1920 x 1080; and closing the
// editor right after a frame was sent, or while one lands, is clean.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tests/window/WorkerFrames.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/home/Tembra3Dashboard.h"

#include <array>

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopTurns;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using tembra::test::window::chordOfEightOn;
using tembra::test::window::firstDifference;

namespace home_well_worker_window_test
{
class HomeWellWorkerWindow : public EditorFixture
{
protected:
    void workerFramesShowTheWellsDrawnInPlace();
};

void HomeWellWorkerWindow::workerFramesShowTheWellsDrawnInPlace()
{
    auto& e = open();
    {
        ShownInHostWindow shown(e);
        auto& home = e.getDashboard();
        ASSERT_TRUE(home.isShowing());
        ASSERT_TRUE(home.hasWellWorker());
        runLoopTurns(10);

        std::array<juce::Rectangle<int>, 4> wells;
        for (int i = 0; i < 4; ++i)
            wells[static_cast<size_t>(i)] = home.localAreaToGlobal(home.oscillatorGraphBounds(i)).expanded(2);
        int framesCompared = 0;
        for (int frame = 0; frame < 24; ++frame)
        {
            renderBlocks(3, frame == 0 ? chordOfEightOn() : juce::MidiBuffer());
            clock.advance(1000.0 / 60.0);
            const auto shownBefore = home.getWellsShownFromWorker();
            home.timerCallback();
            runLoopUntil([&] { return !home.wellWorkerBusy() && home.getWellsShownFromWorker() > shownBefore; });
            runLoopTurns(2);
            if (home.getWellsShownFromWorker() == shownBefore)
                continue; // the frame drew in place (the first, or the pictures were redrawn)
            const auto fromWorker = tembra::screengrab::captureScreen();
            ASSERT_TRUE(fromWorker.isValid());

            // The same frame drawn in place, through the same repaint.
            home.setWellWorker(false);
            home.repaintWells({ true, true, true, true });
            runLoopTurns(3);
            const auto inPlace = tembra::screengrab::captureScreen();
            ASSERT_TRUE(inPlace.isValid());
            home.setWellWorker(true);
            for (const auto& well : wells)
                EXPECT_EQ(firstDifference(fromWorker, inPlace, well.getIntersection(fromWorker.getBounds())), "")
                    << "frame " << frame << ", well " << well.toString();
            ++framesCompared;
        }
        EXPECT_GE(framesCompared, 12);
        EXPECT_GT(home.getWellFramesLanded(), 0u);
    }
    close();
}

TEST_F(HomeWellWorkerWindow, WorkerFramesShowTheWellsDrawnInPlace)
{
    workerFramesShowTheWellsDrawnInPlace();
}

TEST_F(HomeWellWorkerWindow, WorkerFramesShowTheWellsDrawnInPlaceOn1920By1080Screen)
{
    workerFramesShowTheWellsDrawnInPlace();
}

// The editor closes right after a frame went to the worker (it may still be
// drawing), and after the frame landed but before its message ran.
TEST_F(HomeWellWorkerWindow, ClosingTheEditorWhileAFrameIsInFlightIsClean)
{
    for (int turns : { 0, 1, 3 })
    {
        auto& e = open();
        {
            ShownInHostWindow shown(e);
            auto& home = e.getDashboard();
            runLoopTurns(5);
            for (int frame = 0; frame < 4; ++frame)
            {
                renderBlocks(3, frame == 0 ? chordOfEightOn() : juce::MidiBuffer());
                clock.advance(1000.0 / 60.0);
                home.timerCallback();
                runLoopTurns(frame < 3 ? 2 : turns);
            }
            if (turns == 0)
            {
                EXPECT_TRUE(home.wellWorkerBusy());
            }
        }
        close();
        runLoopTurns(2);
    }
}
} // namespace home_well_worker_window_test
