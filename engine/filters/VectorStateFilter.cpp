/*
 * Runs the input through an optional tanh drive, one or two identical filters and a level
 * correction. set turns resonance into a Q and an output gain by interpolating between tabled
 * points, and process and magnitude both use the results. magnitude describes the filters and the
 * level only, not the drive.
 */
#include "engine/filters/VectorStateFilter.h"

#include "engine/filters/VectorDrive.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tembra
{
void VectorStateFilter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    first.prepare(sampleRate);
    second.prepare(sampleRate);
    reset();
    // No clamped cutoff or resonance equals -1, so the next set recomputes everything for the new
    // rate.
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    lastDrive = -1.0f;
}

void VectorStateFilter::reset() noexcept
{
    first.reset();
    second.reset();
}

void VectorStateFilter::set(FilterMode newMode, bool newSlope24, float cutoffHz, float resonance) noexcept
{
    const float cut = vector::clampCutoff(cutoffHz, sampleRate);
    const float r = vector::clampResonance(resonance, 1.0f);
    const auto m = static_cast<std::int32_t>(newMode);
    if (m == mode && newSlope24 == slope24 && cut == lastCutoff && r == lastResonance)
        return;
    mode = m;
    slope24 = newSlope24;
    lastCutoff = cut;
    lastResonance = r;

    // Low-pass uses groups 0 and 1, high-pass 2 and 3, band-pass 4 and 5; a 24 dB band-pass gives
    // 1 + 4 = 5.
    const int group = (slope24 ? 1 : 0) + (m == 1 ? 2 : 0) + (m == 2 ? 4 : 0);
    // The cap at 2 keeps x + 1 inside the four tabled points. Resonance 0.45 gives x = 1 and t =
    // 0.5, halfway between the points at 0.3 and 0.6; above 0.9, t stays at 1.
    const int x = std::min(static_cast<int>(r * 100.0f / 30.0f), 2);
    const float t = std::clamp((r * 100.0f - 30.0f * static_cast<float>(x)) / 30.0f, 0.0f, 1.0f);
    const float r0 = 0.3f * static_cast<float>(x), r1 = r0 + 0.3f;
    const float d = slope24 ? 2.0f : 1.0f;
    // The limit of 0.995 keeps the divisor above zero at resonance 1 with the 12 dB slope.
    auto base = [d](float v) { return 0.5f / (1.0f - std::pow(std::min(v, 0.995f) / d, 0.25f)); };
    const auto& a = curves_[static_cast<std::size_t>(group)][static_cast<std::size_t>(x)];
    const auto& b = curves_[static_cast<std::size_t>(group)][static_cast<std::size_t>(x + 1)];
    // Interpolating the logarithm of table over formula makes q meet the table at its points and
    // follow the formula's shape between them.
    const float lambda = std::lerp(std::log(a[0] / base(r0)), std::log(b[0] / base(r1)), t);
    q = std::min(base(r) * std::exp(lambda), 50.0f);
    auto rise = [](float v) { return 20.0f * std::log10(1.0f + 4.0f * v); };
    // The gain works likewise: rise is added at both points and taken off at r, so it cancels at a
    // tabled resonance.
    const float gainDb = std::lerp(a[1] + rise(r0), b[1] + rise(r1), t) - rise(r);
    outputGain = std::pow(10.0f, gainDb / 20.0f);
    first.setMode(newMode);
    second.setMode(newMode);
    first.setCutoffAndQ(cut, q);
    second.setCutoffAndQ(cut, q);
}

float VectorStateFilter::process(float input, float drive) noexcept
{
    if (drive != lastDrive)
    {
        lastDrive = drive;
        driveGain = static_cast<float>(VectorDrive::gainFor(drive));
    }
    float x = input;
    // Small signals gain driveGain and the output is bounded at 3; at unity gain the tanh is
    // skipped, so the input stays linear.
    if (driveGain > 1.0000009536743164f)
        x = 3.0f * std::tanh(driveGain * x / 3.0f);
    float y = first.processSample(x);
    if (slope24)
        y = second.processSample(y);
    return y * outputGain;
}

double VectorStateFilter::magnitude(double frequencyHz) const noexcept
{
    if (lastCutoff <= 0.0f)
        return 1.0;
    const std::complex<double> s(0.0, std::tan(vector::pi * frequencyHz / sampleRate)
                                          / std::tan(vector::pi * lastCutoff / sampleRate));
    const std::complex<double> num = mode == 1 ? s * s : mode == 2 ? s : std::complex<double>(1.0, 0.0);
    std::complex<double> h = num / (s * s + s / static_cast<double>(q) + 1.0);
    if (slope24)
        h *= h;
    return std::abs(h) * outputGain;
}
} // namespace tembra
