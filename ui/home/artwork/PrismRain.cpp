// Prism Rain: columns of glyphs falling like rain, each cell one blit from a
// prebuilt atlas of 20 glyphs x 4 colours x 12 brightness levels.
#include "ui/home/artwork/Artwork.h"

#include "ui/foundation/macframe/Frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tembra::ui::artwork
{
namespace
{
// Indexed by the top two bits of a column's hash, and in the same order as the colour blocks of
// the atlas.
const std::array<juce::Colour, 4> prismColours { juce::Colour(45, 225, 206), juce::Colour(86, 191, 255), juce::Colour(170, 131, 255),
                                                 juce::Colour(234, 160, 197) };

// Glyphs run along x; down y come the colour blocks, each holding its brightness levels in order.
// With 12 levels, colour 2 at level 5 sits in row 12 * 2 + 5 = 29.
constexpr int atlasWidth = prismCellWidth * static_cast<int>(prismGlyphMasks.size());
constexpr int atlasHeight = prismCellHeight * prismLevels * 4;

// The strokes of the nine mask bits, relative to a cell's top-left corner.
constexpr std::array<std::array<float, 4>, 9> strokes { { { 1, 1, 6, 1 },
                                                          { 1, 4, 6, 4 },
                                                          { 1, 8, 6, 8 },
                                                          { 1, 1, 1, 5 },
                                                          { 6, 1, 6, 6 },
                                                          { 2, 4, 2, 8 },
                                                          { 5, 4, 5, 8 },
                                                          { 2, 8, 6, 3 },
                                                          { 2, 2, 5, 5 } } };

struct Column
{
    std::uint32_t hash;
    int colour, period, trail, fall, jitter;
    float brightness;
    bool flash;
};

// Everything but fall, brightness and flash follows from the column number alone, so a column
// keeps its look from frame to frame without stored state.
Column column(int c, const std::array<float, 3>& bands, float time, float energy, float impulse)
{
    // Adding 1 keeps column 0 from hashing to zero; the unsigned product wraps by design of the
    // type.
    const std::uint32_t h = static_cast<std::uint32_t>(c + 1) * 0x9e3779b1u;
    Column col {};
    col.hash = h;
    col.colour = static_cast<int>(h >> 30);
    col.period = 14 + static_cast<int>((h >> 11) % 23u);
    // Reuses the bits that set the period, which makes the trail 2 to 6 cells shorter than the
    // period and leaves a dark gap between drops. The shortest trail is 8, so dividing by it is
    // valid.
    col.trail = 12 + static_cast<int>((h >> 11) % 23u) - static_cast<int>((h >> 19) % 5u);
    // Speeds run from 3.5 to 7.9 cells per unit of time. The cast to int makes drops move in whole
    // cells.
    col.fall = static_cast<int>(time * (3.5f + 0.55f * static_cast<float>((h >> 4) % 9u)));
    col.brightness = 0.62f + 0.25f * bands[static_cast<std::size_t>(c % 3)] + 0.13f * energy;
    col.jitter = static_cast<int>(h % 5u);
    col.flash = prismFlashColumn(c, impulse);
    return col;
}

// Mixes cell, column and drop number into a glyph index from 0 to 19. The drop number changes only
// when q passes a multiple of the period, so a cell holds its glyph between those points instead
// of flickering.
int glyphOf(const Column& col, int k)
{
    const auto q = static_cast<std::int64_t>(col.hash % 113u) + col.fall + 129 - k;
    const auto drop = static_cast<std::uint32_t>(q / col.period);
    std::uint32_t x = (0x17af29dcu + static_cast<std::uint32_t>(k) * 0x85ebca77u) ^ col.hash ^ (drop * 0xc2b2ae3du);
    x ^= x >> 15;
    return static_cast<int>(x % 20u);
}
} // namespace

int prismPitch(int visualQuality)
{
    return visualQuality == 1 ? 11 : 9;
}

// Picks columns 3, 26, 49 and so on, and only while the impulse is above 0.08.
bool prismFlashColumn(int column, float impulse)
{
    return column % 23 == 3 && impulse > 0.08f;
}

void buildPrismAtlas(juce::Image& atlas)
{
    atlas = juce::Image(juce::Image::ARGB, atlasWidth, atlasHeight, true, juce::SoftwareImageType());
    juce::Graphics g(atlas);
    for (int d = 0; d < 4; ++d)
        for (int l = 0; l < prismLevels; ++l)
        {
            // The fifth power keeps the tint toward white for the top levels, while alpha grows
            // with the square. At b = 0.5 the colour is about 2% whitened with alpha 0.295; at b =
            // 1 it is 63% whitened and opaque.
            const float b = static_cast<float>(l + 1) / static_cast<float>(prismLevels);
            g.setColour(prismColours[static_cast<std::size_t>(d)]
                            .interpolatedWith(juce::Colours::white, 0.63f * std::pow(b, 5.0f))
                            .withAlpha(0.06f + 0.94f * b * b));
            const float y = static_cast<float>(prismCellHeight * (prismLevels * d + l));
            for (std::size_t glyph = 0; glyph < prismGlyphMasks.size(); ++glyph)
            {
                const float x = static_cast<float>(prismCellWidth) * static_cast<float>(glyph);
                for (std::size_t bit = 0; bit < strokes.size(); ++bit)
                    if ((prismGlyphMasks[glyph] >> bit) & 1)
                    {
                        const auto& s = strokes[bit];
                        g.drawLine(x + s[0], y + s[1], x + s[2], y + s[3], 1.05f);
                    }
            }
        }
}

void prismRain(juce::Graphics& g, juce::Rectangle<int> area, juce::Image& atlas, const std::array<float, 3>& bands, float time,
               float energy, float impulse, bool halos, int visualQuality)
{
    if (visualQuality <= 0 || area.isEmpty())
        return;
    // The caller owns the atlas and keeps it between frames, so it is built once and again only if
    // an invalid image is passed in.
    if (!atlas.isValid())
        buildPrismAtlas(atlas);

    const int pitch = prismPitch(visualQuality);
    // Rounds the height up to whole cells and adds two, because the first cell starts one cell
    // above the area and jitter shifts the column down by up to 4 pixels.
    const int cells = (area.getHeight() + prismCellHeight - 1) / prismCellHeight + 2;
    const bool recording = tembra::ui::macframe::recording;
    for (int c = 0; pitch * c < area.getWidth(); ++c)
    {
        const auto col = column(c, bands, time, energy, impulse);
        const int x = area.getX() + pitch * c;
        const auto colour = prismColours[static_cast<std::size_t>(col.colour & 3)];
        for (int k = 0; k < cells; ++k)
        {
            const int top = area.getY() - prismCellHeight + col.jitter + prismCellHeight * k;
            // Distance in cells behind the head of the drop, 0 being the head and larger values
            // lying above it. With hash % 113 = 5, fall = 10 and period = 14, cell 2 is the head,
            // cell 1 gives 1 and cell 17 gives -1, which is wrapped to 13.
            int i = static_cast<int>((static_cast<std::int64_t>(col.hash % 113u) + col.fall + 1 - k) % col.period);
            if (i < 0)
                i += col.period;
            if (i >= col.trail)
                continue;
            // The top level is kept for the head. The rest dims with the square root of the
            // remaining trail: at brightness 0.62, halfway along a trail and with 12 levels, 0.62
            // * 0.707 * 11 = 4.8 gives level 4.
            const int level = i == 0 ? prismLevels - 1
                                     : std::clamp(static_cast<int>(col.brightness * std::sqrt(1.0f - static_cast<float>(i) / static_cast<float>(col.trail))
                                                                   * static_cast<float>(prismLevels - 1)),
                                                  0, prismLevels - 2);
            if (i == 0 && halos)
            {
                g.setColour(colour.withAlpha(0.09f + 0.12f * energy));
                g.fillEllipse(static_cast<float>(x - 2), static_cast<float>(top - 1), 12.0f, 12.0f);
            }
            const int sx = prismCellWidth * glyphOf(col, k);
            const int sy = prismCellHeight * (prismLevels * (col.colour & 3) + level);
            // Both branches show the same atlas cell. This one shifts the whole atlas so that the
            // cell lands on (x, top) and clips away the rest; the saved state lifts the clip
            // before the next cell.
            if (recording)
            {
                juce::Graphics::ScopedSaveState clip(g);
                g.reduceClipRegion(x, top, prismCellWidth, prismCellHeight);
                g.drawImageAt(atlas, x - sx, top - sy);
            }
            else
                g.drawImage(atlas, x, top, prismCellWidth, prismCellHeight, sx, sy, prismCellWidth, prismCellHeight);
            if (i == 0 && col.flash)
            {
                // The ring widens and fades as the impulse decays: its half-width is 3 pixels at
                // impulse 1 and about 31.5 near the 0.08 threshold.
                const float rho = 3.0f + 31.0f * (1.0f - impulse);
                g.setColour(colour.withAlpha(std::clamp(0.78f * impulse, 0.0f, 1.0f)));
                g.drawEllipse(static_cast<float>(x) - rho, static_cast<float>(top) - 0.32f * rho, 2.0f * rho, 0.64f * rho, 1.3f);
            }
        }
    }
}
} // namespace tembra::ui::artwork
