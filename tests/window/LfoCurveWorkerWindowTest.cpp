// The MODULATION page's LFO curves drawn by their worker thread in a real
// window on Xvfb while a chord sounds: each frame the worker finished shows
// the pixels the tiles draw on the message thread for the same frame, byte
// for byte, and the trace where the LFO's samples put it, on the 1440 x 900
// screen (the editor scaled down) and on 1920 x 1080; and closing the editor
// while frames are in flight is clean.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tests/window/WorkerFrames.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

#include <algorithm>
#include <cmath>
#include <vector>

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopTurns;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using tembra::test::window::chordOfEightOn;
using tembra::test::window::collectLfoTiles;
using tembra::test::window::firstDifference;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace lfo_curve_worker_window_test
{
bool anyBusy(const std::vector<Tembra3ModuleVisual*>& tiles)
{
    return std::any_of(tiles.begin(), tiles.end(), [](const auto* t) { return t->curveWorkerBusy(); });
}

// A curve's frames shown, and its paints in place and from a frame.
struct CurveCounts
{
    int shown = 0;
    std::uint64_t inPlace = 0, fromFrames = 0;

    static CurveCounts of(const Tembra3ModuleVisual& t)
    {
        return { t.getCurveFramesShown(), t.getCurvePaintsInPlace(), t.getCurveFramePaints() };
    }
    bool paintedSince(const CurveCounts& earlier) const
    {
        return inPlace > earlier.inPlace || fromFrames > earlier.fromFrames;
    }
};

int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
           + std::abs(a.getBlue() - b.getBlue());
}

// Where a few of the LFO's samples fall on screen (between the grid's
// lines) the picture shows the trace: a pixel there, or beside it, is much
// nearer the curve's colour than the well is. "" or what is missing.
juce::String traceMissing(const juce::Image& shot, const Tembra3ModuleVisual& t, const Tembra3Palette& palette)
{
    const auto p = tembra::ui::tiles::lfoPlot(t.getLocalBounds().toFloat());
    const auto samples = t.previewSamples(tembra::ui::tiles::lfoCurvePoints, false);
    const auto prefix = "lfo" + juce::String(t.getIndex() + 1);
    const auto role = palette.roleColour(std::max(tembra::ui::style::modulationAccentRole(prefix), 0));
    const int wellDistance = colourDistance(palette.well, role);
    for (const float fraction : { 0.125f, 0.375f, 0.625f, 0.875f })
    {
        const auto last = static_cast<float>(samples.size() - 1);
        const auto k = static_cast<size_t>(std::lround(fraction * last));
        const juce::Point<float> local { p.plotX + p.plotW * static_cast<float>(k) / last,
                                         p.middle - 0.5f * p.plotH * samples[k] };
        const auto at = t.localPointToGlobal(local).roundToInt();
        int nearest = 1 << 30;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (shot.getBounds().contains(at.x + dx, at.y + dy))
                    nearest = std::min(nearest, colourDistance(shot.getPixelAt(at.x + dx, at.y + dy), role));
        if (nearest * 5 > wellDistance * 2)
            return "sample " + juce::String(static_cast<int>(k)) + " (" + juce::String(samples[k], 3) + ") at "
                   + at.toString() + ": " + shot.getPixelAt(at.x, at.y).toDisplayString(true);
    }
    return {};
}

class LfoCurveWorkerWindow : public EditorFixture
{
protected:
    void workerFramesShowTheCurvesDrawnInPlace();
};

void LfoCurveWorkerWindow::workerFramesShowTheCurvesDrawnInPlace()
{
    auto& e = open();
    {
        ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        e.showEditorPage(static_cast<int>(Tab::modulation));
        click("mod.view.lfo");
        runLoopTurns(10);
        std::vector<Tembra3ModuleVisual*> tiles;
        collectLfoTiles(e, tiles);
        ASSERT_EQ(tiles.size(), 4u);

        int framesCompared = 0;
        for (int frame = 0; frame < 24; ++frame)
        {
            renderBlocks(3, frame == 0 ? chordOfEightOn() : juce::MidiBuffer());
            clock.advance(16.0);
            std::vector<CurveCounts> before;
            for (const auto* t : tiles)
                before.push_back(CurveCounts::of(*t));
            e.timerCallback();
            // Until every curve whose frame landed has painted since.
            runLoopUntil(
                [&]
                {
                    for (size_t k = 0; k < tiles.size(); ++k)
                        if (const auto now = CurveCounts::of(*tiles[k]);
                            now.shown > before[k].shown && !now.paintedSince(before[k]))
                            return false;
                    return !anyBusy(tiles);
                });
            runLoopTurns(2);
            // The curves whose frame came from the worker and was copied
            // (the others drew in place: the first frames, a full repaint,
            // a curve reaching the footer's text).
            std::vector<size_t> fromWorkerTiles;
            for (size_t k = 0; k < tiles.size(); ++k)
                if (const auto now = CurveCounts::of(*tiles[k]); now.shown == before[k].shown + 1
                    && now.inPlace == before[k].inPlace && now.fromFrames > before[k].fromFrames)
                    fromWorkerTiles.push_back(k);
            if (fromWorkerTiles.empty())
                continue;
            const auto fromWorker = tembra::screengrab::captureScreen();
            ASSERT_TRUE(fromWorker.isValid());

            // The same frame drawn on the message thread, through a repaint
            // of the same curves.
            std::vector<CurveCounts> captured;
            for (const auto k : fromWorkerTiles)
            {
                captured.push_back(CurveCounts::of(*tiles[k]));
                tiles[k]->setCurveWorker(false);
                tiles[k]->repaintCurve();
            }
            runLoopUntil(
                [&]
                {
                    for (size_t j = 0; j < fromWorkerTiles.size(); ++j)
                        if (!CurveCounts::of(*tiles[fromWorkerTiles[j]]).paintedSince(captured[j]))
                            return false;
                    return true;
                });
            runLoopTurns(2);
            const auto inPlace = tembra::screengrab::captureScreen();
            ASSERT_TRUE(inPlace.isValid());
            for (const auto k : fromWorkerTiles)
            {
                auto* t = tiles[k];
                t->setCurveWorker(true);
                EXPECT_EQ(t->getCurveFramesShown(), before[k].shown + 2) << "the frame drew on the message thread";
                EXPECT_EQ(t->getCurvePaintsInPlace(), before[k].inPlace) << "and its paint copied it";
                const auto area = t->getScreenBounds().getIntersection(fromWorker.getBounds());
                EXPECT_EQ(firstDifference(fromWorker, inPlace, area), "")
                    << "frame " << frame << ", LFO " << t->getIndex() + 1 << " " << area.toString();
                EXPECT_EQ(traceMissing(fromWorker, *t, e.getTembraLookAndFeel().getPalette()), "")
                    << "frame " << frame << ", LFO " << t->getIndex() + 1;
                ++framesCompared;
            }
        }
        EXPECT_GE(framesCompared, 24);
        EXPECT_TRUE(std::all_of(tiles.begin(), tiles.end(), [](auto* t) { return t->isAnimated(); }));
    }
    close();
}

TEST_F(LfoCurveWorkerWindow, WorkerFramesShowTheCurvesDrawnInPlace)
{
    workerFramesShowTheCurvesDrawnInPlace();
}

TEST_F(LfoCurveWorkerWindow, WorkerFramesShowTheCurvesDrawnInPlaceOn1920By1080Screen)
{
    workerFramesShowTheCurvesDrawnInPlace();
}

// The editor closes right after frames went to the workers (they may still
// be drawing), and after they landed but before their messages ran.
TEST_F(LfoCurveWorkerWindow, ClosingTheEditorWhileFramesAreInFlightIsClean)
{
    for (int turns : { 0, 1, 3 })
    {
        auto& e = open();
        {
            ShownInHostWindow shown(e);
            e.showEditorPage(static_cast<int>(Tab::modulation));
            click("mod.view.lfo");
            runLoopTurns(5);
            std::vector<Tembra3ModuleVisual*> tiles;
            collectLfoTiles(e, tiles);
            for (int frame = 0; frame < 4; ++frame)
            {
                renderBlocks(3, frame == 0 ? chordOfEightOn() : juce::MidiBuffer());
                clock.advance(16.0);
                e.timerCallback();
                runLoopTurns(frame < 3 ? 2 : turns);
            }
            if (turns == 0)
            {
                EXPECT_TRUE(anyBusy(tiles));
            }
        }
        close();
        runLoopTurns(2);
    }
}
} // namespace lfo_curve_worker_window_test
