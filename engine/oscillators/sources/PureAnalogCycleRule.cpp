// The Voltage engine's cycle table.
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
#include "engine/oscillators/sources/PureAnalogCycleRule.h"

#include "engine/oscillators/sources/PureAnalogOscillator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace tembra
{
namespace
{
using namespace pureAnalog;
using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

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

} // namespace

void buildPureAnalogCycles(std::span<std::int16_t> table) noexcept
{
    if (table.size() != static_cast<std::size_t>(rows) * rowLength)
        return;

    // Basis rows cos and sin(2 pi h d / 512), h = 1..128: each harmonic is added
    // to the running sum with contiguous, vectorisable loops.
    constexpr int maxHarmonic = 1 << (levels - 1);
    std::vector<std::array<float, columns>> basisCos(maxHarmonic), basisSin(maxHarmonic);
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
}
} // namespace tembra
