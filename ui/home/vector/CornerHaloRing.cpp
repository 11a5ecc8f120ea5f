/*
 * Paints a corner's turning arcs by filling edge tables scanned on an earlier paint. draw() first
 * brings the shared outlines up to date, then works out the step's colours and its entry in the
 * corner's ring, and empties the ring if the transform, centre, radius or accuracy it was scanned
 * for has changed. scanOf() fills an entry on first use, and draw() ends by scanning a few more.
 * Angles come from the step reduced to the corner's period, so an entry serves again a turn later,
 * while brightness comes from the unreduced step and lives in the colour alone.
 */
#include "ui/home/vector/CornerHaloRing.h"

#include "ui/foundation/ShapeMasks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;

constexpr float arcSpan = 0.62f, arcSpacing = 2.15f, cornerSpacing = 1.7f;
constexpr float glowWidth = 7.0f, lineWidth = 2.0f;
constexpr double stepAngle = juce::MathConstants<double>::twoPi / tembra::ui::home::CornerHaloRing::steps;

// The pixels an edge table's iteration reaches with a level above zero.
struct CoveredArea
{
    // The sides start inverted, so the first add() sets all four. If nothing is added, right stays
    // below left and area() returns an empty rectangle.
    int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min(), y = 0;
    void setEdgeTableYPos(int row) noexcept { y = row; }
    void add(int x, int width) noexcept
    {
        left = std::min(left, x);
        right = std::max(right, x + width);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
    }
    void handleEdgeTablePixel(int x, int level) noexcept
    {
        if (level > 0)
            add(x, 1);
    }
    void handleEdgeTablePixelFull(int x) noexcept { add(x, 1); }
    void handleEdgeTableLine(int x, int width, int level) noexcept
    {
        if (level > 0)
            add(x, width);
    }
    void handleEdgeTableLineFull(int x, int width) noexcept { add(x, width); }
    juce::Rectangle<int> area() const noexcept
    {
        return right > left ? juce::Rectangle<int>(left, top, right - left, bottom - top) : juce::Rectangle<int>();
    }
};

bool sameTransform(const juce::AffineTransform& a, const juce::AffineTransform& b) noexcept
{
    // Exact comparison is intended: a kept scan holds device pixels, so even a tiny change of
    // offset or scale makes it the wrong scan.
    return a.mat00 == b.mat00 && a.mat01 == b.mat01 && a.mat02 == b.mat02 && a.mat10 == b.mat10 && a.mat11 == b.mat11
           && a.mat12 == b.mat12;
}
} // namespace

namespace tembra::ui::home
{
std::int64_t CornerHaloRing::clockStep(double visualClock) noexcept
{
    // Within this limit the quotient stays near 8.1e13, far inside 64 bits, so llround cannot
    // overflow. Anything else counts as step 0.
    if (!std::isfinite(visualClock) || std::abs(visualClock) > 1.0e12)
        return 0;
    return static_cast<std::int64_t>(std::llround(visualClock / stepAngle));
}

float CornerHaloRing::arcAngle(int corner, std::int64_t step, int k) noexcept
{
    const std::int64_t p = period(corner);
    // C++ keeps the dividend's sign in %, so p is added and reduced again: with p = 512, step -1
    // gives -1, then 511.
    const auto entry = ((step % p) + p) % p;
    // A backward corner's 640 steps at 0.8 speed make 640 x 2 pi / 512 x 0.8 = 2 pi, one whole
    // turn, so reducing the step leaves the picture unchanged.
    return static_cast<float>(static_cast<double>(entry) * stepAngle * static_cast<double>(direction(corner)))
           + cornerSpacing * static_cast<float>(corner) + arcSpacing * static_cast<float>(k);
}

float CornerHaloRing::arcBrightness(int corner, std::int64_t step, int k) noexcept
{
    // The step is not reduced here: 0.6 of a full turn is no whole cycle of the sine, so
    // brightness would jump each time the period wrapped. The result lies between 0.12 and 0.72.
    const float theta = static_cast<float>(static_cast<double>(step) * stepAngle) * direction(corner)
                        + cornerSpacing * static_cast<float>(corner) + arcSpacing * static_cast<float>(k);
    return 0.42f + 0.3f * std::sin(0.6f * theta + static_cast<float>(k));
}

void CornerHaloRing::clear()
{
    for (auto& ring : rings)
        ring = {};
}

void CornerHaloRing::makeOutlines(float radius, float accuracy)
{
    // Both fields start at -1, so the first call builds the outlines. Later calls return here
    // until the radius or pixel scale differs.
    if (outlineRadius == radius && outlineAccuracy == accuracy)
        return;
    juce::Path arc;
    arc.addCentredArc(0.0f, 0.0f, radius, radius, 0.0f, 0.0f, arcSpan, true);
    glowOutline.clear();
    lineOutline.clear();
    // The glow keeps the stroke's default square-cut ends, the line gets round ones. The accuracy
    // is the pixel scale, so curves are flattened more finely on denser displays.
    juce::PathStrokeType(glowWidth).createStrokedPath(glowOutline, arc, {}, accuracy);
    juce::PathStrokeType(lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(lineOutline, arc, {}, accuracy);
    outlineRadius = radius;
    outlineAccuracy = accuracy;
    // Every ring was scanned from the old outlines.
    for (auto& ring : rings)
        ring = {};
}

const CornerHaloRing::Scan& CornerHaloRing::scanOf(Ring& ring, int corner, int entry,
                                                   const juce::RenderingHelpers::TranslationOrTransform& device)
{
    auto& scan = ring.entries[static_cast<std::size_t>(entry)];
    // The first glow table marks the whole entry as done, because the loop below makes all six
    // tables of an entry in one go.
    if (scan.glow[0].table != nullptr)
        return scan;
    for (int k = 0; k < arcs; ++k)
    {
        // The renderer's own scan of each outline under the full transform a
        // fill of it turned to this angle would use.
        const auto full = device.getTransformWith(
            juce::AffineTransform::rotation(arcAngle(corner, entry, k)).translated(ring.centre));
        const auto make = [&full](const juce::Path& outline) {
            Kept kept;
            kept.table = std::make_unique<juce::EdgeTable>(
                outline.getBoundsTransformed(full).getSmallestIntegerContainer().expanded(1), outline, full);
            kept.table->optimiseTable();
            // The pixels it covers, and one more each way: a clip holding
            // them leaves the fill's own scan as this one.
            CoveredArea covered;
            kept.table->iterate(covered);
            kept.reach = covered.area().expanded(1);
            return kept;
        };
        const auto slot = static_cast<std::size_t>(k);
        scan.glow[slot] = make(glowOutline);
        scan.line[slot] = make(lineOutline);
        scanCount += 2;
    }
    // Counted once per entry, not per outline: draw() compares it with the period to know whether
    // an unscanned entry is left.
    ++ring.scanned;
    return scan;
}

void CornerHaloRing::draw(juce::Graphics& g, int corner, juce::Point<float> centre, float radius, juce::Colour colour,
                          juce::Colour text, std::int64_t step)
{
    corner = std::clamp(corner, 0, corners - 1);
    const float arcRadius = radius + 0.7f;
    auto& context = g.getInternalContext();
    makeOutlines(arcRadius, context.getPhysicalPixelScaleFactor());

    std::array<juce::Colour, arcs> glows, lines;
    for (int k = 0; k < arcs; ++k)
    {
        const float b = arcBrightness(corner, step, k);
        glows[static_cast<std::size_t>(k)] = colour.withAlpha(std::clamp(0.22f * b, 0.0f, 1.0f));
        lines[static_cast<std::size_t>(k)] = colour.interpolatedWith(text, 0.75f).withAlpha(std::clamp(b, 0.0f, 1.0f));
    }
    // The same reduction as in arcAngle(), so the table index and the angle it was scanned at
    // belong together.
    const int entry = static_cast<int>(((step % period(corner)) + period(corner)) % period(corner));
    const auto turned = [&](int k) { return juce::AffineTransform::rotation(arcAngle(corner, entry, k)).translated(centre); };

    auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&context);
    if (software == nullptr)
    {
        for (int k = 0; k < arcs; ++k)
        {
            g.setColour(glows[static_cast<std::size_t>(k)]);
            g.fillPath(glowOutline, turned(k));
            g.setColour(lines[static_cast<std::size_t>(k)]);
            g.fillPath(lineOutline, turned(k));
        }
        return;
    }
    auto& state = tembra::ui::shapemasks::detail::RendererAccess::state(*software);
    if (state.clip == nullptr)
        return;
    const auto device = state.transform.getTransformWith({});
    const bool offsetOnly = state.transform.isOnlyTranslated;

    auto& ring = rings[static_cast<std::size_t>(corner)];
    // The empty test catches a ring dropped by clear() or makeOutlines(), which has no entries to
    // index yet.
    if (!sameTransform(ring.device, device) || ring.offsetOnly != offsetOnly || ring.centre != centre || ring.radius != arcRadius
        || ring.accuracy != outlineAccuracy || ring.entries.empty())
    {
        ring = {};
        ring.device = device;
        ring.offsetOnly = offsetOnly;
        ring.centre = centre;
        ring.radius = arcRadius;
        ring.accuracy = outlineAccuracy;
        ring.entries.resize(static_cast<std::size_t>(period(corner)));
    }
    // A clip of whole rectangles holding a kept scan leaves it as it is: the
    // scan is filled straight into the picture. A fill's own scan stops at
    // the clip's bounds: where those cut a kept scan, its edge columns would
    // differ from the fill's, which then runs.
    const auto fill = [&](const Kept& kept, const juce::Path& outline, juce::Colour brush, const juce::AffineTransform& at) {
        // This must come before the fill type is read below, since the kept scan is filled with
        // the colour held in the renderer's state.
        g.setColour(brush);
        const auto& table = *kept.table;
        const auto bounds = kept.reach;
        const auto* rectangles = dynamic_cast<const Regions::RectangleListRegion*>(state.clip.get());
        if (rectangles != nullptr && state.fillType.isColour() && rectangles->clip.containsRectangle(bounds))
            state.fillWithSolidColour(table, state.fillType.colour.getPixelARGB(), false);
        else if (state.clip->getClipBounds().contains(bounds))
            state.fillShape(*new Regions::EdgeTableRegion(table), false);
        else
        {
            g.fillPath(outline, at);
            ++inPlaceCount;
        }
    };
    // The reference points into the ring's vector, which is not resized again in this paint, so it
    // stays valid through the six fills.
    const auto& scan = scanOf(ring, corner, entry, state.transform);
    for (int k = 0; k < arcs; ++k)
    {
        const auto slot = static_cast<std::size_t>(k);
        fill(scan.glow[slot], glowOutline, glows[slot], turned(k));
        fill(scan.line[slot], lineOutline, lines[slot], turned(k));
    }
    // The rest of the ring a few steps a paint, so a corner at rest soon
    // fills kept scans only.
    const int entries = period(corner);
    // With one new entry for the current step and twelve ahead, a ring of 512 is complete after
    // about 40 paints.
    for (int n = 0; n < scansAheadPerPaint && ring.scanned < entries; ++n)
    {
        // This search ends because the loop condition guarantees an unscanned entry. nextAhead
        // stays on the entry just scanned, and the next search steps past it.
        while (ring.entries[static_cast<std::size_t>(ring.nextAhead)].glow[0].table != nullptr)
            ring.nextAhead = (ring.nextAhead + 1) % entries;
        scanOf(ring, corner, ring.nextAhead, state.transform);
    }
}
} // namespace tembra::ui::home
