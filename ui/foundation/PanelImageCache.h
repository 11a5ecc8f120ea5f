// Panel surfaces drawn as cached images. The decoration painted most often in
// the editor is the rounded panel surface; each distinct surface is rendered
// once into an image of device pixels (any scale from 0.25 to 4, the
// editor's fit scale too) and every repeat becomes one blit onto whole
// pixels. An image is keyed on the scale and on where the surface falls
// between device pixels, so it holds the pixels a direct paint draws.
//
// The cache is per thread: paint runs on the message thread and, when the
// asynchronous renderer replays a recorded frame, on its worker, so each
// thread keeps its own least-recently-used list (created on first use, freed
// when the thread ends) and no lock is taken. Bounds: 48 entries, 64 MiB of
// pixels in total, 4,194,304 pixels for a single image.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

namespace tembra::ui
{
class PanelImageCache
{
public:
    static constexpr int maxEntries = 48;
    static constexpr std::int64_t maxTotalBytes = 67'108'864;
    static constexpr std::int64_t maxImagePixels = 4'194'304;
    static constexpr float minScale = 0.25f;
    static constexpr float maxScale = 4.0f;

    // Draws the rectangle's logical coordinates.
    using PaintFunction = std::function<void(juce::Graphics&)>;

    // [any] True when the surface was drawn, from this thread's cache or by
    // rendering `paint` into a new cached image; false when the caller must
    // paint directly (bypass set, a pixel scale outside minScale..maxScale,
    // a rotated, sheared or unevenly scaled transform, a scale that is not
    // whole in a context whose transform is not known here, an image too
    // large, or a rectangle that is not finite). `paint` runs with the
    // bypass set, so surfaces nested inside it paint directly.
    static bool draw(
        juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& key, const PaintFunction& paint);

    // [any] Sets this thread's bypass flag for its lifetime, then restores the
    // previous value.
    class ScopedBypass
    {
    public:
        ScopedBypass();
        ~ScopedBypass();
        ScopedBypass(const ScopedBypass&) = delete;
        ScopedBypass& operator=(const ScopedBypass&) = delete;

    private:
        bool previous;
    };

    // [any] This thread's cache: entry count, bytes of pixels, emptying it.
    static int entryCount();
    static std::int64_t totalBytes();
    static void clear();
};
} // namespace tembra::ui
