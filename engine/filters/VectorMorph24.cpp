/*
 * Morphs between low-pass, notch and high-pass by weighting the outputs of two state-variable
 * stages in series. set computes the shared cutoff and a damping per stage, process feeds the
 * first stage's weighted mix into the second, and magnitude repeats the same weights on the analog
 * form. The morph comes in per sample, so changing it needs no new coefficients.
 */
#include "engine/filters/VectorMorph24.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
namespace
{
float clampedMorph(float morph) noexcept
{
    return isFiniteValue(morph) ? std::clamp(morph, 0.0f, 1.0f) : 0.0f;
}
} // namespace

void VectorMorph24::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    reset();
}

void VectorMorph24::reset() noexcept
{
    for (double& s : ic)
        s = 0.0;
}

void VectorMorph24::set(float cutoffHz, float resonance) noexcept
{
    if (!vector::takeSetting(lastCutoff, lastResonance, cutoffHz, resonance, sampleRate, 0.995f))
        return;
    const float cut = lastCutoff, r = lastResonance;
    q1 = static_cast<float>(vector::resonanceQ(r));
    // Only the first stage takes a Q above 1: q1 of 5 gives dampings 0.2 and 1.
    q2 = std::min(q1, 1.0f);
    const double g = std::tan(vector::pi * cut / sampleRate);
    stage1.set(g, 1.0 / q1);
    stage2.set(g, 1.0 / q2);
}

float VectorMorph24::process(float input, float driveValue, float morph) noexcept
{
    const float x = static_cast<float>(drive.apply(input, driveValue));
    const double m = clampedMorph(morph);
    // One weight stays at 1 while the other moves: morph 0.25 gives wl 1 and wh 0.5. Both stages
    // apply them, so the high end is then scaled by 0.25 in all.
    const double wl = std::min(2.0 - 2.0 * m, 1.0);
    const double wh = std::min(2.0 * m, 1.0);
    double band, low;
    if (!vector::svfStep(stage1, x, ic[0], ic[1], band, low))
        return 0.0f;
    const float y1 = static_cast<float>(wl * low + wh * (x - stage1.k * band - low));
    if (!vector::svfStep(stage2, y1, ic[2], ic[3], band, low))
        return 0.0f;
    return static_cast<float>(wl * low + wh * (y1 - stage2.k * band - low));
}

double VectorMorph24::magnitude(double frequencyHz, float morph) const noexcept
{
    if (lastCutoff <= 0.0f)
        return 1.0;
    const std::complex<double> s(0.0, std::tan(vector::pi * frequencyHz / sampleRate)
                                          / std::tan(vector::pi * lastCutoff / sampleRate));
    const double m = clampedMorph(morph);
    // At morph 0.5 this is 1 + s * s, which is zero at the cutoff, where s is j.
    const std::complex<double> n = std::min(2.0 - 2.0 * m, 1.0) + std::min(2.0 * m, 1.0) * s * s;
    const double k1 = 1.0 / q1, k2 = 1.0 / q2;
    return std::abs(n * n / ((s * s + k1 * s + 1.0) * (s * s + k2 * s + 1.0)));
}
} // namespace tembra
