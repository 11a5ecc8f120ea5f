/*
 * Sums a dry path and parallel band-pass sections, each tuned to one formant of the interpolated
 * vowel. set turns the controls into section coefficients, process runs the sections on the same
 * input, and response adds up their transfer functions from the same coefficients. Only prepare
 * and reset clear the section states, so a new vowel takes over while the old ringing continues.
 */
#include "engine/filters/VowelBankKernel.h"

#include "engine/core/DspFlush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double tiny = 1.0e-28;

double clampedOr(float v, double lo, double hi, double fallback) noexcept
{
    return std::isfinite(v) ? std::clamp(static_cast<double>(v), lo, hi) : fallback;
}
} // namespace

void SpectrumVowel::prepare(double newSampleRate) noexcept
{
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 1000.0) : 48000.0;
    // The remembered controls do not include the sample rate, so the flag must force new
    // coefficients.
    valid = false;
    reset();
}

void SpectrumVowel::reset() noexcept
{
    for (auto& s : sections)
    {
        s.s1 = 0.0;
        s.s2 = 0.0;
    }
}

void SpectrumVowel::set(float vowelIn, float shiftIn, float sharpnessIn, float levelIn) noexcept
{
    const double vowel = clampedOr(vowelIn, 0.0, 1.0, 0.0);
    const double shift = clampedOr(shiftIn, 0.1, 10.0, 1.0);
    const double sharpness = clampedOr(sharpnessIn, 0.1, 10.0, 1.0);
    const double level = clampedOr(levelIn, -120.0, 0.0, -120.0);
    if (valid && vowel == rememberedVowel && shift == rememberedShift && sharpness == rememberedSharpness
        && level == rememberedLevel)
        return;
    valid = true;
    rememberedVowel = vowel;
    rememberedShift = shift;
    rememberedSharpness = sharpness;
    rememberedLevel = level;

    // The cap at 3 keeps row i + 1 inside the table at vowel 1, where the fraction becomes 1 and
    // selects the last row. Vowel 0.375 gives i = 1 and t = 0.5, midway between rows 1 and 2.
    const int i = std::min(static_cast<int>(4.0 * vowel), 3);
    const double t = 0.5 - 0.5 * std::cos(pi * (4.0 * vowel - i));
    auto mix = [&](const double (&table)[spectrumTables::vowelCount][spectrumTables::formantCount], int k) {
        return table[i][k] + t * (table[i + 1][k] - table[i][k]);
    };
    // The lowest level becomes exactly zero instead of the 0.000001 that the formula would give.
    dry = level <= -119.999 ? 0.0 : std::pow(10.0, level / 20.0);
    const double sharpGain = std::pow(sharpness, 0.6) * 5.925;
    for (int k = 0; k < spectrumTables::formantCount; ++k)
    {
        Section& s = sections[static_cast<std::size_t>(k)];
        // The upper limit stays below half the sample rate, so sin(w) and alpha stay positive when
        // a large shift pushes a formant up.
        const double f = std::clamp(mix(frequency_, k) * shift, 10.0, 0.45 * sampleRate);
        const double w = 2.0 * pi * f / sampleRate;
        const double alpha = std::sin(w) * (mix(bandwidth_, k) / sharpness) / (2.0 * f);
        s.frequency = f;
        // b0 and b2 are opposite and b1 is zero, which gives each section gain 1 at its centre;
        // s.gain alone therefore sets the height of the peak.
        s.b0 = alpha / (1.0 + alpha);
        s.b2 = -alpha / (1.0 + alpha);
        s.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
        s.a2 = (1.0 - alpha) / (1.0 + alpha);
        s.gain = sharpGain * std::pow(10.0, mix(levelDb_, k) / 20.0);
    }
}

float SpectrumVowel::process(float input) noexcept
{
    const double x = std::isfinite(input) ? static_cast<double>(input) : 0.0;
    double sum = dry * x;
    for (auto& s : sections)
    {
        const double y = s.b0 * x + s.s1;
        // Transposed direct form II: with b1 zero, the first state needs no input term. s1 must be
        // updated before s2, because it uses the old s2.
        s.s1 = flushBelow(s.s2 - s.a1 * y, tiny);
        s.s2 = flushBelow(s.b2 * x - s.a2 * y, tiny);
        sum += s.gain * y;
    }
    const float out = static_cast<float>(sum);
    return std::isfinite(out) ? out : 0.0f;
}

std::complex<double> SpectrumVowel::response(double frequencyHz) const noexcept
{
    using cd = std::complex<double>;
    const cd zi = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate);
    const cd zi2 = zi * zi;
    // Every section adds to the dry level with its phase, so neighbouring formants can partly
    // cancel, as they do in process.
    cd h = dry;
    for (const auto& s : sections)
        h += s.gain * (s.b0 + s.b2 * zi2) / (1.0 + s.a1 * zi + s.a2 * zi2);
    return h;
}
} // namespace tembra
