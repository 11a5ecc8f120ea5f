#include "ui/foundation/PanelImageCache.h"

#include <cmath>
#include <list>

namespace tembra::ui
{
namespace
{
struct Entry
{
    juce::String key;
    juce::Image image;
    juce::Point<int> origin; // logical units
    juce::Point<int> logicalSize;
    std::int64_t bytes = 0;
};

struct ThreadCache
{
    std::list<Entry> entries; // front = most recently used
    int count = 0;
    std::int64_t bytes = 0;
    bool bypass = false;

    void evictBack()
    {
        bytes -= entries.back().bytes;
        entries.pop_back();
        --count;
    }
};

ThreadCache& threadCache()
{
    thread_local ThreadCache cache;
    return cache;
}

// Margins around the surface for its drop shadow, which reaches 3 pixels
// below it: 2 left, 5 top, and 4 and 10 extra in width and height.
constexpr int marginLeft = 2;
constexpr int marginTop = 5;
constexpr int extraWidth = 4;
constexpr int extraHeight = 10;

void blit(juce::Graphics& g, const Entry& entry, int scale)
{
    const juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    g.drawImageTransformed(entry.image,
        juce::AffineTransform::scale(1.0f / static_cast<float>(scale))
            .translated(static_cast<float>(entry.origin.x), static_cast<float>(entry.origin.y)));
}
} // namespace

bool PanelImageCache::draw(
    juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& key, const PaintFunction& paint)
{
    auto& cache = threadCache();
    if (cache.bypass)
        return false;

    const float physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!std::isfinite(physicalScale) || physicalScale < 1.0f || physicalScale > 4.0f)
        return false;
    const int scale = juce::roundToInt(physicalScale);
    if (std::abs(physicalScale - static_cast<float>(scale)) > 0.001f)
        return false;

    if (!std::isfinite(rect.getX()) || !std::isfinite(rect.getY()) || !std::isfinite(rect.getWidth())
        || !std::isfinite(rect.getHeight()))
        return false;

    const auto fullKey = key + ":" + rect.toString() + ":" + juce::String(scale);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
    {
        if (it->key == fullKey)
        {
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            blit(g, cache.entries.front(), scale);
            return true;
        }
    }

    // Sizes in double first, so an enormous rectangle cannot overflow an int.
    const double x0 = std::floor(static_cast<double>(rect.getX()));
    const double y0 = std::floor(static_cast<double>(rect.getY()));
    const double logicalWidth = std::ceil(static_cast<double>(rect.getRight())) - x0 + extraWidth;
    const double logicalHeight = std::ceil(static_cast<double>(rect.getBottom())) - y0 + extraHeight;
    const double pixelWidth = std::ceil(scale * logicalWidth);
    const double pixelHeight = std::ceil(scale * logicalHeight);
    if (pixelWidth <= 0.0 || pixelHeight <= 0.0 || pixelWidth * pixelHeight > static_cast<double>(maxImagePixels)
        || std::abs(x0) > 1.0e6 || std::abs(y0) > 1.0e6)
        return false;

    const auto width = static_cast<int>(pixelWidth);
    const auto height = static_cast<int>(pixelHeight);
    const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 4;
    while (!cache.entries.empty() && (cache.count > maxEntries - 1 || cache.bytes + bytes > maxTotalBytes))
        cache.evictBack();

    Entry entry;
    entry.key = fullKey;
    entry.origin = { static_cast<int>(x0) - marginLeft, static_cast<int>(y0) - marginTop };
    entry.logicalSize = { static_cast<int>(logicalWidth), static_cast<int>(logicalHeight) };
    entry.bytes = bytes;
    entry.image = juce::Image(juce::Image::ARGB, width, height, true, juce::NativeImageType());
    {
        juce::Graphics ig(entry.image);
        ig.addTransform(
            juce::AffineTransform::translation(static_cast<float>(-entry.origin.x), static_cast<float>(-entry.origin.y))
                .scaled(static_cast<float>(scale)));
        const ScopedBypass nested;
        paint(ig);
    }

    cache.entries.push_front(std::move(entry));
    ++cache.count;
    cache.bytes += bytes;
    blit(g, cache.entries.front(), scale);
    return true;
}

PanelImageCache::ScopedBypass::ScopedBypass()
    : previous(threadCache().bypass)
{
    threadCache().bypass = true;
}

PanelImageCache::ScopedBypass::~ScopedBypass()
{
    threadCache().bypass = previous;
}

int PanelImageCache::entryCount()
{
    return threadCache().count;
}

std::int64_t PanelImageCache::totalBytes()
{
    return threadCache().bytes;
}

void PanelImageCache::clear()
{
    auto& cache = threadCache();
    cache.entries.clear();
    cache.count = 0;
    cache.bytes = 0;
}
} // namespace tembra::ui
