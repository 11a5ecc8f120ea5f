// Anchor weights, lane weights, motion positions, snapshot comparison and the
// display reader; the target table is generated (HomeSceneTargets.cpp).
#include "engine/modulation/HomeScene.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// NaN passes through unchanged, because both comparisons in std::clamp fail on it; padCoordinate
// therefore tests for NaN before calling this.
inline float clamp01(float v) noexcept
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Anchor coordinate on the pad; a NaN anchor sits in the middle.
inline float padCoordinate(float v) noexcept
{
    return v == v ? clamp01(v) : 0.5f;
}

inline bool validTarget(int target) noexcept
{
    return target >= 0 && target < homeSceneTargetCount;
}

struct Vec2
{
    float x, y;
};

inline Vec2 operator-(Vec2 a, Vec2 b) noexcept { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator+(Vec2 a, Vec2 b) noexcept { return {a.x + b.x, a.y + b.y}; }
inline float cross(Vec2 u, Vec2 v) noexcept { return u.x * v.y - u.y * v.x; }

inline SceneWeights bilinear(float u, float v) noexcept
{
    return {(1.0f - u) * v, u * v, (1.0f - u) * (1.0f - v), u * (1.0f - v)};
}

// The floor of 1e-5 keeps the logarithm finite: a gain of 0 reads as -100 dB instead of minus
// infinity.
float gainDb(float gain) noexcept
{
    return 20.0f * std::log10(std::max(gain, 1e-5f));
}
} // namespace

// On a log target the value is raised to the minimum before the division, so the logarithm never
// sees zero or a negative number; this needs a minimum above 0. With a range of 20 to 20000, a
// value of 200 gives log(10) / log(1000), about 0.33.
float normaliseSceneValue(int target, float value) noexcept
{
    if (!validTarget(target))
        return 0.0f;
    const auto& t = homeSceneTargets[static_cast<std::size_t>(target)];
    float u;
    if (t.logarithmic)
        u = std::log(std::max(value, t.minimum) / t.minimum) / std::log(t.maximum / t.minimum);
    else
        u = (value - t.minimum) / (t.maximum - t.minimum);
    return clamp01(u);
}

// The position is not clamped here, so one outside 0..1 extrapolates beyond the target's range. On
// a log target, 0.5 gives the geometric mean of the limits, about 632 for 20 to 20000.
float sceneTargetValue(int target, float normalised) noexcept
{
    if (!validTarget(target))
        return 0.0f;
    const auto& t = homeSceneTargets[static_cast<std::size_t>(target)];
    if (t.logarithmic)
        return std::exp(std::log(t.minimum) + normalised * std::log(t.maximum / t.minimum));
    return t.minimum + normalised * (t.maximum - t.minimum);
}

SceneWeights homeSceneWeights(float x, float y, const SceneAnchors& anchors) noexcept
{
    const bool defaultSquare = anchors == defaultSceneAnchors;
    x = std::isfinite(x) ? clamp01(x) : 0.5f;
    y = std::isfinite(y) ? clamp01(y) : 0.5f;
    // On the default square the pad coordinates already are u and v. The point (0.25, 0.75) gives
    // A 0.5625, B 0.1875, C 0.1875 and D 0.0625.
    if (defaultSquare)
        return bilinear(x, y);

    std::array<float, 4> d {};
    int onAnchor = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        const float dx = x - padCoordinate(anchors[i].x);
        const float dy = y - padCoordinate(anchors[i].y);
        d[i] = dx * dx + dy * dy;
        onAnchor += d[i] < 1e-10f ? 1 : 0;
    }
    // A point within about 1e-5 of an anchor takes that corner outright, which also keeps
    // near-zero distances out of the inverse-distance division. Anchors stacked on the same spot
    // share the weight equally, 0.5 each for two.
    if (onAnchor > 0)
    {
        SceneWeights w {};
        for (std::size_t i = 0; i < 4; ++i)
            w[i] = d[i] < 1e-10f ? 1.0f / static_cast<float>(onAnchor) : 0.0f;
        return w;
    }

    // Convexity of the quad A -> B -> D -> C -> A (unclamped anchors).
    const Vec2 a {anchors[0].x, anchors[0].y};
    const Vec2 b {anchors[1].x, anchors[1].y};
    const Vec2 c {anchors[2].x, anchors[2].y};
    const Vec2 dd {anchors[3].x, anchors[3].y};
    // Each cross product gives the turn direction at one corner. Four turns of the same sign mean
    // a convex quad, in either winding; a crossed or dented outline mixes signs. A NaN anchor
    // fails the comparisons and so takes the inverse-distance path.
    const float c1 = cross(b - a, dd - b);
    const float c2 = cross(dd - b, c - dd);
    const float c3 = cross(c - dd, a - c);
    const float c4 = cross(a - c, b - a);
    const auto agrees = [c1](float ck) { return std::fabs(ck) > 1e-6f && ck * c1 > 0.0f; };
    const bool convex = std::fabs(c1) > 1e-6f && agrees(c2) && agrees(c3) && agrees(c4);

    if (convex)
    {
        // Solve P(u, v) = C + (D - C) u + (A - C) v + (C + B - A - D) u v = (x, y).
        const Vec2 e = dd - c;
        const Vec2 f = a - c;
        const Vec2 g = (c + b) - (a + dd);
        // Newton starts at the pad point itself, which is close to the solution while the quad is
        // near the default square.
        float u = x, v = y;
        for (int iteration = 0; iteration < 8; ++iteration)
        {
            const float fx = c.x + e.x * u + f.x * v + g.x * u * v - x;
            const float fy = c.y + e.y * u + f.y * v + g.y * u * v - y;
            // The residual is squared, so this accepts an error below 1e-5 pad units. A point
            // outside the quad solves to u or v outside 0..1, and the clamp moves it to the
            // nearest edge value, for example u 1.2 to 1, so no weight goes negative.
            if (fx * fx + fy * fy < 1e-10f)
                return bilinear(clamp01(u), clamp01(v));
            const float dxdu = e.x + g.x * v, dydu = e.y + g.y * v;
            const float dxdv = f.x + g.x * u, dydv = f.y + g.y * u;
            const float det = dxdu * dydv - dxdv * dydu;
            // A nearly singular Jacobian would make the step explode. Leaving the loop here, or
            // using up the eight rounds, falls through to the inverse-distance weights below.
            if (std::fabs(det) < 1e-8f)
                break;
            u -= (fx * dydv - fy * dxdv) / det;
            v -= (dxdu * fy - fx * dydu) / det;
            // Bounding the iterate lets a bad step recover in a later round instead of running off
            // to huge values.
            u = std::clamp(u, -8.0f, 9.0f);
            v = std::clamp(v, -8.0f, 9.0f);
        }
    }

    SceneWeights w {};
    float sum = 0.0f;
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Squared distances of 0.01, 0.01, 0.04 and 0.04 give 100, 100, 25 and 25, which divide by
        // their sum to 0.4, 0.4, 0.1 and 0.1.
        w[i] = 1.0f / std::max(d[i], 1e-10f);
        sum += w[i];
    }
    for (auto& weight : w)
        weight /= sum;
    return w;
}

SceneWeights homeSceneWeights(float x, float y, const std::array<std::array<float, 2>, 4>& anchors) noexcept
{
    SceneAnchors points {};
    for (std::size_t i = 0; i < 4; ++i)
        points[i] = {anchors[i][0], anchors[i][1]};
    return homeSceneWeights(x, y, points);
}

// Recovers the square coordinates from the weights: B + D is the share of the right side, A + B
// that of the top. Each is shaped, then the weights are rebuilt bilinearly. With Ease In at the
// centre, 0.5 becomes 0.25 on both axes, so C rises from 0.25 to 0.5625.
SceneWeights laneCornerWeights(const SceneWeights& w, std::int32_t curve) noexcept
{
    if (curve < 1 || curve > 4)
        return w;
    const auto shape = [curve](float t) {
        switch (curve)
        {
        case 1: return t * t;
        case 2: return 1.0f - (1.0f - t) * (1.0f - t);
        case 3: return t * t * (3.0f - 2.0f * t);
        // Stepped puts the whole weight on one corner; a coordinate of exactly 0.5 goes to the
        // right or top.
        default: return t >= 0.5f ? 1.0f : 0.0f;
        }
    };
    const float su = shape(clamp01(w[1] + w[3]));
    const float sv = shape(clamp01(w[0] + w[1]));
    return bilinear(su, sv);
}

float sceneMotionPosition(float p, float offset, std::int32_t boundaryMode) noexcept
{
    // Testing the sum catches a non-finite value in either argument as well as an overflow of the
    // addition.
    if (!std::isfinite(p + offset))
        return 0.5f;
    if (boundaryMode == 1)
    {
        float q = clamp01(p) + offset;
        // Wraps into a period of 2, whose second half runs backwards. Position 0.9 with offset 0.3
        // reaches 1.2 and returns 0.8; 0.1 with -0.2 wraps to 1.9 and returns 0.1.
        q = q - 2.0f * std::floor(q / 2.0f);
        return q <= 1.0f ? q : 2.0f - q;
    }
    return clamp01(p + offset);
}

float& HomeSceneAudioState::position(int k) noexcept
{
    switch (k)
    {
    case 1: return osc2Position;
    case 2: return osc3Position;
    case 3: return osc4Position;
    default: return osc1Position;
    }
}

float HomeSceneAudioState::position(int k) const noexcept
{
    return const_cast<HomeSceneAudioState*>(this)->position(k);
}

void foldPitchIntoTuning(HomeSceneAudioState& out, const std::array<float, 4>& totals, float shift) noexcept
{
    const float lowest = *std::min_element(totals.begin(), totals.end());
    const float highest = *std::max_element(totals.begin(), totals.end());
    // All four oscillators get the same limited shift, so the intervals between them survive.
    // Totals must already lie in -48..48. With a highest total of 40, a shift of 12 is cut to 8.
    const float limited = shift < -48.0f - lowest ? -48.0f - lowest : std::min(shift, 48.0f - highest);
    for (std::size_t k = 0; k < 4; ++k)
    {
        const float t = totals[k] + limited;
        // Rounding to the nearest semitone keeps the cents within -50..50: 3.6 becomes 4 semitones
        // and -40 cents.
        const float whole = std::round(t);
        out.coarseSemitones[k] = static_cast<std::int32_t>(whole);
        out.fineCents[k] = (t - whole) * 100.0f;
    }
    out.pitchOffset = limited;
}

template <>
HomeSceneAudioState captureHomeSceneAudioState(const HomeSceneAudioState& state) noexcept
{
    return state;
}

bool sameHomeSceneInput(const HomeSceneAudioState& a, const HomeSceneAudioState& b) noexcept
{
    return a == b;
}

template <>
float readSceneDisplayValue(const HomeSceneAudioState& s, int target) noexcept
{
    if (target >= 27 && target <= 42)
    {
        // Targets come in groups of four per oscillator. Target 32 gives k = 1 and remainder 1,
        // the warp of the second oscillator.
        const int k = (target - 27) / 4;
        switch ((target - 27) % 4)
        {
        case 0: return s.position(k);
        case 1: return s.warpAmount[static_cast<std::size_t>(k)];
        case 2: return s.pan[static_cast<std::size_t>(k)];
        default: return gainDb(s.gain[static_cast<std::size_t>(k)]);
        }
    }
    if (target >= 43 && target <= 58)
        return s.fxSlots[static_cast<std::size_t>(target - 43)].mix;
    switch (target)
    {
    // The all-oscillator targets 2 to 5 have no single value to show, so the first oscillator
    // stands for the group.
    case 2: return s.osc1Position;
    case 3: return s.warpAmount[0];
    case 4: return s.pan[0];
    case 5: return gainDb(s.gain[0]);
    case 6: return s.fmAmount;
    case 7: return s.ringAmount;
    case 8: return gainDb(s.subGain);
    case 9: return gainDb(s.noiseGain);
    case 10: return s.filter1CutoffHz;
    case 11: return s.filter1Resonance;
    case 12: return gainDb(s.filter1Drive);
    case 13: return s.filter1Mix;
    case 14: return s.filter2CutoffHz;
    case 15: return s.filter2Resonance;
    case 16: return gainDb(s.filter2Drive);
    case 17: return s.filter2Mix;
    case 18: return s.sculptAmount;
    case 19: return s.detuneCents;
    case 20: return s.stereoSpread;
    case 21: return s.attackSeconds * 1000.0f;
    case 22: return s.releaseSeconds * 1000.0f;
    case 23: return s.doraziAmount;
    case 24: return s.doraziSizeMs;
    case 25: return s.doraziSpread;
    case 26: return s.doraziTravel;
    default: return 0.0f;
    }
}

void readSceneDisplayValues(const HomeSceneAudioState& state, SceneDisplayValues& values) noexcept
{
    for (std::size_t target = 0; target < values.size(); ++target)
        values[target] = readSceneDisplayValue(state, static_cast<int>(target));
}
} // namespace tembra
