/*
 * Runs one or two state-variable stages in series, each taking two half steps per sample, and
 * scales the result by a gain that depends on resonance and variation. Cutoff and resonance set
 * the step size and one damping per stage; the gain is refreshed in the audio step when its inputs
 * change. The response is measured by driving the same stage code with unit vectors, so it follows
 * changes to that code. The drive is left out of it.
 */
#include "engine/filters/VectorDiscreteFilter.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
void VectorDiscreteFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = isFiniteValue(newSampleRate) ? std::clamp(newSampleRate, 8000.0, 384000.0) : 48000.0;
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    lastVariation = -1.0f;
    drive.forget();
    reset();
}

void VectorDiscreteFilter::reset() noexcept
{
    stages[0] = {};
    stages[1] = {};
}

void VectorDiscreteFilter::set(FilterMode newMode, bool newSlope24, float cutoffHz, float resonance) noexcept
{
    // Mode and slope are stored before the early return, so they change even when cutoff and
    // resonance do not.
    mode = static_cast<std::int32_t>(newMode);
    slope24 = newSlope24;
    if (!vector::takeSetting(lastCutoff, lastResonance, cutoffHz, resonance, sampleRate, 0.995f))
        return;
    const float c = lastCutoff, r = lastResonance;
    lastVariation = -1.0f;
    // The doubled rate in the divisor matches the two half steps per sample: 1000 Hz at 48000
    // gives 0.06544.
    f = 2.0 * std::sin(vector::pi * c / (2.0 * sampleRate));
    const double r4 = std::pow(static_cast<double>(r), 0.25);
    // Highest damping the step size tolerates. At 0.44 of the rate f is about 1.275 and the limit
    // 0.93, so q1 is held there at resonance 0 instead of 2. At low cutoffs resonance 0.0625 gives
    // r4 = 0.5, q1 = 1 and q2 = 1.25.
    const double limit = 2.0 / f - f / 2.0;
    q1 = std::min(limit, 2.0 * (1.0 - r4));
    q2 = std::min(limit, 1.0 + (1.0 - r4) * (1.0 - r4));
}

double VectorDiscreteFilter::runStage(Stage& s, double x, double q) const noexcept
{
    const double lowA = s.low + f * s.band;
    // The first half step sees the midpoint between the previous and current input, the second the
    // current input itself. Both outputs are averaged below.
    const double hpA = 0.5 * (x + s.previous) - lowA - q * s.band;
    const double bandA = s.band + f * hpA;
    const double lowB = lowA + f * bandA;
    const double hpB = x - lowB - q * bandA;
    const double bandB = bandA + f * hpB;
    s.low = lowB;
    s.band = bandB;
    s.previous = x;
    if (mode == 0)
        return 0.5 * (lowA + lowB);
    if (mode == 1)
        return 0.5 * (hpA + hpB);
    return 0.5 * (bandA + bandB);
}

double VectorDiscreteFilter::variationGain(float variation) const noexcept
{
    // Before the first set the remembered resonance is -1: count it as 0.
    const double r = std::max(static_cast<double>(lastResonance), 0.0);
    // With resonance 0.5, variation 0 gives a gain of 1/3 and variation 1 gives 1.
    return (1.0 + 4.0 * r * variation) / (1.0 + 4.0 * r);
}

float VectorDiscreteFilter::process(float input, float driveValue, float variation) noexcept
{
    if (!isFiniteValue(input))
    {
        reset();
        return 0.0f;
    }
    double y = drive.apply(input, driveValue);
    const float a = isFiniteValue(variation) ? std::clamp(variation, 0.0f, 1.0f) : 0.0f;
    if (a != lastVariation)
    {
        lastVariation = a;
        outputGain = variationGain(a);
    }
    for (int i = 0; i < (slope24 ? 2 : 1); ++i)
    {
        Stage& s = stages[i];
        y = runStage(s, y, i == 0 ? q1 : q2);
        if (!isFiniteValue(s.low) || !isFiniteValue(s.band) || !isFiniteValue(y))
        {
            reset();
            return 0.0f;
        }
        s.low = vector::keepState(s.low);
        s.band = vector::keepState(s.band);
    }
    return static_cast<float>(y * outputGain);
}

std::complex<double> VectorDiscreteFilter::transfer(std::complex<double> z, double damping) const noexcept
{
    // The stage is linear in (low, band, x, p): its columns give the state
    // space form new state = A s + B0 x + B1 p, output = C s + D0 x + D1 p.
    double A[2][2], B0[2], B1[2], C[2], D0, D1;
    // Works on a local stage, so measuring leaves the audio states alone. It depends on the
    // current mode and f through runStage.
    auto column = [&](double low, double band, double x, double p, double out[3]) {
        Stage s { low, band, p };
        out[2] = runStage(s, x, damping);
        out[0] = s.low;
        out[1] = s.band;
    };
    double c[3];
    column(1.0, 0.0, 0.0, 0.0, c);
    A[0][0] = c[0], A[1][0] = c[1], C[0] = c[2];
    column(0.0, 1.0, 0.0, 0.0, c);
    A[0][1] = c[0], A[1][1] = c[1], C[1] = c[2];
    column(0.0, 0.0, 1.0, 0.0, c);
    B0[0] = c[0], B0[1] = c[1], D0 = c[2];
    column(0.0, 0.0, 0.0, 1.0, c);
    B1[0] = c[0], B1[1] = c[1], D1 = c[2];

    const std::complex<double> zi = 1.0 / z;
    // The previous input is the current one delayed by a sample, hence B1 and D1 are weighted by
    // 1/z.
    const std::complex<double> b0 = B0[0] + B1[0] * zi, b1 = B0[1] + B1[1] * zi;
    // (zI - A)^-1 b by Cramer's rule.
    const std::complex<double> m00 = z - A[0][0], m01 = -A[0][1], m10 = -A[1][0], m11 = z - A[1][1];
    const std::complex<double> det = m00 * m11 - m01 * m10;
    const std::complex<double> s0 = (m11 * b0 - m01 * b1) / det;
    const std::complex<double> s1 = (m00 * b1 - m10 * b0) / det;
    return C[0] * s0 + C[1] * s1 + D0 + D1 * zi;
}

double VectorDiscreteFilter::magnitude(double frequencyHz, float variation) const noexcept
{
    if (lastCutoff <= 0.0f)
        return 1.0;
    const double fr = frequencyHz < 1.0e-6 ? 1.0e-6 : std::min(frequencyHz, 0.499999 * sampleRate);
    const std::complex<double> z = std::polar(1.0, 2.0 * vector::pi * fr / sampleRate);
    std::complex<double> h = transfer(z, q1);
    if (slope24)
        h *= transfer(z, q2);
    const float a = isFiniteValue(variation) ? std::clamp(variation, 0.0f, 1.0f) : 0.0f;
    return std::abs(h) * variationGain(a);
}
} // namespace tembra
