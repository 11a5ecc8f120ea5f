// The Voltage engine's cycle table and its reader.
//
// The samples come from the build (PureAnalogCycleRule.cpp has the rule,
// PureAnalogCycles.S links them in), read-only and shared by every instance.
#include "engine/oscillators/sources/PureAnalogOscillator.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/SourceShape.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <array>
#include <cmath>
#include <mutex>

// PureAnalogCycles.S: the table as the build wrote it.
extern "C" const std::int16_t tembra_pure_analog_cycles_begin[] __attribute__((visibility("hidden")));

namespace tembra
{
namespace
{
using namespace pureAnalog;

const std::span<const std::int16_t> table {tembra_pure_analog_cycles_begin, static_cast<std::size_t>(rows) * rowLength};
// Zero until preparePureAnalogTables() has run. Plans copy these values without a lock, so a sine
// plan made earlier is silent and stays silent; the other shapes read only the table.
std::array<Fundamental, variants * bands> fundamentals {};
std::once_flag built;

void buildFundamentals() noexcept
{
    // Fundamentals of the triangle rows, read through the shared sine table.
    for (int v = 0; v < variants; ++v)
        for (int b = 0; b < bands; ++b)
        {
            // Step 0 at level 0 holds just the first harmonic, so correlating it with one cosine
            // and one sine cycle recovers it whole.
            const std::int16_t* x = table.data() + static_cast<std::size_t>(rowIndex(v, b, 0, 0)) * rowLength;
            double a = 0.0, q = 0.0;
            for (int d = 0; d < columns; ++d)
            {
                // 2^-23 is 2^-15 for the 16-bit sample scale times 2/512 for the projection over
                // 512 columns.
                a += x[d] * std::ldexp(1.0, -23) * sourceSine(d / 512.0 + 0.25);
                q += x[d] * std::ldexp(1.0, -23) * sourceSine(d / 512.0);
            }
            fundamentals[static_cast<std::size_t>(v * bands + b)] = {static_cast<float>(a), static_cast<float>(q)};
        }
}

// std::frexp of x: from the bits where x is a positive normal number (the
// same mantissa and exponent), the library's steps otherwise.
[[gnu::always_inline]] inline double splitExponent(double x, int& exponent) noexcept
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    // The negated test also sends NaN to the library, along with zero, negatives, subnormals and
    // infinity.
    if (!(x > 0.0) || biased == 0 || biased == 0x7FF)
        return std::frexp(x, &exponent);
    // The mantissa lands in [0.5, 1): 1.0 has biased exponent 1023, giving exponent 1 and mantissa
    // 0.5.
    exponent = biased - 1022;
    return std::bit_cast<double>((bits & ~(std::uint64_t {0x7FF} << 52)) | (std::uint64_t {1022} << 52));
}
} // namespace

// Concurrent callers wait until the first has filled the fundamentals; later calls do nothing.
void preparePureAnalogTables() noexcept
{
    std::call_once(built, buildFundamentals);
}

std::span<const std::int16_t> pureAnalogRow(int row) noexcept
{
    row = std::clamp(row, 0, rows - 1);
    return {table.data() + static_cast<std::size_t>(row) * rowLength, static_cast<std::size_t>(rowLength)};
}

Fundamental pureAnalogFundamental(int variant, int band) noexcept
{
    return fundamentals[static_cast<std::size_t>(std::clamp(variant, 0, 1) * bands + std::clamp(band, 0, 3))];
}

// Resolves all that does not depend on phase: which rows to read and how far to blend them. A plan
// holds no phase, so one serves every sample for which these arguments stay the same.
PureAnalogPlan pureAnalogPlan(double increment, double sampleRate, SourceShape shape, float position, float colour,
                              float levelScale) noexcept
{
    PureAnalogPlan p; // every field set below
    p.shape = shape;
    p.increment = increment;
    p.e = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;

    const double f = increment * sampleRate;
    // The band stops at 2 because band + 1 is read too. Outside the recorded pitches pf clamps to
    // 0 or 1, which holds the end band.
    const int band = f < bandPitches[1] ? 0 : (f < bandPitches[2] ? 1 : 2);
    p.pf = std::clamp((f - bandPitches[band]) / (bandPitches[band + 1] - bandPitches[band]), 0.0, 1.0);

    int exponent = 0;
    // The ratio is how many harmonics fit below 0.45 of the sample rate. With increment 0.01 and
    // levelScale 1 it is 45 = 0.703125 * 2^6, so levelHigh is 5 (32 harmonics), levelLow is 4 (16)
    // and lf is 0.40625. As the ratio nears 64, lf nears 1 on level 5; at 64 the levels become 6
    // and 5 with lf 0, so level 5 still sounds and there is no jump.
    const double o = splitExponent(0.45 / std::max(increment * levelScale, 1.0e-12), exponent);
    const int levelHigh = exponent <= 0 ? 0 : std::min(exponent, 8) - 1;
    const int levelLow = std::max(levelHigh, 1) - 1;
    p.lf = exponent > 8 ? 1.0 : 2.0 * o - 1.0;
    p.singleLevel = levelHigh == levelLow || p.lf >= 1.0;

    double u = 32.0 * p.e;
    if (shape == SourceShape::saw)
        u = 40.0 + 40.0 * p.e;
    else if (shape == SourceShape::pulse)
        u = 88.0 + 39.9921875 * p.e;
    // Only the pulse gets here. Its last step is stretched so that position 1, at u = 127.9921875,
    // lands exactly on step 128.
    if (u > 127.0)
        u = (u - 127.0) / 0.9921875 + 127.0;
    const int step = std::clamp(static_cast<int>(u), 0, 128);
    // Keeps the second row inside the table; at step 128 sf is 0 and the reader skips it.
    const int next = std::min(step, 127) + 1;
    p.sf = u - step;

    // Bases point at step 0, level 0; the reader adds one step offset and one level offset, which
    // are the same for both variants and both bands.
    for (int v = 0; v < variants; ++v)
        for (int b = 0; b < 2; ++b)
            p.rows[v][b] = table.data() + static_cast<std::size_t>(rowIndex(v, band + b, 0, 0)) * rowLength;
    p.stepOffsets[0] = static_cast<std::size_t>(step) * levels * rowLength;
    p.stepOffsets[1] = static_cast<std::size_t>(next) * levels * rowLength;
    p.levelOffsets[0] = static_cast<std::size_t>(levelHigh) * rowLength;
    p.levelOffsets[1] = static_cast<std::size_t>(levelLow) * rowLength;

    for (int v = 0; v < variants; ++v)
    {
        // pureAnalogFundamental's entries (v and band + 1 within their ranges).
        const Fundamental lo = fundamentals[static_cast<std::size_t>(v * bands + band)];
        const Fundamental hi = fundamentals[static_cast<std::size_t>(v * bands + band + 1)];
        p.cosine[v] = lo.cosine + (hi.cosine - lo.cosine) * p.pf;
        p.sine[v] = lo.sine + (hi.sine - lo.sine) * p.pf;
    }
    // Fades the third harmonic out as its own frequency goes from 0.40 to 0.46 of the sample rate.
    p.thirdLevel = std::clamp((0.46 - 3.0 * increment) / 0.06, 0.0, 1.0) * 0.28 * p.e;
    p.k = std::isfinite(colour) ? std::clamp(colour, 0.0f, 1.0f) : 0.0f;
    // Full gain up to increment 0.45, half at 0.47, silent from 0.49.
    p.gain = std::clamp((0.49 - increment) / 0.04, 0.0, 1.0) * 1.8213472;
    return p;
}

// PureAnalogLanes.cpp repeats these steps to give identical bits, so the order of operations and
// each float or double choice here must change in both places.
float pureAnalogRead(const PureAnalogPlan& p, double phase) noexcept
{
    if (!(phase >= 0.0 && phase < 1.0))
        phase = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
    const double scaled = phase * 512.0;
    // A tiny negative phase can wrap to exactly 1.0, giving scaled = 512. The cap then yields
    // column 511 with fraction 1, which reads the row's closing copy of its first sample.
    const int column = std::min(static_cast<int>(scaled), 511);
    const float fraction = static_cast<float>(scaled - column);
    const auto read = [&](const std::int16_t* row) {
        const std::int16_t* x = row + column;
        const float a = static_cast<float>(x[0]) * (1.0f / 32768.0f);
        const float b = static_cast<float>(x[1]) * (1.0f / 32768.0f);
        return a + (b - a) * fraction;
    };
    const auto pitched = [&](int v, std::size_t offset) {
        const float lower = read(p.rows[v][0] + offset);
        if (!(p.pf > 0.0))
            return static_cast<double>(lower);
        const float upper = read(p.rows[v][1] + offset);
        // The difference is taken in float and widened only for the product with pf.
        return lower + (upper - lower) * p.pf;
    };
    const auto levelBlended = [&](int v, std::size_t stepOffset) {
        const double high = pitched(v, stepOffset + p.levelOffsets[0]);
        if (p.singleLevel)
            return high;
        const double low = pitched(v, stepOffset + p.levelOffsets[1]);
        return p.lf > 0.0 ? low + (high - low) * p.lf : low;
    };
    const auto variant = [&](int v) {
        if (p.shape == SourceShape::sine)
        {
            const double g = p.cosine[v] * sourceSine(phase + 0.25) + p.sine[v] * sourceSine(phase);
            // The third harmonic reuses the fundamental's cosine and sine weights at three times
            // the phase.
            const double p3 = 3.0 * phase;
            const double g3 = p.cosine[v] * sourceSine(p3 + 0.25) + p.sine[v] * sourceSine(p3);
            return g + p.thirdLevel * g3;
        }
        const double base = levelBlended(v, p.stepOffsets[0]);
        // Position 1 of the triangle or saw has sf 0, so the unused step after it is not read.
        return p.sf > 0.0 ? base + (levelBlended(v, p.stepOffsets[1]) - base) * p.sf : base;
    };

    double w = 0.0;
    // At either end of the colour range only one variant is read.
    if (p.k >= 1.0f)
        w = variant(1);
    else
    {
        w = variant(0);
        if (p.k > 0.0f)
            w += (variant(1) - w) * p.k;
    }
    return static_cast<float>(p.gain * w);
}

float pureAnalogOscillatorSample(double phase, double increment, double sampleRate, SourceShape shape, float position,
                                 float colour, float levelScale) noexcept
{
    return pureAnalogRead(pureAnalogPlan(increment, sampleRate, shape, position, colour, levelScale), phase);
}
} // namespace tembra
