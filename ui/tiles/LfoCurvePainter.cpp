/*
 * Turns an LFO's sampled points into filled shapes with known bounds, and runs that drawing for
 * several tiles through one shared worker. The geometry comes from lfoPlot, buildLfoMotion makes
 * the shapes, and lfoMotionReach estimates their box from the points alone. A tile joins to get a
 * lane, asks begin for a frame, fills it, submits it or draws it at once, and reads the result
 * through shown.
 */
#include "ui/tiles/LfoCurvePainter.h"

#include "ui/foundation/ModuleTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tembra::ui::tiles
{
// Title, footer and plot claim the height in that order, and the clamps keep sizes from going
// negative in a small tile. A 200 x 100 tile at the origin gets a plot at (34, 31) of 156 x 40
// with its middle at 51, and a footer from 76.
LfoPlot lfoPlot(juce::Rectangle<float> rect)
{
    LfoPlot p {};
    p.innerX = rect.getX() + 8.0f;
    p.innerY = rect.getY() + 8.0f;
    p.innerW = std::max(rect.getWidth() - 16.0f, 0.0f);
    p.innerH = std::max(rect.getHeight() - 16.0f, 0.0f);
    p.titleH = std::min(p.innerH, 18.0f);
    const float rest = p.innerH - p.titleH;
    p.footerH = std::min(rest, 16.0f);
    p.footerTop = p.innerY + p.innerH - p.footerH;
    const float gutter = std::min(p.innerW, 24.0f);
    p.plotX = p.innerX + gutter + 2.0f;
    p.plotW = std::max(p.innerW - gutter - 4.0f, 0.0f);
    p.plotY = p.innerY + p.titleH + 5.0f;
    p.plotH = std::max(rest - p.footerH - 10.0f, 0.0f);
    p.middle = p.plotY + p.plotH / 2.0f;
    return p;
}

namespace
{
// Half the start dot's halo.
constexpr float startDotReach = 4.0f;

juce::Rectangle<float> startDot(juce::Point<float> start)
{
    return { start.x - startDotReach, start.y - startDotReach, 2.0f * startDotReach, 2.0f * startDotReach };
}

juce::Rectangle<float> playheadColumn(const LfoPlot& p, float playhead)
{
    // Rounded down to match the whole-unit x that drawLfoPlayhead uses: a plot from 34, 156 wide,
    // at 0.5 gives column 112.
    return { std::floor(p.plotX + p.plotW * playhead), p.plotY, 1.0f, p.plotH };
}
} // namespace

void buildLfoMotion(LfoMotion& motion, const LfoPlot& p, const juce::Point<float>* points, std::size_t count,
                    float tolerance, float playhead)
{
    juce::Path curve, glow;
    curve.preallocateSpace(static_cast<int>(3 * count + 1));
    for (std::size_t k = 0; k < count; ++k)
        k == 0 ? curve.startNewSubPath(points[k]) : curve.lineTo(points[k]);
    tembra::ui::module::addThinnedPolyline(glow, points, count, tolerance,
                                           tembra::ui::module::traceReach(lfoTraceWidth));
    // The area starts as the open thinned curve, then runs down to the middle line at the right
    // edge and back along it to the left.
    motion.area = glow;
    motion.area.lineTo(p.plotX + p.plotW, p.middle);
    motion.area.lineTo(p.plotX, p.middle);
    motion.area.closeSubPath();
    tembra::ui::module::traceOutlines(glow, curve, lfoTraceWidth, motion.outlines);
    motion.start = { p.plotX, count == 0 ? p.middle : points[0].y };
    motion.playhead = playhead;

    // Half a unit either side against the float rounding of the device
    // transform (the fills touch only pixels their outlines cross).
    auto covered = motion.area.getBounds().getUnion(startDot(motion.start));
    for (const auto& outline : motion.outlines)
        covered = covered.getUnion(outline.getBounds());
    if (playhead >= 0.0f)
        covered = covered.getUnion(playheadColumn(p, playhead));
    motion.bounds = covered.expanded(0.5f).getSmallestIntegerContainer();
}

// Needs no paths, so a tile can choose its repaint region before the frame is drawn. The landed
// frame's real bounds are later checked against this box, so both must include the same parts and
// the same final rounding.
juce::Rectangle<int> lfoMotionReach(const LfoPlot& p, const juce::Point<float>* points, std::size_t count,
                                    float playhead)
{
    if (count == 0)
        return {};
    // Every stroke keeps within its half width of the points (straight
    // segments, curved joints, flat ends); the area closes along the middle.
    float left = points[0].x, right = points[0].x, top = p.middle, bottom = p.middle;
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto q = points[k];
        // One bad sample empties the whole box, which makes sendCurveFrame give up on the frame.
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            return {};
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    left = std::min(left, p.plotX);
    right = std::max(right, p.plotX + p.plotW);
    auto covered = juce::Rectangle<float>::leftTopRightBottom(left, top, right, bottom)
                       .expanded(tembra::ui::module::traceReach(lfoTraceWidth))
                       .getUnion(startDot({ p.plotX, points[0].y }));
    if (playhead >= 0.0f)
        covered = covered.getUnion(playheadColumn(p, playhead));
    return covered.expanded(0.5f).getSmallestIntegerContainer();
}

void drawLfoMotion(juce::Graphics& g, const LfoMotion& motion, juce::Colour role)
{
    g.setColour(role.withAlpha(0.07f));
    g.fillPath(motion.area);
    tembra::ui::module::fillTrace(g, motion.outlines, role.withAlpha(0.95f));

    // Start dot: where the LFO is now while it animates.
    const auto start = motion.start;
    g.setColour(role.withAlpha(0.2f));
    // This radius has to agree with startDotReach, from which both bounds calculations take the
    // dot's extent.
    g.fillEllipse(start.x - 4.0f, start.y - 4.0f, 8.0f, 8.0f);
    g.setColour(role);
    g.fillEllipse(start.x - 2.0f, start.y - 2.0f, 4.0f, 4.0f);
}

void drawLfoPlayhead(juce::Graphics& g, const LfoMotion& motion, const LfoPlot& p, juce::Colour role)
{
    if (const float f = motion.playhead; f >= 0.0f)
    {
        g.setColour(role.withAlpha(0.75f));
        g.drawVerticalLine(static_cast<int>(p.plotX + p.plotW * f), p.plotY, p.plotY + p.plotH);
    }
}

// The frames are allocated once and never resized, so the pointers that begin and shown hand out
// stay valid and a frame's position keeps telling its lane. The size of joined is read from
// landings, which must therefore be declared first.
LfoCurvePainter::LfoCurvePainter(int tiles)
    : frames(static_cast<std::size_t>(std::max(tiles, 1) * FrameWorker::frameCount)),
      landings(static_cast<std::size_t>(std::max(tiles, 1))), joined(landings.size(), false)
{
}

LfoCurvePainter::~LfoCurvePainter() = default;

int LfoCurvePainter::join(std::function<void()> landed)
{
    // A lane a tile left serves again once none of its frames is still on
    // the way: the old tile's frame would land for the new one.
    int lane = 0;
    // With lane 0 left but still busy and lane 1 held, the search ends at 2 and a new lane is
    // opened if there is room.
    while (lane < lanesTaken && (joined[static_cast<std::size_t>(lane)] || busy(lane)))
        ++lane;
    if (lane == lanesTaken)
    {
        if (lanesTaken >= static_cast<int>(landings.size()))
            return -1;
        ++lanesTaken;
    }
    joined[static_cast<std::size_t>(lane)] = true;
    landings[static_cast<std::size_t>(lane)] = std::move(landed);
    return lane;
}

void LfoCurvePainter::leave(int lane)
{
    // Accepts the -1 of a failed join.
    if (lane < 0 || lane >= lanesTaken)
        return;
    joined[static_cast<std::size_t>(lane)] = false;
    landings[static_cast<std::size_t>(lane)] = nullptr;
}

bool LfoCurvePainter::ready(int lane) const noexcept
{
    // Without a worker nothing can be in flight, and begin will create one.
    return worker == nullptr || worker->begin(lane) >= 0;
}

LfoCurvePainter::Frame* LfoCurvePainter::begin(int lane, int width, int height)
{
    if (worker == nullptr)
        worker = std::make_unique<FrameWorker>(
            "LFO curves", static_cast<int>(landings.size()),
            [this](int l, int k) { draw(frames[static_cast<std::size_t>(l * FrameWorker::frameCount + k)]); },
            [this](int l)
            {
                // The landing is empty once its tile has left, though a frame of that lane may
                // still arrive.
                if (const auto& landed = landings[static_cast<std::size_t>(l)])
                    landed();
            });
    const int k = worker->begin(lane);
    if (k < 0)
        return nullptr;
    auto& f = frames[static_cast<std::size_t>(lane * FrameWorker::frameCount + k)];
    // A picture of the right size is reused and a new one is not cleared, so the caller must copy
    // the still pixels in before the curve is drawn.
    if (f.image.getWidth() != width || f.image.getHeight() != height)
        f.image = juce::Image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    f.points.reserve(static_cast<std::size_t>(lfoCurvePoints));
    return &f;
}

int LfoCurvePainter::laneOf(const Frame& frame) const noexcept
{
    // Undoes the index lane * frameCount + slot, so the frame must be an element of the vector,
    // not a copy.
    return static_cast<int>(&frame - frames.data()) / FrameWorker::frameCount;
}

int LfoCurvePainter::slotOf(const Frame& frame) const noexcept
{
    return static_cast<int>(&frame - frames.data()) % FrameWorker::frameCount;
}

void LfoCurvePainter::submit(Frame& frame)
{
    // The worker exists here, because a frame to submit can only have come from begin.
    worker->submit(slotOf(frame), laneOf(frame));
}

// Draws on the calling thread; sendCurveFrame then runs its landing step itself.
void LfoCurvePainter::drawNow(Frame& frame)
{
    draw(frame);
    worker->showNow(slotOf(frame), laneOf(frame));
}

const LfoCurvePainter::Frame* LfoCurvePainter::shown(int lane) const noexcept
{
    const int k = worker != nullptr ? worker->shown(lane) : -1;
    return k < 0 ? nullptr : &frames[static_cast<std::size_t>(lane * FrameWorker::frameCount + k)];
}

bool LfoCurvePainter::busy(int lane) const noexcept
{
    return worker != nullptr && worker->busy(lane);
}

// Works only on the frame it is given, which lets the worker and drawNow share it.
void LfoCurvePainter::draw(Frame& f)
{
    buildLfoMotion(f.motion, f.plot, f.points.data(), f.points.size(), f.tolerance, f.playhead);
    // A pixel past the held ones, as a paint clipped there would fill them.
    juce::Graphics g(f.image);
    // The clip is set before the transform because it is in device pixels, while the curve is in
    // tile units.
    g.reduceClipRegion(f.pixels.expanded(1));
    g.addTransform(f.placement.toPixels());
    drawLfoMotion(g, f.motion, f.role);
    drawLfoPlayhead(g, f.motion, f.plot, f.role);
}
} // namespace tembra::ui::tiles
