// The Ruvoro Vovo's Surface view in a real window while a chord plays, once
// in the wavetable mesh style and once as the Vuzov Ozoz: each rebuilds its
// picture with the softened mist and leaves a screenshot for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

// Plays a held chord and, for each of two views, steps audio, clock, page timer and painting by
// hand, then reads the page's surface cache to see what was built. The chord has to start before
// the loop, and both passes share it. The cache is read after the frames of a pass, so its values
// belong to the view selected last.
class HomeSurfaceWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        window.clearContentComponent();
        close();
    }
    tembra::test::window::HostWindow window;
};

TEST_F(HomeSurfaceWindow, BothSurfaceStylesRebuildWithTheirMistWhileAChordPlays)
{
    prepare();
    auto& e = open();
    e.setHeadlessShowing(false);
    auto& page = e.getDashboard();
    page.getViduduVozor().startAudio = [] { return false; };
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    runLoopUntil([&] { return page.isShowing(); });
    ASSERT_TRUE(page.isShowing());
    processor->getProjectOptions().setUiVectorAtmosphere(7);

    juce::MidiBuffer chord;
    for (const int note : { 48, 55, 64 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
    // The notes start at the first sample of this block and no note-off follows, so they are still
    // held in the second pass.
    renderBlocks(1, chord);
    for (const auto& [view, style, name] : { std::tuple { 3, false, "home_surface_mesh_window.png" },
                                             std::tuple { 1, true, "home_surface_vuzov_ozoz_window.png" } })
    {
        page.selectVectorDisplay(view);
        // Read after the view is selected, so only builds made during the frames below raise the
        // count.
        const auto before = page.getSurfaceCache().surfaceBuildCount;
        // Eight frames of 40 ms move the test clock on by 320 ms, with 32 audio blocks rendered.
        for (int frame = 0; frame < 8; ++frame)
        {
            renderBlocks(4);
            clock.advance(40.0);
            page.timerCallback();
            page.repaint();
            // repaint() only marks the page as dirty; the painting itself happens while the
            // message loop runs.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        }
        const auto& cache = page.getSurfaceCache();
        EXPECT_GT(cache.surfaceBuildCount, before) << name;
        EXPECT_EQ(cache.surfaceStyleBuilt, style) << name;
        EXPECT_TRUE(cache.mistGlow) << name;
        EXPECT_TRUE(cache.softMistImage.isValid()) << name;
        tembra::test::window::saveScreen(name);
    }
}
