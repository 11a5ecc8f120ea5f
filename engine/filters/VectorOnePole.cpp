/*
 * Smooths or high-passes a signal with one state that advances twice per sample. set derives the
 * step factor g from the cutoff, process carries the state and the last driven input, and
 * magnitude evaluates the same recursion in closed form.
 */
#include "engine/filters/VectorOnePole.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
void VectorOnePole::prepare(double newSampleRate) noexcept
{
    sampleRate = isFiniteValue(newSampleRate) ? std::clamp(newSampleRate, 8000.0, 384000.0) : 48000.0;
    lastCutoff = -1.0f;
    reset();
}

void VectorOnePole::reset() noexcept
{
    y = 0.0;
    previousInput = 0.0;
}

void VectorOnePole::set(FilterMode mode, float cutoffHz) noexcept
{
    // Stored before the cutoff test, so a mode change counts even when the cutoff stays.
    highPass = mode == FilterMode::highPass;
    const float c = vector::clampCutoff(cutoffHz, sampleRate);
    if (c == lastCutoff)
        return;
    lastCutoff = c;
    g = 2.0 * std::sin(vector::pi * c / (2.0 * sampleRate));
}

float VectorOnePole::process(float input, float driveValue) noexcept
{
    if (!isFiniteValue(input))
    {
        reset();
        return 0.0f;
    }
    const double x = drive.apply(input, driveValue);
    // The first half step uses the input midpoint, the second x itself. From a zero state with g
    // 0.5 and x 1: m 0.5, o 0.25, next 0.625, low-pass 0.125, high-pass 0.625.
    const double m = 0.5 * (x + previousInput) - y;
    const double o = y + g * m;
    const double next = o + g * (x - o);
    const double out = highPass ? 0.5 * m + 0.5 * (x - o) : 0.5 * y + 0.5 * o;
    if (!isFiniteValue(next) || !isFiniteValue(out))
    {
        reset();
        return 0.0f;
    }
    y = vector::keepState(next);
    previousInput = x;
    return static_cast<float>(out);
}

double VectorOnePole::magnitude(double frequencyHz) const noexcept
{
    if (lastCutoff <= 0.0f)
        return 1.0;
    const double f = frequencyHz < 1.0e-6 ? 1.0e-6 : std::min(frequencyHz, 0.499999 * sampleRate);
    const std::complex<double> z = std::polar(1.0, 2.0 * vector::pi * f / sampleRate);
    const std::complex<double> zi = 1.0 / z;
    const double p = (1.0 - g) * (1.0 - g);
    const std::complex<double> s = (g + (g * (1.0 - g) / 2.0) * (1.0 + zi)) / (z - p);
    const std::complex<double> low = ((2.0 - g) / 2.0) * s + (g / 4.0) * (1.0 + zi);
    // Both outputs of process add up to 0.75 x + 0.25 previousInput, so the high-pass is that sum
    // minus the low-pass.
    return std::abs(highPass ? 0.75 + 0.25 * zi - low : low);
}
} // namespace tembra
