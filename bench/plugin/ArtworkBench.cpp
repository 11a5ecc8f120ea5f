// One frame of the Spectral mist (all atmosphere bits) and of Prism Rain
// (halos, a flash) at visual quality 4 over a 638 x 379 area, the prism atlas
// built beforehand. Budget: one frame at 60 Hz.
#include "bench/plugin/BenchSupport.h"
#include "ui/home/artwork/Artwork.h"

#include <cmath>

using namespace tembra::bench;

int main()
{
    const juce::Rectangle<int> area { 0, 0, 638, 379 };
    juce::Image target(juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    std::array<float, 128> scope {};
    for (std::size_t i = 0; i < scope.size(); ++i)
        scope[i] = 0.5f * std::sin(0.2f * static_cast<float>(i));
    const std::array<float, 3> bands { 0.6f, 0.4f, 0.3f };
    juce::Image mist, atlas;
    tembra::ui::artwork::buildPrismAtlas(atlas);

    float time = 1.0f;
    const double mistMs = measure("Spectral mist, quality 4", 60, [&] {
        juce::Graphics g(target);
        g.fillAll(juce::Colours::black);
        tembra::ui::artwork::spectralMist(g, area, mist, bands, scope, time += 0.016f, 0.7f, 0.3f, 0.5f, 0.5f, 4, 7);
    });
    reportBudget("Spectral mist, quality 4", mistMs, 16.7);
    const double rainMs = measure("Prism Rain, quality 4", 60, [&] {
        juce::Graphics g(target);
        g.fillAll(juce::Colours::black);
        tembra::ui::artwork::prismRain(g, area, atlas, bands, time += 0.016f, 0.7f, 0.5f, true, 4);
    });
    reportBudget("Prism Rain, quality 4", rainMs, 16.7);
    return 0;
}
