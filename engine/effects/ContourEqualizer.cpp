/*
 * Turns five frequency, gain and Q triples into a chain of filter sections and computes the
 * chain's response for display. set() must run before processing or magnitude() gives a meaningful
 * curve, as both use the coefficients it stores. The free functions at the end give callers the
 * same curve and frequency mapping without access to a running equalizer.
 */
#include "engine/effects/ContourEqualizer.h"
#include "engine/effects/ContourEqualizerCurve.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tembra
{
void ContourEqualizer::set(double sampleRate, const std::array<float, 15>& values, float depth) noexcept
{
    static constexpr int types[5] = {ParametricSection::lowShelf, ParametricSection::peak, ParametricSection::peak,
                                     ParametricSection::peak, ParametricSection::highShelf};
    const float d = isFiniteValue(depth) ? std::clamp(depth, 0.0f, 1.0f) : 0.0f;
    for (std::size_t k = 0; k < sections.size(); ++k)
    {
        // Section k reads values 3k to 3k + 2, so the third band uses 6, 7 and 8.
        const float f = values[3 * k], g = values[3 * k + 1], q = values[3 * k + 2];
        const float frequency = isFiniteValue(f) ? f : 1000.0f;
        const float gain = isFiniteValue(g) ? std::clamp(g, -36.0f, 36.0f) : 0.0f;
        // Gain is limited before depth scales it: 60 dB at depth 0.5 gives 18 dB, not 30.
        sections[k].set(sampleRate, types[k], frequency, gain * d, isFiniteValue(q) ? q : 0.70710677f);
    }
}

void ContourEqualizer::reset() noexcept
{
    for (auto& s : sections)
        s.z1 = s.z2 = {};
}

// Evaluates each section's transfer function on the unit circle, with a0 taken as 1, and
// multiplies the results because the sections run in series. The floor on the denominator prevents
// division by zero.
double ContourEqualizer::magnitude(double frequency, double sampleRate) const noexcept
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    double m = 1.0;
    for (const auto& s : sections)
    {
        const double num = std::abs(static_cast<double>(s.b0) + static_cast<double>(s.b1) * z1 + static_cast<double>(s.b2) * z2);
        const double den = std::abs(1.0 + static_cast<double>(s.a1) * z1 + static_cast<double>(s.a2) * z2);
        m *= num / std::max(den, 1.0e-20);
    }
    return m;
}

// Maps the frequency to a 0..1 position on an exponential axis, adds the offset and maps back. For
// band 0, 50 Hz with offset 0.5 gives about 71 Hz. Zero modulation returns the input exactly,
// without limiting it to the band's range.
float ContourEqualizer::modulatedFrequency(float frequency, float modulation, int band) noexcept
{
    if (modulation == 0.0f || !isFiniteValue(modulation))
        return frequency;
    const double lo = band == 0 ? 50.0 : (band == 4 ? 1000.0 : 40.0);
    const double hi = band == 0 ? 500.0 : (band == 4 ? 10000.0 : 20000.0);
    const double span = hi - lo;
    const double e6 = std::expm1(6.0);
    double x = (static_cast<double>(frequency) - lo) / span;
    x = isFiniteValue(x) ? std::clamp(x, 0.0, 1.0) : 0.0;
    const double y = std::log1p(x * e6) / 6.0 + modulation;
    return static_cast<float>(lo + span * std::expm1(6.0 * std::clamp(y, 0.0, 1.0)) / e6);
}
void contourEqualizerMagnitudes(double sampleRate, const std::array<float, 15>& values, float depth,
                                const double* frequencies, double* magnitudes, int count) noexcept
{
    // A local instance keeps this independent of any equalizer processing audio; only its
    // coefficients are read.
    ContourEqualizer eq;
    eq.set(sampleRate, values, depth);
    for (int i = 0; i < count; ++i)
        magnitudes[i] = eq.magnitude(frequencies[i], sampleRate);
}

float contourEqualizerModulatedFrequency(float frequency, float modulation, int band) noexcept
{
    return ContourEqualizer::modulatedFrequency(frequency, modulation, band);
}
} // namespace tembra
