// Characteristic drive curves and their tables.
//
// Generation rule of the tabulated curves: level L of curve c is a static
// curve F_c evaluated at the input driven by 6 L dB, F_c(x 10^(0.3 L)). Each
// F_c is odd, 0 at 0, and its free constants are solved (by bisection, once,
// while the table is built) so that it passes through the curve's anchor
// values:
//   5  hard-knee saturator  F(x) = A u / (1 + |u|^n)^(1/n), u = b x, through
//      F(1) = 1.24402 and F(4) = 2.50610 at 0 dB and F(0.25) = 2.50561 at 24 dB;
//   6  sine folder          F(x) = A sin(w x), through F(2.25) = 2.73211 at
//      0 dB and 0.68318 at 6 dB (it folds back as the drive rises);
//   7  saturator with a slow droop  F(x) = A tanh(b x) - D tanh(x / 40),
//      through F(1) = 0.73361 at 0 dB, F(4) = 2.97651 at 6 dB and
//      F(0.25) = 2.97099 at 48 dB.
#include "engine/effects/CharacteristicDrive.h"

#include "engine/core/FiniteValue.h"
#include "engine/core/TableBuilds.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
const std::array<std::array<float, 9>, 7> characteristicDriveCompensation {{
    {-5.53056f, -8.662451f, -11.068651f, -12.870869f, -14.207178f, -15.138456f, -15.835518f, -16.332626f, -16.651735f},
    {-5.496016f, -9.427503f, -12.059353f, -13.561465f, -14.410837f, -14.913751f, -15.243296f, -15.462438f, -15.59826f},
    {-2.9393938f, -6.4886665f, -9.166303f, -11.085213f, -12.358303f, -13.098486f, -13.418668f, -13.431758f, -13.250668f},
    {-7.80163f, -10.626656f, -12.554859f, -13.781151f, -14.531985f, -15.00935f, -15.326869f, -15.508305f, -15.674745f},
    {-9.060081f, -11.162734f, -12.298595f, -12.808196f, -13.02167f, -13.147922f, -13.197084f, -13.276756f, -13.35467f},
    {-10.653949f, -11.909181f, -12.469888f, -12.742921f, -12.942f, -13.046869f, -13.150767f, -13.252346f, -13.329f},
    {-5.6331725f, -9.630218f, -12.293519f, -13.6938305f, -14.513067f, -14.967264f, -15.282934f, -15.484966f, -15.613086f},
}};

namespace
{
// Root of f in [lo, hi] (f changes sign there).
template <typename F>
double bisect(F&& f, double lo, double hi) noexcept
{
    const bool lowPositive = f(lo) > 0.0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((f(mid) > 0.0) == lowPositive)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

double levelGain(int level) noexcept
{
    return std::pow(10.0, 0.3 * level);
}

double kneeSaturator(double u, double n) noexcept
{
    return u / std::pow(1.0 + std::pow(std::fabs(u), n), 1.0 / n);
}

struct StaticCurves
{
    double a5 = 0, b5 = 0, n5 = 0;
    double a6 = 0, w6 = 0;
    double a7 = 0, b7 = 0, d7 = 0;

    StaticCurves() noexcept
    {
        // Curve 5: for an exponent n, b fits the 0 dB ratio and A the 0 dB
        // value at 1; n fits the 24 dB anchor.
        const auto fit5 = [](double n, double& a, double& b) noexcept {
            b = bisect([n](double bb) { return kneeSaturator(4.0 * bb, n) / kneeSaturator(bb, n) - 2.50610 / 1.24402; },
                       0.01, 3.0);
            a = 1.24402 / kneeSaturator(b, n);
        };
        n5 = bisect(
            [&](double n) {
                double a, b;
                fit5(n, a, b);
                return a * kneeSaturator(b * 0.25 * levelGain(4), n) - 2.50561;
            },
            2.0, 8.0);
        fit5(n5, a5, b5);

        // Curve 6: the ratio of the two anchors fixes w, then A.
        const double x6 = 2.25 * levelGain(1);
        w6 = bisect([x6](double w) { return 2.73211 * std::sin(w * x6) - 0.68318 * std::sin(w * 2.25); }, 0.5, 0.9);
        a6 = 2.73211 / std::sin(w6 * 2.25);

        // Curve 7: for a slope b, A and D solve the two lower anchors; b fits the 48 dB one.
        const auto fit7 = [](double b, double& a, double& d) noexcept {
            const double x1 = 1.0, x2 = 4.0 * levelGain(1);
            const double m11 = std::tanh(b * x1), m12 = -std::tanh(x1 / 40.0);
            const double m21 = std::tanh(b * x2), m22 = -std::tanh(x2 / 40.0);
            const double det = m11 * m22 - m12 * m21;
            a = (0.73361 * m22 - m12 * 2.97651) / det;
            d = (m11 * 2.97651 - m21 * 0.73361) / det;
        };
        b7 = bisect(
            [&](double b) {
                double a, d;
                fit7(b, a, d);
                const double x = 0.25 * levelGain(8);
                return a * std::tanh(b * x) - d * std::tanh(x / 40.0) - 2.97099;
            },
            0.2, 0.25);
        fit7(b7, a7, d7);
    }

    double value(int curve, double x) const noexcept
    {
        switch (curve)
        {
            case 5: return a5 * kneeSaturator(b5 * x, n5);
            case 6: return a6 * std::sin(w6 * x);
            default: return a7 * std::tanh(b7 * x) - d7 * std::tanh(x / 40.0);
        }
    }
};

void buildTable(CharacteristicDriveTable& table) noexcept
{
    countTableBuild();
    const StaticCurves curves;
    std::size_t k = 0;
    for (int curve = 5; curve <= 7; ++curve)
        for (int level = 0; level < characteristicDriveLevels; ++level)
        {
            const double g = levelGain(level);
            for (int p = 0; p < characteristicDrivePoints; ++p)
            {
                const double s = (p - 1024) / 1024.0;
                table[k++] = static_cast<float>(curves.value(curve, 4.0 * s * std::fabs(s) * g));
            }
        }
}

float sign(float x) noexcept
{
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}
} // namespace

const CharacteristicDriveTable& characteristicDriveCurves() noexcept
{
    static CharacteristicDriveTable table;
    static const bool built = (buildTable(table), true);
    (void) built;
    return table;
}

float characteristicDriveCompensationGain(int curve, float driveDb) noexcept
{
    const float d = isFiniteValue(driveDb) ? std::clamp(driveDb, 0.0f, 48.0f) : 0.0f;
    const float x = d / 6.0f;
    const int k = std::min(static_cast<int>(x), 7);
    const auto& row = characteristicDriveCompensation[static_cast<std::size_t>(std::clamp(curve, 1, 7) - 1)];
    const float g = exactLerp(row[static_cast<std::size_t>(k)], row[static_cast<std::size_t>(k + 1)], x - static_cast<float>(k));
    return std::pow(10.0f, g / 20.0f);
}

float characteristicDriveInputGain(float driveDb) noexcept
{
    const float drive = isFiniteValue(driveDb) ? std::clamp(driveDb, 0.0f, 48.0f) : 0.0f;
    return std::pow(10.0f, drive / 20.0f);
}

float characteristicDriveTransfer(float input, float driveDb, int curve) noexcept
{
    return characteristicDriveTransferAt(input, driveDb, curve <= 4 ? characteristicDriveInputGain(driveDb) : 0.0f, curve);
}

float characteristicDriveTransferAt(float input, float driveDb, float inputGain, int curve) noexcept
{
    if (!isFiniteValue(input))
        return 0.0f;
    input = std::clamp(input, -1.0e6f, 1.0e6f);
    const float drive = isFiniteValue(driveDb) ? std::clamp(driveDb, 0.0f, 48.0f) : 0.0f;
    if (curve < 2)
        curve = 1;

    if (curve <= 4)
    {
        const float x = input * inputGain;
        switch (curve)
        {
            case 1:
            {
                const float v = 0.3085438f * x;
                return 3.5809205f * v / (1.0f + std::fabs(v));
            }
            case 2:
            {
                const float v = 0.19948363f * x;
                const float a = std::fabs(v);
                if (a == 0.0f)
                    return 0.0f;
                const float m = std::min(a, 1.0f / a);
                return 2.9923348f * sign(v) * std::min(a, 1.0f) / std::pow(std::pow(m, 8.300921f) + 1.0f, 0.12046856f);
            }
            case 3:
            {
                const float v = std::clamp(0.099936284f * x, -1.0f, 1.0f);
                return 3.7740178f * (v - v * v * v / 3.0f);
            }
            default: return 3.0110228f * sign(x) * (1.0f - std::exp(-0.45866755f * std::fabs(x)));
        }
    }

    curve = std::min(curve, 7);
    const float f = std::clamp(input, -4.0f, 4.0f);
    const float s = sign(f) * std::sqrt(std::fabs(f) / 4.0f);
    const int i = std::min(static_cast<int>(1024.0f * s + 1024.0f), 2047);
    const float m = static_cast<float>(i - 1024) / 1024.0f;
    const float n = static_cast<float>(i - 1023) / 1024.0f;
    const float x0 = 4.0f * m * std::fabs(m), x1 = 4.0f * n * std::fabs(n);
    const float t = (f - x0) / (x1 - x0);
    const float L = drive / 6.0f;
    const int level = std::min(static_cast<int>(L), 7);
    const float w = L - static_cast<float>(level);
    const float lower = exactLerp(characteristicDrivePoint(curve, level, i), characteristicDrivePoint(curve, level, i + 1), t);
    const float upper =
        exactLerp(characteristicDrivePoint(curve, level + 1, i), characteristicDrivePoint(curve, level + 1, i + 1), t);
    return exactLerp(lower, upper, w);
}
} // namespace tembra
