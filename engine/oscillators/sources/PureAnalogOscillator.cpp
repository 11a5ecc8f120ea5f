// The Voltage engine's cycle table and its reader.
//
// Rule of the cycles (documented here because it is the data): step s of
// variant v, band b is the Fourier series
//     x(t) = A * sum over h = 1..2^L of 2 Re(C_h(s) H_v(h f_b) e^(i 2 pi h t))
// with f_b the band's recording pitch and
//   - triangle steps 0..32 (e = s / 32): a triangle falling from its peak at
//     t = 0, its rising part moving from half the cycle to 5 % of it
//     (k = 0.5 - 0.45 e), A = 0.518 (fundamental about 0.42 in cosine phase);
//   - saw steps 40..80 (e = (s - 40) / 40): a falling saw 1 - 2t plus an
//     octave saw at 0.3 e, A = 0.5;
//   - pulse steps 88..128 (e = (s - 88) / 40): a pulse of width
//     0.5 - 0.42 e with its mean removed, A = 0.45;
//   - the unused steps 33..39 and 81..87 repeat the nearest used step;
//   - H_v(f) = g_v / (1 + i f / c_v), the output stage of the variant:
//     c = 14 kHz, g = 1 for variant 0, c = 5 kHz, g = 1.04 for variant 1.
// Every term is a whole harmonic, so each row is DC-free; level L keeps
// harmonics up to 2^L. Samples are rounded to 16 bits at 2^-15.
#include "engine/oscillators/sources/PureAnalogOscillator.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/SourceShape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <vector>

namespace tembra
{
namespace
{
using namespace pureAnalog;
using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

std::array<std::int16_t, static_cast<std::size_t>(rows) * rowLength> table {};
std::array<Fundamental, variants * bands> fundamentals {};
std::once_flag built;

// Fourier coefficient C_h (x(t) = sum 2 Re(C_h e^(i 2 pi h t))) and level A of a step.
Complex stepCoefficient(int step, int h, double& amplitude) noexcept
{
    const double n = h;
    if (step <= 36)
    {
        const double e = std::min(step, 32) / 32.0;
        const double k = 0.5 - 0.45 * e; // rising part of the cycle
        amplitude = 0.518;
        // Derivative: slope -2/(1-k) falling from the peak over [0, 1-k), then rising 2/k.
        const double theta = 2.0 * pi * n * (1.0 - k);
        const Complex edge = 1.0 - std::polar(1.0, -theta);
        return edge * (2.0 / (k * (1.0 - k))) / (4.0 * pi * pi * n * n);
    }
    if (step <= 84)
    {
        const double e = std::clamp((step - 40) / 40.0, 0.0, 1.0);
        amplitude = 0.5;
        Complex c(0.0, -1.0 / (pi * n));
        if (h % 2 == 0)
            c += 0.3 * e * Complex(0.0, -1.0 / (pi * (n / 2.0)));
        return c;
    }
    const double e = std::clamp((step - 88) / 40.0, 0.0, 1.0);
    const double w = 0.5 - 0.42 * e;
    amplitude = 0.45;
    return 2.0 * (1.0 - std::polar(1.0, -2.0 * pi * n * w)) / Complex(0.0, 2.0 * pi * n);
}

Complex outputStage(int variant, double hz) noexcept
{
    const double corner = variant == 0 ? 14000.0 : 5000.0;
    const double gain = variant == 0 ? 1.0 : 1.04;
    return gain / Complex(1.0, hz / corner);
}

void build() noexcept
{
    // Basis rows cos and sin(2 pi h d / 512), h = 1..128: each harmonic is added
    // to the running sum with contiguous, vectorisable loops.
    constexpr int maxHarmonic = 1 << (levels - 1);
    static std::array<std::array<float, columns>, maxHarmonic> basisCos {}, basisSin {};
    for (int h = 1; h <= maxHarmonic; ++h)
        for (int d = 0; d < columns; ++d)
        {
            const double angle = 2.0 * pi * ((h * d) & (columns - 1)) / columns;
            basisCos[static_cast<std::size_t>(h - 1)][static_cast<std::size_t>(d)] = static_cast<float>(std::cos(angle));
            basisSin[static_cast<std::size_t>(h - 1)][static_cast<std::size_t>(d)] = static_cast<float>(std::sin(angle));
        }
    std::array<float, columns> sum {};
    for (int v = 0; v < variants; ++v)
        for (int b = 0; b < bands; ++b)
            for (int s = 0; s < steps; ++s)
            {
                sum.fill(0.0f);
                int h = 1;
                for (int level = 0; level < levels; ++level)
                {
                    for (; h <= (1 << level); ++h)
                    {
                        double amplitude = 0.0;
                        const Complex ideal = stepCoefficient(s, h, amplitude);
                        const Complex c = ideal * outputStage(v, h * bandPitches[b]) * (2.0 * amplitude);
                        // 2 Re(C e^(i phi)) = 2 (Re C cos phi - Im C sin phi)
                        const float re = static_cast<float>(c.real()), im = static_cast<float>(c.imag());
                        const float* cs = basisCos[static_cast<std::size_t>(h - 1)].data();
                        const float* sn = basisSin[static_cast<std::size_t>(h - 1)].data();
                        for (int d = 0; d < columns; ++d)
                            sum[static_cast<std::size_t>(d)] += re * cs[d] - im * sn[d];
                    }
                    std::int16_t* row = table.data() + static_cast<std::size_t>(rowIndex(v, b, s, level)) * rowLength;
                    for (int d = 0; d < columns; ++d)
                    {
                        const float q = std::round(sum[static_cast<std::size_t>(d)] * 32768.0f);
                        row[d] = static_cast<std::int16_t>(std::clamp(q, -32768.0f, 32767.0f));
                    }
                    row[columns] = row[0];
                }
            }

    // Fundamentals of the triangle rows, read through the shared sine table.
    for (int v = 0; v < variants; ++v)
        for (int b = 0; b < bands; ++b)
        {
            const std::int16_t* x = table.data() + static_cast<std::size_t>(rowIndex(v, b, 0, 0)) * rowLength;
            double a = 0.0, q = 0.0;
            for (int d = 0; d < columns; ++d)
            {
                a += x[d] * std::ldexp(1.0, -23) * sourceSine(d / 512.0 + 0.25);
                q += x[d] * std::ldexp(1.0, -23) * sourceSine(d / 512.0);
            }
            fundamentals[static_cast<std::size_t>(v * bands + b)] = {static_cast<float>(a), static_cast<float>(q)};
        }
}

} // namespace

void preparePureAnalogTables() noexcept
{
    std::call_once(built, build);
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

PureAnalogPlan pureAnalogPlan(double increment, double sampleRate, SourceShape shape, float position, float colour,
                              float levelScale) noexcept
{
    PureAnalogPlan p {};
    p.shape = shape;
    p.increment = increment;
    p.e = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;

    const double f = increment * sampleRate;
    const int band = f < bandPitches[1] ? 0 : (f < bandPitches[2] ? 1 : 2);
    p.pf = std::clamp((f - bandPitches[band]) / (bandPitches[band + 1] - bandPitches[band]), 0.0, 1.0);

    int exponent = 0;
    const double o = std::frexp(0.45 / std::max(increment * levelScale, 1.0e-12), &exponent);
    const int levelHigh = exponent <= 0 ? 0 : std::min(exponent, 8) - 1;
    const int levelLow = std::max(levelHigh, 1) - 1;
    p.lf = exponent > 8 ? 1.0 : 2.0 * o - 1.0;
    p.singleLevel = levelHigh == levelLow || p.lf >= 1.0;

    double u = 32.0 * p.e;
    if (shape == SourceShape::saw)
        u = 40.0 + 40.0 * p.e;
    else if (shape == SourceShape::pulse)
        u = 88.0 + 39.9921875 * p.e;
    if (u > 127.0)
        u = (u - 127.0) / 0.9921875 + 127.0;
    const int step = std::clamp(static_cast<int>(u), 0, 128);
    const int next = std::min(step, 127) + 1;
    p.sf = u - step;

    for (int v = 0; v < variants; ++v)
        for (int b = 0; b < 2; ++b)
            p.rows[v][b] = table.data() + static_cast<std::size_t>(rowIndex(v, band + b, 0, 0)) * rowLength;
    p.stepOffsets[0] = static_cast<std::size_t>(step) * levels * rowLength;
    p.stepOffsets[1] = static_cast<std::size_t>(next) * levels * rowLength;
    p.levelOffsets[0] = static_cast<std::size_t>(levelHigh) * rowLength;
    p.levelOffsets[1] = static_cast<std::size_t>(levelLow) * rowLength;

    for (int v = 0; v < variants; ++v)
    {
        const Fundamental lo = pureAnalogFundamental(v, band);
        const Fundamental hi = pureAnalogFundamental(v, band + 1);
        p.cosine[v] = lo.cosine + (hi.cosine - lo.cosine) * p.pf;
        p.sine[v] = lo.sine + (hi.sine - lo.sine) * p.pf;
    }
    p.thirdLevel = std::clamp((0.46 - 3.0 * increment) / 0.06, 0.0, 1.0) * 0.28 * p.e;
    p.k = std::isfinite(colour) ? std::clamp(colour, 0.0f, 1.0f) : 0.0f;
    p.gain = std::clamp((0.49 - increment) / 0.04, 0.0, 1.0) * 1.8213472;
    return p;
}

float pureAnalogRead(const PureAnalogPlan& p, double phase) noexcept
{
    if (!(phase >= 0.0 && phase < 1.0))
        phase = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
    const double scaled = phase * 512.0;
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
            const double p3 = 3.0 * phase;
            const double g3 = p.cosine[v] * sourceSine(p3 + 0.25) + p.sine[v] * sourceSine(p3);
            return g + p.thirdLevel * g3;
        }
        const double base = levelBlended(v, p.stepOffsets[0]);
        return p.sf > 0.0 ? base + (levelBlended(v, p.stepOffsets[1]) - base) * p.sf : base;
    };

    double w = 0.0;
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
