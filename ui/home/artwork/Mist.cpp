// The MIST layer under the terrain: one soft blob and five strands per band.
#include "ui/home/artwork/Artwork.h"

#include <cmath>

namespace tembra::ui::artwork
{
namespace
{
constexpr float pi = 3.14159265f;
} // namespace

void prepareMistBuffer(juce::Image& image, juce::Rectangle<int> area)
{
    // Integer division drops the remainder: a side of 103 gives 25, and one of 11 gives 2.
    const int w = area.getWidth() / 4 < 3 ? 2 : area.getWidth() / 4;
    const int h = area.getHeight() / 4 < 3 ? 2 : area.getHeight() / 4;
    if (!image.isValid() || image.getWidth() != w || image.getHeight() != h)
        image = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else
        image.clear(image.getBounds());
}

void mist(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& image, const std::array<float, 3>& bands, float time, float energy,
          bool enabled)
{
    if (energy < 0.003f || !enabled)
        return;
    // Has to come before painting: the translucent blobs and strands would otherwise pile up on
    // those of the previous frame.
    prepareMistBuffer(image, area);
    const float W = static_cast<float>(image.getWidth()), H = static_cast<float>(image.getHeight());
    {
        // The enclosing block ends this context before the buffer becomes the source of drawImage.
        juce::Graphics m(image);
        for (int band = 0; band < 3; ++band)
        {
            const auto fm = static_cast<float>(band);
            const float level = bands[static_cast<std::size_t>(band)];
            const auto colour = organColour(band);
            // The bands rest at 0.17, 0.50 and 0.83 of the width and sway by up to 0.045 of it,
            // each a little out of step with the next.
            const juce::Point<float> centre { (0.17f + 0.33f * fm + 0.045f * std::sin(0.7f * time + fm)) * W,
                                              (0.52f + 0.13f * std::cos(0.5f * time + 2.0f * fm)) * H };
            const float radius = (0.2f + 0.07f * level) * W;
            juce::ColourGradient blob(colour.withAlpha(energy * (0.08f + 0.26f * level)), centre, juce::Colours::transparentBlack,
                                      centre.translated(radius, 0.0f), true);
            // This stop ignores the level, so a louder band mainly brightens the core: at energy 1
            // the centre goes from 0.08 at level 0 to 0.34 at level 1, while this ring stays at
            // 0.07.
            blob.addColour(0.45, colour.withAlpha(energy * 0.07f));
            m.setGradientFill(blob);
            m.fillEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

            m.setColour(colour.withAlpha(energy * (0.018f + 0.035f * level)));
            for (int i = 0; i < 5; ++i)
            {
                const auto fi = static_cast<float>(i);
                juce::Path strand;
                for (int j = 0; j <= 48; ++j)
                {
                    const float t = static_cast<float>(j) / 48.0f;
                    // The sin(pi * t) envelope ties both ends of a strand to 0.53 of the height.
                    // The waves add at most 0.225, which keeps the line between 0.305 and 0.755.
                    const float y = (0.53f + std::sin(pi * t)
                                                 * (0.17f * std::sin(1.7f * fm + 2.0f * pi * t + 0.6f * time + 0.15f * fi)
                                                    + 0.055f * std::sin(4.0f * pi * t - time + 0.4f * fi)))
                                    * H;
                    if (j == 0)
                        strand.startNewSubPath(t * W, y);
                    else
                        strand.lineTo(t * W, y);
                }
                // Widths of 3 to 8.6 are in buffer pixels and come out about four times as wide
                // once stretched.
                m.strokePath(strand, juce::PathStrokeType(3.0f + 1.4f * fi));
            }
        }
    }
    // Gives the caller its own resampling quality back on return.
    juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.drawImage(image, area.toFloat());
}
} // namespace tembra::ui::artwork
