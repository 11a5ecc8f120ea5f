// Constant tables and laws of the partial structure.
//
// The 12 spectral profiles are level curves over the partials' log-frequency
// position x (0 = partial 1, 1 = partial 512), generated from one rule:
//     P_k(x) = 1 - sin^2(pi x) * (1 - h_k(x)),   P_k(0) = P_k(1) = 1 exactly,
// so every value lies in [0, 1] and each curve starts and ends at 1, with
//   h_0..h_5   = 0.5 + 0.5 cos(2 pi (k + 1) x)     combs of 1 to 6 teeth,
//   h_6..h_8   = exp(-((x - c) / 0.08)^2)           one formant at c = 0.3, 0.5, 0.7,
//   h_9        = 1 - x                              a falling slope,
//   h_10       = x                                  a rising slope,
//   h_11       = 1 at even eighths, 0.2 at odd ones  steps.
#include "engine/oscillators/sources/PartialLaw.h"

#include <numbers>

namespace tembra::partialLaw
{
namespace
{
double profileShape(int k, double x) noexcept
{
    if (k <= 5)
        return 0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * (k + 1) * x);
    if (k <= 8)
    {
        const double centre = 0.3 + 0.2 * (k - 6);
        const double z = (x - centre) / 0.08;
        return std::exp(-z * z);
    }
    if (k == 9)
        return 1.0 - x;
    if (k == 10)
        return x;
    return static_cast<int>(std::floor(8.0 * x)) % 2 == 0 ? 1.0 : 0.2;
}
} // namespace

const std::array<PartialShape, maxPartials>& partialShapes() noexcept
{
    static const std::array<PartialShape, maxPartials> shapes = [] {
        std::array<PartialShape, maxPartials> s {};
        for (int n = 1; n <= maxPartials; ++n)
            s[static_cast<std::size_t>(n - 1)] = shapeOf(n);
        return s;
    }();
    return shapes;
}

const std::array<float, profileCount * profileLength>& spectralProfileFunctions() noexcept
{
    static const std::array<float, profileCount * profileLength> profiles = [] {
        std::array<float, profileCount * profileLength> p {};
        for (int k = 0; k < profileCount; ++k)
            for (int j = 0; j < profileLength; ++j)
            {
                const double x = j / 1024.0;
                const double s = std::sin(std::numbers::pi * x);
                double v = 1.0 - s * s * (1.0 - profileShape(k, x));
                if (j == 0 || j == profileLength - 1)
                    v = 1.0;
                p[static_cast<std::size_t>(k * profileLength + j)] = static_cast<float>(std::clamp(v, 0.0, 1.0));
            }
        return p;
    }();
    return profiles;
}

double windowCurve(double x) noexcept
{
    static constexpr double c[13] = {0.34578380673,    -0.0863561072191, -0.463480021159,   0.137010625737,
                                     0.116900620228,   -0.0557786490126, 0.00236792848032,  0.00477511893389,
                                     -0.00169584148734, 0.000121434644708, 4.49493835009e-5, -0.000176233738295,
                                     4.39405488108e-5};
    double b1 = 0.0, b2 = 0.0;
    for (int k = 12; k >= 1; --k)
    {
        const double b0 = c[k] + 2.0 * x * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    return std::clamp(c[0] + x * b1 - b2, 0.0, 1.0);
}

double partialLevel(const float* c, int i, double amplitude, double pos, double tilt, AmplitudeOptions options) noexcept
{
    const int n = i + 1;
    const double T = amplitude * std::min(std::pow(n / std::max(static_cast<double>(c[tiltStart]), 1.0), tilt), 1.0);
    const double Q = n % 2 == 0 ? 1.0 - std::max(c[parity], 0.0f) : 1.0 + std::min(c[parity], 0.0f);
    const double t = profileFactor(c, pos);
    const bool gainWindow = c[windowMode] < 0.5f && c[windowGain] != 0.0f;
    if (!options.additiveWindowGain)
    {
        double g = t;
        if (gainWindow)
            g *= std::pow(10.0, c[windowGain] * windowValue(c, n) / 20.0);
        return Q * T * std::clamp(g, 0.0, 1.0);
    }
    const auto boost = [&](double X) {
        if (!gainWindow)
            return X;
        const double S = std::max(static_cast<double>(c[windowSize]), 1.0);
        if (n < std::round(c[windowPosition] - S / 2.0) || n >= std::round(c[windowPosition] + S / 2.0))
            return X;
        const double W = windowCurve(2.0 * (n - c[windowPosition]) / (S + 1.0));
        if (!(W > 0.0))
            return X;
        return std::clamp(X + amplitude * (std::pow(10.0, W * c[windowGain] / 20.0) - 1.0), 0.0,
                          std::min(1.122018454 * std::pow(static_cast<double>(n), -0.3), 1.0));
    };
    if (options.windowAfterProfile)
        return Q * boost(T * std::clamp(t, 0.0, 1.0));
    return Q * boost(T) * std::clamp(t, 0.0, 1.0);
}
} // namespace tembra::partialLaw
