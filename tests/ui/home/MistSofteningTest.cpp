// The surface mist's blur: one opaque pixel spreads as the outer product of
// the seven weights, and the borders keep only the inside weights.
#include "ui/home/artwork/MistSoftening.h"

#include <gtest/gtest.h>

#include <cmath>

using tembra::ui::artwork::mistKernel;
using tembra::ui::artwork::softenMist;

namespace
{
// The image starts cleared, so any alpha elsewhere after the blur comes from this one pixel.
juce::Image onePixel(int w, int h, int x, int y)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.setPixelAt(x, y, juce::Colours::white);
    return image;
}

// The blur of one 255 channel through two rounded passes.
int expected(int dx, int dy)
{
    // Offsets from -3 to 3 map to weights 0 to 6, so callers must stay in that range. The result
    // is rounded after each pass, as in 8-bit pixels: at a corner of the square 255 * 0.0581 gives
    // 15, and 15 * 0.0581 gives 1.
    const auto across = std::lround(255.0f * mistKernel[static_cast<std::size_t>(dx + 3)]);
    return static_cast<int>(std::lround(static_cast<float>(across) * mistKernel[static_cast<std::size_t>(dy + 3)]));
}
} // namespace

TEST(MistSoftening, TheKernelIsANormalisedGaussianOfSigma18)
{
    float sum = 0.0f;
    for (float w : mistKernel)
        sum += w;
    EXPECT_NEAR(sum, 1.0f, 1.0e-6f);
    // Dividing by the centre weight cancels the normalisation and leaves the bare Gaussian, about
    // 0.857 one step from the centre.
    for (int o = -3; o <= 3; ++o)
        EXPECT_NEAR(mistKernel[static_cast<std::size_t>(o + 3)] / mistKernel[3], std::exp(-0.5f * o * o / (1.8f * 1.8f)), 1.0e-5f);
}

TEST(MistSoftening, OneOpaquePixelSpreadsOverSevenBySeven)
{
    // Width and height differ, so swapped axes would show. The pixel lies at least 8 from every
    // border, which keeps border effects out.
    const auto blurred = softenMist(onePixel(21, 17, 10, 8));
    ASSERT_EQ(blurred.getWidth(), 21);
    ASSERT_EQ(blurred.getHeight(), 17);
    EXPECT_TRUE(blurred.getFormat() == juce::Image::ARGB);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 21; ++x)
        {
            const int dx = x - 10, dy = y - 8;
            const auto pixel = blurred.getPixelAt(x, y);
            if (std::abs(dx) > 3 || std::abs(dy) > 3)
                ASSERT_EQ(pixel.getAlpha(), 0) << x << "," << y;
            else
                ASSERT_EQ(pixel.getAlpha(), expected(dx, dy)) << x << "," << y;
        }
    // The centre keeps 0.233^2 of the light; the picture is the outer product.
    EXPECT_NEAR(blurred.getPixelAt(10, 8).getAlpha() / 255.0f, mistKernel[3] * mistKernel[3], 1.0f / 255.0f);
}

TEST(MistSoftening, AtACornerAbout38PercentRemains)
{
    const auto blurred = softenMist(onePixel(12, 12, 0, 0));
    int total = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            total += blurred.getPixelAt(x, y).getAlpha();
    // From a corner only offsets 0 to 3 stay inside on each axis. Their weights sum to 0.6165, and
    // 0.6165 squared is about 0.38.
    const float inside = mistKernel[3] + mistKernel[4] + mistKernel[5] + mistKernel[6];
    EXPECT_NEAR(inside, 0.6165f, 1.0e-4f);
    EXPECT_NEAR(static_cast<float>(total) / 255.0f, inside * inside, 0.03f);
}

TEST(MistSoftening, DegenerateAndTinyImagesStayValid)
{
    // The image is narrower than the kernel. The pixel at (1, 1) still reaches (0, 0), one step
    // away on each axis.
    const auto tiny = softenMist(onePixel(2, 2, 1, 1));
    EXPECT_EQ(tiny.getWidth(), 2);
    EXPECT_GT(tiny.getPixelAt(0, 0).getAlpha(), 0);
    const auto fromNull = softenMist(juce::Image());
    EXPECT_TRUE(fromNull.isValid());
}
