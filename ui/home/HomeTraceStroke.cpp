// The wells' and plots' trace strokes: the framework stroker's outline of an
// open polyline, built from the points into kept storage. The framework
// flattens the source path, grows a fresh outline and a 24 KB section list
// for every stroke; this walks the points once and reuses both. Every
// operation is the framework's own, in its order, so the outline (and every
// pixel filled from it) is the same. [message]
#include "ui/home/HomePaintKit.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace tembra::ui::home::paint
{
namespace
{
// Turns an open polyline into the filled outline of its stroke. Stroker collects the points, and
// build gives each usable segment a Section with two parallel edges, half a thickness to either
// side. addOpenSubPath then walks the sections forward along the left edges and back along the
// right ones, with edgeAndJoint handling corners and lineEnd the two ends. traceOutline and
// strokeTrace share one kept Stroker, so its contents hold only until the next call; paths with
// curves, closes or several sub-paths go to the framework instead.
struct Section
{
    float x1, y1, x2, y2;     // the source line
    float lx1, ly1, lx2, ly2; // its left-hand edge
    // This edge runs backwards, from the x2 end to the x1 end, so the return walk can follow it as
    // stored.
    float rx1, ry1, rx2, ry2; // its right-hand edge
};

using Joint = juce::PathStrokeType::JointStyle;
using Cap = juce::PathStrokeType::EndCapStyle;

// Meets the line through points 1 and 2 with the line through 3 and 4. In the general case true
// means they touch within both segments. beyondSquared is a signed square: positive when the
// crossing lies past point 2, negative when it falls short of it. For (0, 0)-(10, 0) and (13,
// 1)-(13, 5), along1 is 1.3, the crossing is (13, 0) and beyondSquared is 0.3 * 0.3 * 100 = 9.
bool intersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& ix, float& iy,
               float& beyondSquared) noexcept
{
    if (x2 != x3 || y2 != y3)
    {
        const float dx1 = x2 - x1;
        const float dy1 = y2 - y1;
        const float dx2 = x4 - x3;
        const float dy2 = y4 - y3;
        const float divisor = dx1 * dy2 - dx2 * dy1;

        if (divisor == 0.0f)
        {
            // When both segments have length, the four axis-aligned cases below see a zero divisor
            // only if a product of tiny differences underflows.
            if (!((dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f)))
            {
                if (dy1 == 0.0f && dy2 != 0.0f)
                {
                    const float along = (y1 - y3) / dy2;
                    ix = x3 + along * dx2;
                    iy = y1;
                    beyondSquared = ix - x2;
                    beyondSquared *= beyondSquared;
                    if ((x2 > x1) == (ix < x2))
                        beyondSquared = -beyondSquared;
                    return along >= 0 && along <= 1.0f;
                }
                if (dy2 == 0.0f && dy1 != 0.0f)
                {
                    const float along = (y3 - y1) / dy1;
                    ix = x1 + along * dx1;
                    iy = y3;
                    beyondSquared = (along - 1.0f) * dx1;
                    beyondSquared *= beyondSquared;
                    if (along < 1.0f)
                        beyondSquared = -beyondSquared;
                    return along >= 0 && along <= 1.0f;
                }
                if (dx1 == 0.0f && dx2 != 0.0f)
                {
                    const float along = (x1 - x3) / dx2;
                    ix = x1;
                    iy = y3 + along * dy2;
                    beyondSquared = iy - y2;
                    beyondSquared *= beyondSquared;
                    if ((y2 > y1) == (iy < y2))
                        beyondSquared = -beyondSquared;
                    return along >= 0 && along <= 1.0f;
                }
                if (dx2 == 0.0f && dx1 != 0.0f)
                {
                    const float along = (x3 - x1) / dx1;
                    ix = x3;
                    iy = y1 + along * dy1;
                    beyondSquared = (along - 1.0f) * dy1;
                    beyondSquared *= beyondSquared;
                    if (along < 1.0f)
                        beyondSquared = -beyondSquared;
                    return along >= 0 && along <= 1.0f;
                }
            }
            // Parallel or zero-length segments have no single crossing, so the midpoint between
            // the facing ends is given. The zero beyondSquared makes a mitered joint fall back to
            // a bevel.
            ix = 0.5f * (x2 + x3);
            iy = 0.5f * (y2 + y3);
            beyondSquared = 0.0f;
            return false;
        }

        const float along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;
        ix = x1 + along1 * dx1;
        iy = y1 + along1 * dy1;
        if (along1 >= 0 && along1 <= 1.0f)
        {
            const float along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;
            if (along2 >= 0 && along2 <= 1.0f)
            {
                beyondSquared = 0.0f;
                return true;
            }
        }
        beyondSquared = along1 - 1.0f;
        beyondSquared *= beyondSquared;
        beyondSquared *= (dx1 * dx1 + dy1 * dy1);
        if (along1 < 1.0f)
            beyondSquared = -beyondSquared;
        return false;
    }
    ix = x2;
    iy = y2;
    beyondSquared = 0.0f;
    return true;
}

// Draws the edge from the current point to (x2, y2) plus the joint up to (x3, y3), where the next
// edge starts; that next edge itself is left to the following call or to the caller. midX and midY
// are the corner on the source line, the centre for rounding.
void edgeAndJoint(juce::Path& out, Joint style, float maxMiterSquared, float width, float x1, float y1, float x2,
                  float y2, float x3, float y3, float x4, float y4, float midX, float midY)
{
    if (style == juce::PathStrokeType::beveled || (x3 == x4 && y3 == y4) || (x1 == x2 && y1 == y2))
    {
        out.lineTo(x2, y2);
        out.lineTo(x3, y3);
        return;
    }
    float jx, jy, beyondSquared;
    // On the inner side of a bend the edges cross, so both are cut at the crossing, for mitered
    // and curved joints alike.
    if (intersect(x1, y1, x2, y2, x3, y3, x4, y4, jx, jy, beyondSquared))
    {
        out.lineTo(jx, jy);
        return;
    }
    if (style == juce::PathStrokeType::mitered)
    {
        // The limit compares squares: build passes 9 * thickness * thickness, so a 2 pixel stroke
        // allows a tip less than 6 pixels past the end of the edge and bevels anything longer.
        if (beyondSquared < maxMiterSquared && beyondSquared > 0.0f)
            out.lineTo(jx, jy);
        else
        {
            out.lineTo(x2, y2);
            out.lineTo(x3, y3);
        }
        return;
    }
    // The arguments are x then y, so the angle starts from the +y axis; this matches the sin for x
    // and cos for y used below.
    float angle1 = std::atan2(x2 - midX, y2 - midY);
    float angle2 = std::atan2(x3 - midX, y3 - midY);
    const float angleIncrement = 0.1f;
    out.lineTo(x2, y2);
    if (std::abs(angle1 - angle2) > angleIncrement)
    {
        // Picks the shorter way round. From 3.0 to -3.0 the second branch moves angle1 to about
        // -3.283 and steps up by 0.1, adding two points instead of going nearly full circle.
        if (angle2 > angle1 + juce::MathConstants<float>::pi
            || (angle2 < angle1 && angle2 >= angle1 - juce::MathConstants<float>::pi))
        {
            if (angle2 > angle1)
                angle2 -= juce::MathConstants<float>::twoPi;
            angle1 -= angleIncrement;
            while (angle1 > angle2)
            {
                out.lineTo(midX + width * std::sin(angle1), midY + width * std::cos(angle1));
                angle1 -= angleIncrement;
            }
        }
        else
        {
            if (angle1 > angle2)
                angle1 -= juce::MathConstants<float>::twoPi;
            angle1 += angleIncrement;
            while (angle1 < angle2)
            {
                out.lineTo(midX + width * std::sin(angle1), midY + width * std::cos(angle1));
                angle1 += angleIncrement;
            }
        }
    }
    out.lineTo(x3, y3);
}

// Expects the outline to stand at (x1, y1), the end of one edge, and leaves it at (x2, y2) on the
// opposite edge. width is half the stroke thickness.
void lineEnd(juce::Path& out, Cap style, float x1, float y1, float x2, float y2, float width)
{
    if (style == juce::PathStrokeType::butt)
    {
        out.lineTo(x2, y2);
        return;
    }
    float offx1, offy1, offx2, offy2;
    float dx = x2 - x1;
    float dy = y2 - y1;
    const float len = juce::juce_hypot(dx, dy);
    if (len == 0.0f)
    {
        offx1 = offx2 = x1;
        offy1 = offy2 = y1;
    }
    else
    {
        // Pushes both corners out by half a thickness, at right angles to the joining line. For a
        // line going right from the origin with width 1, the start cap joins (0, 1) to (0, -1) and
        // its outer corners are (-1, 1) and (-1, -1).
        const float offset = width / len;
        dx *= offset;
        dy *= offset;
        offx1 = x1 + dy;
        offy1 = y1 - dx;
        offx2 = x2 + dy;
        offy2 = y2 - dx;
    }
    if (style == juce::PathStrokeType::square)
    {
        out.lineTo(offx1, offy1);
        out.lineTo(offx2, offy2);
        out.lineTo(x2, y2);
        return;
    }
    const float midx = (offx1 + offx2) * 0.5f;
    const float midy = (offy1 + offy2) * 0.5f;
    // Two curves meet at the outermost point; 0.55 is close to the factor that makes a cubic
    // follow a quarter circle.
    out.cubicTo(x1 + (offx1 - x1) * 0.55f, y1 + (offy1 - y1) * 0.55f, offx1 + (midx - offx1) * 0.45f,
                offy1 + (midy - offy1) * 0.45f, midx, midy);
    out.cubicTo(midx + (offx2 - midx) * 0.55f, midy + (offy2 - midy) * 0.55f, offx2 + (x2 - offx2) * 0.45f,
                offy2 + (y2 - offy2) * 0.45f, x2, y2);
}

// One open sub-path's outline: along the left edges, round the end, back
// along the right edges.
void addOpenSubPath(juce::Path& out, const std::vector<Section>& sections, float width, float maxMiterSquared,
                    Joint joint, Cap cap)
{
    const auto& first = sections.front();
    float lastX1 = first.lx1, lastY1 = first.ly1, lastX2 = first.lx2, lastY2 = first.ly2;
    out.startNewSubPath(first.rx2, first.ry2);
    lineEnd(out, cap, first.rx2, first.ry2, lastX1, lastY1, width);

    for (size_t i = 1; i < sections.size(); ++i)
    {
        const auto& l = sections[i];
        edgeAndJoint(out, joint, maxMiterSquared, width, lastX1, lastY1, lastX2, lastY2, l.lx1, l.ly1, l.lx2, l.ly2,
                     l.x1, l.y1);
        lastX1 = l.lx1;
        lastY1 = l.ly1;
        lastX2 = l.lx2;
        lastY2 = l.ly2;
    }

    const auto& last = sections.back();
    out.lineTo(lastX2, lastY2);
    lineEnd(out, cap, lastX2, lastY2, last.rx1, last.ry1, width);

    lastX1 = last.rx1;
    lastY1 = last.ry1;
    lastX2 = last.rx2;
    lastY2 = last.ry2;
    // Starts at the last but one section and counts down to 0: three sections visit 1 and 0, a
    // single one visits none.
    for (size_t i = sections.size() - 1; i-- > 0;)
    {
        const auto& l = sections[i];
        edgeAndJoint(out, joint, maxMiterSquared, width, lastX1, lastY1, lastX2, lastY2, l.rx1, l.ry1, l.rx2, l.ry2,
                     l.x2, l.y2);
        lastX1 = l.rx1;
        lastY1 = l.ry1;
        lastX2 = l.rx2;
        lastY2 = l.ry2;
    }
    out.lineTo(lastX2, lastY2);
    out.closeSubPath();
}

struct Stroker
{
    std::vector<juce::Point<float>> points;
    std::vector<Section> sections;
    juce::Path outline;

    Stroker()
    {
        points.reserve(1024);
        sections.reserve(1024);
        outline.preallocateSpace(32768);
    }

    // The source's points when it is one move followed by lines only.
    bool readPolyline(const juce::Path& path)
    {
        // A false result can leave some points behind, so they may be used only after true. An
        // empty path returns true and later gives an empty outline.
        points.clear();
        juce::Path::Iterator it(path);
        while (it.next())
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
            {
                if (!points.empty())
                    return false;
            }
            else if (it.elementType != juce::Path::Iterator::lineTo || points.empty())
                return false;
            points.push_back({ it.x1, it.y1 });
        }
        return true;
    }

    // The outline of `points` (read by readPolyline) into `out`.
    void build(const juce::PathStrokeType& type, juce::Path& out)
    {
        out.clear();
        const float thickness = type.getStrokeThickness();
        if (thickness <= 0)
            return;
        // The outline can overlap itself at tight bends; nonzero winding keeps those areas filled
        // instead of punching holes.
        out.setUsingNonZeroWinding(true);
        const float maxMiterSquared = 9.0f * thickness * thickness;
        const float width = 0.5f * thickness;
        constexpr float minSegmentLength = 0.0001f;

        sections.clear();
        Section l {};
        if (points.size() >= 2)
        {
            l.x1 = points[0].x;
            l.y1 = points[0].y;
        }
        for (size_t k = 1; k < points.size(); ++k)
        {
            l.x2 = points[k].x;
            l.y2 = points[k].y;
            float dx = l.x2 - l.x1;
            float dy = l.y2 - l.y1;
            const float hypotSquared = dx * dx + dy * dy;
            // The limit is compared with the squared length, so steps up to 0.01 units are merged
            // into the next segment. The last point is kept however close it is, or the trace
            // would end early.
            if (hypotSquared > minSegmentLength || k + 1 == points.size())
            {
                const float len = std::sqrt(hypotSquared);
                if (len == 0.0f)
                {
                    l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
                    l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
                }
                else
                {
                    const float offset = width / len;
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
                sections.push_back(l);
                l.x1 = points[k].x;
                l.y1 = points[k].y;
            }
        }
        if (!sections.empty())
            addOpenSubPath(out, sections, width, maxMiterSquared, type.getJointStyle(), type.getEndStyle());
    }
};

// Message thread only: the kept storage is shared by every page.
Stroker& stroker()
{
    static Stroker kept;
    return kept;
}
} // namespace

void traceOutline(const juce::Path& path, const juce::PathStrokeType& type, juce::Path& outline)
{
    auto& s = stroker();
    if (s.readPolyline(path))
        s.build(type, outline);
    else
        type.createStrokedPath(outline, path);
}

void strokeTrace(juce::Graphics& g, const juce::Point<float>* points, std::size_t count,
                 const juce::PathStrokeType& type)
{
    auto& s = stroker();
    // Takes the points as one open line without a path to parse; fewer than two points draw
    // nothing.
    s.points.assign(points, points + count);
    s.build(type, s.outline);
    g.fillPath(s.outline);
}

void strokeTrace(juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    auto& s = stroker();
    if (!s.readPolyline(path))
    {
        g.strokePath(path, type);
        return;
    }
    s.build(type, s.outline);
    g.fillPath(s.outline);
}
} // namespace tembra::ui::home::paint
