/*
 * Paints a stack of wave lines from back to front. renderTerrain normalises a copy of the four
 * waves once, gets each row's heights from rowHeights and strokes them with a shared gradient,
 * between the mist laid down first and the sparks added last. Energy, forced to 0 at quality 0,
 * drives the scroll, the height, the opacity and the stroke width alike. Normalising has to come
 * before rowHeights, which does not scale the waves itself.
 */
#include "ui/home/terrain/TerrainView.h"

#include "ui/home/artwork/Artwork.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::terrain
{
namespace
{
constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;

float effectiveEnergy(const TerrainInputs& in)
{
    return in.visualQuality >= 1 ? in.energy : 0.0f;
}

float fraction(float v)
{
    return v - std::floor(v);
}

// A wave read at a phase 0..1, the index after the last point wrapping to the first.
float readWave(const Wave& wave, float q)
{
    const float position = q * static_cast<float>(wavePoints);
    // If q rounds up to 1, the clamp keeps i at 127 and the weight becomes 1, which yields the
    // first point again.
    const int i = std::clamp(static_cast<int>(position), 0, wavePoints - 1);
    const float next = wave[static_cast<std::size_t>((i + 1) % wavePoints)];
    const float current = wave[static_cast<std::size_t>(i)];
    return current + (next - current) * (position - static_cast<float>(i));
}
} // namespace

void normaliseWave(Wave& wave)
{
    float mean = 0.0f;
    for (float s : wave)
        mean += s;
    mean /= static_cast<float>(wavePoints);
    float deviation = 0.0f;
    for (float& s : wave)
    {
        s -= mean;
        deviation = std::max(deviation, std::abs(s));
    }
    // A deviation of 0.5 gives gain 1.9 and a peak of 0.95; one of 0.05 would want 19, stops at 12
    // and peaks at 0.6, so faint waves stay low. Nearly flat waves get 0 rather than amplified
    // rounding noise.
    const float gain = deviation > 0.0001f ? std::min(0.95f / deviation, 12.0f) : 0.0f;
    for (float& s : wave)
        s = std::clamp(s * gain, -1.0f, 1.0f);
}

int rowCount(int visualQuality)
{
    return visualQuality < 2 ? 18 : 36;
}

float ridgeCentre(float cursorX)
{
    return 0.47f + 0.26f * (cursorX - 0.5f);
}

Wave rowHeights(const TerrainInputs& in, const std::array<Wave, 4>& normalised, int row, int rows)
{
    const float E = effectiveEnergy(in);
    const float scroll = E * static_cast<float>(in.clock) * 0.035f;
    const float lift = 0.36f * (in.warps[0] + in.warps[1] + in.warps[2] + in.warps[3]) / 4.0f;
    const float drive = 0.62f + 0.58f * E;
    const float h = static_cast<float>(row) / static_cast<float>(std::max(rows - 1, 1));
    const float baseline = 0.46f + 0.34f * h;
    // The ridge is strongest at h = 0.46 for a centred cursor, and that depth moves from 0.34 to
    // 0.58 as the cursor's y goes from 0 to 1.
    const float depthBump = h - 0.46f - 0.24f * (in.cursor.y - 0.5f);
    const float gy = std::exp(-4.0f * depthBump * depthBump);
    const float rowLift = lift * (0.6f + 0.4f * std::sin(pi * h));
    const float centre = ridgeCentre(in.cursor.x);
    constexpr std::array<float, 4> phaseOffsets { 0.0f, 0.13f, 0.27f, 0.4f };

    Wave heights {};
    for (int j = 0; j < wavePoints; ++j)
    {
        const float u = static_cast<float>(j) / static_cast<float>(wavePoints - 1);
        // The envelope holds both row ends at the baseline. The max matters: pi as a float is
        // slightly too large, so the sine at u = 1 falls just below 0, and pow with exponent 0.65
        // would return NaN.
        const float e = std::pow(std::max(std::sin(pi * u), 0.0f), 0.65f);
        const float phi = scroll + 0.24f * h + u;
        std::array<float, 4> values {};
        for (std::size_t k = 0; k < 4; ++k)
        {
            const float pk = phi + phaseOffsets[k];
            // A warp of 1 moves the phase ahead by 0.26 to 0.5, a warp of 0 not at all. The shift
            // repeats with each cycle, so the wave stays seamless.
            const float q = fraction(pk + in.warps[k] * (0.38f + 0.12f * std::sin(twoPi * pk)));
            values[k] = readWave(normalised[k], q);
        }
        const float v = (1.0f - h) * ((1.0f - u) * values[0] + u * values[1]) + h * ((1.0f - u) * values[2] + u * values[3]);
        const float du = u - centre;
        const float gx = std::exp(-(du * du) / 0.08f);
        // v = 1 adds 0.42 and v = -1 takes away 0.26, so crests outgrow troughs. tanh bends the
        // sum smoothly and bounds the displacement to 0.42 of the area height; subtracting it
        // makes positive values point up.
        const float y = baseline
                        - 0.42f * std::tanh(drive * e * (rowLift + 0.09f + 0.1f * gx * gy + 0.34f * v + 0.08f * std::abs(v)) * 0.75f / 0.42f);
        // The limit still acts after tanh: the back row's baseline of 0.46 less 0.42 would be
        // 0.04.
        heights[static_cast<std::size_t>(j)] = std::clamp(y, 0.08f, 0.9f);
    }
    return heights;
}

void renderTerrain(juce::Graphics& g, juce::Rectangle<int> area, const TerrainInputs& in, juce::Image& mistImage)
{
    g.setColour(in.background);
    g.fillRect(area);
    const float E = effectiveEnergy(in);
    std::array<Wave, 4> waves = in.waves;
    for (auto& wave : waves)
        normaliseWave(wave);

    const int rows = rowCount(in.visualQuality);
    const bool rich = in.visualQuality >= 2;
    const bool halos = rich && artwork::hasBit(in.atmosphereBits, artwork::AtmosphereBit::halos);
    const bool mistOn = rich && artwork::hasBit(in.atmosphereBits, artwork::AtmosphereBit::mist);
    const float time = static_cast<float>(in.clock);
    artwork::mist(g, area, mistImage, in.bands, time, 0.7f * E, mistOn);

    const auto bounds = area.toFloat();
    juce::ColourGradient gradient(in.accent1, bounds.getX(), bounds.getCentreY(), in.accent3, bounds.getRight(), bounds.getCentreY(), false);
    gradient.addColour(0.38, in.source1);
    gradient.addColour(0.68, in.accent2);

    for (int r = 0; r < rows; ++r)
    {
        const float h = static_cast<float>(r) / static_cast<float>(rows - 1);
        // With the factor 0.94 below, the back row covers about 0.69 of the width and the front
        // row 0.92, which gives the perspective.
        const float widthFactor = 0.73f + 0.25f * h;
        const auto heights = rowHeights(in, waves, r, rows);
        juce::Path row;
        for (int j = 0; j < wavePoints; ++j)
        {
            const float u = static_cast<float>(j) / static_cast<float>(wavePoints - 1);
            const juce::Point<float> p { bounds.getCentreX() + (u - 0.5f) * bounds.getWidth() * widthFactor * 0.94f,
                                         bounds.getY() + bounds.getHeight() * heights[static_cast<std::size_t>(j)] };
            if (j == 0)
                row.startNewSubPath(p);
            else
                row.lineTo(p);
        }
        g.setGradientFill(gradient);
        if (halos && r % 3 == 0)
        {
            g.setOpacity(0.045f + 0.06f * E);
            g.strokePath(row, juce::PathStrokeType(5.0f + 7.0f * E));
            g.setGradientFill(gradient);
        }
        g.setOpacity(std::min(0.4f + 0.38f * h + 0.2f * E, 1.0f));
        g.strokePath(row, juce::PathStrokeType(0.8f + 0.35f * h + 0.35f * E));
    }
    // The opacity of the last row would otherwise carry over into what is drawn next with this
    // context.
    g.setOpacity(1.0f);

    if (artwork::hasBit(in.atmosphereBits, artwork::AtmosphereBit::trail) && in.visualQuality >= 1)
    {
        for (int group = 0; group < 3; ++group)
        {
            const float third = bounds.getWidth() / 3.0f;
            const juce::Rectangle<float> sparkArea { bounds.getX() + static_cast<float>(group) * third, bounds.getY() + 0.16f * bounds.getHeight(),
                                                     third, 0.65f * bounds.getHeight() };
            artwork::sparks(g, sparkArea, artwork::organColour(group), time, 0.6f * E, group,
                            halos, in.visualQuality);
        }
    }
}
} // namespace tembra::ui::terrain
