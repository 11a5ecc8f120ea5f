/*
 * Splits a signal at one or two corners with two cascades of identical two-pole sections. Call
 * prepare first, then set, which turns mode, cutoff and spread into cascade coefficients, then
 * process per sample. Only the cascades that the mode uses are tuned and run. response evaluates
 * the same coefficients in the frequency domain and leaves the running states alone.
 */
#include "engine/filters/SteepSplitFilter.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
constexpr double pi = std::numbers::pi;
} // namespace

void SteepSplitFilter::Cascade::setCorner(double cornerHz, double sampleRate) noexcept
{
    // The negated test also sends NaN to 20 Hz. At 48000 Hz the 20000 cap applies; at 8000 Hz the
    // limit is 3600.
    const double f = !(cornerHz >= 20.0) ? 20.0 : std::min({ cornerHz, 0.45 * sampleRate, 20000.0 });
    g = std::tan(pi * f / sampleRate);
    const double a1 = 1.0 / (1.0 + g * (g + root2));
    const double a2 = g * a1;
    const double a3 = g * a2;
    p11 = 2.0 * a1 - 1.0;
    p12 = -2.0 * a2;
    q1 = 2.0 * a2;
    p21 = 2.0 * a2;
    p22 = 1.0 - 2.0 * a3;
    q2 = 2.0 * a3;
    low = { a2, 1.0 - a3, a3 };
    // The last term is 1 - sqrt2 a2 - a3, which equals a1 by the definition of a1.
    high = { -(root2 * a1 + a2), root2 * a2 - (1.0 - a3), a1 };
}

std::complex<double> SteepSplitFilter::Cascade::response(std::complex<double> zi, bool highPass) const noexcept
{
    const std::complex<double> p = 1.0 + zi, m = 1.0 - zi;
    const std::complex<double> d = g * g * p * p + m * m + root2 * g * (1.0 - zi * zi);
    const std::complex<double> section = highPass ? m * m / d : g * g * p * p / d;
    // Tenth power of one section. The branch of the logarithm does not matter because the exponent
    // is an integer. At the corner each section gives 1/sqrt 2, so the cascade gives 1/32, about
    // -30 dB.
    return std::exp(static_cast<double>(sectionCount) * std::log(section));
}

void SteepSplitFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 8000.0) : 48000.0;
    rememberedCutoff = -1.0;
    reset();
}

void SteepSplitFilter::reset() noexcept
{
    lowPass.clear();
    highPass.clear();
}

void SteepSplitFilter::set(FilterMode newMode, double cutoffHz, double spread) noexcept
{
    // Compares the raw arguments, so a NaN cutoff never matches and is recomputed on each call.
    if (newMode == mode && cutoffHz == rememberedCutoff && spread == rememberedSpread)
        return;
    mode = newMode;
    rememberedCutoff = cutoffHz;
    rememberedSpread = spread;
    const double s = std::isfinite(spread) ? std::clamp(spread, 0.0, 1.0) : 0.0;
    switch (mode)
    {
        case FilterMode::highPass: highPass.setCorner(cutoffHz, sampleRate); break;
        case FilterMode::bandPass:
        {
            // The low-pass takes the upper edge. A 1000 Hz cutoff gives about 379 to 2639 Hz at
            // spread 0, and 62.5 to 16000 Hz at spread 1.
            const double o = std::exp2(1.4 + 2.6 * s);
            lowPass.setCorner(cutoffHz * o, sampleRate);
            highPass.setCorner(cutoffHz / o, sampleRate);
            break;
        }
        case FilterMode::notch:
        {
            // Edges are swapped against band-pass, leaving a gap: 1000 Hz at spread 1 removes 500
            // to 2000 Hz.
            const double o = std::exp2(0.1 + 0.9 * s);
            lowPass.setCorner(cutoffHz / o, sampleRate);
            highPass.setCorner(cutoffHz * o, sampleRate);
            break;
        }
        default: lowPass.setCorner(cutoffHz, sampleRate); break;
    }
}

float SteepSplitFilter::process(float input) noexcept
{
    const double x = input;
    double y;
    switch (mode)
    {
        case FilterMode::notch: y = lowPass.run<false>(x) + highPass.run<true>(x); break;
        case FilterMode::bandPass: y = lowPass.run<false>(highPass.run<true>(x)); break;
        case FilterMode::highPass: y = highPass.run<true>(x); break;
        default: y = lowPass.run<false>(x); break;
    }
    if (--flushCountdown < 0)
    {
        // Flushes on every 16th call.
        flushCountdown = 15;
        lowPass.flushTinyStates();
        highPass.flushTinyStates();
    }
    const auto out = static_cast<float>(y);
    // A non-finite value (a bad input sample) would otherwise stay in the sections for good.
    if (!isFiniteValue(out)) [[unlikely]]
    {
        reset();
        return 0.0f;
    }
    return out;
}

std::complex<double> SteepSplitFilter::response(double frequencyHz) const noexcept
{
    const std::complex<double> zi = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate);
    switch (mode)
    {
        case FilterMode::notch: return lowPass.response(zi, false) + highPass.response(zi, true);
        case FilterMode::bandPass: return lowPass.response(zi, false) * highPass.response(zi, true);
        case FilterMode::highPass: return highPass.response(zi, true);
        default: return lowPass.response(zi, false);
    }
}
} // namespace tembra
