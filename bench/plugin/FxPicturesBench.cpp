// One paint of the FX performance panel's pictures at the panel's full size
// (1047 x 228) and full quality with a live light: the Tap Field with 64 taps
// (every tap lit near the transient) and the reverb scene (Hall at diffusion
// 1, 18 rays; Plate, 18 lines). Software renderer into an image, headless;
// each figure is the median of batches of 20 paints divided by 20.
#include "bench/plugin/BenchSupport.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/fx/pictures/FxResponsePicture.h"
#include "ui/fx/pictures/ReverbScene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

using namespace tembra::bench;

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    juce::Image image(juce::Image::ARGB, 1047, 228, true);
    const juce::Rectangle<float> area { 0.0f, 0.0f, 1047.0f, 228.0f };
    tembra::ui::FxResponseLight light;
    light.input = 0.6f;
    light.output = 0.7f;
    light.flare = 1.0f;
    light.flareAge = 0.05f;
    light.mix = 1.0f;
    light.quality = 2;

    const std::map<juce::String, float> tap { { "TapFieldP7", 64.0f }, { "TapFieldP1", 120.0f }, { "TapFieldP2", 60.0f } };
    const auto read = [&](const juce::String& name) {
        const auto it = tap.find(name);
        return it != tap.end() ? it->second : 0.0f;
    };
    constexpr int batch = 20;
    const auto perPaint = [](double batchMs) { return batchMs / batch; };
    const double tapField = measure("Tap Field, 64 taps, 1047 x 228, quality 2 (x20)", 15, [&] {
        juce::Graphics g(image);
        for (int i = 0; i < batch; ++i)
        {
            light.time += 0.016f;
            tembra::ui::paintFxResponse(g, area, palette, 31, read, light, 120.0);
        }
    });
    std::printf("Tap Field: %.3f ms per paint\n", perPaint(tapField));

    for (int mode : { 1, 2 })
    {
        tembra::ui::ReverbSceneState scene;
        scene.mode = mode;
        scene.diffusion = 1.0f;
        scene.decay = 4.5f;
        scene.size = 0.8f;
        scene.preDelay = 30.0f;
        const double ms = measure(mode == 1 ? "reverb scene, Hall, 1047 x 228, quality 2 (x20)"
                                            : "reverb scene, Plate, 1047 x 228, quality 2 (x20)",
                                  15, [&] {
                                      juce::Graphics g(image);
                                      for (int i = 0; i < batch; ++i)
                                      {
                                          light.time += 0.016f;
                                          tembra::ui::paintReverbScene(g, area, palette, scene, light);
                                      }
                                  });
        std::printf("reverb scene (%s): %.3f ms per paint\n", mode == 1 ? "Hall" : "Plate", perPaint(ms));
    }
    return 0;
}
