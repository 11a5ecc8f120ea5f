// The Ruvoro Vovo's four corners: the gains at the cursor and their chips,
// the markers with halos and the Terrain view's corner labels. [message]
#include "ui/home/vector/VectorDisplayPainter.h"

#include "engine/modulation/HomeScene.h"
#include "engine/modulation/VectorMotion.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/home/HomePaintKit.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace tembra::ui::home::paint;

// Bank 0 is the special case in two places: gains() applies the morph only here, and drawCorners()
// shows its gains as factors instead of percentages.
constexpr int oscMixBank = 0;

// The comparison is exact, so the slightest anchor shift fails it. The array order sets the corner
// layout used below: top left, top right, bottom left, bottom right, with Y up.
bool defaultSquare(const std::array<juce::Point<float>, 4>& a)
{
    return a[0] == juce::Point<float> { 0.0f, 1.0f } && a[1] == juce::Point<float> { 1.0f, 1.0f }
           && a[2] == juce::Point<float> { 0.0f, 0.0f } && a[3] == juce::Point<float> { 1.0f, 0.0f };
}
} // namespace

namespace tembra::ui::home
{
std::array<float, 4> VectorDisplayPainter::gains(const Tembra3Dashboard& d, juce::Point<float> cursor, float morph)
{
    const auto anchors = d.sceneAnchors();
    std::array<std::array<float, 2>, 4> pairs {};
    for (size_t k = 0; k < 4; ++k)
        pairs[k] = { anchors[k].x, anchors[k].y };
    const auto weights = tembra::homeSceneWeights(cursor.x, cursor.y, pairs);
    // Outside bank 0 the morph has no effect.
    if (d.activeSceneBank() != oscMixBank)
        return weights;
    if (defaultSquare(anchors))
        return tembra::VectorMixer::calculate(cursor.x, cursor.y, morph);
    std::array<float, 4> g {};
    // Blends from unity to the square root of the weight: a weight of 0.25 gives 1.0 at morph 0,
    // 0.75 at 0.5 and 0.5 at 1. The clamp keeps a negative weight from turning the root into NaN.
    for (size_t k = 0; k < 4; ++k)
        g[k] = 1.0f + morph * (std::sqrt(std::max(weights[k], 0.0f)) - 1.0f);
    return g;
}

void VectorDisplayPainter::drawHaloArcs(const Tembra3Dashboard& d, juce::Graphics& g, juce::Point<float> Q, juce::Colour c,
                                        float r, int i)
{
    d.haloArcs.draw(g, i, Q, r, c, d.palette.text, CornerHaloArcs::clockStep(d.animation.visualClock));
}

// Call once per layer with the same frame; both passes work out the same centres and radius, so
// the arcs stay aligned with the discs.
void VectorDisplayPainter::drawCorners(const Tembra3Dashboard& d, juce::Graphics& g, const Frame& f, CornerLayer layer)
{
    const bool still = layer == CornerLayer::still;
    const auto& G = f.graph;
    const auto& p = d.palette;
    const auto anchors = d.sceneAnchors();
    const auto cursor = plot(G, f.cursor);
    const bool dream = f.dreamVisible;
    // Quality 0 drops both the glows and the arcs, whatever the atmosphere bit says.
    const bool halos = (d.vectorAtmosphere & 2) != 0 && f.quality >= 1;
    const float r = dream ? 22.0f : 18.0f;
    const bool percent = d.activeSceneBank() != oscMixBank;

    for (int i = 0; i < 4; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        const auto Q = plot(G, anchors[slot]);
        const auto c = f.corners[slot];
        const auto letter = juce::String::charToString(static_cast<juce::juce_wchar>('A' + i));
        // Sides follow the corner's index, not its anchor's position, so a moved anchor keeps its
        // chip on the same side.
        const bool right = i == 1 || i == 3, top = i < 2;

        if (f.kind == terrainKind)
        {
            if (!still)
                continue;
            // Terrain labels are pinned to the graph's corners and ignore the anchors. On the
            // right, an offset of 122 less the width of 110 leaves the same 12 pixel margin as on
            // the left.
            const juce::Rectangle<int> box { right ? G.getRight() - 122 : G.getX() + 12, top ? G.getY() + 10 : G.getBottom() - 42,
                                             110, 20 };
            const auto just = right ? juce::Justification::centredRight : juce::Justification::centredLeft;
            label(g, letter, box, 13.0f, c, just);
            label(g, d.processor.getOscillatorEngineDisplayName(i), box.translated(0, 20).withHeight(16), 11.0f,
                  p.textSecondary, just);
            continue;
        }
        if (!still)
        {
            // Each corner's arcs under a clip of their own square: a frame's
            // clip is the four squares, and one rectangle is cheaper to clip
            // every stroke against than the list.
            const float reach = 2.0f * (r + 0.7f + 3.5f + 1.0f);
            // With r at 18 the side is 46.4. Rounding outwards to whole pixels keeps the clip from
            // shaving the arcs' edges.
            const auto square = juce::Rectangle<float>(reach, reach).withCentre(Q).getSmallestIntegerContainer();
            if (halos && g.clipRegionIntersects(square))
            {
                // Restores the clip at the end of the block; otherwise the next corner's square
                // would be intersected with this one.
                const juce::Graphics::ScopedSaveState saved(g);
                g.reduceClipRegion(square);
                drawHaloArcs(d, g, Q, c, r, i);
            }
            continue;
        }
        // Drawn first so that the disc covers the line's end under the letter.
        if (f.surface)
        {
            g.setColour(c.withAlpha(0.22f));
            g.drawLine({ Q, cursor }, 0.7f);
        }
        if (halos)
        {
            // The gradient's radius of 32 matches the 64 wide ellipse, so the glow reaches zero at
            // its rim without a visible edge.
            juce::ColourGradient glow(c.withAlpha(cornerGlowOpacity(f)), Q, c.withAlpha(0.0f), Q.translated(32.0f, 0.0f), true);
            glow.addColour(0.55, c.withAlpha(0.1f));
            g.setGradientFill(glow);
            g.fillEllipse(juce::Rectangle<float>(64.0f, 64.0f).withCentre(Q));
        }
        g.setColour(p.well.withAlpha(0.85f));
        g.fillEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(Q));
        g.setColour(c.withAlpha(dream ? 0.22f : 0.15f));
        // The stroke is centred on radius r + 3 and 5 wide, so it spans r + 0.5 to r + 5.5, just
        // outside the disc.
        g.drawEllipse(juce::Rectangle<float>(2.0f * r + 6.0f, 2.0f * r + 6.0f).withCentre(Q), 5.0f);
        g.setColour(c);
        g.drawEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(Q), dream ? 2.2f : 1.7f);
        const juce::Point<int> q { juce::roundToInt(Q.x), juce::roundToInt(Q.y) };
        label(g, letter, { q.x - 16, q.y - 14, 32, 28 }, 19.0f, c, juce::Justification::centred);

        // Top chips hang below their marker and bottom chips sit above it. The negative offsets
        // include the chip's height of 16: -39 puts its lower edge 23 above the centre.
        const int offset = top ? (dream ? 29 : 24) : (dream ? -44 : -39);
        const juce::Rectangle<int> chip { q.x - 25, q.y + offset, 50, 16 };
        g.setColour(p.well.withAlpha(0.86f));
        g.fillRoundedRectangle(chip.toFloat(), 3.0f);
        const float gain = f.gains[slot];
        // A gain of 0.5 reads "50%" in the other banks and "0.50x" in bank 0.
        label(g, percent ? juce::String(juce::roundToInt(gain * 100.0f)) + "%" : juce::String(gain, 2) + "x", chip, 11.0f, c,
              juce::Justification::centred);
    }
}
} // namespace tembra::ui::home
