// The Vector Motion path the Orbit view draws around the base position: a
// built-in shape, the recorded path as the engine plays it, or the Random
// Smooth extent, through the motion's depth, amount and edge mode. [message]
#include "ui/home/vector/VectorDisplayPainter.h"

#include "engine/modulation/HomeScene.h"
#include "engine/modulation/VectorMotion.h"
#include "engine/modulation/VectorPathRecorder.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/home/HomePaintKit.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace tembra::ui::home::paint;

// The numbers share one index space filled by motionShape: 0 to 3 from the plain parameter, 4
// recorded, 5 to 12 from the V84 parameter, 13 atom.
constexpr int recordedShape = 4, randomShape = 3, atomShape = 13;
constexpr int smoothPoints = 160, atomPoints = 512, recordedPoints = 160;
constexpr float dotSize = 5.0f;

// A parameter id that is not found reads as 0, which callers treat as off or as the first choice.
float raw(const Tembra3AudioProcessor& p, const char* id)
{
    const auto* cell = const_cast<Tembra3AudioProcessor&>(p).getParameterState().getRawParameterValue(id);
    return cell != nullptr ? cell->load(std::memory_order_relaxed) : 0.0f;
}
} // namespace

namespace tembra::ui::home
{
// The parameters are tested in a fixed order and the first that is set wins: recorded, then V86,
// then V84, then the plain shape. A V84 value of 3 gives index 7, and values above 8 stop at 12,
// so they never run into atomShape.
VectorDisplayPainter::MotionShape VectorDisplayPainter::motionShape(const Tembra3Dashboard& d)
{
    const auto& p = d.processor;
    MotionShape s;
    if (raw(p, "vectorMotionRecorded") >= 0.5f)
        s.index = recordedShape;
    else if (whole(raw(p, "vectorMotionShapeV86")) >= 1)
        s.index = atomShape;
    else if (const int v = whole(raw(p, "vectorMotionShapeV84")); v >= 1)
        s.index = 4 + std::min(v, 8);
    else
    {
        const int plain = whole(raw(p, "vectorMotionShape"));
        s.random = plain >= randomShape;
        s.index = std::clamp(plain, 0, randomShape);
    }
    s.stepped = raw(p, "vectorMotionInterpolationV84") >= 0.5f;
    // The clamp keeps the parameter inside the step table before it is used as an index.
    s.steps = tembra::vectorMotionStepCounts[std::clamp(whole(raw(p, "vectorMotionStepsV84")), 0, 5)];
    return s;
}

// Builds the outline in screen coordinates without drawing it. Random returns a rounded rectangle,
// stepped motion returns a dot per step, and the rest return one open line of short segments.
VectorDisplayPainter::MotionPath VectorDisplayPainter::motionPath(const Tembra3Dashboard& d, juce::Rectangle<int> G,
                                                                  juce::Point<float> base)
{
    MotionPath out;
    const auto shape = motionShape(d);
    const float dX = unit(d.value("vectorMotionDepthX", 0.0f) / 100.0f);
    const float dY = unit(d.value("vectorMotionDepthY", 0.0f) / 100.0f);
    const float a = d.value("vectorMotionAmount", 0.0f) / 100.0f;
    const bool mirror = raw(d.processor, "vectorMotionBoundary") >= 0.5f;
    const int boundary = mirror ? 1 : 0;
    // Offsets are relative to the base and scaled by half the depth and the amount. With dX at 1
    // and a at 0.5, an offset of 1 moves the point by 0.25 before the edge mode is applied.
    const auto map = [&](float ox, float oy) {
        return plot(G, tembra::sceneMotionPosition(base.x, ox * dX * 0.5f * a, boundary),
                    tembra::sceneMotionPosition(base.y, oy * dY * 0.5f * a, boundary));
    };
    auto& path = out.path;
    // Dots are separate ellipses, so the first flag matters for lines alone, where it opens the
    // subpath.
    const auto add = [&](juce::Point<float> q, bool dot, bool first) {
        if (dot)
        {
            path.addEllipse(juce::Rectangle<float>(dotSize, dotSize).withCentre(q));
            ++out.dots;
        }
        else if (first)
            path.startNewSubPath(q);
        else
            path.lineTo(q);
    };

    if (shape.index == randomShape)
    {
        const auto mode = mirror ? tembra::VectorBoundaryMode::mirror : tembra::VectorBoundaryMode::clamp;
        const auto [x0, x1] = tembra::vectorExtent(base.x, a * dX * 0.5f, mode);
        const auto [y0, y1] = tembra::vectorExtent(base.y, a * dY * 0.5f, mode);
        // Two opposite corners are enough, since the juce constructor sorts them whichever way
        // plot turns the y axis.
        path.addRoundedRectangle(juce::Rectangle<float>(plot(G, x0, y1), plot(G, x1, y0)), 5.0f);
        out.extent = true;
        return out;
    }
    if (shape.index == recordedShape)
    {
        const auto recorded = d.processor.getVectorPlaybackPath();
        const bool reverse = d.value("vectorMotionDirection", 0.0f) >= 0.5f;
        const int mode = std::clamp(whole(d.value("vectorMotionPlayback", 0.0f)), 0, 2);
        const float r = shape.stepped ? 0.0f : d.value("vectorMotionReturn", 0.0f) / 100.0f;
        // Doubling cancels the half in map, so a recorded offset of 0.25 at full depth and amount
        // moves the point by 0.25.
        const auto mapped = [&](tembra::VectorPathPoint q) { return map(2.0f * q.x, 2.0f * q.y); };
        if (shape.stepped)
        {
            // A timed recording shows its stored points themselves, with the count held to the
            // array size. Otherwise the stroke is sampled at equal divisions: 4 steps read 0,
            // 0.25, 0.5 and 0.75.
            if (recorded.timed)
                for (int i = 0; i < std::clamp(recorded.count, 0, tembra::RecordedVectorPath::maximumPoints); ++i)
                    add(mapped(recorded.points[static_cast<size_t>(i)]), true, false);
            else
                for (int i = 0; i < shape.steps; ++i)
                    add(mapped(recorded.stroke(static_cast<float>(i) / static_cast<float>(shape.steps), reverse, false, 8)),
                        true, false);
            return out;
        }
        // A juce path stores three floats per line point, a marker and two coordinates, so one
        // allocation holds the whole line.
        path.preallocateSpace(3 * (recordedPoints + 1) + 3);
        for (int i = 0; i <= recordedPoints; ++i)
        {
            float phase = static_cast<float>(i) / static_cast<float>(recordedPoints);
            // In mode 0 the last sample repeats phase 0, so the line ends exactly where it began.
            if (i == recordedPoints && mode == 0)
                phase = 0.0f;
            tembra::VectorPathPoint q;
            // Mode 1 runs the stroke out and back: phases 0.25, 0.5 and 0.75 read it at 0.5, 1 and
            // 0.5. Mode 2 runs it once from end to end.
            if (mode == 1)
                q = recorded.stroke(phase <= 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase, reverse, false, 8);
            else if (mode == 2)
                q = recorded.stroke(std::min(phase, 1.0f), reverse, false, 8);
            else
                q = recorded.cycle(phase, r, reverse);
            add(mapped(q), false, i == 0);
        }
        return out;
    }

    const int n = shape.stepped ? shape.steps : (shape.index == atomShape ? atomPoints : smoothPoints);
    // A line needs the extra sample at phase 1 to reach its end, while dots stop one short so that
    // their number equals the step count.
    const int last = shape.stepped ? n - 1 : n;
    if (!shape.stepped)
        path.preallocateSpace(3 * (n + 1) + 3);
    for (int i = 0; i <= last; ++i)
    {
        // The cast requires the enum values to keep the numbering that motionShape produces.
        const auto q = tembra::vectorMotionShapePoint(static_cast<tembra::VectorMotionShape>(shape.index),
                                                      static_cast<double>(i) / static_cast<double>(n));
        add(map(q.x, q.y), shape.stepped, i == 0);
    }
    return out;
}

void VectorDisplayPainter::drawMotion(const Tembra3Dashboard& d, juce::Graphics& g, const Frame& f)
{
    const auto motion = motionPath(d, f.graph, f.base);
    const auto accent = categoryAccent(d.palette, 1);
    // The wide faint stroke goes first, at an alpha of about 0.1, so the thin bright line lies on
    // top of its own glow.
    g.setColour(accent.withAlpha(0.85f * 0.12f));
    g.strokePath(motion.path, juce::PathStrokeType(6.0f));
    g.setColour(accent.withAlpha(0.85f));
    g.strokePath(motion.path, juce::PathStrokeType(1.3f));
}
} // namespace tembra::ui::home
