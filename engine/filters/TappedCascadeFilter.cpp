/*
 * Runs a four-stage ladder with resonance feedback and mixes its stage outputs into the chosen
 * response. set and setOnePole are two ways to configure the same loop, and they share the
 * remembered values, so whichever ran last decides what process and response compute. After
 * prepare, one of them must run before the coefficients fit the new rate. process solves the loop,
 * picks the tap and applies emphasis and gain.
 */
#include "engine/filters/TappedCascadeFilter.h"

#include "engine/core/DspFlush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
constexpr double pi = std::numbers::pi;

constexpr int knotCount = 11;
// The three tables share one index. Resonance up to 0.1587 gives no feedback, and the largest
// feedback, 3.85, stays below 4, where a linear four-pole ladder starts to oscillate.
constexpr double resonanceKnots[knotCount] = { 0.0, 0.1587, 0.19, 0.32, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 };
constexpr double feedbackTable[knotCount] = { 0.0, 0.0, 0.116, 0.596, 0.854, 1.26, 1.79, 2.4, 3.01, 3.41, 3.85 };
constexpr double gainTable[knotCount] = { 1.176, 1.176, 1.304, 1.782, 2.026, 2.405, 2.808, 3.226, 3.577, 3.77, 3.95 };


bool isLowPass(int mode) noexcept
{
    // Unlisted mode numbers count as low-pass, matching the default case of outputTap.
    return mode != 1 && mode != 2 && mode != 4 && mode != 5;
}
} // namespace

void TappedCascadeFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 8000.0) : 48000.0;
    // Both setters clamp the cutoff to a positive value before comparing, so -1 can never match.
    rememberedCutoff = -1.0;
    reset();
}

void TappedCascadeFilter::reset() noexcept
{
    s = {};
    previousTap = 0.0;
}

void TappedCascadeFilter::set(FilterMode newMode, bool newSlope24, double cutoffHz, double resonance) noexcept
{
    const double f = std::isfinite(cutoffHz) ? std::clamp(cutoffHz, 20.0, 0.45 * sampleRate) : 20.0;
    const double r = std::isfinite(resonance) ? std::clamp(resonance, 0.0, 1.0) : 0.0;
    const auto m = static_cast<std::int32_t>(newMode);
    if (!onePole && m == mode && newSlope24 == slope24 && f == rememberedCutoff && r == rememberedResonance)
        return;
    onePole = false;
    mode = m;
    slope24 = newSlope24;
    rememberedCutoff = f;
    rememberedResonance = r;

    int i = 0;
    // Knot 0 is never above r, so i ends at 1 or more; r = 1 runs off the end and is pulled back
    // to the last segment. For r = 0.45, i = 5 and t = 0.5, giving k = 1.057.
    while (i < knotCount && !(resonanceKnots[i] > r))
        ++i;
    i = std::min(i, knotCount - 1);
    const double t = (r - resonanceKnots[i - 1]) / (resonanceKnots[i] - resonanceKnots[i - 1]);
    k = feedbackTable[i - 1] + t * (feedbackTable[i] - feedbackTable[i - 1]);
    const double base = gainTable[i - 1] + t * (gainTable[i] - gainTable[i - 1]);

    const double F = f / sampleRate;
    // The correction raises the frequency ratio, so the cap is needed to stay below the pole of
    // the tangent at 0.5: F = 0.45 would otherwise reach at least 0.61.
    const double warp = std::tan(pi * std::min(F * (1.0 + 1.8 * F * F + 0.018 * k / (k + 1.0)), 0.47));
    G = warp / (1.0 + warp);
    const double G2 = G * G;
    // G^4 is the immediate gain through the four stages, so this factor solves the delay-free
    // loop.
    loopGain = 1.0 / (1.0 + k * G2 * G2);

    const bool steepLow = isLowPass(mode) && slope24;
    emphasis = steepLow ? 0.9 : 0.25;
    if (mode == 2)
        outputGain = base * (0.674 - 0.08 * r * r - 0.012 * std::min(f / 1000.0, 3.0));
    else if (steepLow)
        outputGain = base * (1.063 - 0.14 * r * r);
    else
        outputGain = base;
}

void TappedCascadeFilter::setOnePole(bool highPass, double cutoffHz, double amount) noexcept
{
    const double f = !(cutoffHz >= 8.0) ? 8.0 : std::min(cutoffHz, 0.48 * sampleRate);
    const double p = std::isfinite(amount) ? std::clamp(amount, 0.0, 1.0) : 0.0;
    const std::int32_t m = highPass ? 1 : 0;
    if (onePole && m == mode && f == rememberedCutoff && p == rememberedResonance)
        return;
    onePole = true;
    mode = m;
    rememberedCutoff = f;
    rememberedResonance = p;

    // The cap takes effect above an amount of 0.9875 and keeps the loop below oscillation.
    k = std::min(4.0 * p, 3.95);
    outputGain = 1.0 + 0.29 * p;
    emphasis = -0.105;
    const double g = pi * f / sampleRate;
    G = g / (1.0 + g);
    const double G2 = G * G;
    loopGain = 1.0 / (1.0 + k * G2 * G2);
}

float TappedCascadeFilter::process(float input) noexcept
{
    const double x = input;
    const double T = 1.0 - G;
    // The nested sum times T is the part of the fourth output that comes from the stored states
    // alone. It yields u without iterating.
    const double u = loopGain * (x - k * T * (((G * s[0] + s[1]) * G + s[2]) * G + s[3]));
    std::array<double, 4> y;
    double in = u;
    for (int i = 0; i < 4; ++i)
    {
        const double v = G * (in - s[static_cast<std::size_t>(i)]);
        y[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(i)] + v;
        s[static_cast<std::size_t>(i)] = flushBelow(y[static_cast<std::size_t>(i)] + v, 1.0e-30);
        in = y[static_cast<std::size_t>(i)];
    }
    const double tap = outputTap(y, u);
    // The difference vanishes for a constant signal and doubles at half the rate, so emphasis 0.9
    // gives a gain of 2.8 there.
    const double out = (tap + emphasis * (tap - previousTap)) * outputGain;
    previousTap = tap;
    const auto result = static_cast<float>(out);
    // A non-finite value (a bad input sample) would otherwise stay in the loop for good.
    if (!isFiniteValue(result)) [[unlikely]]
    {
        reset();
        return 0.0f;
    }
    return result;
}

std::complex<double> TappedCascadeFilter::response(double frequencyHz) const noexcept
{
    using cd = std::complex<double>;
    const cd zi = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate);
    const cd p1 = G * (1.0 + zi) / (1.0 + (2.0 * G - 1.0) * zi);
    const std::array<cd, 4> y { p1, p1 * p1, p1 * p1 * p1, p1 * p1 * p1 * p1 };
    const cd tap = outputTap(y, cd(1.0));
    // The taps were taken for a loop input of 1; the division by 1 + k y[3] closes the loop.
    return outputGain * (1.0 + emphasis * (1.0 - zi)) * tap / (1.0 + k * y[3]);
}
} // namespace tembra
