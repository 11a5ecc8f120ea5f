// The smoke that follows the Ruvoro Vovo cursor: recent cursor points (0..1
// pad coordinates, Y up) dated on the trail's own clock, a B-spline through
// them and five drifting strands that fade within 2 s. The HOME clock
// advances it once per tick; the Ruvoro Vovo paints it under its markers.
// Fixed-size: nothing allocates after construction. [message]
#pragma once

#include "ui/foundation/Tembra3Palette.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tembra::ui::smoke
{
class CursorTrail
{
public:
    static constexpr int capacity = 160;
    static constexpr double lifetimeSeconds = 2.0;
    static constexpr float maximumStep = 0.25f;       // seconds per tick
    static constexpr float minimumSpacing = 6.0e-4f;  // pad units between appends
    static constexpr double minimumInterval = 1.0 / 30.0;
    static constexpr float backDating = 0.033f;        // the point behind a first move
    static constexpr int strands = 5;

    struct TrailPoint
    {
        float x = 0.0f, y = 0.0f;
        double time = 0.0; // trail clock seconds
    };

    struct CurvePoint
    {
        float x = 0.0f, y = 0.0f;
        float dx = 0.0f, dy = 0.0f; // per unit of the curve parameter
        double time = 0.0;
    };

    // One tick: an inactive tick or a non-finite point resets everything;
    // otherwise the clock advances by dt (0..0.25 s), points 2 s old leave and
    // a point is appended when the cursor moved more than 6e-4 and 1/30 s
    // passed since the last append (or the trail was empty).
    void advance(float dt, juce::Point<float> point, bool active) noexcept;
    void clear() noexcept;

    // Paints the strands inside the graph rectangle; nothing at quality 0,
    // with fewer than two points or in an area under 60 px either way.
    void draw(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, int quality) const;

    // The smooth curve through the points, u in point indices from the oldest.
    CurvePoint curvePoint(float u) const noexcept;
    // Segments draw() strokes per strand (0 when it draws nothing).
    int segmentCount(juce::Rectangle<int> area, int quality) const noexcept;

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float getEnergy() const noexcept { return energy; }
    double getClock() const noexcept { return clock; }
    // Oldest first.
    const TrailPoint& operator[](int index) const noexcept;
    // The oldest point, or the previous cursor point when empty.
    juce::Point<float> oldest() const noexcept;

private:
    void dropOldest() noexcept;
    void append(juce::Point<float> p, double time) noexcept;

    std::array<TrailPoint, capacity> points {};
    int head = 0;  // ring index of the oldest point
    int count = 0;
    double clock = 0.0;
    double lastAppendTime = 0.0;
    float energy = 0.0f;
    bool hasPrevious = false;
    juce::Point<float> previous;
    juce::Point<float> lastAppended;
    mutable juce::Path scratch; // one strand of one segment, reused
};
} // namespace tembra::ui::smoke
