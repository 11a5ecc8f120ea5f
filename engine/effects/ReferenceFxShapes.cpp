// Generation rule of the drive shapers' transfer curves.
//
// Every curve has slope 0.5 x (1 + 7 d) at input 0 unless stated otherwise
// (d = curve / 8). Shapes 1, 6, 10 and 13 are anchored on measured points
// (inputs -3, -1.5, -0.375, 0, 0.375, 1.5, 3) joined by monotone cubic
// Hermite interpolation; the others are closed forms:
//   1 soft limit (measured at drive 0 and 1, blended between)
//   2 tanh to 0.9            3 smooth hard clip to 0.8
//   4 asymmetric tanh (0.95 up, 0.45 down)
//   5 sine fold to 0.8       6 wide soft limit, input scaled by 1 + 3 d
//   7 tanh scaled by d (silent at drive 0)
//   8 asymmetric: rational up to 1.2, tanh down to 0.3
//   9 biased tanh (bias 0.6, slope restored)
//  10 inverted full-wave rectifier, input scaled by 1 + 3 d
//  11 cubic soft clip to 1   12 exponential diode (1 up, 0.25 down)
//  13 asymmetric foldback, the same at every drive
//  14 arctangent to 0.9      15 sine fold with third harmonic
//  16 fourth-order soft knee to 0.85
#include "engine/effects/ReferenceFxShapes.h"

#include "engine/core/TableBuilds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
namespace
{
constexpr double anchorInputs[7] = {-3.0, -1.5, -0.375, 0.0, 0.375, 1.5, 3.0};

struct Anchors
{
    double y[7];
};

constexpr Anchors shape1Soft {{-0.8251, -0.7499, -0.1875, 0.0, 0.1875, 0.7499, 0.8251}};
constexpr Anchors shape1Hard {{-0.8148, -0.8139, -0.7851, 0.0, 0.8056, 0.8344, 0.8353}};
constexpr Anchors shape6 {{-1.4763, -0.7499, -0.1875, 0.0, 0.1875, 0.7499, 1.4997}};
constexpr Anchors shape10 {{-0.8241, -0.7489, -0.1865, 0.0, -0.1865, -0.7489, -0.8241}};
constexpr Anchors shape13 {{-1.2163, -0.8345, -0.1826, 0.0, 0.1676, 0.5923, 0.4301}};

// Monotone cubic Hermite interpolation (Fritsch-Carlson) through the anchors;
// inputs outside -3..3 are clamped.
double hermite(const Anchors& a, double x) noexcept
{
    x = std::clamp(x, -3.0, 3.0);
    double slope[6], tangent[7];
    for (int i = 0; i < 6; ++i)
        slope[i] = (a.y[i + 1] - a.y[i]) / (anchorInputs[i + 1] - anchorInputs[i]);
    tangent[0] = slope[0];
    tangent[6] = slope[5];
    for (int i = 1; i < 6; ++i)
        tangent[i] = (slope[i - 1] * slope[i] <= 0.0) ? 0.0 : 2.0 / (1.0 / slope[i - 1] + 1.0 / slope[i]);
    int i = 0;
    while (i < 5 && x > anchorInputs[i + 1])
        ++i;
    const double h = anchorInputs[i + 1] - anchorInputs[i];
    const double t = (x - anchorInputs[i]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * a.y[i] + (t3 - 2 * t2 + t) * h * tangent[i] + (-2 * t3 + 3 * t2) * a.y[i + 1]
           + (t3 - t2) * h * tangent[i + 1];
}

double generate(int shape, int curve, double x) noexcept
{
    const double d = curve / 8.0;
    const double u = 0.5 * (1.0 + 7.0 * d) * x; // the driven input, slope 0.5 at drive 0
    using S = DriveShape;
    switch (static_cast<DriveShape>(shape))
    {
        case S::softLimit: return hermite(shape1Soft, x) + d * (hermite(shape1Hard, x) - hermite(shape1Soft, x));
        case S::tanh: return 0.9 * std::tanh(u / 0.9);
        case S::smoothHardClip: return u / std::pow(1.0 + std::pow(std::fabs(u / 0.8), 8.0), 0.125);
        case S::asymmetricTanh: return u >= 0.0 ? 0.95 * std::tanh(u / 0.95) : 0.45 * std::tanh(u / 0.45);
        case S::sineFold: return 0.8 * std::sin(u / 0.8);
        case S::wideSoftLimit: return hermite(shape6, x * (1.0 + 3.0 * d));
        case S::scaledTanh: return d * 0.8 * std::tanh(u / 0.8);
        case S::asymmetricRational: return u >= 0.0 ? u / (1.0 + u / 1.2) : 0.3 * std::tanh(u / 0.3);
        case S::biasedTanh:
        {
            const double b = 0.6, tb = std::tanh(b);
            return (std::tanh(u + b) - tb) / (1.0 - tb * tb);
        }
        case S::invertedRectifier: return hermite(shape10, x * (1.0 + 3.0 * d));
        case S::cubicSoftClip:
        {
            if (std::fabs(u) >= 1.5)
                return u < 0.0 ? -1.0 : 1.0;
            return u - u * u * u / 6.75;
        }
        case S::exponentialDiode: return u >= 0.0 ? 1.0 - std::exp(-u) : -0.25 * (1.0 - std::exp(u / 0.25));
        case S::asymmetricFoldback: return hermite(shape13, x);
        case S::arctangent: return 0.9 * (2.0 / std::numbers::pi) * std::atan(u * std::numbers::pi / (2.0 * 0.9));
        case S::harmonicSineFold:
        {
            const double v = u / 0.7;
            return 0.7 * (std::sin(v) + 0.15 * std::sin(3.0 * v)) / 1.45;
        }
        default: return u / std::pow(1.0 + std::pow(u / 0.85, 4.0), 0.25); // S::softKnee
    }
}
} // namespace

const ReferenceFxShapeTable& referenceFxShapes() noexcept
{
    static const ReferenceFxShapeTable table = [] {
        countTableBuild();
        ReferenceFxShapeTable t {};
        std::size_t n = 0;
        for (int shape = 1; shape <= referenceFxShapeCount; ++shape)
            for (int curve = 0; curve < referenceFxCurveCount; ++curve)
                for (int i = 0; i < referenceFxCurvePoints; ++i)
                {
                    const double x = i == 512 ? 0.0 : -3.0 + 6.0 * i / 1024.0;
                    t[n++] = i == 512 ? 0.0f : static_cast<float>(generate(shape, curve, x));
                }
        return t;
    }();
    return table;
}

float referenceFxShapeValue(int shape, double x, double drive) noexcept
{
    shape = std::clamp(shape, 0, referenceFxShapeCount - 1);
    const double u = std::clamp(drive, 0.0, 1.0) * 8.0;
    const int k = std::min(static_cast<int>(u), 7);
    const double p = ((x >= -3.0 ? std::min(x, 3.0) : -3.0) + 3.0) * 170.66667;
    const int i = std::min(static_cast<int>(p), 1023);
    const double fi = p - i, fk = u - k;
    auto onCurve = [&](int curve) {
        const double a = referenceFxShapePoint(shape, curve, i), b = referenceFxShapePoint(shape, curve, i + 1);
        return a + fi * (b - a);
    };
    const double c0 = onCurve(k), c1 = onCurve(k + 1);
    return static_cast<float>(c0 + fk * (c1 - c0));
}
} // namespace tembra
