// HOME in a real window on Xvfb while a chord sounds and after it stops: the
// frames repaint the oscillator wells and the DEZUV EDU band (its plot alone
// while its caption stays, the caption row too when the caption changes) over
// the page's kept pictures; the wells and the band on screen after those
// frames are what a repaint of the whole page draws.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/home/Tembra3Dashboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using tembra::test::editor::EditorFixture;
using tembra::test::window::ShownInHostWindow;

namespace home_live_frames_window_test
{
void turns(int count)
{
    for (int turn = 0; turn < count; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, juce::Rectangle<int>& where)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
                std::max({ std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                    std::abs(p.getBlue() - q.getBlue()) })
                > 1)
            {
                ++n;
                where = where.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : where.getUnion({ x, y, 1, 1 });
            }
    return n;
}

using HomeLiveFramesWindow = EditorFixture;

TEST_F(HomeLiveFramesWindow, WhileAChordSoundsAndAfterItTheFramesShowWhatAWholeRepaintDraws)
{
    auto& e = open();
    {
        ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        auto& home = e.getDashboard();
        ASSERT_TRUE(home.isShowing());
        turns(10);

        const auto frames = [&](int count, const juce::MidiBuffer& midi = {}) {
            for (int frame = 0; frame < count; ++frame)
            {
                renderBlocks(3, frame == 0 ? midi : juce::MidiBuffer());
                clock.advance(1000.0 / 60.0);
                home.timerCallback();
                e.timerCallback();
                turns(2);
            }
        };
        // The oscillator wells and the DEZUV EDU card's live band (its
        // caption and plot, under the card's title) on screen.
        const auto samePage = [&](const char* when) {
            const auto card = home.dezuvEduBounds();
            std::vector<juce::Rectangle<int>> areas { { card.getX() + 12, card.getY() + 33, card.getWidth() - 24, 83 } };
            for (int i = 0; i < 4; ++i)
                areas.push_back(home.oscillatorGraphBounds(i).expanded(2));
            const auto kept = tembra::screengrab::captureScreen();
            ASSERT_TRUE(kept.isValid());
            // The page's kept pictures dropped too: drawn afresh.
            home.repaint();
            shown.window.repaint();
            turns(10);
            const auto fresh = tembra::screengrab::captureScreen();
            ASSERT_TRUE(fresh.isValid());
            for (const auto& area : areas)
            {
                const auto onScreen = home.localAreaToGlobal(area).getIntersection(kept.getBounds());
                ASSERT_FALSE(onScreen.isEmpty());
                juce::Rectangle<int> where;
                EXPECT_EQ(differingPixels(kept, fresh, onScreen, where), 0)
                    << when << ", " << area.toString() << " within " << where.toString();
            }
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
} // namespace home_live_frames_window_test
