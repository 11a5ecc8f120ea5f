// HOME in a real window on Xvfb while a chord sounds and after it stops: the
// frames repaint the oscillator wells, the DEZUV EDU band (its plot alone
// while its caption stays, the caption row too when the caption changes) and
// the envelope's playback cursor over the page's kept pictures; the whole
// page on screen after those frames is what a repaint of the whole window
// draws, on the 1440 x 900 screen (the editor scaled down) and on 1920 x 1080.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/home/Tembra3Dashboard.h"

#include <algorithm>
#include <cmath>
#include <vector>

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopTurns;
using tembra::test::window::ShownInHostWindow;

namespace home_live_frames_window_test
{
// The patches where two screens differ by more than a level in a channel:
// each patch's bounds, its pixel count and its largest difference.
juce::String differingPatches(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    const int w = area.getWidth(), h = area.getHeight();
    std::vector<int> level(static_cast<size_t>(w * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto p = a.getPixelAt(area.getX() + x, area.getY() + y), q = b.getPixelAt(area.getX() + x, area.getY() + y);
            level[static_cast<size_t>(y * w + x)] = std::max({ std::abs(p.getRed() - q.getRed()),
                std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue()) });
        }
    juce::String patches;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start)
    {
        if (level[static_cast<size_t>(start)] <= 1)
            continue;
        juce::Rectangle<int> bounds;
        int count = 0, largest = 0;
        stack.assign(1, start);
        largest = level[static_cast<size_t>(start)];
        level[static_cast<size_t>(start)] = -largest;
        while (!stack.empty())
        {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % w, y = i / w;
            ++count;
            largest = std::max(largest, -level[static_cast<size_t>(i)]);
            bounds = bounds.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : bounds.getUnion({ x, y, 1, 1 });
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (const int nx = x + dx, ny = y + dy; nx >= 0 && ny >= 0 && nx < w && ny < h)
                        if (auto& l = level[static_cast<size_t>(ny * w + nx)]; l > 1)
                        {
                            l = -l;
                            stack.push_back(ny * w + nx);
                        }
        }
        if (patches.length() < 2000)
            patches << " [" << (bounds + area.getPosition()).toString() << ": " << count << " px, " << largest << " levels]";
    }
    return patches;
}

class HomeLiveFramesWindow : public EditorFixture
{
protected:
    void framesShowWhatAWholeRepaintDraws();
};

void HomeLiveFramesWindow::framesShowWhatAWholeRepaintDraws()
{
    auto& e = open();
    {
        ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        auto& home = e.getDashboard();
        ASSERT_TRUE(home.isShowing());
        runLoopTurns(10);

        const auto frames = [&](int count, const juce::MidiBuffer& midi = {}) {
            for (int frame = 0; frame < count; ++frame)
            {
                renderBlocks(3, frame == 0 ? midi : juce::MidiBuffer());
                clock.advance(1000.0 / 60.0);
                home.timerCallback();
                e.timerCallback();
                runLoopTurns(2);
            }
        };
        // The whole page on screen.
        const auto samePage = [&](const char* when) {
            // The wells' worker's last frame landed and was painted.
            tembra::test::window::runLoopUntil([&] { return !home.wellWorkerBusy(); });
            runLoopTurns(2);
            const auto kept = tembra::screengrab::captureScreen();
            ASSERT_TRUE(kept.isValid());
            // The page's kept pictures dropped too: drawn afresh.
            home.repaint();
            shown.window.repaint();
            runLoopTurns(10);
            const auto fresh = tembra::screengrab::captureScreen();
            ASSERT_TRUE(fresh.isValid());
            const auto onScreen = home.getScreenBounds().getIntersection(kept.getBounds());
            ASSERT_FALSE(onScreen.isEmpty());
            EXPECT_EQ(differingPatches(kept, fresh, onScreen), "") << when;
        };

        juce::MidiBuffer chord8, release;
        for (int k = 0; k < 8; ++k)
        {
            chord8.addEvent(juce::MidiMessage::noteOn(1, 36 + (k * 7) % 60, static_cast<juce::uint8>(100)), 0);
            release.addEvent(juce::MidiMessage::noteOff(1, 36 + (k * 7) % 60), 0);
        }
        frames(12, chord8);
        EXPECT_TRUE(home.getLastRepaint().liveBand);
        EXPECT_TRUE(home.getLastRepaint().animatedAreas);
        samePage("while the chord sounds");

        // The release dies away, the scope falls silent and the telemetry goes
        // stale: the caption turns back to the preview's.
        frames(1, release);
        for (int k = 0; k < 1000 && processor->getLoadStatistics().activeVoices > 0; ++k)
            frames(1);
        EXPECT_EQ(processor->getLoadStatistics().activeVoices, 0);
        frames(30);
        samePage("after the chord");
    }
    close();
}

TEST_F(HomeLiveFramesWindow, WhileAChordSoundsAndAfterItTheFramesShowWhatAWholeRepaintDraws)
{
    framesShowWhatAWholeRepaintDraws();
}

TEST_F(HomeLiveFramesWindow, WhileAChordSoundsAndAfterItTheFramesShowWhatAWholeRepaintDrawsOn1920By1080Screen)
{
    framesShowWhatAWholeRepaintDraws();
}
} // namespace home_live_frames_window_test
