/*
 * Filters a signal with one one-pole or up to three identical state-variable stages in series, and
 * can report the matching frequency response. A type number is split into an output shape and a
 * stage count, from which set() derives the coefficients and a level correction. process() then
 * runs the states with those coefficients, while response() evaluates the same transfer function
 * and leaves the states alone. prepare() invalidates the remembered settings, so set() has to
 * follow it before the coefficients fit the new rate.
 */
#include "engine/filters/BiquadKernel.h"

#include "engine/core/DspFlush.h"
#include "engine/filters/ChromaFilterTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double tiny = 1.0e-30;

struct TypeInfo
{
    SpectrumBiquad::Output output;
    std::int32_t stages; // 0: the one-pole
};

// Expects t in 0..16, which set() guarantees by clamping; a larger value would yield more stages
// than the state array holds. Type 6 becomes a two-stage high-pass, type 9 a two-stage band-pass
// and type 16 a three-stage all-pass.
constexpr TypeInfo typeInfo(int t) noexcept
{
    using O = SpectrumBiquad::Output;
    if (t == 0)
        return { O::lowPass, 0 };
    if (t == 4)
        return { O::highPass, 0 };
    if (t <= 3)
        return { O::lowPass, t };
    if (t <= 7)
        return { O::highPass, t - 4 };
    if (t <= 10)
        return { O::bandPass, t - 7 };
    if (t <= 13)
        return { O::notch, t - 10 };
    return { O::allPass, t - 13 };
}
} // namespace

double spectrumShaperFilterGainDb(double resonance, int stages, int bandPass) noexcept
{
    using namespace spectrumTables;
    // The curve is a cubic per 0.1 of resonance: 0.37 picks segment 3 with t = 0.07. The last
    // segment also covers everything above its start, so resonance 1 stays inside the table.
    const int s = std::min(static_cast<int>(10.0 * resonance), shaperSegmentCount - 1);
    const double t = resonance - 0.1 * s;
    const int row = std::clamp(stages, 1, shaperStageCounts) - 1;
    const double* c = shaperGainCoefficients[row][bandPass != 0 ? 1 : 0][std::max(s, 0)];
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

int SpectrumBiquad::modeForResponse(int mode, int response) noexcept
{
    const int r = std::clamp(response, 0, 3);
    // Only low-pass and high-pass have a one-pole form, so for the other modes responses 0 and 1
    // both mean one stage: band-pass gives type 8 either way. Peak maps to the all-pass types, and
    // an unlisted mode falls back to low-pass.
    const int c = std::max(r, 1);
    switch (static_cast<FilterMode>(mode))
    {
        case FilterMode::lowPass: return r;
        case FilterMode::highPass: return r + 4;
        case FilterMode::bandPass: return c + 7;
        case FilterMode::notch: return c + 10;
        case FilterMode::peak: return c + 13;
        default: return r;
    }
}

void SpectrumBiquad::prepare(double newSampleRate) noexcept
{
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, 8000.0, 384000.0) : 48000.0;
    // No clamped type equals -1, so the next set() cannot take its early exit and keep
    // coefficients of the old rate.
    rememberedType = -1;
    reset();
}

void SpectrumBiquad::reset() noexcept
{
    onePoleState = 0.0;
    stages = {};
}

void SpectrumBiquad::set(int type, double frequencyHz, double resonance) noexcept
{
    if (!std::isfinite(frequencyHz))
        frequencyHz = 1000.0;
    if (!std::isfinite(resonance))
        resonance = 0.0;
    // Stopping at 0.49 of the rate keeps the tangent finite; it grows without bound towards one
    // half.
    frequencyHz = std::clamp(frequencyHz, 10.0, 0.49 * sampleRate);
    resonance = std::clamp(resonance, 0.0, 1.0);
    const int t = std::clamp(type, 0, typeCount - 1);
    // The comparison uses clamped values, so repeated calls with an out-of-range setting also skip
    // the tangent, exponentials and power.
    if (t == rememberedType && frequencyHz == rememberedFrequency && resonance == rememberedResonance)
        return;
    rememberedType = t;
    rememberedFrequency = frequencyHz;
    rememberedResonance = resonance;

    const TypeInfo info = typeInfo(t);
    onePole = info.stages == 0;
    output = info.output;
    stageCount = std::max(info.stages, 1);
    // Type 4 takes the angle itself instead of its tangent. At 1000 Hz and 48000 they nearly agree
    // (0.06545 and 0.06554), but at 0.49 of the rate they are 1.54 and 31.8.
    g = t == 4 ? pi * frequencyHz / sampleRate : std::tan(pi * frequencyHz / sampleRate);

    // Q rises exponentially from 0.5 at resonance 0 to 15 at 1, with about 1.6 at the midpoint. k
    // is the damping, so it falls as resonance grows.
    const double q = 0.5 + 14.5 * std::expm1(5.0 * resonance) / std::expm1(5.0);
    k = 1.0 / q;
    // Solves the stage's feedback loop in closed form, so process() needs no unit delay inside the
    // loop.
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;

    if (onePole || output == Output::notch || output == Output::allPass)
        outputGain = 1.0;
    else
        outputGain = std::pow(10.0, spectrumShaperFilterGainDb(resonance, stageCount, output == Output::bandPass) / 20.0);
}

float SpectrumBiquad::process(float input) noexcept
{
    // A NaN or infinity is replaced by silence before it can lodge in the recursive states.
    double x = isFiniteValue(input) ? static_cast<double>(input) : 0.0;
    if (onePole)
    {
        const double v = (x - onePoleState) * g / (g + 1.0);
        const double y = onePoleState + v;
        onePoleState = flushBelow(y + v, tiny);
        return static_cast<float>(output == Output::highPass ? x - y : y);
    }
    for (int i = 0; i < stageCount; ++i)
    {
        Stage& s = stages[static_cast<std::size_t>(i)];
        // Each stage reads x as its input and overwrites it with its output for the next stage.
        // The high, notch and all-pass cases still need the old x, so they combine it within a
        // single assignment.
        const double v3 = x - s.ic2;
        const double band = a1 * s.ic1 + a2 * v3;
        const double low = s.ic2 + a2 * s.ic1 + a3 * v3;
        s.ic1 = flushBelow(2.0 * band - s.ic1, tiny);
        s.ic2 = flushBelow(2.0 * low - s.ic2, tiny);
        switch (output)
        {
            case Output::lowPass: x = low; break;
            case Output::highPass: x = x - k * band - low; break;
            case Output::bandPass: x = band; break;
            case Output::notch: x = x - k * band; break;
            case Output::allPass: x = x - 2.0 * k * band; break;
        }
    }
    return static_cast<float>(x * outputGain);
}

std::complex<double> SpectrumBiquad::response(double frequencyHz) const noexcept
{
    using cd = std::complex<double>;
    const cd zi = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate);
    if (onePole)
    {
        const cd low = g * (1.0 + zi) / ((1.0 + g) + (g - 1.0) * zi);
        return output == Output::highPass ? 1.0 - low : low;
    }
    const cd p = 1.0 + zi;
    const cd m = 1.0 - zi;
    // Numerators and denominator are multiplied through by (1 + zi) squared, so nothing divides by
    // zero at half the rate: there the low-pass gives 0 and the high-pass 1.
    const cd d = m * m + g * k * (1.0 - zi * zi) + g * g * p * p;
    const cd low = g * g * p * p / d;
    const cd high = m * m / d;
    const cd band = g * (1.0 - zi * zi) / d;
    cd h;
    switch (output)
    {
        case Output::lowPass: h = low; break;
        case Output::highPass: h = high; break;
        case Output::bandPass: h = band; break;
        case Output::notch: h = low + high; break;
        // The input equals low + high + k * band, so this is the same as the x - 2k * band that
        // process() computes.
        case Output::allPass: h = low + high - k * band; break;
    }
    // The level correction applies once to the whole cascade, not once per stage.
    cd total = outputGain;
    for (int i = 0; i < stageCount; ++i)
        total *= h;
    return total;
}
} // namespace tembra
