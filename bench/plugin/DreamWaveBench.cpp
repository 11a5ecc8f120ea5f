// The wavetable mesh at quality 2 (double resolution, mist on), and one Vuzov Ozoz frame into a 638 x 379 line image and its quarter-size
// glow image: the surface form at 64 rows (quality 2, glow on) and 44 rows
// (quality 3), and the Live Wave Terrain form at 40 rows; the mist softening
// of the glow image. Budgets: the rebuild throttles (33 ms at quality 2,
// 16 ms at quality 3).
#include "bench/plugin/BenchSupport.h"
#include "ui/home/dreamwave/DreamWaveRenderer.h"
#include "ui/home/artwork/MistSoftening.h"
#include "ui/home/dreamwave/SurfaceMesh.h"

#include <cmath>

using namespace tembra::bench;
using tembra::ui::DreamWaveGeometry;
using tembra::ui::dreamwave::DreamWaveInputs;

namespace
{
// Logical canvas shared by both renderers. Integer division makes the quarter-size images 159 x
// 94, while the 0.25 transform maps the canvas to 159.5 x 94.75, so the last fraction of a pixel
// at the right and bottom is clipped.
constexpr int width = 638, height = 379;

// Sums six neighbouring sine partials, each at amplitude 1/h: `first` = 1 gives partials 1 to 6,
// `first` = 4 gives 4 to 9. `first` must be at least 1, because partial 0 would divide zero by
// zero and fill the table with NaN.
DreamWaveGeometry::Source harmonics(int first)
{
    std::array<float, DreamWaveGeometry::cycleLength> s {};
    // The 256 in the phase is the number of samples over which partial h completes h whole cycles;
    // it has to agree with cycleLength for the table to join up at its ends.
    for (int l = 0; l < DreamWaveGeometry::cycleLength; ++l)
        for (int h = first; h < first + 6; ++h)
            s[static_cast<std::size_t>(l)] += std::sin(6.2831855f * static_cast<float>(h * l) / 256.0f) / static_cast<float>(h);
    return DreamWaveGeometry::analyse(s);
}

DreamWaveInputs inputs(int quality, bool terrain)
{
    DreamWaveInputs in;
    in.visualQuality = quality;
    in.terrainDriven = terrain;
    in.glow = !terrain;
    in.flow = 0.3f;
    in.vectorColour = [](float p) { return juce::Colour(0xff2ad4ff).interpolatedWith(juce::Colour(0xffff7a3c), p); };
    in.sources = { harmonics(1), harmonics(2), harmonics(3), harmonics(4) };
    // Gives the bands uneven levels that stay between 0.1 and 0.5.
    for (std::size_t b = 0; b < in.bands.size(); ++b)
        in.bands[b] = 0.3f + 0.2f * std::sin(0.7f * static_cast<float>(b));
    return in;
}

// The images and the geometry vector are created before timing starts, so allocating the images is
// not part of the figure. The two clears are, since every run has to start from empty images
// instead of drawing over the last frame.
double frame(const char* what, const DreamWaveInputs& in, double budgetMs)
{
    std::vector<float> geometry;
    juce::Image lines(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image glow(juce::Image::ARGB, width / 4, height / 4, true, juce::SoftwareImageType());
    const double ms = measure(what, 30, [&] {
        lines.clear(lines.getBounds());
        glow.clear(glow.getBounds());
        juce::Graphics l(lines), g(glow);
        g.addTransform(juce::AffineTransform::scale(0.25f));
        // With terrain on, `inputs` turns glow off and the line context stands in for the glow
        // target too, so nothing is drawn into the small image.
        tembra::ui::dreamwave::renderDreamWave(l, in.terrainDriven ? l : g, width, height, in, geometry);
    });
    reportBudget(what, ms, budgetMs);
    return ms;
}

double mesh()
{
    tembra::ui::dreamwave::SurfaceMeshInputs in;
    in.visualQuality = 2;
    in.mist = true;
    in.depthLineColour = juce::Colours::white;
    in.vectorColour = [](float p) { return juce::Colour(0xff2ad4ff).interpolatedWith(juce::Colour(0xffff7a3c), p); };
    in.oscillatorSample = [](int i, float u) { return std::sin(6.2831855f * static_cast<float>(i + 1) * u); };
    // Double resolution means 1276 x 758 pixels. The scale of 2 here and of 0.25 on the mist let
    // the mesh draw both in the same 638 x 379 coordinates.
    juce::Image surface(juce::Image::ARGB, 2 * width, 2 * height, true, juce::SoftwareImageType());
    juce::Image mist(juce::Image::ARGB, width / 4, height / 4, true, juce::SoftwareImageType());
    const double ms = measure("wavetable mesh, quality 2", 30, [&] {
        surface.clear(surface.getBounds());
        mist.clear(mist.getBounds());
        juce::Graphics s(surface), m(mist);
        s.addTransform(juce::AffineTransform::scale(2.0f));
        m.addTransform(juce::AffineTransform::scale(0.25f));
        tembra::ui::dreamwave::renderSurfaceMesh(s, m, width, height, in);
    });
    reportBudget("wavetable mesh, quality 2", ms, 33.0);
    return ms;
}
} // namespace

int main()
{
    mesh();
    frame("Vuzov Ozoz frame, 64 rows (quality 2)", inputs(2, false), 33.0);
    frame("Vuzov Ozoz frame, 44 rows (quality 3)", inputs(3, false), 16.0);
    frame("Live Wave Terrain frame, 40 rows", inputs(2, true), 16.0);

    juce::Image mist(juce::Image::ARGB, width / 4, height / 4, true, juce::SoftwareImageType());
    {
        juce::Graphics g(mist);
        g.setColour(juce::Colours::white.withAlpha(0.3f));
        // The inset of 20 leaves a 119 x 54 ellipse, so the softening meets both empty and filled
        // pixels.
        g.fillEllipse(mist.getBounds().toFloat().reduced(20.0f));
    }
    const double blur = measure("mist softening, 159 x 94", 50, [&] { juce::ignoreUnused(tembra::ui::artwork::softenMist(mist)); });
    reportBudget("mist softening", blur, 2.0);
    return 0;
}
