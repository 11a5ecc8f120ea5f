/*
 * Turns a stream of cursor positions into a fading, drifting ribbon of strands. advance() is the
 * writer: it moves the trail's own clock, expires old points and appends new ones to a ring
 * buffer. curvePoint() reads that ring as a smooth curve whose samples also carry a blended time.
 * draw() cuts the curve into segments, derives each sample's age from the clock, and uses the age
 * to displace, widen and fade the strokes. Points must stay in ascending time order, because
 * expiry stops at the first young one.
 */
#include "ui/home/CursorTrail.h"

#include "ui/home/HomePaintKit.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::smoke
{
namespace
{
// Applied as exp(-4 * dt), so energy 1 falls to about 0.37 after 0.25 s.
constexpr float energyDecay = 4.0f; // per second
// A tick that moves 0.01 pad units gives 0.3; about 0.033 reaches the cap of 1.
constexpr float speedGain = 30.0f;  // energy per pad unit moved in one tick
constexpr int minimumArea = 60;
constexpr int graphInset = 28;
constexpr float derivativeStep = 0.02f;
constexpr int pathCoordinates = 40 * 7; // 40 path elements of up to seven floats

bool finite(juce::Point<float> p) noexcept
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Uniform cubic B-spline weights and their derivatives at t.
struct SplineWeights
{
    // At any t the w entries sum to 1 and the d entries to 0. At t = 0 they are 1/6, 4/6, 1/6, 0
    // and -1/2, 0, 1/2, 0.
    std::array<float, 4> w, d;
};

SplineWeights splineWeights(float t) noexcept
{
    const float s = 1.0f - t, t2 = t * t, t3 = t2 * t;
    return { { s * s * s / 6.0f, (3.0f * t3 - 6.0f * t2 + 4.0f) / 6.0f, (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) / 6.0f,
               t3 / 6.0f },
             { -s * s / 2.0f, 1.5f * t2 - 2.0f * t, -1.5f * t2 + t + 0.5f, t2 / 2.0f } };
}
} // namespace

void CursorTrail::clear() noexcept
{
    head = 0;
    count = 0;
    clock = 0.0;
    lastAppendTime = 0.0;
    energy = 0.0f;
    hasPrevious = false;
}

// The index is clamped to the ring's capacity, not to count, so callers must stay below size() or
// they read a slot that holds no current point.
const CursorTrail::TrailPoint& CursorTrail::operator[](int index) const noexcept
{
    return points[static_cast<std::size_t>((head + std::clamp(index, 0, capacity - 1)) % capacity)];
}

juce::Point<float> CursorTrail::oldest() const noexcept
{
    return count > 0 ? juce::Point<float> { (*this)[0].x, (*this)[0].y } : previous;
}

void CursorTrail::dropOldest() noexcept
{
    head = (head + 1) % capacity;
    --count;
}

// Needs count < capacity: in a full ring the write position wraps onto head and would overwrite
// the oldest point.
void CursorTrail::append(juce::Point<float> p, double time) noexcept
{
    points[static_cast<std::size_t>((head + count) % capacity)] = { p.x, p.y, time };
    ++count;
}

void CursorTrail::advance(float dt, juce::Point<float> point, bool active) noexcept
{
    if (!active || !finite(point))
    {
        clear();
        return;
    }
    // A long stall moves the clock by 0.25 s at most, and a NaN step by nothing, so the clock
    // stays finite and never runs back.
    dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, maximumStep) : 0.0f;
    clock += dt;
    point = { std::clamp(point.x, 0.0f, 1.0f), std::clamp(point.y, 0.0f, 1.0f) };

    while (count > 0 && clock - (*this)[0].time >= lifetimeSeconds)
        dropOldest();
    // Taken after expiry, so a trail that has just aged out restarts like a new one.
    const bool emptyNow = count == 0;
    const float decayed = energy * std::exp(-energyDecay * dt);

    if (hasPrevious)
    {
        // A fast move lifts energy at once, while a slow one cannot pull it below its decay curve.
        energy = std::max(decayed, std::min(speedGain * point.getDistanceFrom(previous), 1.0f));
        // Distance is measured from the last appended point, not the last tick, so slow drift adds
        // up: steps of 0.0001 append on the seventh. An empty trail skips the interval but not the
        // spacing.
        if (point.getDistanceFrom(lastAppended) > minimumSpacing && (clock - lastAppendTime >= minimumInterval || emptyNow))
        {
            if (emptyNow)
            {
                head = 0;
                // Starting with two points gives the curve a segment at once. The first is dated
                // back by dt, at most 0.033 s, which keeps times in order.
                append(previous, clock - std::min(dt, backDating));
                append(point, clock);
            }
            else
            {
                // Makes room so that append()'s precondition holds.
                if (count == capacity)
                    dropOldest();
                append(point, clock);
            }
            lastAppendTime = clock;
            lastAppended = point;
        }
        previous = point;
    }
    else
    {
        energy = std::max(decayed, 0.0f);
        // The first tick only records where the cursor is; without an earlier position there is no
        // speed and nothing to draw.
        previous = lastAppended = point;
    }
    hasPrevious = true;
}

CursorTrail::CurvePoint CursorTrail::curvePoint(float u) const noexcept
{
    if (count == 0)
        return { previous.x, previous.y, 0.0f, 0.0f, clock };
    if (count == 1)
        return { (*this)[0].x, (*this)[0].y, 0.0f, 0.0f, (*this)[0].time };

    if (!std::isfinite(u))
        u = 0.0f;
    // The inner clamp bounds u before the integer cast. The outer one keeps e + 1 a valid point:
    // with 5 points, u = 4 gives e = 3 and t = 1.
    const int e = std::clamp(static_cast<int>(std::clamp(u, -1.0f, static_cast<float>(capacity))), 0, count - 2);
    const float t = std::clamp(u - static_cast<float>(e), 0.0f, 1.0f);

    // Control points e - 1 .. e + 2, reflected where the ends run out.
    struct Control
    {
        float x, y;
        double time;
    };
    const auto at = [this](int i) {
        const auto& p = (*this)[i];
        return Control { p.x, p.y, p.time };
    };
    // With p0 = 2 * p1 - p2 the weights at t = 0 yield exactly p1, so the curve starts and ends on
    // the outer points. Inner points only pull it near them.
    const auto reflect = [](const Control& a, const Control& b) {
        return Control { 2.0f * a.x - b.x, 2.0f * a.y - b.y, 2.0 * a.time - b.time };
    };
    const Control p1 = at(e), p2 = at(e + 1);
    const Control p0 = e >= 1 ? at(e - 1) : reflect(p1, p2);
    const Control p3 = e + 2 < count ? at(e + 2) : reflect(p2, p1);
    const std::array<Control, 4> c { p0, p1, p2, p3 };

    const auto k = splineWeights(t);
    CurvePoint out;
    for (std::size_t i = 0; i < 4; ++i)
    {
        out.x += k.w[i] * c[i].x;
        out.y += k.w[i] * c[i].y;
        out.time += static_cast<double>(k.w[i]) * c[i].time;
        out.dx += k.d[i] * c[i].x;
        out.dy += k.d[i] * c[i].y;
    }
    return out;
}

int CursorTrail::segmentCount(juce::Rectangle<int> area, int quality) const noexcept
{
    if (quality < 1 || count < 2 || area.getWidth() < minimumArea || area.getHeight() < minimumArea)
        return 0;
    // Short trails get 8 segments. From 10 points on it is count - 1 up to the cap: 60 points give
    // 10 at quality 1 and 24 above.
    return std::min(count < 10 ? 8 : count - 1, quality == 1 ? 10 : 24);
}

void CursorTrail::draw(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, int quality) const
{
    const int segments = segmentCount(area, quality);
    if (segments == 0)
        return;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(area);

    const float sx = static_cast<float>(std::max(area.getWidth() - 2 * graphInset, 0));
    const float sy = static_cast<float>(std::max(area.getHeight() - 2 * graphInset, 0));
    const float left = static_cast<float>(area.getX() + graphInset), top = static_cast<float>(area.getY() + graphInset);

    using home::paint::categoryAccent;
    const auto c0 = categoryAccent(palette, 1);
    const auto c1 = c0.interpolatedWith(home::paint::sourceColour(palette, 1), 0.65f);
    const auto c2 = categoryAccent(palette, 2);
    const std::array<juce::Colour, strands> colours { c0, c0.interpolatedWith(c1, 0.5f), c1, c1.interpolatedWith(c2, 0.5f),
                                                      c2 };

    const float last = static_cast<float>(count - 1);
    // Maps a curve sample to pixels. Screen Y points down, so (ty, tx) is the normal to the screen
    // tangent (tx, -ty). The offset along it grows with age, so strands leave the cursor together
    // and separate over 0.7 s, while the smoke rises 3.5 px per second.
    const auto displaced = [&](int j, float u) {
        const auto p = curvePoint(u);
        const float age = static_cast<float>(clock - p.time);
        const float tx = sx * p.dx, ty = sy * p.dy;
        // The added 1 keeps the divisor above zero where the tangent vanishes.
        const float norm = std::sqrt(tx * tx + ty * ty + 1.0f);
        const float offset = std::min(1.4f * age, 1.0f)
                             * (4.5f * std::sin(1.04f * static_cast<float>(j) + 2.3f * static_cast<float>(p.time) - 1.4f * age)
                                + 1.2f * static_cast<float>(j - 2));
        return juce::Point<float> { left + p.x * sx + ty / norm * offset + 1.2f * age * std::sin(0.8f * age),
                                    top + sy - p.y * sy + tx / norm * offset - 3.5f * age };
    };
    // Measures the slope of the displaced strand, drift included, by differences; at the curve's
    // ends the step becomes one-sided.
    const auto slope = [&](int j, float u) {
        const float hi = std::min(u + derivativeStep, last), lo = std::max(u - derivativeStep, 0.0f);
        return hi > lo ? (displaced(j, hi) - displaced(j, lo)) / (hi - lo) : juce::Point<float> {};
    };

    auto& path = scratch;
    for (int k = 0; k < segments; ++k)
    {
        const float a = static_cast<float>(k) * last / static_cast<float>(segments);
        const float b = static_cast<float>(k + 1) * last / static_cast<float>(segments);
        const float m = 0.5f * (a + b);
        const float age = static_cast<float>(clock - curvePoint(m).time);
        // The square root reaches zero at an age of 2 s, the points' lifetime, so smoke is
        // invisible before its points are dropped. At 1 s the fade is about 0.24.
        const float fade = std::exp(-1.1f * age) * std::sqrt(std::max(1.0f - 0.5f * age, 0.0f));
        if (fade <= 0.0f)
            continue;
        for (int j = 0; j < strands; ++j)
        {
            path.clear();
            path.preallocateSpace(pathCoordinates);
            path.startNewSubPath(displaced(j, a));
            for (const auto& [u1, u2] : { std::pair { a, m }, std::pair { m, b } })
            {
                const float third = (u2 - u1) / 3.0f;
                const auto from = displaced(j, u1), to = displaced(j, u2);
                // Placing the handles a third of the interval along the end slopes makes the cubic
                // match the strand's position and direction at both ends, so neighbouring pieces
                // join smoothly.
                path.cubicTo(from + slope(j, u1) * third, to - slope(j, u2) * third, to);
            }
            const auto colour = colours[static_cast<std::size_t>(j)].interpolatedWith(palette.text, 0.08f);
            const auto stroke = [&](float width, float alpha) {
                g.setColour(colour.withAlpha(std::clamp(alpha, 0.0f, 1.0f)));
                g.strokePath(path, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            };
            if (quality >= 2)
                stroke(age + 13.0f, 0.028f * fade);
            stroke(6.0f + 0.45f * age, 0.1f * fade);
            stroke(1.2f, fade * (j == 0 ? 0.63f : 0.4f));
        }
    }
}
} // namespace tembra::ui::smoke
