#include "ui/foundation/PanelImageCache.h"

#include "ui/foundation/macframe/Recorder.h"

#include <cmath>
#include <list>
#include <optional>

namespace tembra::ui
{
namespace
{
struct Entry
{
    juce::String key;
    float scale = 0.0f;
    juce::Point<float> offset; // the image's translation: user space to its pixels after the scale
    juce::Image image;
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

// The software renderer's current transform (its state stack is protected).
struct SoftwareRendererTransform : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::AffineTransform of(juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        constexpr auto stackMember = &SoftwareRendererTransform::stack;
        return (renderer.*stackMember)->transform.getTransform();
    }
};

// User space to device pixels, when the context says it. Any other context
// is taken as a pure scale on whole pixels, as paint code asked before.
std::optional<juce::AffineTransform> deviceTransform(juce::LowLevelGraphicsContext& context)
{
    if (auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&context))
        return SoftwareRendererTransform::of(*software);
    if (auto* recorder = dynamic_cast<macframe::Recorder*>(&context))
        return recorder->state().transform;
    return std::nullopt;
}

bool finite(const juce::AffineTransform& t)
{
    return std::isfinite(t.mat00) && std::isfinite(t.mat01) && std::isfinite(t.mat02) && std::isfinite(t.mat10)
        && std::isfinite(t.mat11) && std::isfinite(t.mat12);
}

void blit(juce::Graphics& g, const Entry& entry, juce::Point<double> devicePosition, const juce::AffineTransform& toDevice)
{
    // Back through the context's transform to whole device pixels: the
    // renderer sees a translation and copies the pixels.
    const juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(entry.image,
        juce::AffineTransform::translation(static_cast<float>(devicePosition.x), static_cast<float>(devicePosition.y))
            .followedBy(toDevice.inverted()));
}
} // namespace

bool PanelImageCache::draw(
    juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& key, const PaintFunction& paint)
{
    auto& cache = threadCache();
    if (cache.bypass)
        return false;

    auto& context = g.getInternalContext();
    const float physicalScale = context.getPhysicalPixelScaleFactor();
    if (!std::isfinite(physicalScale) || physicalScale < minScale || physicalScale > maxScale)
        return false;
    auto toDevice = deviceTransform(context);
    if (toDevice.has_value())
    {
        // Drawn on the device's own pixel grid: axis-aligned, one scale.
        const auto& t = *toDevice;
        if (!finite(t) || t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat00 <= 0.0f
            || std::abs(t.mat00 - t.mat11) > 1.0e-5f * t.mat00 || std::abs(t.mat02) > 1.0e6f
            || std::abs(t.mat12) > 1.0e6f)
            return false;
    }
    else
    {
        const int whole = juce::roundToInt(physicalScale);
        if (std::abs(physicalScale - static_cast<float>(whole)) > 0.001f)
            return false;
        toDevice = juce::AffineTransform::scale(static_cast<float>(whole));
    }
    const float scale = toDevice->mat00;

    if (!std::isfinite(rect.getX()) || !std::isfinite(rect.getY()) || !std::isfinite(rect.getWidth())
        || !std::isfinite(rect.getHeight()))
        return false;

    // Sizes in double first, so an enormous rectangle cannot overflow an int.
    const double x0 = std::floor(static_cast<double>(rect.getX())) - marginLeft;
    const double y0 = std::floor(static_cast<double>(rect.getY())) - marginTop;
    const double logicalWidth = std::ceil(static_cast<double>(rect.getRight())) - x0 - marginLeft + extraWidth;
    const double logicalHeight = std::ceil(static_cast<double>(rect.getBottom())) - y0 - marginTop + extraHeight;
    if (std::abs(x0) > 1.0e6 || std::abs(y0) > 1.0e6 || logicalWidth <= 0.0 || logicalHeight <= 0.0
        || logicalWidth * logicalHeight * scale * scale > static_cast<double>(maxImagePixels))
        return false;

    // The image is the device's pixels from a whole pixel at or left of and
    // above the shadow's corner; the part of a pixel that corner falls into
    // is drawn into the image and keys it, so every blit lands on the pixels
    // a direct paint covers. The same surface moved by whole device pixels
    // (a snapshot of part of a page) takes the same image.
    const double deviceLeft = std::floor(scale * x0 + static_cast<double>(toDevice->mat02));
    const double deviceTop = std::floor(scale * y0 + static_cast<double>(toDevice->mat12));
    const juce::Point<float> offset { static_cast<float>(static_cast<double>(toDevice->mat02) - deviceLeft),
        static_cast<float>(static_cast<double>(toDevice->mat12) - deviceTop) };

    const auto fullKey = key + ":" + rect.toString();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
    {
        if (it->scale == scale && it->offset == offset && it->key == fullKey)
        {
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            blit(g, cache.entries.front(), { deviceLeft, deviceTop }, *toDevice);
            return true;
        }
    }

    const double pixelWidth = std::ceil(scale * (x0 + logicalWidth) + static_cast<double>(offset.x));
    const double pixelHeight = std::ceil(scale * (y0 + logicalHeight) + static_cast<double>(offset.y));
    if (pixelWidth <= 0.0 || pixelHeight <= 0.0 || pixelWidth * pixelHeight > static_cast<double>(maxImagePixels))
        return false;

    const auto width = static_cast<int>(pixelWidth);
    const auto height = static_cast<int>(pixelHeight);
    const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 4;
    while (!cache.entries.empty() && (cache.count > maxEntries - 1 || cache.bytes + bytes > maxTotalBytes))
        cache.evictBack();

    Entry entry;
    entry.key = fullKey;
    entry.scale = scale;
    entry.offset = offset;
    entry.bytes = bytes;
    entry.image = juce::Image(juce::Image::ARGB, width, height, true, juce::NativeImageType());
    {
        juce::Graphics ig(entry.image);
        ig.addTransform(juce::AffineTransform(scale, 0.0f, offset.x, 0.0f, scale, offset.y));
        const ScopedBypass nested;
        paint(ig);
    }

    cache.entries.push_front(std::move(entry));
    ++cache.count;
    cache.bytes += bytes;
    blit(g, cache.entries.front(), { deviceLeft, deviceTop }, *toDevice);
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
