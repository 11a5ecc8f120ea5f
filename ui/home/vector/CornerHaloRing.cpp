#include "ui/home/vector/CornerHaloRing.h"

#include "ui/foundation/ShapeMasks.h"

#include <algorithm>
#include <cmath>

namespace
{
using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;

constexpr float arcSpan = 0.62f, arcSpacing = 2.15f;
constexpr float glowWidth = 7.0f, lineWidth = 2.0f;

bool sameTransform(const juce::AffineTransform& a, const juce::AffineTransform& b) noexcept
{
    return a.mat00 == b.mat00 && a.mat01 == b.mat01 && a.mat02 == b.mat02 && a.mat10 == b.mat10 && a.mat11 == b.mat11
           && a.mat12 == b.mat12;
}
} // namespace

namespace tembra::ui::home
{
int CornerHaloRing::turnOf(float theta) noexcept
{
    if (!std::isfinite(theta))
        return 0;
    const double turns = static_cast<double>(theta) / juce::MathConstants<double>::twoPi * steps;
    const auto nearest = static_cast<long long>(std::llround(std::fmod(turns, static_cast<double>(steps))));
    return static_cast<int>(((nearest % steps) + steps) % steps);
}

float CornerHaloRing::angleOf(int turn) noexcept
{
    return static_cast<float>(juce::MathConstants<double>::twoPi * static_cast<double>(turn) / steps);
}

void CornerHaloRing::clear()
{
    for (auto& ring : rings)
        ring = {};
}

void CornerHaloRing::makeOutlines(float radius, float accuracy)
{
    if (outlineRadius == radius && outlineAccuracy == accuracy)
        return;
    juce::Path arc;
    arc.addCentredArc(0.0f, 0.0f, radius, radius, 0.0f, 0.0f, arcSpan, true);
    glowOutline.clear();
    lineOutline.clear();
    juce::PathStrokeType(glowWidth).createStrokedPath(glowOutline, arc, {}, accuracy);
    juce::PathStrokeType(lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(lineOutline, arc, {}, accuracy);
    outlineRadius = radius;
    outlineAccuracy = accuracy;
    // Every ring was scanned from the old outlines.
    for (auto& ring : rings)
        ring = {};
}

const CornerHaloRing::Scan& CornerHaloRing::scanOf(Ring& ring, int turn, const juce::RenderingHelpers::TranslationOrTransform& device)
{
    auto& scan = ring.turns[static_cast<std::size_t>(turn)];
    if (scan.glow != nullptr)
        return scan;
    // The renderer's own scan of each outline under the full transform a
    // fill of it turned to this angle would use.
    const auto full = device.getTransformWith(juce::AffineTransform::rotation(angleOf(turn)).translated(ring.centre));
    const auto make = [&full](const juce::Path& outline) {
        // The outline's own extent as the scan flattens it (the turned
        // bounding box reaches past it, out of the corner's square).
        juce::PathFlatteningIterator points(outline, full);
        juce::Range<float> xs, ys;
        bool first = true;
        while (points.next())
            for (const auto& q : { juce::Point<float>(points.x1, points.y1), juce::Point<float>(points.x2, points.y2) })
            {
                xs = first ? juce::Range<float>(q.x, q.x) : xs.getUnionWith(q.x);
                ys = first ? juce::Range<float>(q.y, q.y) : ys.getUnionWith(q.y);
                first = false;
            }
        const auto bounds = juce::Rectangle<float>(xs.getStart(), ys.getStart(), xs.getLength(), ys.getLength())
                                .getSmallestIntegerContainer();
        auto table = std::make_unique<juce::EdgeTable>(bounds, outline, full);
        table->optimiseTable();
        return table;
    };
    scan.glow = make(glowOutline);
    scan.line = make(lineOutline);
    ++ring.scanned;
    scanCount += 2;
    return scan;
}

void CornerHaloRing::draw(juce::Graphics& g, int corner, juce::Point<float> centre, float radius, juce::Colour colour,
                          juce::Colour text, float theta0)
{
    const float arcRadius = radius + 0.7f;
    auto& context = g.getInternalContext();
    makeOutlines(arcRadius, context.getPhysicalPixelScaleFactor());

    struct Arc
    {
        int turn;
        juce::Colour glow, line;
    };
    std::array<Arc, 3> arcs {};
    for (int k = 0; k < 3; ++k)
    {
        const float theta = theta0 + arcSpacing * static_cast<float>(k);
        const float b = 0.42f + 0.3f * std::sin(0.6f * theta + static_cast<float>(k));
        arcs[static_cast<std::size_t>(k)] = { turnOf(theta), colour.withAlpha(std::clamp(0.22f * b, 0.0f, 1.0f)),
                                              colour.interpolatedWith(text, 0.75f).withAlpha(std::clamp(b, 0.0f, 1.0f)) };
    }

    auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&context);
    if (software == nullptr || corner < 0 || corner >= corners)
    {
        for (const auto& arc : arcs)
        {
            const auto turned = juce::AffineTransform::rotation(angleOf(arc.turn)).translated(centre);
            g.setColour(arc.glow);
            g.fillPath(glowOutline, turned);
            g.setColour(arc.line);
            g.fillPath(lineOutline, turned);
        }
        return;
    }
    auto& state = tembra::ui::shapemasks::detail::RendererAccess::state(*software);
    if (state.clip == nullptr)
        return;
    const auto device = state.transform.getTransformWith({});
    const bool offsetOnly = state.transform.isOnlyTranslated;

    auto& ring = rings[static_cast<std::size_t>(corner)];
    if (!sameTransform(ring.device, device) || ring.offsetOnly != offsetOnly || ring.centre != centre || ring.radius != arcRadius
        || ring.accuracy != outlineAccuracy || ring.turns.empty())
    {
        ring = {};
        ring.device = device;
        ring.offsetOnly = offsetOnly;
        ring.centre = centre;
        ring.radius = arcRadius;
        ring.accuracy = outlineAccuracy;
        ring.turns.resize(static_cast<std::size_t>(steps));
    }
    // A clip of whole rectangles holding a kept scan leaves it as it is: the
    // scan is filled straight into the picture. A fill's own scan stops at
    // the clip's bounds: where those cut a kept scan, its edge columns would
    // differ from the fill's, which then runs.
    const auto fill = [&](const juce::EdgeTable& table, const juce::Path& outline, juce::Colour brush,
                          const juce::AffineTransform& turned) {
        g.setColour(brush);
        const auto bounds = table.getMaximumBounds();
        const auto* rectangles = dynamic_cast<const Regions::RectangleListRegion*>(state.clip.get());
        if (rectangles != nullptr && state.fillType.isColour() && rectangles->clip.containsRectangle(bounds))
            state.fillWithSolidColour(table, state.fillType.colour.getPixelARGB(), false);
        else if (state.clip->getClipBounds().contains(bounds))
            state.fillShape(*new Regions::EdgeTableRegion(table), false);
        else
        {
            g.fillPath(outline, turned);
            ++inPlaceCount;
        }
    };
    for (const auto& arc : arcs)
    {
        const auto& scan = scanOf(ring, arc.turn, state.transform);
        const auto turned = juce::AffineTransform::rotation(angleOf(arc.turn)).translated(centre);
        fill(*scan.glow, glowOutline, arc.glow, turned);
        fill(*scan.line, lineOutline, arc.line, turned);
    }
    // The rest of the ring a few turns a paint, so a corner at rest soon
    // fills kept scans only.
    for (int n = 0; n < scansAheadPerPaint && ring.scanned < steps; ++n)
    {
        while (ring.turns[static_cast<std::size_t>(ring.nextAhead)].glow != nullptr)
            ring.nextAhead = (ring.nextAhead + 1) % steps;
        scanOf(ring, ring.nextAhead, state.transform);
    }
}
} // namespace tembra::ui::home
