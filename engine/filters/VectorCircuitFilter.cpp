/*
 * Feeds each sample through the drive into four trapezoidal integrators in series whose outputs
 * all return to the input, solved in closed form so the loop has no unit delay. Settings become
 * six coefficients and derived feedback terms, which the audio step and the magnitude reading
 * share. After a rate change the settings must be passed again, because prepare leaves the old
 * terms in place.
 */
#include "engine/filters/VectorCircuitFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
void VectorCircuitFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    reset();
}

void VectorCircuitFilter::reset() noexcept
{
    for (double& v : s)
        v = 0.0;
}

void VectorCircuitFilter::set(int newVariant, float cutoffHz, float resonance) noexcept
{
    const int v = std::clamp(newVariant, 0, numVariants - 1);
    const float cut = vector::clampCutoff(cutoffHz, sampleRate);
    const float r = vector::clampResonance(resonance, 1.0f);
    if (v == variant && cut == lastCutoff && r == lastResonance)
        return;
    variant = v;
    lastCutoff = cut;
    lastResonance = r;

    const auto& K = resonanceKnots_;
    const int i = r <= 0.03f ? 0 : r <= 0.1f ? 1 : r <= 0.3f ? 2 : r <= 0.6f ? 3 : r <= 0.85f ? 4 : 5;
    const double t = std::clamp((r - K[static_cast<std::size_t>(i)]) / (K[static_cast<std::size_t>(i + 1)] - K[static_cast<std::size_t>(i)]), 0.0, 1.0);
    const auto& rows = coefficients_[static_cast<std::size_t>(v)];
    for (std::size_t j = 0; j < 6; ++j)
        c[j] = std::lerp(rows[static_cast<std::size_t>(i)][j], rows[static_cast<std::size_t>(i + 1)][j], t);

    // Keep the loop stable: c3 under the limit, c5 / c3 unchanged.
    const double limit = 0.999 * (c[0] * c[1] * c[2] - c[2] * c[2]) / (c[0] * c[0]);
    // The limit is the Routh condition for s^4 + c0 s^3 + c1 s^2 + c2 s + c3, less 0.1 percent.
    // Keeping c5 / c3 holds the gain at 0 Hz.
    if (c[3] > limit)
    {
        const double scale = limit / c[3];
        c[3] = limit;
        c[4] *= scale;
        c[5] *= scale;
    }

    g = std::tan(vector::pi * cut / sampleRate);
    // Putting y2 = g y1 + s1 and so on into y1 = g (x - c0 y1 - c1 y2 - c2 y3 - c3 y4) + s0 leaves
    // y1 alone: this is its divisor, and p1..p3 gather what s[1]..s[3] contribute.
    loopGain = 1.0 / (1.0 + g * (c[0] + g * (c[1] + g * (c[2] + g * c[3]))));
    p1 = g * (c[1] + g * (c[2] + g * c[3]));
    p2 = g * (c[2] + g * c[3]);
    p3 = g * c[3];
}

float VectorCircuitFilter::process(float input, float driveValue) noexcept
{
    const double x = drive.apply(input, driveValue);
    const double y1 = (g * x + s[0] - p1 * s[1] - p2 * s[2] - p3 * s[3]) * loopGain;
    const double y2 = g * y1 + s[1];
    const double y3 = g * y2 + s[2];
    const double y4 = g * y3 + s[3];
    s[0] = vector::keepState(2.0 * y1 - s[0]);
    s[1] = vector::keepState(2.0 * y2 - s[1]);
    s[2] = vector::keepState(2.0 * y3 - s[2]);
    s[3] = vector::keepState(2.0 * y4 - s[3]);
    const double out = c[4] * y3 + c[5] * y4;
    return isFiniteValue(out) ? static_cast<float>(out) : 0.0f;
}

double VectorCircuitFilter::magnitude(double frequencyHz) const noexcept
{
    if (!(g > 0.0))
        return 1.0;
    // Stops short of half the rate, where the tangent has its pole.
    const double f = std::clamp(frequencyHz, 0.0, 0.499 * sampleRate);
    const std::complex<double> sv(0.0, std::tan(vector::pi * f / sampleRate) / g);
    const std::complex<double> den = sv * sv * sv * sv + c[0] * sv * sv * sv + c[1] * sv * sv + c[2] * sv + c[3];
    return std::abs((c[4] * sv + c[5]) / den);
}
} // namespace tembra
