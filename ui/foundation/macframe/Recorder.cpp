/*
 * Turns paint calls into closures that can be run later against another graphics context. A call
 * first updates the mirror in `current`, if it affects it, then appends a closure with its own
 * copies of the arguments to the frame, in call order. Clip and scale queries are answered at once
 * from the mirror, as there is no real context to ask yet. Save and restore calls and transparency
 * layers share the `saved` stack, which must stay in step with the stack of the context used for
 * replay.
 */
#include "ui/foundation/macframe/Recorder.h"

#include "ui/foundation/macframe/ReplayContext.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace tembra::ui::macframe
{
namespace
{
constexpr float clipMargin = 0.01f;

// Outlines of the glyphs recorded so far, shared by every frame that draws
// them. Taking an outline may load the glyph into its typeface, which is why
// it happens on the recording thread, where text layout runs too.
class GlyphOutlines
{
public:
    static std::shared_ptr<const GlyphOutline> get(const juce::Typeface::Ptr& typeface, int glyph)
    {
        static GlyphOutlines instance;
        return instance.find(typeface, glyph);
    }

private:
    std::shared_ptr<const GlyphOutline> find(const juce::Typeface::Ptr& typeface, int glyph)
    {
        // Held through the loading of the outline as well as the lookup, so two recorders asking
        // for the same new glyph share one entry and do not load it side by side.
        const std::scoped_lock lock(mutex);
        const auto key = std::make_pair(typeface.get(), glyph);
        if (auto it = outlines.find(key); it != outlines.end())
            return it->second.outline;
        // The whole map is emptied at 8192 entries, so it never grows past that. A glyph asked for
        // again afterwards gets a second GlyphOutline, which ReplayContext, keyed by address,
        // scans separately.
        if (outlines.size() >= maxEntries)
            outlines.clear(); // frames keep the outlines they use
        auto outline = std::make_shared<GlyphOutline>();
        if (typeface != nullptr)
        {
            typeface->getOutlineForGlyph(glyph, outline->path);
            outline->hinted = typeface->isHinted();
        }
        outlines[key] = Entry { typeface, outline };
        return outline;
    }

    struct Entry
    {
        juce::Typeface::Ptr typeface; // keeps the key's address from being reused
        std::shared_ptr<const GlyphOutline> outline;
    };
    static constexpr size_t maxEntries = 8192;
    std::mutex mutex;
    std::map<std::pair<const juce::Typeface*, int>, Entry> outlines;
};

bool hasRotationOrShear(const juce::AffineTransform& t)
{
    return t.mat01 != 0.0f || t.mat10 != 0.0f;
}

// Casting a double outside int's range is undefined behaviour, so the ends are clamped first: 3e9
// gives 2147483647. NaN fails every comparison, so the negated test sends it to the minimum.
int saturatedInt(double v)
{
    constexpr auto lo = static_cast<double>(std::numeric_limits<int>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<int>::max());
    if (!(v > lo)) // also NaN
        return std::numeric_limits<int>::min();
    return v >= hi ? std::numeric_limits<int>::max() : static_cast<int>(v);
}
} // namespace

Recorder::Recorder(Frame& target, std::function<void()> clearCallback, juce::ImagePixelData::Ptr owner)
    : frame(target), fullClear(std::move(clearCallback)), keepAlive(std::move(owner))
{
    current.clip.add(juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(frame.width), static_cast<float>(frame.height)));
    startCount = frame.operations.size();
    record([](juce::LowLevelGraphicsContext& g) { g.saveState(); });
}

Recorder::~Recorder()
{
    // Pairs with the constructor's saveState, so clip, transform and fill set during this
    // recording do not leak into operations added to the frame later. The frame must therefore
    // outlive the recorder.
    record([](juce::LowLevelGraphicsContext& g) { g.restoreState(); });
}

void Recorder::record(Frame::Operation operation)
{
    frame.operations.push_back(std::move(operation));
}

// Transforms first and applies the margin in pixels, so it does not change with scale. With no
// transform, 10 to 30 becomes 9.99 to 30.01 when grown and 10.01 to 29.99 when shrunk. The size
// stops at 0, so shrinking a box thinner than 0.02 gives an empty one, not a negative size.
juce::Rectangle<float> Recorder::box(juce::Rectangle<float> r, Box kind) const
{
    const auto b = r.transformedBy(current.transform);
    const float m = kind == Box::grown ? clipMargin : -clipMargin;
    const float x = b.getX() - m;
    const float y = b.getY() - m;
    const float w = std::max(0.0f, b.getWidth() + 2.0f * m);
    const float h = std::max(0.0f, b.getHeight() + 2.0f * m);
    return { x, y, w, h };
}

bool Recorder::isVectorDevice() const
{
    return false;
}

// The new offset acts before the existing transform, so it is in current user units: under a scale
// of 2, an origin of 10 moves drawing by 20 pixels.
void Recorder::setOrigin(juce::Point<int> o)
{
    current.transform = juce::AffineTransform::translation(o).followedBy(current.transform);
    record([o](juce::LowLevelGraphicsContext& g) { g.setOrigin(o); });
}

void Recorder::addTransform(const juce::AffineTransform& t)
{
    current.transform = t.followedBy(current.transform);
    record([t](juce::LowLevelGraphicsContext& g) { g.addTransform(t); });
}

float Recorder::getPhysicalPixelScaleFactor()
{
    // What the software renderer answers; correct under rotation, unlike
    // JUCE 7's deprecated AffineTransform::getScaleFactor.
    return std::sqrt(std::abs(current.transform.getDeterminant()));
}

bool Recorder::clipToRectangle(const juce::Rectangle<int>& r)
{
    current.clip.clipTo(box(r.toFloat(), Box::grown));
    record([r](juce::LowLevelGraphicsContext& g) { g.clipToRectangle(r); });
    return !current.clip.isEmpty();
}

bool Recorder::clipToRectangleList(const juce::RectangleList<int>& list)
{
    // The boxes are joined before clipping once, because clipping to them one after another would
    // leave only their overlap. An empty list leaves an empty clip.
    juce::RectangleList<float> boxes;
    for (const auto& r : list)
        boxes.add(box(r.toFloat(), Box::grown));
    current.clip.clipTo(boxes);
    record([list](juce::LowLevelGraphicsContext& g) { g.clipToRectangleList(list); });
    return !current.clip.isEmpty();
}

void Recorder::excludeClipRectangle(const juce::Rectangle<int>& r)
{
    // The bounding box of a 10 by 10 square turned by 45 degrees is about 14 by 14, and
    // subtracting it would drop corners that are still painted.
    if (!hasRotationOrShear(current.transform))
        current.clip.subtract(box(r.toFloat(), Box::shrunk));
    record([r](juce::LowLevelGraphicsContext& g) { g.excludeClipRectangle(r); });
}

void Recorder::clipToPath(const juce::Path& path, const juce::AffineTransform& t)
{
    // The mirror takes the path's bounding box, not its shape, so the corners around a circle
    // still count as inside.
    auto bounds = path.getBoundsTransformed(t.followedBy(current.transform)).expanded(clipMargin);
    current.clip.clipTo(bounds);
    record([path, t](juce::LowLevelGraphicsContext& g) { g.clipToPath(path, t); });
}

void Recorder::clipToImageAlpha(const juce::Image& image, const juce::AffineTransform& t)
{
    record([source = images.get(image), t](juce::LowLevelGraphicsContext& g) { g.clipToImageAlpha(source(), t); });
}

bool Recorder::clipRegionIntersects(const juce::Rectangle<int>& r)
{
    if (current.clip.isEmpty())
        return false;
    const auto b = box(r.toFloat(), Box::grown);
    if (!(b.getWidth() > 0.0f) || !(b.getHeight() > 0.0f))
        return false;
    for (const auto& c : current.clip)
    {
        const auto overlap = c.getIntersection(b);
        if (overlap.getWidth() > 0.0f && overlap.getHeight() > 0.0f)
            return true;
    }
    return false;
}

// Maps the pixel clip back to user space and rounds outwards. The margin carries through: clipping
// to 10..30 with no transform mirrors 9.99..30.01 and answers 9..31, one unit more on each side.
juce::Rectangle<int> Recorder::getClipBounds() const
{
    const auto pixels = current.clip.getBounds(); // empty clip: the empty rectangle at 0, 0
    const auto user = pixels.transformedBy(current.transform.inverted());
    const int x0 = saturatedInt(std::floor(static_cast<double>(user.getX())));
    const int y0 = saturatedInt(std::floor(static_cast<double>(user.getY())));
    const int x1 = saturatedInt(std::ceil(static_cast<double>(user.getRight())));
    const int y1 = saturatedInt(std::ceil(static_cast<double>(user.getBottom())));
    return juce::Rectangle<int>::leftTopRightBottom(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

bool Recorder::isClipEmpty() const
{
    return current.clip.isEmpty();
}

void Recorder::saveState()
{
    saved.push_back(current);
    record([](juce::LowLevelGraphicsContext& g) { g.saveState(); });
}

void Recorder::restoreState()
{
    // Unpaired restores are dropped: replayed, they would pop the recorder's own state.
    if (saved.empty())
        return;
    current = std::move(saved.back());
    saved.pop_back();
    record([](juce::LowLevelGraphicsContext& g) { g.restoreState(); });
}

void Recorder::beginTransparencyLayer(float opacity)
{
    // The software renderer's layer saves a state of its own, so begin and end go through the same
    // stack as saveState and restoreState and must nest with them.
    saved.push_back(current);
    record([opacity](juce::LowLevelGraphicsContext& g) { g.beginTransparencyLayer(opacity); });
}

void Recorder::endTransparencyLayer()
{
    if (saved.empty())
        return;
    current = std::move(saved.back());
    saved.pop_back();
    record([](juce::LowLevelGraphicsContext& g) { g.endTransparencyLayer(); });
}

void Recorder::setFill(const juce::FillType& fill)
{
    current.fill = fill;
    if (fill.isTiledImage())
    {
        // The stored fill is stripped of its image, so the operation keeps only what images.get
        // returned. The image is put into a fresh copy of the fill on each run.
        auto withoutImage = fill;
        withoutImage.image = {};
        record([withoutImage, source = images.get(fill.image)](juce::LowLevelGraphicsContext& g) {
            auto f = withoutImage;
            f.image = source();
            g.setFill(f);
        });
        return;
    }
    record([fill](juce::LowLevelGraphicsContext& g) { g.setFill(fill); });
}

// Not mirrored: current.fill keeps its colour, so a fill that is transparent only through this
// call does not count as a full clear in fillRect.
void Recorder::setOpacity(float opacity)
{
    record([opacity](juce::LowLevelGraphicsContext& g) { g.setOpacity(opacity); });
}

void Recorder::setInterpolationQuality(juce::Graphics::ResamplingQuality quality)
{
    record([quality](juce::LowLevelGraphicsContext& g) { g.setInterpolationQuality(quality); });
}

void Recorder::fillAll()
{
    record([](juce::LowLevelGraphicsContext& g) { g.fillAll(); });
}

// The count test leaves room for the recorder's saveState and one more operation. That one must be
// the setFill, as a default fill is opaque black. If the frame held 40 operations at the start,
// the test wants 42. An earlier clip call would raise the count and fail it.
void Recorder::fillRect(const juce::Rectangle<int>& r, bool replace)
{
    // Clearing the whole frame to transparent as the first drawing step
    // discards what the frame held before, instead of keeping it for replay.
    const bool clearsEverything = fullClear != nullptr && replace
                                  && frame.operations.size() == startCount + 2
                                  && current.transform.isIdentity() && saved.empty()
                                  && r == juce::Rectangle<int>(0, 0, frame.width, frame.height)
                                  && current.fill.isColour() && current.fill.colour.isTransparent();
    if (clearsEverything)
    {
        // Setting startCount to 0 relies on the callback having emptied the frame's operations.
        // The saveState is recorded again so that the destructor's restoreState keeps its partner,
        // and the fill so that the fillRect below clears with it.
        fullClear();
        startCount = 0;
        record([](juce::LowLevelGraphicsContext& g) { g.saveState(); });
        record([fill = current.fill](juce::LowLevelGraphicsContext& g) { g.setFill(fill); });
    }
    record([r, replace](juce::LowLevelGraphicsContext& g) { g.fillRect(r, replace); });
}

void Recorder::fillRect(const juce::Rectangle<float>& r)
{
    record([r](juce::LowLevelGraphicsContext& g) { g.fillRect(r); });
}

void Recorder::fillRectList(const juce::RectangleList<float>& list)
{
    record([list](juce::LowLevelGraphicsContext& g) { g.fillRectList(list); });
}

void Recorder::fillPath(const juce::Path& path, const juce::AffineTransform& t)
{
    record([path, t](juce::LowLevelGraphicsContext& g) { g.fillPath(path, t); });
}

void Recorder::drawImage(const juce::Image& image, const juce::AffineTransform& t)
{
    record([source = images.get(image), t](juce::LowLevelGraphicsContext& g) { g.drawImage(source(), t); });
}

void Recorder::drawLine(const juce::Line<float>& line)
{
    record([line](juce::LowLevelGraphicsContext& g) { g.drawLine(line); });
}

void Recorder::setFont(const juce::Font& font)
{
    current.font = font;
    record([font](juce::LowLevelGraphicsContext& g) { g.setFont(font); });
}

const juce::Font& Recorder::getFont()
{
    return current.font;
}

void Recorder::drawGlyph(int glyphNumber, const juce::AffineTransform& t)
{
    auto outline = GlyphOutlines::get(current.font.getTypefacePtr(), glyphNumber);
    const float height = current.font.getHeight();
    const float horizontalScale = current.font.getHorizontalScale();
    record([outline, height, horizontalScale, t](juce::LowLevelGraphicsContext& g) {
        if (auto* replay = dynamic_cast<ReplayContext*>(&g))
            replay->drawGlyphOutline(*outline, height, horizontalScale, t);
        else if (!outline->path.isEmpty())
            g.fillPath(outline->path, juce::AffineTransform::scale(height * horizontalScale, height).followedBy(t));
    });
}

std::unique_ptr<juce::ImageType> Recorder::preferredTemporaryImageType() const
{
    if (frame.software)
        return std::make_unique<juce::SoftwareImageType>();
    return std::make_unique<juce::NativeImageType>();
}

} // namespace tembra::ui::macframe
