/*
 * Draws recorded glyph outlines during replay by building edge tables and handing them to the
 * renderer's current state. A glyph that is only moved, under a device transform free of rotation,
 * goes through the per-context cache and is shifted into place; other glyphs are scanned afresh in
 * device space. State changes in the replayed operations act on the same stack this code reads.
 */
#include "ui/foundation/macframe/ReplayContext.h"

#include <cmath>

namespace tembra::ui::macframe
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

juce::EdgeTable edgeTableFor(const juce::Path& path, const juce::AffineTransform& t)
{
    // The bounds the renderer's typefaces give a glyph's edge table.
    return juce::EdgeTable(path.getBoundsTransformed(t).getSmallestIntegerContainer().expanded(1, 0), path, t);
}
} // namespace

ReplayContext::ReplayContext(const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer(target) {}

ReplayContext::~ReplayContext() = default;

const juce::EdgeTable& ReplayContext::cachedEdgeTable(const GlyphOutline& glyph, float fontHeight, float horizontalScale)
{
    // Keyed by the outline's address, so outlines must outlive this context; an address reused for
    // another glyph would bring back the wrong table.
    auto& slot = edgeTables[std::make_tuple(&glyph, fontHeight, horizontalScale)];
    if (slot == nullptr)
        slot = std::make_unique<juce::EdgeTable>(
            edgeTableFor(glyph.path, juce::AffineTransform::scale(fontHeight * horizontalScale, fontHeight)));
    return *slot;
}

void ReplayContext::drawGlyphOutline(const GlyphOutline& glyph, float fontHeight, float horizontalScale,
                                     const juce::AffineTransform& placement)
{
    SavedState& state = *stack;
    if (state.clip == nullptr || glyph.path.isEmpty())
        return;

    const auto& device = state.transform;
    if (placement.isOnlyTranslation() && !device.isRotated)
    {
        // The renderer's cached-glyph road: the glyph is scanned at the origin in
        // a device-sized font, then moved to its position.
        juce::Point<float> position(placement.getTranslationX(), placement.getTranslationY());
        float height = fontHeight;
        float scale = horizontalScale;
        if (device.isOnlyTranslated)
        {
            position += device.offset.toFloat();
        }
        else
        {
            position = device.transformed(position);
            // The vertical factor goes into the height and the ratio of the two into the scale: a
            // font of 12 under 3 across and 2 down gives height 24, scale 1.5.
            height = juce::jlimit(0.1f, 10000.0f, fontHeight * device.complexTransform.mat11);
            const auto xScale = device.complexTransform.mat00 / device.complexTransform.mat11;
            if (std::abs(xScale - 1.0f) > 0.01f)
                scale = xScale;
        }
        if (glyph.hinted)
            position.x = std::floor(position.x + 0.5f);
        state.fillEdgeTable(cachedEdgeTable(glyph, height, scale), position.x, juce::roundToInt(position.y));
        return;
    }

    // Rotated or scaled placement: scanned in device space, as the renderer does.
    const auto t = device.getTransformWith(
        juce::AffineTransform::scale(fontHeight * horizontalScale, fontHeight).followedBy(placement));
    // fillShape takes a reference-counted pointer, which owns the new region and frees it.
    state.fillShape(*new SavedState::EdgeTableRegionType(edgeTableFor(glyph.path, t)), false);
}

} // namespace tembra::ui::macframe
