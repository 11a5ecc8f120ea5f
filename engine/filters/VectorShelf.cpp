/*
 * Adds a scaled copy of the driven input's high-pass part to that input. The settings from set
 * stay in force until prepare forgets them, and process runs the drive before the filter.
 * magnitude evaluates the same sum at the prewarped frequency and leaves the drive out.
 */
#include "engine/filters/VectorShelf.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
void VectorShelf::prepare(double newSampleRate) noexcept
{
    sampleRate = isFiniteValue(newSampleRate) ? std::max(newSampleRate, 8000.0) : 48000.0;
    // The -1 marks that no setting exists, so magnitude answers 1 until the next set.
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    reset();
}

void VectorShelf::reset() noexcept
{
    ic1 = 0.0;
    ic2 = 0.0;
}

void VectorShelf::set(float cutoffHz, float resonance) noexcept
{
    if (!vector::takeSetting(lastCutoff, lastResonance, cutoffHz, resonance, sampleRate, 0.995f))
        return;
    const float cut = lastCutoff, r = lastResonance;
    q = vector::resonanceQ(r);
    c.set(std::tan(vector::pi * cut / sampleRate), 1.0 / q);
}

double VectorShelf::shelfGain(float shelf) noexcept
{
    const double h = shelf < 0.0f ? -1.0 : 2.0 * std::min(static_cast<double>(shelf), 1.0) - 1.0;
    // The cube flattens the curve around the centre: shelf 0.25 gives h = -0.5 and gain 0.875,
    // shelf 0.75 gives h = 0.5 and gain 2.
    return h < 0.0 ? 1.0 + h * h * h : 1.0 + 8.0 * h * h * h;
}

float VectorShelf::process(float input, float driveValue, float shelf) noexcept
{
    if (!isFiniteValue(input))
    {
        reset();
        return 0.0f;
    }
    const double x = drive.apply(input, isFiniteValue(driveValue) ? driveValue : 1.0f);
    double band, low;
    if (!vector::svfStep(c, x, ic1, ic2, band, low))
        return 0.0f;
    // This return and the one for gain 1 come after the filter step, so the integrators keep
    // following the input while the shelf is neutral.
    if (!isFiniteValue(shelf))
        return static_cast<float>(x);
    const double gs = shelfGain(shelf);
    if (gs == 1.0)
        return static_cast<float>(x);
    return static_cast<float>(x + (gs - 1.0) * (x - c.k * band - low));
}

double VectorShelf::magnitude(double frequencyHz, float shelf) const noexcept
{
    if (!std::isfinite(frequencyHz) || lastCutoff <= 0.0f)
        return 1.0;
    const std::complex<double> s(0.0, std::tan(vector::pi * frequencyHz / sampleRate)
                                          / std::tan(vector::pi * lastCutoff / sampleRate));
    const double lift = isFiniteValue(shelf) ? shelfGain(shelf) - 1.0 : 0.0;
    return std::abs(1.0 + lift * s * s / (s * s + s / q + 1.0));
}
} // namespace tembra
