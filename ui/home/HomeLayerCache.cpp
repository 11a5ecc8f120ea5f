#include "ui/home/HomeLayerCache.h"

#include "ui/foundation/DevicePlacement.h"
#include "ui/foundation/ImagePixels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tembra::ui::home
{
namespace
{
void copyPixels(const juce::Image& from, juce::Image& to, const juce::RectangleList<int>& areas)
{
    const auto bounds = from.getBounds().getIntersection(to.getBounds());
    const juce::Image::BitmapData source(from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target(to, juce::Image::BitmapData::writeOnly);
    for (const auto& area : areas)
        copyBitmapPixels(source, target, area.getIntersection(bounds));
}
// A fill clipped to a rectangle stops 1/256 short of the clip's right edge,
// and a scaled picture's rows step from where the clip starts: a rectangle
// painted alone would leave its edge columns a level off what a paint of the
// whole page draws there. Each rectangle is painted a pixel wider on either
// side, and the pixels of those columns outside the rectangles are put back
// as they were when the paint ends.
class WidenedPaint
{
public:
    // `store` keeps the put-back pixels between paints (no allocation once grown).
    WidenedPaint(juce::Image& picture, const juce::RectangleList<int>& areas, std::vector<std::uint8_t>& store)
        : image(picture), pixels(store)
    {
        for (const auto& r : areas)
            painted.add(r.expanded(1, 0).getIntersection(image.getBounds()));
        ring = painted;
        ring.subtract(areas);
        std::size_t bytes = 0;
        for (const auto& r : ring)
            bytes += static_cast<std::size_t>(r.getWidth()) * static_cast<std::size_t>(r.getHeight()) * 4u;
        if (pixels.size() < bytes)
            pixels.resize(bytes);
        const juce::Image::BitmapData source(image, juce::Image::BitmapData::readOnly);
        auto* out = pixels.data();
        for (const auto& r : ring)
        {
            const auto row = static_cast<std::size_t>(r.getWidth() * source.pixelStride);
            for (int y = r.getY(); y < r.getBottom(); ++y, out += row)
                std::memcpy(out, source.getPixelPointer(r.getX(), y), row);
        }
    }
    ~WidenedPaint()
    {
        juce::Image::BitmapData target(image, juce::Image::BitmapData::writeOnly);
        const auto* in = pixels.data();
        for (const auto& r : ring)
        {
            const auto row = static_cast<std::size_t>(r.getWidth() * target.pixelStride);
            for (int y = r.getY(); y < r.getBottom(); ++y, in += row)
                std::memcpy(target.getPixelPointer(r.getX(), y), in, row);
        }
    }
    juce::RectangleList<int> painted;

private:
    juce::Image& image;
    std::vector<std::uint8_t>& pixels;
    juce::RectangleList<int> ring;
    JUCE_DECLARE_NON_COPYABLE(WidenedPaint)
};

// Whether the damage covers under a quarter of the clip's bounds: a few
// rectangles far apart.
bool scattered(const juce::RectangleList<int>& damage, juce::Rectangle<int> clip)
{
    std::int64_t area = 0;
    for (const auto& r : damage)
        area += static_cast<std::int64_t>(r.getWidth()) * r.getHeight();
    return area > 0 && 4 * area < static_cast<std::int64_t>(clip.getWidth()) * clip.getHeight();
}
} // namespace

HomeLayerCache::HomeLayerCache(juce::Component& page) : owner(page) {}

bool HomeLayerCache::usable(juce::Graphics& g) const
{
    return throughParent && dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext()) != nullptr;
}

void HomeLayerCache::placement(juce::Graphics& g, const juce::Component& page, Key& key)
{
    const auto placed = devicePlacement(g, page);
    key.scale = placed.scale;
    key.origin = placed.origin;
    key.width = page.getWidth();
    key.height = page.getHeight();
}

juce::AffineTransform HomeLayerCache::pageToPixels() const
{
    return juce::AffineTransform::scale(current.scale).translated(current.origin.x, current.origin.y);
}

juce::Rectangle<int> HomeLayerCache::toPixels(juce::Rectangle<float> area) const
{
    return area.transformedBy(pageToPixels()).getSmallestIntegerContainer();
}

juce::Rectangle<int> HomeLayerCache::toPixels(juce::Rectangle<int> area) const
{
    return toPixels(area.toFloat());
}

void HomeLayerCache::draw(juce::Graphics& g, const Key& key, const Painter& base, const Painter& marks)
{
    if (key != current)
    {
        current = key;
        baseValid.clear();
        shownValid.clear();
    }
    const auto size = toPixels(juce::Rectangle<int>(key.width, key.height));
    if (size.isEmpty())
        return;
    if (baseImage.getWidth() != size.getRight() || baseImage.getHeight() != size.getBottom())
    {
        baseImage = juce::Image(juce::Image::ARGB, size.getRight(), size.getBottom(), false, juce::SoftwareImageType());
        shownImage = juce::Image(juce::Image::ARGB, size.getRight(), size.getBottom(), false, juce::SoftwareImageType());
        baseValid.clear();
        shownValid.clear();
    }

    const auto clip = toPixels(g.getClipBounds()).getIntersection(baseImage.getBounds());
    if (clip.isEmpty())
        return;
    // Subtractions leave a list of slivers; merged, a path's clip to them is
    // a few rectangles instead of dozens.
    juce::RectangleList<int> need(clip);
    need.subtract(shownValid);
    need.consolidate();
    const juce::RectangleList<int> damage(need);
    if (!need.isEmpty())
    {
        juce::RectangleList<int> baseNeed(need);
        baseNeed.subtract(baseValid);
        baseNeed.consolidate();
        // Marked valid first: a repaint the painters ask for stays asked for.
        shownValid.add(need);
        if (!baseNeed.isEmpty())
        {
            for (std::size_t k = 0; k < watched.size(); ++k)
                if (baseNeed.intersectsRectangle(watched[k]))
                    ++watchRevisions[k];
            baseValid.add(baseNeed);
            const WidenedPaint widened(baseImage, baseNeed, keptColumns);
            juce::Graphics bg(baseImage);
            bg.reduceClipRegion(widened.painted);
            bg.addTransform(pageToPixels());
            const juce::ScopedValueSetter<bool> drawing(inBase, true);
            base(bg);
        }
        const WidenedPaint widened(shownImage, need, keptColumns);
        juce::Graphics sg(shownImage);
        sg.reduceClipRegion(widened.painted);
        if (owner.isOpaque())
            copyPixels(baseImage, shownImage, widened.painted);
        else
            sg.drawImageAt(baseImage, 0, 0);
        sg.addTransform(pageToPixels());
        const juce::ScopedValueSetter<const juce::RectangleList<int>*> drawingMarks(marksArea, &need);
        marks(sg);
    }

    juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    if (scattered(damage, clip))
    {
        // Each damaged rectangle is copied as a picture of its own and then
        // left out of the clip; an image fill of the page's rectangle copies
        // what the clip holds beside them (the pixel's ring around each that
        // whole page units leave, and a parent's repaint over the page, such
        // as the accent publish's box). A drawn image is first made an edge
        // table of the clip's bounds with every gap between the rectangles
        // cut out of it; the fill (which repeats the picture, spanning the
        // page's device pixels, so the repeat never shows) walks each row of
        // the clip's pieces; both cost more than the copies of a few squares
        // far apart (the halos at rest). The fill is the cheaper copy of a
        // large box, the drawn image of a large damage.
        const auto toPage = pageToPixels().inverted();
        g.setOpacity(1.0f);
        for (const auto& r : damage)
        {
            g.drawImageTransformed(shownImage.getClippedImage(r),
                                   juce::AffineTransform::translation(static_cast<float>(r.getX()), static_cast<float>(r.getY()))
                                       .followedBy(toPage),
                                   false);
            // The page units whose device pixels lie inside the rectangle.
            const auto x0 = std::ceil((static_cast<float>(r.getX()) - current.origin.x) / current.scale);
            const auto y0 = std::ceil((static_cast<float>(r.getY()) - current.origin.y) / current.scale);
            const auto x1 = std::floor((static_cast<float>(r.getRight()) - current.origin.x) / current.scale);
            const auto y1 = std::floor((static_cast<float>(r.getBottom()) - current.origin.y) / current.scale);
            if (x1 > x0 && y1 > y0)
                g.excludeClipRegion(juce::Rectangle<int>(static_cast<int>(x0), static_cast<int>(y0),
                                                         static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)));
        }
        if (g.isClipEmpty())
            return;
        g.setFillType(juce::FillType(shownImage, toPage));
        g.fillRect(juce::Rectangle<int>(key.width, key.height));
        return;
    }
    g.setOpacity(1.0f);
    g.drawImageTransformed(shownImage, pageToPixels().inverted(), false);
}

void HomeLayerCache::watchBase(int watch, juce::Rectangle<int> pixels)
{
    auto& w = watched[static_cast<std::size_t>(watch)];
    if (w != pixels)
    {
        w = pixels;
        ++watchRevisions[static_cast<std::size_t>(watch)];
    }
}

std::uint64_t HomeLayerCache::baseRevision(int watch) const noexcept
{
    return watchRevisions[static_cast<std::size_t>(watch)];
}

bool HomeLayerCache::copyBase(juce::Rectangle<int> pixels, juce::Image& into) const
{
    if (pixels.isEmpty() || !baseImage.getBounds().contains(pixels) || !into.getBounds().contains(pixels))
        return false;
    // The list's rectangles do not overlap: it holds them all when their
    // overlaps with them add up to their area.
    std::int64_t covered = 0;
    for (const auto& r : baseValid)
    {
        const auto c = r.getIntersection(pixels);
        covered += static_cast<std::int64_t>(c.getWidth()) * c.getHeight();
    }
    if (covered != static_cast<std::int64_t>(pixels.getWidth()) * pixels.getHeight())
        return false;
    const juce::Image::BitmapData source(baseImage, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target(into, juce::Image::BitmapData::writeOnly);
    copyBitmapPixels(source, target, pixels);
    return true;
}

void HomeLayerCache::copyIntoShown(const juce::Image& from, juce::Rectangle<int> pixels)
{
    if (marksArea == nullptr)
        return;
    const auto bounds = pixels.getIntersection(from.getBounds()).getIntersection(shownImage.getBounds());
    const juce::Image::BitmapData source(from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target(shownImage, juce::Image::BitmapData::writeOnly);
    for (const auto& r : *marksArea)
        copyBitmapPixels(source, target, r.getIntersection(bounds));
}

bool HomeLayerCache::marksMeet(juce::Rectangle<float> pageArea) const
{
    return marksArea == nullptr || marksArea->intersectsRectangle(toPixels(pageArea));
}

void HomeLayerCache::paint(juce::Graphics& g)
{
    const juce::ScopedValueSetter<bool> parent(throughParent, true);
    owner.paintEntireComponent(g, false);
}

bool HomeLayerCache::invalidateAll()
{
    baseValid.clear();
    shownValid.clear();
    return true;
}

bool HomeLayerCache::invalidate(const juce::Rectangle<int>& area)
{
    const auto pixels = toPixels(area);
    shownValid.subtract(pixels);
    if (!marksOnly)
        baseValid.subtract(pixels);
    return true;
}

void HomeLayerCache::releaseResources()
{
    baseImage = {};
    shownImage = {};
    baseValid.clear();
    shownValid.clear();
}
} // namespace tembra::ui::home
