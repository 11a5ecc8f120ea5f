/*
 * Fills an outline with a solid colour by writing straight into the software renderer's image.
 * fillOutline checks that the renderer, clip, fill and image format suit, addEdges then turns the
 * outline into winding keys, one row for each line of the clip's bounds, and render sorts each
 * row, sums it into coverage levels and feeds the framework's colour filler. Cases it does not
 * handle go to Graphics::fillPath, which is decided before a pixel is written. The rows live in
 * one Scratch per thread that begin resets, so two fills cannot overlap on a thread.
 */
#include "ui/foundation/OutlineFill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tembra::ui::module
{
namespace outline_fill
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using Regions = juce::RenderingHelpers::ClipRegions<SavedState>;

// The renderer keeps its state stack protected; a member pointer named
// through a derived class reaches it without copying anything.
struct RendererAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState& state(juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        // The member pointer has the type of the base class that declares the stack, so it applies
        // to a renderer that is not a RendererAccess. The result refers to the current state and
        // must not be held across a save or restore.
        return *(renderer.*(&RendererAccess::stack));
    }
};

// Sub-pixel steps in a pixel, on both axes: 10.25 px is 2624. It is also the winding of one edge
// that crosses a whole line.
constexpr int scale = 256;

// A point of a merged line: from x, in 1/256 pixel, to the next point the coverage is level,
// 0..255. A finished line ends in a point of level 0.
struct Item
{
    int x, level;
};

// The edge points of each line of the clip's bounds, a row of `stride` keys
// a line: (x - left limit) << 32 | (winding + 512), so that sorted they run
// by x. The rows and their stride are kept between fills.
struct Scratch
{
    // Only the first counts[y] keys of a row mean anything; what follows them may be left over
    // from an earlier fill.
    std::vector<std::uint64_t> rows;
    std::vector<int> counts;
    std::vector<Item> line, clipped;
    int stride = 64;
    int height = 0;
    int left = 0;
    bool lastInPlace = false;

    // Clearing the counts is enough to empty the rows, so their storage is only ever enlarged
    // here.
    void begin(int lines, int leftLimit)
    {
        height = lines;
        left = leftLimit;
        counts.assign(static_cast<std::size_t>(lines), 0);
        if (rows.size() < static_cast<std::size_t>(lines) * static_cast<std::size_t>(stride))
            rows.resize(static_cast<std::size_t>(lines) * static_cast<std::size_t>(stride));
    }

    // Every row moves, because its start depends on the stride. Pointers into rows are invalid
    // afterwards, while references into counts stay good.
    void widen()
    {
        const int wider = stride * 2;
        std::vector<std::uint64_t> moved(static_cast<std::size_t>(height) * static_cast<std::size_t>(wider));
        for (int y = 0; y < height; ++y)
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y) * stride, counts[static_cast<std::size_t>(y)],
                moved.begin() + static_cast<std::ptrdiff_t>(y) * wider);
        rows.swap(moved);
        stride = wider;
    }

    // Line `y`'s row with room for `more` keys past its count.
    std::uint64_t* row(int y, int more)
    {
        while (counts[static_cast<std::size_t>(y)] + more > stride)
            widen();
        return rows.data() + static_cast<std::ptrdiff_t>(y) * stride;
    }

    std::uint64_t key(int x, int winding) const
    {
        // x is clamped to the left limit or beyond, so the difference is not negative and sorts
        // correctly as unsigned. A winding lies in -256..256, so adding 512 keeps the low half
        // positive and out of x's bits: winding -128 is stored as 384.
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x - left)) << 32)
            | static_cast<std::uint32_t>(winding + 512);
    }
};

Scratch& scratch()
{
    thread_local Scratch kept;
    return kept;
}

// Step heights by the whole part of the slope: 0 gives 256 (one point a line), 1 gives 128, 2
// gives 85 and 254 gives 1. The further an edge moves sideways within a line, the more points it
// gets there.
const std::array<int, 255>& stepSizes()
{
    static const auto table = [] {
        std::array<int, 255> sizes {};
        for (int k = 0; k < 255; ++k)
            sizes[static_cast<std::size_t>(k)] = juce::jlimit(1, 256, 256 / (1 + k));
        return sizes;
    }();
    return table;
}

// The clip's bounds. height is a distance from top, not a bottom coordinate, because addEdge works
// with y relative to top.
struct Limits
{
    int left, top, right, height; // in 1/256 pixel
};

// One edge's points, with the framework edge table's fixed-point stepping.
inline void addEdge(Scratch& keys, const Limits& limits, float fx1, float fy1, float fx2,
    float fy2)
{
    // An edge that is flat once rounded to 1/256 pixel covers no height. Dropping it also keeps
    // the division for the multiplier away from zero.
    auto y1 = juce::roundToInt(fy1 * 256.0f);
    auto y2 = juce::roundToInt(fy2 * 256.0f);
    if (y1 == y2)
        return;
    y1 -= limits.top;
    y2 -= limits.top;
    // Taken before the swap and the clipping: startX belongs to the first point given, so x must
    // be measured from that point's y even when the edge runs upwards or begins above the clip.
    const auto startY = y1;
    int direction = -1;
    if (y1 > y2)
    {
        std::swap(y1, y2);
        direction = 1;
    }
    if (y1 < 0)
        y1 = 0;
    if (y2 > limits.height)
        y2 = limits.height;
    // Also catches an edge that lies wholly above or below the clip, where the two limits have
    // crossed.
    if (y1 >= y2)
        return;

    const double startX = 256.0f * fx1;
    const double multiplier = (fx2 - fx1) / (fy2 - fy1);
    // 256 / (1 + whole part of |multiplier|), at least 1, from a table.
    const double slope = std::abs(multiplier);
    const int stepSize = slope < 255.0 ? stepSizes()[static_cast<std::size_t>(static_cast<int>(slope))] : 1;
    const int left = limits.left, last = limits.right - 1;
    // The framework steps min(stepSize, what is left of the edge, what is
    // left of the line): here line by line, the row looked up once a line.
    for (int y = y1; y < y2;)
    {
        const int line = y >> 8;
        const int lineEnd = std::min(y2, (line + 1) << 8);
        auto& count = keys.counts[static_cast<std::size_t>(line)];
        auto* row = keys.rows.data() + static_cast<std::ptrdiff_t>(line) * keys.stride;
        do
        {
            const int step = std::min(stepSize, lineEnd - y);
            const int x = std::clamp(juce::roundToInt(startX + multiplier * ((y + (step >> 1)) - startY)), left, last);
            if (count == keys.stride)
            {
                // Widening replaces the rows' storage, so the row pointer has to be fetched again
                // before the write.
                keys.widen();
                row = keys.rows.data() + static_cast<std::ptrdiff_t>(line) * keys.stride;
            }
            row[count++] = keys.key(x, direction * step);
            y += step;
        } while (y < lineEnd);
    }
}

// A cubic's lines as the framework's flattening iterator splits it (its
// device-space tolerance, halves depth first), from the current point.
void addCubic(Scratch& keys, const Limits& limits, float& x1, float& y1, float x2, float y2,
    float x3, float y3, float x4, float y4)
{
    constexpr float toleranceSquared = 0.6f * 0.6f;
    const auto m1x = (x1 + x2) * 0.5f;
    const auto m1y = (y1 + y2) * 0.5f;
    const auto m2x = (x3 + x2) * 0.5f;
    const auto m2y = (y3 + y2) * 0.5f;
    const auto m3x = (x3 + x4) * 0.5f;
    const auto m3y = (y3 + y4) * 0.5f;
    const auto m4x = (m1x + m2x) * 0.5f;
    const auto m4y = (m1y + m2y) * 0.5f;
    const auto m5x = (m3x + m2x) * 0.5f;
    const auto m5y = (m3y + m2y) * 0.5f;
    // How far each control point lies from the matching point of the split curve; both small means
    // the piece is nearly flat.
    const auto error1X = m4x - x2;
    const auto error1Y = m4y - y2;
    const auto error2X = m5x - x3;
    const auto error2Y = m5y - y3;
    const bool outsideTolerance = error1X * error1X + error1Y * error1Y > toleranceSquared
        || error2X * error2X + error2Y * error2Y > toleranceSquared;
    // Ends the recursion when float precision runs out: at least one new midpoint must still
    // differ from both points it was made from.
    const bool canBeSubdivided = (m4x != m1x && m4x != m2x) || (m4y != m1y && m4y != m2y)
        || (m5x != m3x && m5x != m2x) || (m5y != m3y && m5y != m2y);
    if (outsideTolerance && canBeSubdivided)
    {
        // The first call leaves x1, y1 at the curve's midpoint through the references, and the
        // second half starts from there, so the order of the calls matters.
        addCubic(keys, limits, x1, y1, m1x, m1y, m4x, m4y, (m4x + m5x) * 0.5f, (m4y + m5y) * 0.5f);
        addCubic(keys, limits, x1, y1, m5x, m5y, m3x, m3y, x4, y4);
        return;
    }
    // A flat enough piece becomes three lines through m4 and m5, not a single chord.
    addEdge(keys, limits, x1, y1, m4x, m4y);
    addEdge(keys, limits, m4x, m4y, m5x, m5y);
    addEdge(keys, limits, m5x, m5y, x4, y4);
    x1 = x4;
    y1 = y4;
}

// The outline's edges as the framework's flattening iterator yields them
// (no closing edge for a sub-path left open); false for a quadratic.
bool addEdges(Scratch& keys, const Limits& limits, const juce::Path& path,
    const juce::AffineTransform& transform)
{
    const bool identity = transform.isIdentity();
    float lastX = 0.0f, lastY = 0.0f, closeX = 0.0f, closeY = 0.0f;
    for (juce::Path::Iterator element(path); element.next();)
    {
        switch (element.elementType)
        {
        case juce::Path::Iterator::startNewSubPath:
        {
            float x = element.x1, y = element.y1;
            if (!identity)
                transform.transformPoint(x, y);
            lastX = closeX = x;
            lastY = closeY = y;
            break;
        }
        case juce::Path::Iterator::lineTo:
        {
            float x = element.x1, y = element.y1;
            if (!identity)
                transform.transformPoint(x, y);
            addEdge(keys, limits, lastX, lastY, x, y);
            lastX = x;
            lastY = y;
            break;
        }
        case juce::Path::Iterator::cubicTo:
        {
            float x2 = element.x1, y2 = element.y1, x3 = element.x2, y3 = element.y2, x4 = element.x3,
                  y4 = element.y3;
            if (!identity)
                transform.transformPoints(x2, y2, x3, y3, x4, y4);
            addCubic(keys, limits, lastX, lastY, x2, y2, x3, y3, x4, y4);
            break;
        }
        case juce::Path::Iterator::closePath:
            // A sub-path already back at its start needs no closing edge.
            if (lastX != closeX || lastY != closeY)
            {
                addEdge(keys, limits, lastX, lastY, closeX, closeY);
                lastX = closeX;
                lastY = closeY;
            }
            break;
        default:
            // Keys added so far stay in the rows, but the caller falls back without rendering them
            // and the next begin clears the counts.
            return false;
        }
    }
    return true;
}

// The framework's merge of a table line with another (here the line that
// leaves a rectangle out), levels and dropped points included.
void intersectLine(std::vector<Item>& line, std::vector<Item>& out, const Item* other, int otherCount, int right)
{
    // An earlier rectangle may have removed the whole line, and then there is no first point to
    // read.
    if (line.empty())
        return;
    out.clear();
    int n1 = static_cast<int>(line.size()), n2 = otherCount;
    int i1 = 0, i2 = 0;
    int x1 = line[0].x, x2 = other[0].x;
    int level1 = 0, level2 = 0;
    int lastX = std::numeric_limits<int>::min(), lastLevel = 0;
    while (n1 > 0 && n2 > 0)
    {
        int nextX;
        // Walks both lists in x order while holding the current level of each. At an equal x both
        // advance, so one point carries the combined change.
        if (x1 <= x2)
        {
            if (x1 == x2)
            {
                level2 = other[i2].level;
                ++i2;
                if (--n2 > 0)
                    x2 = other[i2].x;
            }
            nextX = x1;
            level1 = line[static_cast<std::size_t>(i1)].level;
            ++i1;
            if (--n1 > 0)
                x1 = line[static_cast<std::size_t>(i1)].x;
        }
        else
        {
            nextX = x2;
            level2 = other[i2].level;
            ++i2;
            if (--n2 > 0)
                x2 = other[i2].x;
        }
        // Skips the rectangle line's first point, which sits at the smallest int: it sets level2
        // but must not appear in the output.
        if (nextX > lastX)
        {
            if (nextX >= right)
                break;
            lastX = nextX;
            // With level2 at 255 the level passes unchanged (200 * 256 / 256 = 200); with level2
            // at 0 it becomes 200 * 1 / 256 = 0.
            const auto nextLevel = (level1 * (level2 + 1)) / scale;
            if (nextLevel != lastLevel)
            {
                out.push_back({ nextX, nextLevel });
                lastLevel = nextLevel;
            }
        }
    }
    // Coverage still open at the clip's right edge is closed there, so the line keeps ending in
    // level 0.
    if (lastLevel > 0)
        out.push_back({ right, 0 });
    line.swap(out);
}

// The framework edge table's scan of one line, into its solid-colour filler.
template <class Filler>
void renderLine(Filler& filler, const Item* item, int numPoints, int y)
{
    // n points bound n - 1 runs, so fewer than two draw nothing. This also covers a line emptied
    // by the rectangles.
    if (--numPoints <= 0)
        return;
    int x = item->x;
    int levelAccumulator = 0;
    filler.setEdgeTableYPos(y);
    while (--numPoints >= 0)
    {
        const int level = item->level;
        ++item;
        const int endX = item->x;
        const int endOfRun = endX / scale;
        // A run that ends in the pixel it started in only adds its area; the pixel is written once
        // a later run leaves it.
        if (endOfRun == x / scale)
        {
            levelAccumulator += (endX - x) * level;
        }
        else
        {
            // Finishes the first pixel, then fills the whole ones. From x 2624 to 3328 at level
            // 255, pixel 10 gets 192 * 255 / 256 = 191, pixels 11 and 12 go out as one run of 255,
            // and nothing is carried into pixel 13.
            levelAccumulator += (0x100 - (x & 0xff)) * level;
            levelAccumulator /= scale;
            x /= scale;
            if (levelAccumulator > 0)
            {
                if (levelAccumulator >= 255)
                    filler.handleEdgeTablePixelFull(x);
                else
                    filler.handleEdgeTablePixel(x, levelAccumulator);
            }
            if (level > 0)
            {
                const int numPix = endOfRun - ++x;
                if (numPix > 0)
                    filler.handleEdgeTableLine(x, numPix, level);
            }
            levelAccumulator = (endX & 0xff) * level;
        }
        x = endX;
    }
    levelAccumulator /= scale;
    if (levelAccumulator > 0)
    {
        x /= scale;
        if (levelAccumulator >= 255)
            filler.handleEdgeTablePixelFull(x);
        else
            filler.handleEdgeTablePixel(x, levelAccumulator);
    }
}

// The merge of one sorted row into levels and the scan of those levels in
// one pass, for a line no rectangle is left out of: the same levels and
// the same filler calls as the merge followed by `renderLine`. Positions
// are relative to the clip's left edge, a whole pixel at or right of 0.
template <class Filler>
void mergeAndRenderLine(Filler& filler, const std::uint64_t* keys, int count, int y, int firstPixel, bool nonZero)
{
    // Turns a summed winding into coverage 0..255; the sign, and so the outline's direction, does
    // not matter. Two overlapping shapes of equal direction give 512: 255 under non-zero, 0 under
    // even-odd. Even-odd folds a partial overlap back, so 300 becomes 511 - 300 = 211.
    const auto levelOf = [nonZero](int winding)
    {
        auto corrected = std::abs(winding);
        if (corrected >= scale)
        {
            if (nonZero)
                return 255;
            corrected &= 511;
            if (corrected >= scale)
                corrected = 511 - corrected;
        }
        return corrected;
    };
    int k = 0;
    int winding = 0;
    // The first merged point.
    int x = static_cast<int>(keys[0] >> 32);
    while (k < count && static_cast<int>(keys[k] >> 32) == x)
        winding += static_cast<int>(keys[k++] & 0xffffffffu) - 512;
    // All keys at one x enclose no width, so the line has nothing to draw.
    if (k == count)
        return;
    int level = levelOf(winding);
    int levelAccumulator = 0;
    // Has to precede the pixel calls, which write into the line it selects.
    filler.setEdgeTableYPos(y);
    while (k < count)
    {
        const int endX = static_cast<int>(keys[k] >> 32);
        while (k < count && static_cast<int>(keys[k] >> 32) == endX)
            winding += static_cast<int>(keys[k++] & 0xffffffffu) - 512;
        const int endOfRun = endX >> 8;
        if (endOfRun == (x >> 8))
        {
            levelAccumulator += (endX - x) * level;
        }
        else
        {
            levelAccumulator += (0x100 - (x & 0xff)) * level;
            // The sum is not negative, so the shift equals the division by 256 in renderLine.
            levelAccumulator >>= 8;
            int px = x >> 8;
            if (levelAccumulator > 0)
            {
                if (levelAccumulator >= 255)
                    filler.handleEdgeTablePixelFull(px + firstPixel);
                else
                    filler.handleEdgeTablePixel(px + firstPixel, levelAccumulator);
            }
            if (level > 0)
            {
                const int numPix = endOfRun - ++px;
                if (numPix > 0)
                    filler.handleEdgeTableLine(px + firstPixel, numPix, level);
            }
            levelAccumulator = (endX & 0xff) * level;
        }
        x = endX;
        // The windings at endX count only to its right, so the level changes after the run up to
        // endX was drawn with the old one.
        level = levelOf(winding);
    }
    levelAccumulator >>= 8;
    if (levelAccumulator > 0)
    {
        const int px = (x >> 8) + firstPixel;
        if (levelAccumulator >= 255)
            filler.handleEdgeTablePixelFull(px);
        else
            filler.handleEdgeTablePixel(px, levelAccumulator);
    }
}

// Draws the collected rows line by line. Lines go through the one-pass merge when the clip fills
// its bounds; otherwise each is merged into points first, so that the excluded rectangles can be
// cut out of it.
template <class Filler>
void render(Filler& filler, Scratch& kept, const juce::Rectangle<int>& bounds, const juce::RectangleList<int>& excluded,
    bool nonZero)
{
    const int right = bounds.getRight() * scale;
    auto& line = kept.line;
    for (int lineIndex = 0; lineIndex < kept.height; ++lineIndex)
    {
        const int count = kept.counts[static_cast<std::size_t>(lineIndex)];
        if (count == 0)
            continue;
        auto* keys = kept.rows.data() + static_cast<std::ptrdiff_t>(lineIndex) * kept.stride;
        // Keys were appended edge by edge, and both merges need equal x positions side by side.
        std::sort(keys, keys + count);
        if (excluded.isEmpty())
        {
            mergeAndRenderLine(filler, keys, count, bounds.getY() + lineIndex, bounds.getX(), nonZero);
            continue;
        }
        if (line.size() < static_cast<std::size_t>(count))
            line.resize(static_cast<std::size_t>(count));
        std::size_t n = 0;
        int level = 0;
        for (int k = 0; k < count;)
        {
            const auto x = static_cast<std::uint32_t>(keys[k] >> 32);
            level += static_cast<int>(keys[k] & 0xffffffffu) - 512;
            ++k;
            while (k < count && static_cast<std::uint32_t>(keys[k] >> 32) == x)
            {
                level += static_cast<int>(keys[k] & 0xffffffffu) - 512;
                ++k;
            }
            // The same winding rule as levelOf in mergeAndRenderLine; the two have to stay in step
            // or the routes would differ in coverage.
            auto corrected = std::abs(level);
            if (corrected / scale)
            {
                if (nonZero)
                    corrected = 255;
                else
                {
                    corrected &= 511;
                    if (corrected / scale)
                        corrected = 511 - corrected;
                }
            }
            line[n++] = { static_cast<int>(x) + kept.left, corrected };
        }
        // An open sub-path can leave a winding over after the last point, so the closing level is
        // forced to 0.
        line[n - 1].level = 0;

        const int y = bounds.getY() + lineIndex;
        if (!excluded.isEmpty())
        {
            line.resize(n);
            for (const auto& r : excluded)
            {
                if (y < r.getY() || y >= r.getBottom())
                    continue;
                // The rectangle inverted: full level on both sides, 0 inside. One spanning pixels
                // 10 to 20 drops to 0 at 2560 and returns to 255 at 5120.
                const Item rectLine[] = { { std::numeric_limits<int>::min(), 255 }, { scale * r.getX(), 0 },
                    { scale * r.getRight(), 255 }, { std::numeric_limits<int>::max(), 0 } };
                intersectLine(line, kept.clipped, rectLine, 4, right);
            }
            n = line.size();
        }
        renderLine(filler, line.data(), static_cast<int>(n), y);
    }
}
} // namespace outline_fill

// Reports false also when the last fill stopped early because nothing could be drawn, and on a
// thread that has not filled yet.
bool lastFillWasInPlace() noexcept
{
    return outline_fill::scratch().lastInPlace;
}

void fillOutline(juce::Graphics& g, const juce::Path& outline)
{
    using namespace outline_fill;
    auto& kept = scratch();
    // Cleared first, so each early exit below reports false.
    kept.lastInPlace = false;
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    if (renderer == nullptr)
    {
        g.fillPath(outline);
        return;
    }
    auto& state = RendererAccess::state(*renderer);
    if (state.clip == nullptr || outline.isEmpty())
        return;
    const auto* clip = dynamic_cast<const Regions::RectangleListRegion*>(state.clip.get());
    const auto format = state.image.getFormat();
    if (clip == nullptr || !state.fillType.isColour() || (format != juce::Image::ARGB && format != juce::Image::RGB))
    {
        g.fillPath(outline);
        return;
    }

    const auto transform = state.transform.getTransformWith({});
    const auto bounds = clip->clip.getBounds();
    if (!outline.getBoundsTransformed(transform).getSmallestIntegerContainer().intersects(bounds))
        return;
    // Beyond the keys' fields, or left of the image, the framework takes it.
    if (bounds.getX() < 0 || bounds.getHeight() >= (1 << 23) || bounds.getWidth() >= (1 << 21))
    {
        g.fillPath(outline);
        return;
    }

    const Limits limits { scale * bounds.getX(), scale * bounds.getY(), scale * bounds.getRight(),
        scale * bounds.getHeight() };
    kept.begin(bounds.getHeight(), limits.left);
    if (!addEdges(kept, limits, outline, transform))
    {
        g.fillPath(outline);
        return;
    }
    kept.lastInPlace = true;

    // What the clip leaves out of its own bounds. Rectangles at x 0..10 and 20..30 of equal height
    // have bounds 0..30 and leave 10..20 excluded; a single rectangle leaves nothing.
    juce::RectangleList<int> excluded(bounds);
    if (!excluded.subtract(clip->clip))
        excluded.clear();

    // Read as well as write, because partial coverage blends with the pixels already there. The
    // fillers refer to this object, so it must outlive them.
    const juce::Image::BitmapData pixels(state.image, juce::Image::BitmapData::readWrite);
    const auto colour = state.fillType.colour.getPixelARGB();
    const bool nonZero = outline.isUsingNonZeroWinding();
    if (format == juce::Image::ARGB)
    {
        juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false> filler(pixels, colour);
        render(filler, kept, bounds, excluded, nonZero);
    }
    else
    {
        juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelRGB, false> filler(pixels, colour);
        render(filler, kept, bounds, excluded, nonZero);
    }
}
} // namespace tembra::ui::module
