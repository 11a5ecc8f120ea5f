// The Terrain view and each VIZER mode in a real window while a chord plays:
// each paints through the window's own repaint path, the Live Wave Terrain
// draws its ridge picture from the measured bands, and each leaves a
// screenshot for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/home/Tembra3Dashboard.h"

#include <algorithm>

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

class HomeTerrainVizerWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        window.clearContentComponent();
        close();
    }
    // Plays and paints a few frames through the window.
    void frames(Tembra3Dashboard& page, int count)
    {
        for (int frame = 0; frame < count; ++frame)
        {
            renderBlocks(4);
            clock.advance(33.0);
            page.timerCallback();
            page.repaint();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        }
    }
    tembra::test::window::HostWindow window;
};

TEST_F(HomeTerrainVizerWindow, TheTerrainAndEveryVizerModePaintInAWindow)
{
    prepare();
    auto& e = open();
    e.setHeadlessShowing(false);
    auto& page = e.getDashboard();
    page.getViduduVozor().startAudio = [] { return false; };
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    runLoopUntil([&] { return page.isShowing(); });
    ASSERT_TRUE(page.isShowing());

    juce::MidiBuffer chord;
    for (const int note : { 45, 57, 64, 71 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
    renderBlocks(1, chord);

    page.selectVectorDisplay(2);
    auto before = page.getVectorDrawCount();
    frames(page, 8);
    EXPECT_GT(page.getVectorDrawCount(), before) << "Terrain";
    tembra::test::window::saveScreen("home_terrain_window.png");

    auto* modes = dynamic_cast<juce::ComboBox*>(tembra::test::editor::findById(page, "home.vector.vizerMode"));
    ASSERT_NE(modes, nullptr);
    page.selectVectorDisplay(10);
    for (int mode = 1; mode <= 7; ++mode)
    {
        modes->setSelectedId(mode, juce::sendNotificationSync);
        before = page.getVectorDrawCount();
        frames(page, 8);
        EXPECT_GT(page.getVectorDrawCount(), before) << "VIZER mode " << mode;
        tembra::test::window::saveScreen(("home_vizer_window_mode_" + juce::String(mode) + ".png").toRawUTF8());
    }
    EXPECT_GT(page.getLiveTerrainBuildCount(), 0u);
    EXPECT_GT(*std::max_element(page.getTerrainBands().levels().begin(), page.getTerrainBands().levels().end()), 0.05f);
}
