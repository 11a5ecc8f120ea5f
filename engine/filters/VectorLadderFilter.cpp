/*
 * Filters a signal through four one-pole stages inside one feedback loop that is solved without a
 * delay. set derives the stage gain G, the feedback k and the loop gain from the tabled curves,
 * process uses them with the four states in s, and magnitude evaluates the same loop in the
 * frequency domain. prepare forgets the last settings, so set has to follow it before the
 * coefficients fit the new rate.
 */
#include "engine/filters/VectorLadderFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
void VectorLadderFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    reset();
}

void VectorLadderFilter::reset() noexcept
{
    for (double& v : s)
        v = 0.0;
}

void VectorLadderFilter::set(int newPoles, float cutoffHz, float resonance) noexcept
{
    const int p = std::clamp(newPoles, 1, 4);
    const float cut = vector::clampCutoff(cutoffHz, sampleRate);
    const float r = vector::clampResonance(resonance, 1.0f);
    if (p == poles && cut == lastCutoff && r == lastResonance)
        return;
    poles = p;
    lastCutoff = cut;
    lastResonance = r;

    // Resonance 0.45 gives row 1 and t 0.5, halfway between the rows for 0.3 and 0.6. Above 0.9
    // the clamps hold the last row.
    const int x = std::min(static_cast<int>(r / 0.3f), 2);
    const float t = std::clamp((r - 0.3f * static_cast<float>(x)) / 0.3f, 0.0f, 1.0f);
    const auto& rows = curves_[static_cast<std::size_t>(p - 1)];
    const auto& a = rows[static_cast<std::size_t>(x)];
    const auto& b = rows[static_cast<std::size_t>(x + 1)];
    const double factor = std::lerp(a[0], b[0], static_cast<double>(t));
    k = std::lerp(a[1], b[1], static_cast<double>(t));
    const double gainDb = std::lerp(a[2], b[2], static_cast<double>(t));
    if (r > 0.9f)
    {
        const double u = (static_cast<double>(r) - 0.9) / 0.1;
        // The ramp starts at the last row's k, so there is no jump at 0.9, and ends below 4, where
        // four equal stages self-oscillate.
        const double k3 = rows[3][1];
        k = u == 1.0 ? 3.995 : std::min(k3 + u * (3.995 - k3), 3.995);
    }
    outputGain = std::pow(10.0, gainDb / 20.0);
    const double g = std::tan(vector::pi * factor * cut / sampleRate);
    G = g / (1.0 + g);
    loopGain = 1.0 / (1.0 + k * G * G * G * G);
}

float VectorLadderFilter::process(float input, float driveValue) noexcept
{
    // A non-finite input would stay in the loop for good: it clears the
    // stages and gives silence for that sample.
    if (!isFiniteValue(input))
    {
        reset();
        return 0.0f;
    }
    const double x = drive.apply(input, driveValue);
    const double T = 1.0 - G;
    // S is the part of y[3] that comes from the states alone: y[3] = G^4 u + S. Putting this into
    // u = x - k y[3] gives the next line. With zero states, G 0.5, k 2 and x 1, u is 0.889.
    const double S = T * (G * G * G * s[0] + G * G * s[1] + G * s[2] + s[3]);
    const double u = loopGain * (x - k * S);
    double y[4];
    y[0] = G * u + T * s[0];
    y[1] = G * y[0] + T * s[1];
    y[2] = G * y[1] + T * s[2];
    y[3] = G * y[2] + T * s[3];
    for (int i = 0; i < 4; ++i)
        s[i] = 2.0 * y[i] - s[i];
    return static_cast<float>(y[poles - 1] * outputGain);
}

double VectorLadderFilter::magnitude(double frequencyHz) const noexcept
{
    if (!(G > 0.0))
        return 1.0;
    const double g = G / (1.0 - G);
    const std::complex<double> sv(0.0, std::tan(vector::pi * frequencyHz / sampleRate) / g);
    const std::complex<double> one = 1.0 + sv;
    const std::complex<double> four = one * one * one * one;
    return outputGain * std::abs(std::pow(one, 4 - poles) / (four + k));
}
} // namespace tembra
