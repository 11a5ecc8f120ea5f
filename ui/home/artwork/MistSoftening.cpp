/*
 * Blurs an image with the seven mistKernel weights, one direction at a time. softenMist copies the
 * pixels into a packed byte buffer, runs blurLine along each row into a second buffer, then down
 * each column of that one into a third, and writes the third to a new image. Separate buffers
 * matter, since blurLine still reads source neighbours behind the pixel it has just written.
 */
#include "ui/home/artwork/MistSoftening.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tembra::ui::artwork
{
namespace
{
constexpr int channels = 4;
constexpr int reach = 3;

// One pass over premultiplied bytes, `step` bytes between neighbours along
// the pass and `count` pixels along it.
void blurLine(const juce::uint8* source, juce::uint8* target, int count, int step)
{
    for (int i = 0; i < count; ++i)
    {
        // The window is cut at the ends and the weights are not rescaled. At i = 0 it covers
        // pixels 0 to 3 with weights summing to 0.6165, so a row of 255s gives 157 there.
        const int first = std::max(i - reach, 0), last = std::min(i + reach, count - 1);
        for (int c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (int n = first; n <= last; ++n)
                sum += static_cast<float>(source[n * step + c]) * mistKernel[static_cast<std::size_t>(n - i + reach)];
            target[i * step + c] = static_cast<juce::uint8>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
}
} // namespace

juce::Image softenMist(const juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    juce::Image result(juce::Image::ARGB, std::max(w, 1), std::max(h, 1), true, juce::SoftwareImageType());
    if (w <= 0 || h <= 0)
        return result;

    const auto rowBytes = static_cast<std::size_t>(w) * channels;
    std::vector<juce::uint8> source(rowBytes * static_cast<std::size_t>(h)), across(source.size()), down(source.size());
    // The casts to PixelARGB below need four-byte ARGB pixels, so other formats are converted
    // first.
    const juce::Image argb = image.getFormat() == juce::Image::ARGB ? image : image.convertedToFormat(juce::Image::ARGB);
    {
        const juce::Image::BitmapData in(argb, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*>(in.getPixelPointer(x, y));
                auto* q = &source[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * channels];
                q[0] = p->getBlue();
                q[1] = p->getGreen();
                q[2] = p->getRed();
                q[3] = p->getAlpha();
            }
    }
    for (int y = 0; y < h; ++y)
        blurLine(&source[static_cast<std::size_t>(y) * rowBytes], &across[static_cast<std::size_t>(y) * rowBytes], w, channels);
    // A step of rowBytes makes vertical neighbours adjacent for the same routine.
    for (int x = 0; x < w; ++x)
        blurLine(&across[static_cast<std::size_t>(x) * channels], &down[static_cast<std::size_t>(x) * channels], h,
                 static_cast<int>(rowBytes));

    const juce::Image::BitmapData out(result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto* q = &down[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * channels];
            auto* p = reinterpret_cast<juce::PixelARGB*>(out.getPixelPointer(x, y));
            // The bytes were read premultiplied and setARGB stores them as given, so alpha is not
            // applied twice.
            p->setARGB(q[3], q[2], q[1], q[0]);
        }
    return result;
}
} // namespace tembra::ui::artwork
