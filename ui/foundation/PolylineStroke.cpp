/*
 * Turns straight-line paths and point arrays into filled stroke outlines and paints them. The
 * input is copied into a vertex list, from which buildOutline makes sections whose two edges lie
 * half the thickness to either side of the source. Each sub-path then becomes one closed shape
 * that runs out along the left edges and back along the right ones, with joints between sections
 * and a cap at both ends. A path with curves or closed sub-paths is refused, and strokeLines hands
 * it to the graphics context instead. The lists and the painting outline are kept per thread and
 * overwritten by the next stroke, so no reference to them may be held across calls.
 */
#include "ui/foundation/PolylineStroke.h"

#include <cmath>
#include <vector>

namespace tembra::ui::module
{
namespace polyline_stroke
{
// One segment of the source with its two offset edges, as the framework's
// stroker keeps it; every routine below repeats that stroker's arithmetic in
// its order, so the outline's floats are the ones it would produce.
struct Section
{
    float x1, y1, x2, y2;     // the source segment
    float lx1, ly1, lx2, ly2; // its left-hand edge
    // Stored in the direction of the way back: rx1, ry1 lies beside x2, y2, and rx2, ry2 beside
    // x1, y1. The return walk relies on this.
    float rx1, ry1, rx2, ry2; // its right-hand edge
};

struct Vertex
{
    float x, y;
    bool starts; // a move to this point
};

// Inlined into each joint: a dense curve's outline makes two joints a point.
[[gnu::always_inline]] inline bool lineIntersection(const float x1, const float y1, const float x2, const float y2, const float x3, const float y3,
    const float x4, const float y4, float& intersectionX, float& intersectionY,
    float& distanceBeyondLine1EndSquared) noexcept
{
    if (x2 != x3 || y2 != y3)
    {
        auto dx1 = x2 - x1;
        auto dy1 = y2 - y1;
        auto dx2 = x4 - x3;
        auto dy2 = y4 - y3;
        auto divisor = dx1 * dy2 - dx2 * dy1;

        if (divisor == 0.0f)
        {
            // In exact arithmetic two lines with length that reach this point are parallel, and
            // none of the four cases below could apply: dy1 = 0 with dy2 nonzero makes the divisor
            // dx1 * dy2, which is not zero. They catch products so small that they underflow to
            // zero.
            if (!((dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f)))
            {
                if (dy1 == 0.0f && dy2 != 0.0f)
                {
                    auto along = (y1 - y3) / dy2;
                    intersectionX = x3 + along * dx2;
                    intersectionY = y1;
                    distanceBeyondLine1EndSquared = intersectionX - x2;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if ((x2 > x1) == (intersectionX < x2))
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
                    return along >= 0 && along <= 1.0f;
                }

                if (dy2 == 0.0f && dy1 != 0.0f)
                {
                    auto along = (y3 - y1) / dy1;
                    intersectionX = x1 + along * dx1;
                    intersectionY = y3;
                    distanceBeyondLine1EndSquared = (along - 1.0f) * dx1;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if (along < 1.0f)
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
                    return along >= 0 && along <= 1.0f;
                }

                if (dx1 == 0.0f && dx2 != 0.0f)
                {
                    auto along = (x1 - x3) / dx2;
                    intersectionX = x1;
                    intersectionY = y3 + along * dy2;
                    distanceBeyondLine1EndSquared = intersectionY - y2;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if ((y2 > y1) == (intersectionY < y2))
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
                    return along >= 0 && along <= 1.0f;
                }

                if (dx2 == 0.0f && dx1 != 0.0f)
                {
                    auto along = (x3 - x1) / dx1;
                    intersectionX = x3;
                    intersectionY = y1 + along * dy1;
                    distanceBeyondLine1EndSquared = (along - 1.0f) * dy1;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if (along < 1.0f)
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
                    return along >= 0 && along <= 1.0f;
                }
            }

            // Parallel edges get the midpoint of the gap, but the zero distance makes a mitred
            // joint fall back to a blunt one.
            intersectionX = 0.5f * (x2 + x3);
            intersectionY = 0.5f * (y2 + y3);
            distanceBeyondLine1EndSquared = 0.0f;
            return false;
        }

        auto along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;
        intersectionX = x1 + along1 * dx1;
        intersectionY = y1 + along1 * dy1;

        if (along1 >= 0 && along1 <= 1.0f)
        {
            auto along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;
            if (along2 >= 0 && along2 <= 1.0f)
            {
                distanceBeyondLine1EndSquared = 0.0f;
                return true;
            }
        }

        // For a line from (0, 0) to (10, 0) that meets the other at x = 12, along1 is 1.2, and 0.2
        // squared times 100 gives 4, the square of the 2 units beyond the end.
        distanceBeyondLine1EndSquared = along1 - 1.0f;
        distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
        distanceBeyondLine1EndSquared *= (dx1 * dx1 + dy1 * dy1);
        if (along1 < 1.0f)
            distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
        return false;
    }

    intersectionX = x2;
    intersectionY = y2;
    distanceBeyondLine1EndSquared = 0.0f;
    return true;
}

[[gnu::always_inline]] inline void addEdgeAndJoint(juce::Path& destPath, const juce::PathStrokeType::JointStyle style,
    const float maxMiterExtensionSquared, const float width, const float x1, const float y1, const float x2,
    const float y2, const float x3, const float y3, const float x4, const float y4, const float midX,
    const float midY)
{
    // Points 1 and 2 are the edge before the joint, 3 and 4 the edge after it, and mid is the
    // source point between them. An edge without length has no direction to intersect, so it is
    // joined bluntly whatever the style.
    if (style == juce::PathStrokeType::beveled || (x3 == x4 && y3 == y4) || (x1 == x2 && y1 == y2))
    {
        destPath.lineTo(x2, y2);
        destPath.lineTo(x3, y3);
        return;
    }

    float jx, jy, distanceBeyondLine1EndSquared;
    // On the inner side of a turn the two edges usually cross, and one point replaces both ends.
    // The joint style matters only when they do not.
    if (lineIntersection(x1, y1, x2, y2, x3, y3, x4, y4, jx, jy, distanceBeyondLine1EndSquared))
    {
        destPath.lineTo(jx, jy);
        return;
    }

    if (style == juce::PathStrokeType::mitered)
    {
        // A negative distance means that the lines meet behind the end of the first edge, where a
        // tip would point backwards, so it also gets the blunt joint.
        if (distanceBeyondLine1EndSquared < maxMiterExtensionSquared && distanceBeyondLine1EndSquared > 0.0f)
        {
            destPath.lineTo(jx, jy);
        }
        else
        {
            // The end sticks out too far: a blunt joint.
            destPath.lineTo(x2, y2);
            destPath.lineTo(x3, y3);
        }
        return;
    }

    // Curved joints. The arc adds points only where the two edge ends lie
    // more than 0.1 rad apart around the joint; a dense curve's joints turn
    // far less, so a turn certainly below 0.099 rad (tan 0.099 = 0.09932,
    // worked out in double from the same float differences; atan2f errs by
    // about 1e-7) skips the two arc tangents and adds what they would.
    {
        const double ax = x2 - midX, ay = y2 - midY, bx = x3 - midX, by = y3 - midY;
        const double dot = ax * bx + ay * by, cross = ax * by - ay * bx;
        // cross / dot is the tangent of the turn, and the product form avoids a division. With dot
        // 100, a cross of 5 is about 0.05 rad and ends here, while a cross of 20 is about 0.2 rad
        // and goes on to the arc.
        if (dot > 0.0 && std::abs(cross) < 0.0993 * dot)
        {
            destPath.lineTo(x2, y2);
            destPath.lineTo(x3, y3);
            return;
        }
    }
    // The arguments are x then y, so angles count from the y axis. That is why the arc points
    // below take sin for x and cos for y.
    float angle1 = std::atan2(x2 - midX, y2 - midY);
    float angle2 = std::atan2(x3 - midX, y3 - midY);
    const float angleIncrement = 0.1f;

    destPath.lineTo(x2, y2);

    if (std::abs(angle1 - angle2) > angleIncrement)
    {
        // Chooses the shorter way round. This branch steps downwards: from 0.5 to 0.25 it adds
        // points at 0.4 and 0.3.
        if (angle2 > angle1 + juce::MathConstants<float>::pi
            || (angle2 < angle1 && angle2 >= angle1 - juce::MathConstants<float>::pi))
        {
            if (angle2 > angle1)
                angle2 -= juce::MathConstants<float>::twoPi;

            // The first step is taken before the loop because the arc's start point is already in
            // the path; its end point is added after the loop.
            angle1 -= angleIncrement;
            while (angle1 > angle2)
            {
                destPath.lineTo(midX + width * std::sin(angle1), midY + width * std::cos(angle1));
                angle1 -= angleIncrement;
            }
        }
        else
        {
            // Brings the start below the end when the arc crosses the ±pi seam. From 3.0 to -3.0
            // the start becomes about -3.283, points go in at -3.183 and -3.083, and -2.983 ends
            // the loop.
            if (angle1 > angle2)
                angle1 -= juce::MathConstants<float>::twoPi;

            angle1 += angleIncrement;
            while (angle1 < angle2)
            {
                destPath.lineTo(midX + width * std::sin(angle1), midY + width * std::cos(angle1));
                angle1 += angleIncrement;
            }
        }
    }

    destPath.lineTo(x3, y3);
}

void addLineEnd(juce::Path& destPath, const juce::PathStrokeType::EndCapStyle style, const float x1, const float y1,
    const float x2, const float y2, const float width)
{
    // The path must already stand at x1, y1; each style ends at x2, y2. The width passed in is
    // half the stroke's thickness.
    if (style == juce::PathStrokeType::butt)
    {
        destPath.lineTo(x2, y2);
        return;
    }

    float offx1, offy1, offx2, offy2;
    auto dx = x2 - x1;
    auto dy = y2 - y1;
    auto len = juce::juce_hypot(dx, dy);

    // Without length there is no outward direction and the division below would be by zero, so
    // both outer corners collapse onto the point.
    if (len == 0.0f)
    {
        offx1 = offx2 = x1;
        offy1 = offy2 = y1;
    }
    else
    {
        auto offset = width / len;
        dx *= offset;
        dy *= offset;
        // Pushes both corners outwards by the width. For a line running right, the start cap goes
        // from (0, 1) to (0, -1); with width 1, dy is scaled from -2 to -1 and the corners land at
        // (-1, 1) and (-1, -1).
        offx1 = x1 + dy;
        offy1 = y1 - dx;
        offx2 = x2 + dy;
        offy2 = y2 - dx;
    }

    if (style == juce::PathStrokeType::square)
    {
        destPath.lineTo(offx1, offy1);
        destPath.lineTo(offx2, offy2);
        destPath.lineTo(x2, y2);
        return;
    }

    auto midx = (offx1 + offx2) * 0.5f;
    auto midy = (offy1 + offy2) * 0.5f;
    // The round cap is two cubic quarter arcs that meet at the middle of the outer edge. The
    // factor 0.55 is close to the usual 0.5523 for drawing a quarter circle with one cubic.
    destPath.cubicTo(x1 + (offx1 - x1) * 0.55f, y1 + (offy1 - y1) * 0.55f, offx1 + (midx - offx1) * 0.45f,
        offy1 + (midy - offy1) * 0.45f, midx, midy);
    destPath.cubicTo(midx + (offx2 - midx) * 0.55f, midy + (offy2 - midy) * 0.55f, offx2 + (x2 - offx2) * 0.45f,
        offy2 + (y2 - offy2) * 0.45f, x2, y2);
}

// An open sub-path: out along the left-hand edges, the end cap, back along
// the right-hand edges, the start cap.
void addOpenSubPath(juce::Path& destPath, const std::vector<Section>& subPath, const float width,
    const float maxMiterExtensionSquared, const juce::PathStrokeType::JointStyle jointStyle,
    const juce::PathStrokeType::EndCapStyle endStyle)
{
    // Needs at least one section: front, back and count - 1 below all depend on it.
    const auto& firstLine = subPath.front();
    auto lastX1 = firstLine.lx1;
    auto lastY1 = firstLine.ly1;
    auto lastX2 = firstLine.lx2;
    auto lastY2 = firstLine.ly2;

    // Starts on the right-hand edge beside the source's first point, so the start cap is drawn
    // first and leads over to the left-hand edge.
    destPath.startNewSubPath(firstLine.rx2, firstLine.ry2);
    addLineEnd(destPath, endStyle, firstLine.rx2, firstLine.ry2, lastX1, lastY1, width);

    const auto count = subPath.size();
    for (std::size_t i = 1; i < count; ++i)
    {
        const auto& l = subPath[i];
        addEdgeAndJoint(destPath, jointStyle, maxMiterExtensionSquared, width, lastX1, lastY1, lastX2, lastY2, l.lx1,
            l.ly1, l.lx2, l.ly2, l.x1, l.y1);
        lastX1 = l.lx1;
        lastY1 = l.ly1;
        lastX2 = l.lx2;
        lastY2 = l.ly2;
    }

    const auto& lastLine = subPath.back();
    destPath.lineTo(lastX2, lastY2);
    addLineEnd(destPath, endStyle, lastX2, lastY2, lastLine.rx1, lastLine.ry1, width);

    lastX1 = lastLine.rx1;
    lastY1 = lastLine.ry1;
    lastX2 = lastLine.rx2;
    lastY2 = lastLine.ry2;

    // The decrement in the test skips the last section, whose right-hand edge is already loaded.
    // Three sections visit 1 and then 0; a single one visits none.
    for (std::size_t i = count - 1; i-- > 0;)
    {
        const auto& l = subPath[i];
        addEdgeAndJoint(destPath, jointStyle, maxMiterExtensionSquared, width, lastX1, lastY1, lastX2, lastY2, l.rx1,
            l.ry1, l.rx2, l.ry2, l.x2, l.y2);
        lastX1 = l.rx1;
        lastY1 = l.ry1;
        lastX2 = l.rx2;
        lastY2 = l.ry2;
    }

    // After the way back this is the first section's rx2, ry2, the point where the outline began,
    // so closing adds no stray edge.
    destPath.lineTo(lastX2, lastY2);
    destPath.closeSubPath();
}

struct Scratch
{
    std::vector<Vertex> vertices;
    std::vector<Section> sections;
};

Scratch& scratch()
{
    // Clearing the vectors keeps their capacity, so later strokes on the same thread can reuse the
    // memory.
    thread_local Scratch kept;
    return kept;
}

void buildOutline(juce::Path& outline, Scratch& kept, const juce::PathStrokeType& type)
{
    const auto& vertices = kept.vertices;
    // The outline is replaced, not extended. Non-zero winding keeps places filled where the
    // outline overlaps itself, as at sharp turns; even-odd filling would leave holes there.
    outline.clear();
    outline.setUsingNonZeroWinding(true);
    const float thickness = type.getStrokeThickness();
    // A thickness of zero or less leaves the outline empty.
    if (thickness <= 0)
        return;

    // A mitre may reach three thicknesses past the edge's end: at thickness 2 the limit is 36, the
    // square of 6 units.
    const float maxMiterExtensionSquared = 9.0f * thickness * thickness;
    const float width = 0.5f * thickness;
    const auto jointStyle = type.getJointStyle();
    const auto endStyle = type.getEndStyle();
    // Compared with a squared length, so it drops segments of up to about 0.01 units, not 0.0001.
    constexpr float minSegmentLength = 0.0001f;

    auto& subPath = kept.sections;
    subPath.clear();
    Section l {};
    float lastX = 0.0f, lastY = 0.0f;
    bool firstInSubPath = false;
    const auto count = vertices.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& v = vertices[i];
        if (v.starts)
        {
            lastX = v.x;
            lastY = v.y;
            firstInSubPath = true;
            continue;
        }
        if (firstInSubPath)
        {
            // The sections gathered so far belong to the previous sub-path and must be written out
            // before the first one of the new sub-path is added.
            if (!subPath.empty())
            {
                addOpenSubPath(outline, subPath, width, maxMiterExtensionSquared, jointStyle, endStyle);
                subPath.clear();
            }
            l.x1 = lastX;
            l.y1 = lastY;
            firstInSubPath = false;
        }
        lastX = v.x;
        lastY = v.y;

        l.x2 = v.x;
        l.y2 = v.y;
        float dx = l.x2 - l.x1;
        float dy = l.y2 - l.y1;
        const auto hypotSquared = dx * dx + dy * dy;
        const bool lastInSubPath = i + 1 == count || vertices[i + 1].starts;
        // A segment that is too short leaves l.x1, l.y1 where they were, so small steps add up:
        // with steps of 0.004 the third vertex, 0.012 away, makes a section. The last vertex of a
        // sub-path is kept at any length, or the stroke would stop short of its end.
        if (hypotSquared > minSegmentLength || lastInSubPath)
        {
            const auto len = std::sqrt(hypotSquared);
            if (len == 0.0f)
            {
                // Avoids dividing by zero. The collapsed edges are later recognised as having no
                // length and are joined bluntly.
                l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
                l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
            }
            else
            {
                // A segment from (0, 0) to (10, 0) at thickness 2 has width 1 and offset 0.1. Its
                // left-hand edge runs from (0, -1) to (10, -1), its right-hand edge from (10, 1)
                // back to (0, 1).
                const auto offset = width / len;
                dx *= offset;
                dy *= offset;
                l.rx2 = l.x1 - dy;
                l.ry2 = l.y1 + dx;
                l.lx1 = l.x1 + dy;
                l.ly1 = l.y1 - dx;
                l.lx2 = l.x2 + dy;
                l.ly2 = l.y2 - dx;
                l.rx1 = l.x2 - dy;
                l.ry1 = l.y2 + dx;
            }
            subPath.push_back(l);
            l.x1 = v.x;
            l.y1 = v.y;
        }
    }

    // The last sub-path has no later one to trigger its output.
    if (!subPath.empty())
        addOpenSubPath(outline, subPath, width, maxMiterExtensionSquared, jointStyle, endStyle);
}

// One outline a thread, its storage reused: a 1024-point curve's outline
// grew by reallocation in every paint.
juce::Path& keptOutline()
{
    thread_local juce::Path outline;
    return outline;
}
} // namespace polyline_stroke

// When this returns false the outline still holds its former content, because building starts only
// after the whole source has been read.
bool addPolylineStroke(juce::Path& outline, const juce::Path& source, const juce::PathStrokeType& type)
{
    using namespace polyline_stroke;
    auto& kept = scratch();
    auto& vertices = kept.vertices;
    vertices.clear();
    for (juce::Path::Iterator element(source); element.next();)
    {
        if (element.elementType == juce::Path::Iterator::startNewSubPath)
            vertices.push_back({ element.x1, element.y1, true });
        else if (element.elementType == juce::Path::Iterator::lineTo)
            vertices.push_back({ element.x1, element.y1, false });
        else
            return false;
    }
    buildOutline(outline, kept, type);
    return true;
}

// Treats the points as one open sub-path. With fewer than two there is no segment, so the outline
// ends up empty.
void addPolylineStroke(juce::Path& outline, const juce::Point<float>* points, std::size_t count,
    const juce::PathStrokeType& type)
{
    using namespace polyline_stroke;
    auto& kept = scratch();
    auto& vertices = kept.vertices;
    vertices.clear();
    for (std::size_t k = 0; k < count; ++k)
        vertices.push_back({ points[k].x, points[k].y, k == 0 });
    buildOutline(outline, kept, type);
}

void strokeLines(juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    auto& outline = polyline_stroke::keptOutline();
    if (!addPolylineStroke(outline, path, type))
    {
        g.strokePath(path, type);
        return;
    }
    // The kept outline has to be painted before the next stroke on this thread rebuilds it.
    g.fillPath(outline);
}

void strokePolyline(juce::Graphics& g, const juce::Point<float>* points, std::size_t count,
    const juce::PathStrokeType& type)
{
    auto& outline = polyline_stroke::keptOutline();
    addPolylineStroke(outline, points, count, type);
    g.fillPath(outline);
}
} // namespace tembra::ui::module
