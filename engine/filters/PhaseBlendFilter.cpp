/*
 * Filters one channel through a chain whose coefficients are worked out apart from the audio path.
 * prepare() comes first: it fixes the rate, sets up the two constant sections and makes the next
 * set() recompute. set() turns cutoff and resonance into the main section's g and k plus two level
 * factors, and process() runs samples through main, fixed and the closing high-pass, each with its
 * own state. response() multiplies the transfer functions of the same stages from the same stored
 * coefficients, so a change to the signal path in process() has to be made there too.
 */
#include "engine/filters/PhaseBlendFilter.h"

#include "engine/core/DspFlush.h"
#include "engine/filters/ChromaFilterTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace tembra
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double fixedDamping = 0.9302325581395349; // Q = 1.075
constexpr double frequencyKnots[spectrumTables::phaseBlendFrequencyKnots] = { 29.85,   85.03,   185.99,  500.13,
                                                                              1118.44, 2501.25, 8351.61, 15124.82 };
constexpr double resonanceKnots[spectrumTables::phaseBlendResonanceKnots] = { 0.0, 0.15, 0.28421, 0.5, 0.75, 0.95 };


// Index of the first knot above v, clamped to 1..count - 1.
template <std::size_t N>
int upperKnot(const double (&knots)[N], double v) noexcept
{
    constexpr int n = static_cast<int>(N);
    int i = 0;
    // A v equal to a knot moves on to the next one. A frequency of 200 gives index 3, the segment
    // from 185.99 to 500.13; the clamp keeps i - 1 and i valid outside the grid.
    while (i < n && !(knots[i] > v))
        ++i;
    return std::clamp(i, 1, n - 1);
}
} // namespace

void PhaseBlendFilter::StateVariable::setCoefficients(double newG, double newK) noexcept
{
    g = newG;
    k = newK;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

PhaseBlendFilter::StateVariable::Outputs PhaseBlendFilter::StateVariable::response(std::complex<double> s) const noexcept
{
    const std::complex<double> den = s * s + k * g * s + g * g;
    return { s * s / den, g * s / den, g * g / den };
}

void PhaseBlendFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 8000.0) : 48000.0;
    rememberedCutoff = -1.0;
    fixed.setCoefficients(std::tan(pi * std::min(9.2 / sampleRate, 0.47)), fixedDamping);
    highPassCoefficient = std::tan(pi * std::min(30.0 / sampleRate, 0.47));
    reset();
}

void PhaseBlendFilter::reset() noexcept
{
    main.ic1 = main.ic2 = 0.0;
    fixed.ic1 = fixed.ic2 = 0.0;
    highPassState = 0.0;
}

void PhaseBlendFilter::set(double cutoffHz, double resonance, double newBlend) noexcept
{
    // Stored ahead of the early return, so a new blend takes effect even when cutoff and resonance
    // are unchanged.
    if (std::isfinite(newBlend))
        blend = std::clamp(newBlend, 0.0, 1.0);
    const double f = std::isfinite(cutoffHz) ? std::clamp(cutoffHz, 20.0, 0.45 * sampleRate) : 20.0;
    const double r = std::isfinite(resonance) ? std::clamp(resonance, 0.0, 1.0) : 0.0;
    if (f == rememberedCutoff && r == rememberedResonance)
        return;
    rememberedCutoff = f;
    rememberedResonance = r;

    const int i = upperKnot(frequencyKnots, f);
    const int j = upperKnot(resonanceKnots, r);
    const double tf = std::clamp(std::log(f / frequencyKnots[i - 1]) / std::log(frequencyKnots[i] / frequencyKnots[i - 1]), 0.0, 1.0);
    const double tr = std::clamp((r - resonanceKnots[j - 1]) / (resonanceKnots[j] - resonanceKnots[j - 1]), 0.0, 1.0);
    const auto& q = spectrumTables::phaseBlendQ;
    // Interpolates the damping 1 / Q rather than Q, linearly in resonance here and over the
    // logarithm of frequency below.
    auto alongResonance = [&](int row) {
        const double lo = 1.0 / q[row][j - 1];
        return lo + tr * (1.0 / q[row][j] - lo);
    };
    const double below = alongResonance(i - 1);
    const double k = below + tf * (alongResonance(i) - below);

    // The divisor is ln(85.03 / 29.85), so c runs from 1 at 29.85 Hz to 0 at 85.03 Hz; at zero
    // resonance the cutoff factor falls from 1.005 to 0.835.
    const double c = std::clamp(std::log(85.03 / f) / 1.04681929555909, 0.0, 1.0);
    const double warped = f * (0.17 * c + 0.835 + 0.023 * (1.0 - std::exp(-6.0 * r))) / sampleRate;
    const double g = std::tan(pi * std::clamp(warped, 0.0, 0.47));
    const double gn = std::tan(pi * std::clamp(f / sampleRate, 0.0, 0.47));
    // Well above cutoff the low-pass level follows g squared, so this ratio restores the level of
    // the unwarped cutoff. 1000 Hz at 48 kHz without resonance gives about 1.44.
    lowPassScale = (gn / g) * (gn / g);
    inversion = -0.665 - 0.02 * (1.0 - std::exp(-5.0 * r));
    main.setCoefficients(g, k);
}

float PhaseBlendFilter::process(float input) noexcept
{
    const double x = input;
    const double v3 = x - main.ic2;
    const double band = main.a1 * main.ic1 + main.a2 * v3;
    const double low = main.ic2 + main.a2 * main.ic1 + main.a3 * v3;
    main.ic1 = flushBelow(2.0 * band - main.ic1, 1.0e-30);
    main.ic2 = flushBelow(2.0 * low - main.ic2, 1.0e-30);
    const double high = x - main.k * band - low;
    const double v = inversion * (blend * high + (1.0 - blend) * (lowPassScale * low));

    const double w3 = v - fixed.ic2;
    const double band9 = fixed.a1 * fixed.ic1 + fixed.a2 * w3;
    const double low9 = fixed.ic2 + fixed.a2 * fixed.ic1 + fixed.a3 * w3;
    fixed.ic1 = flushBelow(2.0 * band9 - fixed.ic1, 1.0e-30);
    fixed.ic2 = flushBelow(2.0 * low9 - fixed.ic2, 1.0e-30);
    // high + k * band + low equals the input, so taking off 2 * k * band leaves high + low - k *
    // band, the all-pass form in response().
    const double a = v - 2.0 * fixed.k * band9;

    const double e = (a - highPassState) / (1.0 + highPassCoefficient);
    // The state takes the low-pass part a - e plus the trapezoidal term; for a steady input it
    // settles at a, and e goes to 0.
    highPassState = flushBelow(a - e + highPassCoefficient * e, 1.0e-30);
    const auto out = static_cast<float>(e);
    // A non-finite value (a bad input sample) would otherwise stay in the sections for good.
    if (!isFiniteValue(out)) [[unlikely]]
    {
        reset();
        return 0.0f;
    }
    return out;
}

std::complex<double> PhaseBlendFilter::response(double frequencyHz) const noexcept
{
    const std::complex<double> s(0.0, std::tan(pi * std::clamp(frequencyHz / sampleRate, 0.0, 0.47)));
    const auto m = main.response(s);
    const auto f = fixed.response(s);
    return inversion * (blend * m.high + (1.0 - blend) * lowPassScale * m.low) * (f.high + f.low - fixed.k * f.band)
           * (s / (s + highPassCoefficient));
}
} // namespace tembra
