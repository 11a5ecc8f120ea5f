// The MODULATION page's LFO tiles in a real window on Xvfb while a chord
// animates them: the frames (their curves drawn by the tiles' worker)
// repaint only the tiles (and the header's meter), and the editor leaves its
// fill out under the page's opaque background; the page on screen after
// those frames, once the last ones landed, is what a repaint of the whole
// window draws (within 1 a channel: at this screen's fractional scale a
// couple of the curves' edge pixels round one step apart between the two).
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tests/window/WorkerFrames.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using tembra::test::editor::EditorFixture;
using tembra::test::window::differingPixels;
using tembra::test::window::runLoopTurns;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using tembra::test::window::collectLfoTiles;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace modulation_frames_window_test
{
class ModulationFramesWindow : public EditorFixture
{
protected:
    // Plays `frames` ticks of a chord on the LFO view, then compares the
    // window's page and each tile with a repaint of the whole window.
    void framesShowWhatAWholeRepaintDraws(int frames);
};

void ModulationFramesWindow::framesShowWhatAWholeRepaintDraws(int frames)
{
    auto& e = open();
    {
        ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        e.showEditorPage(static_cast<int>(Tab::modulation));
        click("mod.view.lfo");
        runLoopTurns(10);

        juce::MidiBuffer chord8;
        for (int k = 0; k < 8; ++k)
            chord8.addEvent(juce::MidiMessage::noteOn(1, 36 + (k * 7) % 60, static_cast<juce::uint8>(100)), 0);
        renderBlocks(1, chord8);
        for (int frame = 0; frame < frames; ++frame)
        {
            renderBlocks(3);
            clock.advance(16.0);
            e.timerCallback();
            runLoopTurns(2);
        }
        std::vector<Tembra3ModuleVisual*> tiles;
        collectLfoTiles(e, tiles);
        ASSERT_FALSE(tiles.empty());
        EXPECT_TRUE(std::all_of(tiles.begin(), tiles.end(), [](auto* t) { return t->isAnimated(); }));
        // The last tick's curves land from their worker and are painted.
        runLoopUntil([&] { return std::none_of(tiles.begin(), tiles.end(), [](auto* t) { return t->curveWorkerBusy(); }); });
        runLoopTurns(2);
        EXPECT_TRUE(std::all_of(tiles.begin(), tiles.end(), [](auto* t) { return t->getCurveFramesShown() > 0; }));

        // The editor on screen between the header (its meter falls between
        // the two pictures) and the footer.
        const float scale = e.getAppliedScale();
        const auto editorArea = e.getScreenBounds();
        const auto page = juce::Rectangle<int>::leftTopRightBottom(editorArea.getX(),
            editorArea.getY() + static_cast<int>(std::ceil(61.0f * scale)), editorArea.getRight(),
            editorArea.getY() + static_cast<int>(std::floor(974.0f * scale)));
        const auto kept = tembra::screengrab::captureScreen();
        ASSERT_TRUE(kept.isValid());
        shown.window.repaint();
        runLoopTurns(10);
        const auto fresh = tembra::screengrab::captureScreen();
        ASSERT_TRUE(fresh.isValid());
        juce::Rectangle<int> where;
        EXPECT_EQ(differingPixels(kept, fresh, page.getIntersection(kept.getBounds()), 1, where), 0)
            << "within " << where.toString();
        for (auto* tile : tiles)
        {
            const auto area = tile->getScreenBounds().getIntersection(kept.getBounds());
            EXPECT_EQ(differingPixels(kept, fresh, area, 1, where), 0)
                << "LFO " << tile->getIndex() + 1 << " within " << where.toString();
        }
    }
    close();
}
TEST_F(ModulationFramesWindow, WhileAChordAnimatesTheLfoTilesTheFramesShowWhatAWholeRepaintDraws)
{
    framesShowWhatAWholeRepaintDraws(12);
}

// A frame that moves only the phase repaints where the curve was and where
// it is now: over 2.5 s the slow LFO's curve rises and falls within its
// plot, so a frame that repainted only the new curve's place would leave
// the old one's glow behind; the rest of the page (knobs, labels, the
// background between the tiles) stays as a whole repaint draws it.
TEST_F(ModulationFramesWindow, AsTheCurvesMoveForSecondsTheFramesLeaveNothingOfTheOldOnesBehind)
{
    framesShowWhatAWholeRepaintDraws(160);
}

} // namespace modulation_frames_window_test
