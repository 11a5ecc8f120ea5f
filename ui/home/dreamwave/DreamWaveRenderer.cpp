/*
 * Draws the ridge landscape into two contexts: thin lines into one, wide faint strokes and fills
 * into the other. renderDreamWave makes a Frame for a single call; its constructor readies the
 * height cache and the four waves, then draw walks the rows from depth 0 to 1. Each row turns its
 * heights into screen points, strokes itself and adds to shared paths, using the points of the row
 * before. finish then paints those paths, so it has to run after the last row.
 */
#include "ui/home/dreamwave/DreamWaveRenderer.h"

#include "ui/home/dreamwave/SurfaceTiers.h"

#include <cmath>

namespace tembra::ui::dreamwave
{
namespace
{
constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;
constexpr int columns = DreamWaveGeometry::columns;
constexpr float lastColumn = static_cast<float>(columns - 1);

using Wave = std::array<float, MacDreamWaveProjection::rows>;
using Points = std::array<juce::Point<float>, columns>;

// Exact at both ends: t = 0 gives a and t = 1 gives b.
float lerp(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

float fractionOf(float v)
{
    return v - std::floor(v);
}

// A wave read at u (0..1) with linear interpolation between its 513 points.
float readWave(const Wave& wave, float u)
{
    // For u = 0.3 the position is 153.6, a blend of points 153 and 154. The cap at 511 keeps j + 1
    // valid, and u = 1 reads point 512 exactly.
    const float position = 512.0f * u;
    const int j = std::clamp(static_cast<int>(position), 0, 511);
    return lerp(wave[static_cast<std::size_t>(j)], wave[static_cast<std::size_t>(j + 1)], position - static_cast<float>(j));
}

juce::Path pathThrough(const Points& points)
{
    juce::Path path;
    path.preallocateSpace(3 * columns);
    path.startNewSubPath(points[0]);
    for (int k = 1; k < columns; ++k)
        path.lineTo(points[static_cast<std::size_t>(k)]);
    return path;
}

// State for one frame. It holds references to the contexts, inputs and height cache, so it must
// not outlive the call that made it.
class Frame
{
public:
    Frame(juce::Graphics& l, juce::Graphics& g, int w, int h, const DreamWaveInputs& in, std::vector<float>& geometry)
        : lines(l), glowTarget(g), width(static_cast<float>(w)), height(static_cast<float>(h)), inputs(in),
          quality(in.visualQuality), glow(in.glow && !in.terrainDriven),
          rows(DreamWaveGeometry::rowCount(in.visualQuality, in.terrainDriven)), cache(geometry)
    {
        // cell() indexes the cache without checks, so the cache must match this row count before
        // any row is computed.
        DreamWaveGeometry::ensureGeometry(cache, rows);
        // In the terrain-driven form the waves stay zero and drive() reads the bands instead.
        if (!inputs.terrainDriven)
            for (std::size_t i = 0; i < waves.size(); ++i)
                waves[i] = MacDreamWaveProjection::sample(inputs.sources[i]);
    }

    void draw()
    {
        for (int r = 0; r < rows; ++r)
            drawRow(r);
        finish();
    }

private:
    float cell(int row, int column) const
    {
        return cache[static_cast<std::size_t>(row * columns + column)];
    }

    // Without a colour callback the base colour is white.
    juce::Colour colourAt(float p, float z) const
    {
        const auto base = inputs.vectorColour ? inputs.vectorColour(p) : juce::Colours::white;
        return DreamWaveGeometry::ridgeColour(base, p, z, inputs.defaultSkin);
    }

    // The signal that lifts and shifts the surface at a point, taken from the bands or from the
    // four waves.
    float drive(float xs, float z) const
    {
        if (inputs.terrainDriven)
        {
            // Stopping at 22 keeps i + 1 within the 24 band levels read here; at xs = 1 the
            // fraction is 1 and the result is the last band. The factor in front falls from 1.6 at
            // depth 0 to 1 at depth 1.
            const int i = std::min(static_cast<int>(23.0f * xs), 22);
            const auto& b = inputs.bands;
            return (1.6f - 0.6f * z)
                   * (b[static_cast<std::size_t>(i)]
                      + (23.0f * xs - static_cast<float>(i)) * (b[static_cast<std::size_t>(i + 1)] - b[static_cast<std::size_t>(i)]));
        }
        // The waves repeat 1.4 times across the width and slide by 0.2 of a cycle over the depth.
        // The four oscillators sit at the corners: 0 and 1 left and right at depth 0, 2 and 3 at
        // depth 1, blended in between.
        const float u = fractionOf(1.4f * xs + 0.2f * z);
        return lerp(lerp(readWave(waves[0], u), readWave(waves[1], u), xs), lerp(readWave(waves[2], u), readWave(waves[3], u), xs), z);
    }

    // Uses the same corner blend as drive(), so level and shape at a point come from the same mix
    // of oscillators.
    float loudness(float xs, float z) const
    {
        if (inputs.terrainDriven)
            return 0.0f;
        const auto& s = inputs.sources;
        return lerp(lerp(s[0].rms, s[1].rms, xs), lerp(s[2].rms, s[3].rms, xs), z);
    }

    // Fills values with the limited heights and current with the screen points. The moving terms
    // carry the factor sx, which is practically zero at both ends, so the ends of a ridge stay
    // still while its middle moves.
    void computeRow(int r, const DreamWaveGeometry::Depth& d)
    {
        const float z = d.z;
        const float flow = inputs.terrainDriven ? 0.0f : inputs.flow;
        const float sinZ = std::sin(pi * z);
        for (int k = 0; k < columns; ++k)
        {
            const float xs = static_cast<float>(k) / lastColumn;
            const float sx = std::sin(pi * xs);
            const float e = drive(xs, z);
            const auto shifted = DreamWaveGeometry::shiftColumn(k, sx, e, flow);
            const int i = shifted.cell;
            // The resting height is read at the shifted position, so the wave pushes the relief
            // sideways as well as up and down.
            const float base = lerp(cell(r, i), cell(r, i + 1), shifted.fraction);
            const float v = DreamWaveGeometry::softLimit(
                base + sx * (0.025f * flow * std::sin(twoPi * (1.5f * xs + z)) + e * (0.07f + 0.11f * sinZ) + 0.012f * loudness(xs, z)));
            values[static_cast<std::size_t>(k)] = v;
            // Half the difference between the cells on either side, scaled to a slope per full
            // width. At cell 0 there is no left neighbour, so cell 0 itself stands in.
            const float slope = (cell(r, i + 1) - cell(r, std::max(i, 1) - 1)) * lastColumn * 0.5f;
            // A row spans 0.065 to 0.935 of the width at depth 0 and 0.025 to 0.975 at depth 1,
            // which gives the perspective. The slope term leans points sideways and vanishes where
            // fog is 1, so rows at key depths keep their shape.
            const float x = width
                            * ((0.065f - 0.04f * z) + (0.87f + 0.08f * z) * xs + 0.024f * sx * sinZ * std::sin(twoPi * (0.9f * xs + 0.6f * z))
                               + (0.3f + 0.7f * sinZ) * (1.0f - d.fog) * (-0.05f * sx) * std::tanh(0.4f * slope)
                               + 0.0017f * sx * std::sin(7.13f * static_cast<float>(k) + 17.0f * z));
            // softLimit holds v within about -0.415 to 0.415, so y stays between 0.10 and 0.93 of
            // the height.
            current[static_cast<std::size_t>(k)] = { x, height * (0.515f - v) };
        }
        if (inputs.rowProbe)
            inputs.rowProbe(r, values);
    }

    void addBand(const juce::Path& row, float offset)
    {
        juce::Path band(row);
        // Walks back from right to left so that the lower edge closes the ridge into one outline.
        // The band is 0.028 of the height deep in the middle and tapers to nothing at the ends.
        for (int n = columns; n >= 1; --n)
        {
            const auto& p = current[static_cast<std::size_t>(n - 1)];
            const float drop = 0.028f * height * std::max(std::sin(pi * static_cast<float>(n - 1) / lastColumn), 0.0f);
            band.lineTo(p.x, p.y + drop);
        }
        band.closeSubPath();
        // The offset is in units of key spacing, so only rows within 0.32 of a key depth add a
        // band.
        if (std::abs(offset) < 0.32f)
            bandFill.addPath(band);
    }

    // Joins equal columns of the previous and current row, and so needs a row before this one.
    void addMesh()
    {
        const int step = ridgeMeshStep(quality);
        for (int c = 8; c < 232; c += step)
        {
            mesh.startNewSubPath(previous[static_cast<std::size_t>(c)]);
            mesh.lineTo(current[static_cast<std::size_t>(c)]);
        }
    }

    void addSprays(int r, float z)
    {
        for (int m = 0, c = 12; c <= 222; ++m, c += 7)
        {
            // The sine of row and strand number acts as a repeatable scatter: a strand keeps its
            // bend and length, 8 to 24 pixels, in every frame instead of jittering.
            const auto seed = static_cast<float>(156 + 31 * r + 91 * m);
            const float sigma = std::sin(seed);
            const float length = 8.0f + 16.0f * std::abs(sigma);
            const auto p = current[static_cast<std::size_t>(c)];
            juce::Path spray;
            spray.startNewSubPath(p);
            spray.cubicTo(p.x + 6.0f * sigma, p.y - 0.35f * length, p.x - 7.0f * sigma, p.y - 0.7f * length, p.x + 8.0f * sigma,
                          p.y - length);
            const auto colour = colourAt(static_cast<float>(c) / lastColumn, z);
            glowTarget.setColour(colour.withMultipliedAlpha(0.22f));
            glowTarget.strokePath(spray, juce::PathStrokeType(2.0f));
            lines.setColour(colour.withMultipliedAlpha(0.1f));
            lines.strokePath(spray, juce::PathStrokeType(0.5f));
            lines.setColour(colour.withMultipliedAlpha(0.35f));
            lines.fillEllipse(p.x + 8.0f * sigma, p.y - length, 0.8f, 0.8f);
        }
    }

    void addMistDots(int r)
    {
        const auto fr = static_cast<float>(r);
        for (int c = 10; c <= 229; c += 3)
        {
            const auto fc = static_cast<float>(c);
            const auto p = current[static_cast<std::size_t>(c)];
            // Scatters each dot by up to 5 pixels across and 9 down with a fixed pattern. The dots
            // are only collected here and filled together in finish().
            dots.addEllipse(p.x + 5.0f * std::sin(19.17f * fc + 13.3f * fr), p.y + 9.0f * std::sin(7.37f * fc - 3.1f * fr), 0.45f, 0.45f);
        }
    }

    void drawRow(int r)
    {
        const auto d = DreamWaveGeometry::depth(r, rows);
        computeRow(r, d);
        const auto row = pathThrough(current);

        const int n = std::clamp(d.key, 0, 5);
        // Slightly more than half the row spacing, so each key depth finds a row even when none
        // falls exactly on it. With 28 rows, key 1 at 0.2 takes row 5 at 0.185, as the gap of
        // 0.015 is under 0.019. If two rows qualify, the later one replaces the earlier.
        if (std::abs(d.z - static_cast<float>(n) / 5.0f) < 0.51f / static_cast<float>(rows - 1))
            keyRidges[static_cast<std::size_t>(n)] = row;

        if (r > 0)
        {
            if (glow)
                addBand(row, d.offset);
            addMesh();
        }

        // Rows chosen here are stroked wide and faint first, so that the thin line below lands on
        // top.
        if (glow && keyRowStroke(r, d.fog, quality))
        {
            glowPath.addPath(row);
            lines.setGradientFill(ridgeGradient(inputs, width, d.z, 0.07f, 0.0f));
            lines.strokePath(row, juce::PathStrokeType(4.0f));
            if (quality >= 2)
            {
                if (ridgeSprayRow(r, rows))
                    addSprays(r, d.z);
                if (d.fog > 0.6f)
                    addMistDots(r);
            }
        }

        // The fog sets how strongly a row shows: alpha goes from 0.045 to 0.595 and line width
        // from 0.45 to 0.85.
        lines.setGradientFill(ridgeGradient(inputs, width, d.z, 0.045f + 0.55f * d.fog, 0.0f));
        lines.strokePath(row, juce::PathStrokeType(0.45f + 0.4f * d.fog));
        // Has to come last, since the next row's mesh starts from these points.
        previous = current;
    }

    // The collected paths are painted in one go each, so overlapping pieces of a path do not add
    // up in brightness as separate strokes would.
    void finish()
    {
        lines.setGradientFill(ridgeGradient(inputs, width, 0.5f, 0.16f, 0.0f));
        lines.strokePath(mesh, juce::PathStrokeType(0.4f));
        if (glow)
        {
            glowTarget.setGradientFill(ridgeGradient(inputs, width, 0.5f, 0.16f, 0.0f));
            glowTarget.fillPath(bandFill);
            glowTarget.setGradientFill(ridgeGradient(inputs, width, 0.5f, 0.2f, 0.0f));
            glowTarget.strokePath(glowPath, juce::PathStrokeType(12.0f));
            glowTarget.setGradientFill(ridgeGradient(inputs, width, 0.5f, 0.055f, 0.0f));
            glowTarget.strokePath(glowPath, juce::PathStrokeType(27.0f));
            glowTarget.setGradientFill(ridgeGradient(inputs, width, 0.5f, 0.09f, 0.0f));
            glowTarget.strokePath(mesh, juce::PathStrokeType(3.0f));
        }
        // Key ridges come after the mesh so they lie over it, from depth 0 to 1. They thin out on
        // the way, from alpha 0.85 and width 1 to alpha 0.6 and width 0.75.
        for (int n = 0; n < 6; ++n)
        {
            const auto& ridge = keyRidges[static_cast<std::size_t>(n)];
            const float a = static_cast<float>(n) / 5.0f;
            if (!ridge.isEmpty())
            {
                lines.setGradientFill(ridgeGradient(inputs, width, a, 0.85f - 0.25f * a, 0.18f));
                lines.strokePath(ridge, juce::PathStrokeType(1.0f - 0.25f * a));
                if (glow)
                {
                    glowTarget.setGradientFill(ridgeGradient(inputs, width, a, 0.38f, 0.0f));
                    glowTarget.strokePath(ridge, juce::PathStrokeType(5.0f));
                }
            }
        }
        if (glow && quality >= 2)
        {
            lines.setGradientFill(ridgeGradient(inputs, width, 0.5f, 0.35f, 0.12f));
            lines.fillPath(dots);
        }
    }

    juce::Graphics& lines;
    juce::Graphics& glowTarget;
    const float width, height;
    const DreamWaveInputs& inputs;
    const int quality;
    const bool glow;
    const int rows;
    std::vector<float>& cache;
    std::array<Wave, 4> waves {};
    std::array<float, columns> values {};
    Points current {}, previous {};
    std::array<juce::Path, 6> keyRidges;
    juce::Path mesh, glowPath, bandFill, dots;
};
} // namespace

// Builds a horizontal gradient over the full picture width, so a given x has the same colour for
// every path painted with it, whatever the path's own bounds.
juce::ColourGradient ridgeGradient(const DreamWaveInputs& inputs, float width, float z, float alpha, float whiten)
{
    juce::ColourGradient gradient;
    gradient.point1 = { 0.0f, 0.0f };
    gradient.point2 = { width, 0.0f };
    gradient.isRadial = false;
    for (std::size_t i = 0; i < DreamWaveGeometry::gradientStops.size(); ++i)
    {
        const float p = DreamWaveGeometry::gradientStops[i];
        const auto base = inputs.vectorColour ? inputs.vectorColour(p) : juce::Colours::white;
        const auto colour = DreamWaveGeometry::ridgeColour(base, p, z, inputs.defaultSkin).interpolatedWith(juce::Colours::white, whiten);
        // withAlpha replaces the alpha of the base colour. The stop factor scales the requested
        // value: at alpha 0.85 the second stop gets 0.425 and the two ends about 0.04, so ridges
        // fade out toward the sides.
        gradient.addColour(p, colour.withAlpha(DreamWaveGeometry::gradientAlphas[i] * alpha));
    }
    return gradient;
}

void renderDreamWave(juce::Graphics& lines, juce::Graphics& glow, int width, int height, const DreamWaveInputs& inputs,
                     std::vector<float>& geometry)
{
    // The Frame is a temporary that ends with this statement; only the geometry vector carries
    // over to the next call.
    Frame(lines, glow, width, height, inputs, geometry).draw();
}
} // namespace tembra::ui::dreamwave
