// One paint of the arcade game's panel during play: the whole panel, and the
// moving region alone (what a running frame repaints most of the time), at
// 1000 x 600 on world 8 (portals, cubes and swaps) with the ball in flight,
// two extra balls, capsules, shots and a burst of sparks. Software renderer
// into an image, headless; each figure is the median of batches of 20 frames
// (one model step and one paint each) divided by 20.
#include "bench/plugin/BenchSupport.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/game/Tembra3ViduduVozorPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace tembra::bench;

int main()
{
    ScratchUserData userData;
    juce::ScopedJuceInitialiser_GUI gui;
    Tembra3LookAndFeel lnf;
    juce::Component host;
    host.setLookAndFeel(&lnf);
    host.setSize(1000, 600);
    Tembra3ViduduVozorPanel panel(userData.folder.getChildFile("vidudu-vozor.json"));
    panel.startAudio = [] { return false; };
    host.addChildComponent(panel);
    panel.setBounds(host.getLocalBounds());
    host.setVisible(true);
    panel.setHeadlessRoot(&host);
    panel.open();

    auto& m = panel.getModelForTest();
    m.level = 8;
    m.buildLevel();
    m.launched = true;
    m.lives = 9;
    for (int k = 0; k < 2; ++k)
    {
        m.extraBalls[static_cast<size_t>(k)] = m.ball;
        m.extraBalls[static_cast<size_t>(k)].alive = true;
        m.extraBalls[static_cast<size_t>(k)].vx = 0.3f - 0.5f * static_cast<float>(k);
    }
    for (int k = 0; k < 4; ++k)
        m.capsules[static_cast<size_t>(k)] = { 0.2f + 0.2f * static_cast<float>(k), 0.4f, k * 3, true };
    m.laserTimer = 30.0f;
    panel.begin();

    juce::Image image(juce::Image::ARGB, 1000, 600, true);
    const auto frame = [&](bool movingOnly) {
        const auto g = Tembra3ViduduVozorPanel::courtGeometry(1000, 600, false);
        panel.movePaddle(g.x + panel.getModel().ball.x * g.width);
        if (panel.isPaused())
            panel.begin();
        panel.advance(1.0 / 120.0);
        juce::Graphics gr(image);
        if (movingOnly)
            gr.reduceClipRegion(panel.movingBounds());
        panel.paintEntireComponent(gr, true);
    };
    for (int i = 0; i < 60; ++i)
        frame(false); // warm the court picture and the glyph caches

    constexpr int batch = 20;
    const double whole = measure("game panel, whole, 1000 x 600 (x20)", 25, [&] {
        for (int i = 0; i < batch; ++i)
            frame(false);
    });
    const double moving = measure("game panel, moving region (x20)", 25, [&] {
        for (int i = 0; i < batch; ++i)
            frame(true);
    });
    std::printf("whole panel: %.3f ms per running frame\n", whole / batch);
    std::printf("moving region (%s): %.3f ms per running frame\n", panel.movingBounds().toString().toRawUTF8(), moving / batch);
    host.setLookAndFeel(nullptr);
    return 0;
}
