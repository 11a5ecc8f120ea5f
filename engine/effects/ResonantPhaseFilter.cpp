/*
 * Runs the input through two chained all-pass stages whose output is fed back one sample later,
 * then mixes the DC-blocked difference with a low-passed input. process() does this sample by
 * sample, while response() evaluates the same structure in closed form from the same settings and
 * pole. A change to one must be mirrored in the other, and prepare() must supply the rate first.
 */
#include "engine/effects/ResonantPhaseFilter.h"

#include "engine/core/DspFlush.h"

#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
inline double flushTiny(double x) noexcept
{
    return flushBelow(x, 1.0e-30);
}
} // namespace

void ResonantPhaseFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    smoothingPole = std::exp(-2.0 * std::numbers::pi / sampleRate);
    reset();
}

void ResonantPhaseFilter::reset() noexcept
{
    allpassState1 = allpassState2 = 0.0;
    feedbackMemory = previousDifference = highpassState = lowpassState = 0.0;
}

float ResonantPhaseFilter::process(float input) noexcept
{
    const double c = allpassCoefficient, p = smoothingPole;
    const double u = inputGain * static_cast<double>(input);
    // The previous sample's loop output is used, which avoids a delay-free loop and appears as the
    // zi beside k in response().
    const double h = u - feedback * feedbackMemory;
    const double l = c * h + allpassState1;
    const double m = c * l + allpassState2;
    allpassState1 = flushTiny(c * l - h);
    allpassState2 = flushTiny(c * m - l);
    const double r = mix * u - m;
    const double d = flushTiny(r - previousDifference + p * highpassState);
    highpassState = d;
    feedbackMemory = flushTiny(m);
    previousDifference = flushTiny(r);
    // Reads the low-pass before its update below; that one-sample lag is the zi after (1 - p) in
    // response().
    const double out = 0.5 * (0.9998 * d + mix * lowpassState);
    lowpassState = flushTiny((1.0 - p) * u + p * lowpassState);
    return static_cast<float>(out);
}

std::complex<double> ResonantPhaseFilter::response(double frequency) const noexcept
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> zi = std::polar(1.0, -w);
    const double c = allpassCoefficient, k = feedback, a = mix, p = smoothingPole;
    const std::complex<double> A = (c - zi) / (1.0 - c * zi);
    const std::complex<double> H = A * A / (1.0 + k * zi * A * A);
    return (inputGain / 2.0) * (0.9998 * (1.0 - zi) * (a - H) + a * (1.0 - p) * zi) / (1.0 - p * zi);
}
} // namespace tembra
