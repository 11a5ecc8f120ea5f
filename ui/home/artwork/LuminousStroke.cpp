// Glowing strokes and rising sparks.
#include "ui/home/artwork/Artwork.h"

#include <cmath>

namespace tembra::ui::artwork
{
namespace
{
constexpr float pi = 3.14159265f;
}

void luminousStroke(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, bool halos)
{
    if (halos)
    {
        // Goes from the widest and faintest layer to the narrowest, so light builds up towards the
        // line: a width of 2 gives glow strokes 21, 10 and 5 wide. Multiplying the alpha keeps the
        // glow of a translucent colour in proportion.
        const std::array<std::pair<float, float>, 3> layers { { { 19.0f, 0.045f }, { 8.0f, 0.12f }, { 3.0f, 0.3f } } };
        for (const auto& [extra, alpha] : layers)
        {
            g.setColour(colour.withMultipliedAlpha(alpha));
            g.strokePath(path, juce::PathStrokeType(width + extra));
        }
    }
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

int sparkCount(int visualQuality, float energy)
{
    if (energy < 0.01f || visualQuality < 1)
        return 0;
    return visualQuality == 1 ? 7 : 18;
}

void sparks(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float time, float energy, int seed, bool halos,
            int visualQuality)
{
    const int count = sparkCount(visualQuality, energy);
    const auto s = static_cast<float>(seed);
    const auto core = colour.interpolatedWith(juce::Colours::white, 0.6f);
    for (int i = 0; i < count; ++i)
    {
        const auto fi = static_cast<float>(i);
        // One rise takes 1 / 0.13, about 7.7 units of time. The golden-ratio step scatters the
        // sparks over the height: at time 0 and seed 0, sparks 0, 1 and 2 stand at 0, 0.618 and
        // 0.236.
        const float raw = 0.13f * time + 0.618034f * fi + 0.13f * s;
        const float p = raw - std::floor(raw);
        // The two swings add up to at most 0.485 of the width to either side, so a spark's centre
        // stays inside the area.
        const float x = area.getCentreX() + area.getWidth() * (0.43f * std::sin(17.13f * fi + 3.1f * s) + 0.055f * std::sin(8.0f * p + time + fi));
        const float y = area.getBottom() - p * area.getHeight();
        // Zero at both ends of the rise, which hides the jump from top to bottom when p wraps.
        const float w = energy * std::sin(pi * p);
        if (halos)
        {
            g.setColour(colour.withAlpha(0.055f * w));
            g.fillEllipse(x - 5.0f, y - 5.0f, 10.0f, 10.0f);
        }
        const float d = 0.7f + 1.4f * w;
        g.setColour(core.withAlpha(0.8f * w));
        g.fillEllipse(x - 0.5f * d, y - 0.5f * d, d, d);
    }
}
} // namespace tembra::ui::artwork
