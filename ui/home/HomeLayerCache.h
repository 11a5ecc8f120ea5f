// The HOME page's own painting kept as two pictures at device resolution:
// the cards' still pictures ("base") and the page as last shown ("shown":
// the base with what moves over it, the wells' traces, the filter curves,
// the live band and the corner marks). A paint blits the shown picture
// without a transform and redraws only what became invalid since.
//
// Installed as the page's cached component image, the cache hears every
// repaint of the page and of its controls and forgets both pictures there.
// A repaint of what moves alone (a frame's traces, the turning halos)
// forgets only the shown picture, which is then rebuilt from the base and
// the moving parts. The pictures
// are dropped whole when what they were drawn for changes (scale, sub-pixel
// origin, size, skin, text size, language, the page's drawing switches).
//
// Controls paint over the page live, as without the cache. Only a paint that
// reaches the page through its parent (a window, or a picture of a parent)
// uses the pictures; one of the page alone, or into any context but the
// software renderer (a recorded frame another thread rasterises), draws the
// page directly. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tembra::ui::home
{
class HomeLayerCache : public juce::CachedComponentImage
{
public:
    // What the pictures were drawn for; any difference drops them.
    struct Key
    {
        float scale = 1.0f;             // device pixels per page unit
        juce::Point<float> origin;      // the page's origin within its device pixel
        int width = 0, height = 0;      // page units
        std::uint64_t look = 0;         // skin, text size, language and the page's drawing switches
        bool operator==(const Key& o) const noexcept
        {
            return scale == o.scale && origin == o.origin && width == o.width && height == o.height && look == o.look;
        }
        bool operator!=(const Key& o) const noexcept { return !(*this == o); }
    };

    using Painter = std::function<void(juce::Graphics&)>;

    explicit HomeLayerCache(juce::Component& owner);

    // The page's paint: draws `base` and then `marks` (what moves over it)
    // where the pictures are not valid, then the shown picture.
    void draw(juce::Graphics& g, const Key& key, const Painter& base, const Painter& marks);

    // While held, repaints forget only the shown picture (only what moves moved).
    struct MarksOnly
    {
        explicit MarksOnly(HomeLayerCache& c) : cache(c) { cache.marksOnly = true; }
        ~MarksOnly() { cache.marksOnly = false; }
        HomeLayerCache& cache;
    };

    // While the base picture is drawn: its page-to-pixel transform and size,
    // for a painter that keeps a part of the base as a picture of its own
    // (drawn with this transform into an image of this size, its pixels are
    // the ones the base would get).
    bool drawingBase() const noexcept { return inBase; }
    juce::AffineTransform basePixelTransform() const { return pageToPixels(); }
    juce::Rectangle<int> basePixelBounds() const { return baseImage.getBounds(); }

    // While the moving parts are drawn into the shown picture: whether a page
    // area meets the device pixels they are drawn for. A clip test through
    // the page's scaled context compares only the clip's bounds (the four
    // halo squares' box holds the whole graph). True at any other time.
    bool marksMeet(juce::Rectangle<float> pageArea) const;

    // The key the pictures were last drawn for, and whether they exist.
    const Key& currentKey() const noexcept { return current; }
    bool hasPictures() const noexcept { return baseImage.isValid(); }
    // A page area's device pixels in the pictures.
    juce::Rectangle<int> pixelsOf(juce::Rectangle<int> pageArea) const { return toPixels(pageArea); }
    // Watched areas of the base picture (device pixels): a watch's revision
    // counts the base paints that reached it (and the watch's moves).
    static constexpr int watchCount = 4;
    void watchBase(int watch, juce::Rectangle<int> pixels);
    std::uint64_t baseRevision(int watch) const noexcept;
    // Copies the base's pixels of `pixels` into `into` at the same place;
    // false (nothing copied) unless the base holds them all.
    bool copyBase(juce::Rectangle<int> pixels, juce::Image& into) const;
    // While the moving parts are drawn: copies `from`'s pixels of `pixels`
    // (at the same place) into the shown picture where it is being redrawn.
    bool drawingMarks() const noexcept { return marksArea != nullptr; }
    void copyIntoShown(const juce::Image& from, juce::Rectangle<int> pixels);

    // Whether this paint can use the pictures: it came through the parent,
    // into the software renderer.
    bool usable(juce::Graphics& g) const;
    // The key's scale and sub-pixel origin for a paint of `page` into `g`.
    static void placement(juce::Graphics& g, const juce::Component& page, Key& key);

    // juce::CachedComponentImage
    void paint(juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    juce::Rectangle<int> toPixels(juce::Rectangle<int> area) const;
    juce::Rectangle<int> toPixels(juce::Rectangle<float> area) const;
    juce::AffineTransform pageToPixels() const;

    juce::Component& owner;
    Key current;
    juce::Image baseImage, shownImage;
    juce::RectangleList<int> baseValid, shownValid; // device pixels of the pictures
    std::array<juce::Rectangle<int>, watchCount> watched {};
    std::array<std::uint64_t, watchCount> watchRevisions {};
    std::vector<std::uint8_t> keptColumns;           // a widened paint's put-back pixels
    bool marksOnly = false;
    bool throughParent = false; // inside paint(), the parent's call
    bool inBase = false;        // inside draw(), drawing the base picture
    const juce::RectangleList<int>* marksArea = nullptr; // inside draw(), drawing the moving parts
};
} // namespace tembra::ui::home
