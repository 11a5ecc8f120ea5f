// An LFO tile's curve frames. A tick that moves only the phase, in a
// window, copies the tile's still pixels (drawn once at its device
// placement) and the curve's points into a frame for the worker; the landed
// frame repaints where the curve was and is, and that paint copies its
// pixels and draws the footer's texts over them where it meets their line.
// Anything else (a first paint, a size, scale or look change) paints in
// place as before.
#include "ui/tiles/Tembra3ModuleVisual.h"

#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ImagePixels.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

#include <cmath>
#include <cstring>

namespace
{
namespace tiles = tembra::ui::tiles;

void mixLook(std::uint64_t& look, std::uint64_t v) noexcept
{
    look ^= v;
    look *= 1099511628211ull;
}

std::uint64_t bitsOf(float v) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The device pixels wholly inside an area.
juce::Rectangle<int> pixelsInside(const tembra::ui::DevicePlacement& placement, juce::Rectangle<float> area)
{
    const auto d = area.transformedBy(placement.toPixels());
    const auto left = static_cast<int>(std::ceil(d.getX())), top = static_cast<int>(std::ceil(d.getY()));
    const auto right = static_cast<int>(std::floor(d.getRight())), bottom = static_cast<int>(std::floor(d.getBottom()));
    return right > left && bottom > top ? juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom)
                                        : juce::Rectangle<int>();
}

juce::Colour curveRole(const Tembra3Palette& palette, const juce::String& prefix)
{
    return palette.roleColour(std::max(tembra::ui::style::modulationAccentRole(prefix), 0));
}
} // namespace

std::uint64_t Tembra3ModuleVisual::curveLook(const Tembra3Palette& palette) const
{
    std::uint64_t look = 1469598103934665603ull;
    mixLook(look, bitsOf(placed.scale));
    mixLook(look, bitsOf(placed.origin.x));
    mixLook(look, bitsOf(placed.origin.y));
    mixLook(look, static_cast<std::uint64_t>(getWidth()) << 32 | static_cast<std::uint32_t>(getHeight()));
    mixLook(look, static_cast<std::uint64_t>(tembra::ui::typography::state().revision));
    mixLook(look, static_cast<std::uint64_t>(tembra::ui::i18n::revision()));
    mixLook(look, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&getLookAndFeel())));
    for (const auto colour : { palette.well, palette.grid, palette.textSecondary, palette.textMuted,
                               curveRole(palette, lfoPrefix()) })
        mixLook(look, colour.getARGB());
    return look == 0 ? 1 : look;
}

bool Tembra3ModuleVisual::makeCurveStill(const Tembra3Palette& palette, std::uint64_t look, juce::Rectangle<int> pixels)
{
    const auto size = placed.pixelsOf(getLocalBounds().toFloat());
    const int width = size.getRight() + 1, height = size.getBottom() + 1;
    if (size.isEmpty() || width > 8192 || height > 8192)
        return false;
    if (curveStill.getWidth() != width || curveStill.getHeight() != height)
        curveStill = juce::Image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    {
        juce::Graphics g(curveStill);
        g.reduceClipRegion(pixels);
        g.addTransform(placed.toPixels());
        lfoCurve(g, getLocalBounds().toFloat(), palette, true);
    }
    curveStillKey = look;
    ++curveStills;
    return true;
}

void Tembra3ModuleVisual::shareCurvePainter(std::shared_ptr<tiles::LfoCurvePainter> painter)
{
    if (curvePainter != nullptr && curveLane >= 0)
        curvePainter->leave(curveLane);
    curveLane = -1;
    curveFrameUsable = false;
    curvePending = false;
    curvePainter = std::move(painter);
}

bool Tembra3ModuleVisual::sendCurveFrame()
{
    const auto* lnf = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    if (!placedInWindow || lnf == nullptr || getPeer() == nullptr || placed.scale != paintScale)
        return false;
    const auto& palette = lnf->getPalette();
    if (!palette.well.isOpaque())
        return false;
    if (curvePainter == nullptr)
        curvePainter = std::make_shared<tiles::LfoCurvePainter>(1);
    if (curveLane < 0 && (curveLane = curvePainter->join([this] { curveFrameLanded(); })) < 0)
        return false;
    if (!curvePainter->ready(curveLane))
    {
        // The frame in flight lands and the next goes then (its curve built
        // only then); the tile shows the last.
        curvePending = true;
        return true;
    }
    const auto rect = getLocalBounds().toFloat();
    const auto p = tiles::lfoPlot(rect);
    auto points = curvePoints(p);
    const float playhead = lfoPlayheadFraction();
    auto reach = tiles::lfoMotionReach(p, points.data(), points.size(), playhead);
    if (reach.isEmpty())
        return false;
    reach = curveSlack.addedTo(reach);
    // The frame holds device pixels inside the well clear of its outline and
    // corners (what the tile alone draws there), two past the repaint's own
    // for the rounding of the window's transform.
    const auto held = pixelsInside(placed, rect.reduced(1.5f, 6.0f));
    const auto region = drawnMotion.getUnion(reach).getIntersection(getLocalBounds());
    const auto pixels = placed.pixelsOf(region.toFloat()).expanded(2);
    if (held.isEmpty() || !held.contains(pixels))
        return false;
    if (const auto look = curveLook(palette); look != curveStillKey && !makeCurveStill(palette, look, held))
        return false;

    auto* frame = curvePainter->begin(curveLane, curveStill.getWidth(), curveStill.getHeight());
    if (frame == nullptr)
        return false;
    curvePending = false;
    tembra::ui::copyImagePixels(curveStill, frame->image, pixels);
    frame->placement = placed;
    frame->still = curveStills;
    frame->pixels = pixels;
    frame->region = region;
    frame->reach = reach;
    frame->plot = p;
    frame->points.assign(points.begin(), points.end());
    frame->tolerance = tiles::lfoGlowTolerance / placed.scale;
    frame->playhead = playhead;
    frame->role = curveRole(palette, lfoPrefix());
    frame->sentAt = curveDirectPaints;
    if (curveWorker)
        curvePainter->submit(*frame);
    else
    {
        curvePainter->drawNow(*frame);
        curveFrameLanded();
    }
    return true;
}

void Tembra3ModuleVisual::curveFrameLanded()
{
    const auto* frame = curvePainter->shown(curveLane);
    if (frame == nullptr)
        return;
    ++curveFramesShown;
    // A paint in place since it was sent drew a later curve: the repaint
    // draws in place again. So does a curve that reached past where the
    // frame was sent for (the inner edges of the strokes fold past the
    // points at a sharp turn): the next frames leave that much more.
    const auto built = frame->motion.bounds;
    curveFrameUsable = frame->sentAt == curveDirectPaints && frame->reach.contains(built);
    if (!frame->reach.contains(built))
    {
        const auto r = frame->reach;
        curveSlack = juce::BorderSize<int>(std::max(curveSlack.getTop(), r.getY() - built.getY()),
                                           std::max(curveSlack.getLeft(), r.getX() - built.getX()),
                                           std::max(curveSlack.getBottom(), built.getBottom() - r.getBottom()),
                                           std::max(curveSlack.getRight(), built.getRight() - r.getRight()));
        drawnMotion = drawnMotion.getUnion(built);
        repaint(frame->region.getUnion(built).getIntersection(getLocalBounds()));
    }
    else if (curveFrameUsable)
        drawnMotion = drawnMotion.getUnion(frame->reach);
    repaint(frame->region);
    if (curvePending)
    {
        curvePending = false;
        if (!sendCurveFrame())
            repaintLfoMotionInPlace();
    }
}

bool Tembra3ModuleVisual::paintCurveFrame(juce::Graphics& g)
{
    const bool software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext()) != nullptr;
    const auto placement = tembra::ui::devicePlacement(g, *this, false);
    const auto* frame
        = curvePainter != nullptr && curveLane >= 0 && curveFrameUsable ? curvePainter->shown(curveLane) : nullptr;
    if (frame != nullptr && software && frame->placement == placement && curveStillKey != 0
        && frame->still == curveStills)
    {
        const auto clip = g.getClipBounds();
        const auto pixels = placement.pixelsOf(clip.toFloat());
        if (frame->pixels.contains(pixels))
        {
            juce::Graphics::ScopedSaveState saved(g);
            g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
            g.setOpacity(1.0f);
            g.drawImageTransformed(frame->image.getClippedImage(pixels),
                                   juce::AffineTransform::translation(static_cast<float>(pixels.getX()),
                                                                      static_cast<float>(pixels.getY()))
                                       .followedBy(placement.toPixels().inverted()),
                                   false);
            drawnMotion = clip.contains(drawnMotion) ? frame->reach : drawnMotion.getUnion(frame->reach);
            ++curveFramePaints;
            // The footer's texts are drawn over the curve.
            if (const auto* lnf = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel()))
                lfoFooter(g, getLocalBounds().toFloat(), lnf->getPalette());
            return true;
        }
    }
    placed = placement;
    placedInWindow = software && getPeer() != nullptr;
    curveFrameUsable = false;
    ++curveDirectPaints;
    return false;
}
