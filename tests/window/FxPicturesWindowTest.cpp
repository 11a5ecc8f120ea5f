// The FX pictures in a real window (Xvfb): a board of response pictures and
// the reverb scene, animated by a light that moves between frames; a
// screenshot of the screen is saved for review.
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/fx/pictures/FxResponsePicture.h"
#include "ui/fx/pictures/ReverbScene.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;

namespace
{
// Holds its own light and paint count, so a test can change the light between two frames and tell
// from the count that a new frame was drawn.
class PictureBoard : public juce::Component
{
public:
    PictureBoard() { setSize(1080, 640); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(palette.background);
        const int types[] = { 15, 19, 31, 33, 22, 17 };
        for (int i = 0; i < 6; ++i)
        {
            // Three columns and two rows with 5 units between cells: index 4 gives column 1 and
            // row 1, so type 22 is drawn at x 365, y 185.
            const juce::Rectangle<float> cell { 10.0f + 355.0f * static_cast<float>(i % 3), 10.0f + 175.0f * static_cast<float>(i / 3),
                                                350.0f, 170.0f };
            const auto& entry = tembra::expandedFxSpec(types[i]);
            // Catalogue defaults, 0 for everything else.
            const auto read = [&entry](const juce::String& name) {
                // Parameter names count from one, so controls[0] answers to the entry's id
                // followed by P1.
                for (int k = 0; k < entry.controlCount; ++k)
                    if (name == juce::String(entry.id) + "P" + juce::String(k + 1))
                        return entry.controls[static_cast<std::size_t>(k)].defaultValue;
                return 0.0f;
            };
            tembra::ui::paintFxResponse(g, cell, palette, types[i], read, light, 120.0);
        }
        tembra::ui::ReverbSceneState scene;
        scene.mode = 1;
        scene.decay = 4.0f;
        scene.diffusion = 0.8f;
        // The second row of cells ends at y 355 and the scene starts at 370, so neither covers the
        // other.
        tembra::ui::paintReverbScene(g, { 10.0f, 370.0f, 1047.0f, 228.0f }, palette, scene, light);
        ++paints;
    }

    Tembra3Palette palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    tembra::ui::FxResponseLight light;
    int paints = 0;
};
} // namespace

TEST(FxPicturesWindow, PicturesPaintInAWindowAndFollowTheLight)
{
    // Declared before the window, which does not own it, so the window is destroyed first.
    PictureBoard board;
    board.light.input = 0.5f;
    board.light.output = 0.6f;
    board.light.flare = 0.8f;
    board.light.flareAge = 0.2f;
    board.light.mix = 0.7f;
    board.light.quality = 2;
    HostWindow window;
    window.setUsingNativeTitleBar(true);
    window.setContentNonOwned(&board, true);
    window.setTopLeftPosition(0, 0);
    window.setVisible(true);
    runLoopUntil([&] { return board.isShowing() && board.paints > 0; });
    ASSERT_TRUE(board.isShowing());
    ASSERT_GT(board.paints, 0);

    // repaint only marks the board dirty and the paint comes later from the message loop, so the
    // count is taken first and the wait is for it to grow.
    const auto before = board.paints;
    board.light.time += 0.5f;
    board.repaint();
    runLoopUntil([&] { return board.paints > before; });
    EXPECT_GT(board.paints, before);

    const auto shot = tembra::screengrab::captureScreen();
    ASSERT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("fx_pictures_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();
    // Something lit shows where the first picture is.
    const auto topLeft = board.getScreenPosition();
    // Samples every fourth pixel of a box inside the first cell, 30 rows of 78, offset by the
    // board's place on the screen because the capture has screen coordinates.
    int lit = 0;
    for (int y = 40; y < 160; y += 4)
        for (int x = 30; x < 340; x += 4)
            lit += shot.getPixelAt(topLeft.x + x, topLeft.y + y).getBrightness() > 0.45f ? 1 : 0;
    EXPECT_GT(lit, 0);

    window.clearContentComponent();
    runLoopUntil([] { return false; });
}
