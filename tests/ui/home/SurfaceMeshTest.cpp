// The wavetable mesh of the HOME surface picture: no mist, nothing on the
// mist target; the mesh at two tiers as pictures.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/home/artwork/MistSoftening.h"
#include "ui/home/dreamwave/SurfaceMesh.h"

#include <gtest/gtest.h>

#include <cmath>

using tembra::ui::dreamwave::renderSurfaceMesh;
using tembra::ui::dreamwave::SurfaceMeshInputs;

namespace
{
constexpr int meshWidth = 320, meshHeight = 190;

// Constant inputs for the mesh, so that pictures repeat from run to run. Only the quality and the
// mist switch vary between the tests.
SurfaceMeshInputs meshInputs(int quality, bool mist)
{
    SurfaceMeshInputs in;
    in.visualQuality = quality;
    in.mist = mist;
    in.depthLineColour = juce::Colours::white;
    in.vectorColour = [](float p) { return juce::Colour(0xff2ad4ff).interpolatedWith(juce::Colour(0xffff7a3c), p); };
    in.oscillatorSample = [](int i, float u) {
        // Wraps the phase into 0 to 1, also for negative values: -0.25 becomes 0.75. The four
        // oscillators then get clearly different waves: a sine, a ramp, a square and a sine of
        // three cycles.
        const float phase = u - std::floor(u);
        switch (i)
        {
            case 0: return std::sin(6.2831855f * phase);
            case 1: return 2.0f * phase - 1.0f;
            case 2: return phase < 0.5f ? 0.8f : -0.8f;
            default: return 0.6f * std::sin(6.2831855f * 3.0f * phase);
        }
    };
    return in;
}

// Renders the mesh once, in the constructor, into a surface and a mist image that the tests then
// inspect. The surface has scale times the mesh's size, the mist a quarter of it.
struct Targets
{
    juce::Image surface;
    // The integer division makes this 80 x 47, since 190 / 4 drops its remainder.
    juce::Image mist { juce::Image::ARGB, meshWidth / 4, meshHeight / 4, true, juce::SoftwareImageType() };

    Targets(const SurfaceMeshInputs& inputs, int scale)
        : surface(juce::Image::ARGB, meshWidth * scale, meshHeight * scale, true, juce::SoftwareImageType())
    {
        juce::Graphics s(surface), m(mist);
        s.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
        // Uses the real size of the mist image instead of a plain quarter: 47 / 190 is a little
        // less than 0.25, and with it the full mesh height fits the target.
        m.addTransform(juce::AffineTransform::scale(static_cast<float>(mist.getWidth()) / meshWidth,
                                                    static_cast<float>(mist.getHeight()) / meshHeight));
        renderSurfaceMesh(s, m, meshWidth, meshHeight, inputs);
    }

    // Stacks the layers from back to front: an opaque ground, the softened mist stretched to the
    // mesh size, then the surface brought back to that size. Pictures of different scales thus
    // come out equally large.
    juce::Image picture() const
    {
        juce::Image out(juce::Image::ARGB, meshWidth, meshHeight, true, juce::SoftwareImageType());
        juce::Graphics g(out);
        g.fillAll(juce::Colour(0xff0b0d14));
        g.drawImage(tembra::ui::artwork::softenMist(mist), out.getBounds().toFloat());
        g.drawImage(surface, out.getBounds().toFloat());
        return out;
    }
};

bool empty(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace

TEST(SurfaceMesh, WithoutMistNothingReachesTheMistTarget)
{
    // The surface must be drawn while the mist stays empty, otherwise a renderer that does nothing
    // would pass. The second render, with mist on, shows that the mist target can be reached at
    // all.
    const Targets off(meshInputs(2, false), 2);
    EXPECT_TRUE(empty(off.mist));
    EXPECT_FALSE(empty(off.surface));
    const Targets on(meshInputs(2, true), 2);
    EXPECT_FALSE(empty(on.mist));
}

TEST(SurfaceMesh, MeshPicturesAtQualityTwoAndThree)
{
    tembra::test::lookandfeel::expectMatchesGolden(Targets(meshInputs(2, true), 2).picture(), "surface_mesh_quality_2");
    tembra::test::lookandfeel::expectMatchesGolden(Targets(meshInputs(3, true), 1).picture(), "surface_mesh_quality_3");
}
