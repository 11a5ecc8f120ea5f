// The partial structure's laws, shared by the Spectrum partial core and the
// oscillator's own partial structure: partial shapes, spectral profiles,
// the window curve, the tilt, the cluster spacing and the partial ratio,
// and the amplitude and pan refresh of one partial. Internal to the
// oscillator's source files.
#pragma once

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/sources/WaveCircuitSteps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tembra::partialLaw
{
// The 38 controls by role (index into the record's partialStructure array).
enum Control : int
{
    partials = 0, limit = 1, ratio = 2, tiltStart = 3, tilt = 4, parity = 5, shapeA = 6, shapeB = 7, shapeMorph = 8,
    shapeDepth = 9, section = 10, windowMode = 11, windowPosition = 12, windowSize = 13, windowGain = 14,
    clusterSize = 15, clusterDensity = 16, clusters = 17, randomDepth = 18, randomRate = 19, periodicDepth = 20,
    periods = 21, ratioFm = 22, modRatio = 23, sourceLevel = 24, windowFm = 25, clusterPosition = 26, modCoarse = 27,
    modFine = 28, oddPan = 29, evenPan = 30, imaging = 31, keyFollow = 32, mixerLevel = 33, modTuning = 34, modHz = 35,
    tuneOffset = 36, modWave = 37,
};

inline constexpr int maxPartials = 512;
inline constexpr int profileCount = 12;
inline constexpr int profileLength = 1025;
inline constexpr float normalisation = 0.2420675f;

struct PartialShape
{
    double amplitude; // min(+2 dB * n^-0.6, 1)
    double position;  // log2(n) / 9
};

// [any] Built once per process (thread-safe); the oscillator's prepare forces both.
const std::array<PartialShape, maxPartials>& partialShapes() noexcept;
// The 12 spectral profiles, profile k at 1025 k (see PartialLaw.cpp for their rule).
const std::array<float, profileCount * profileLength>& spectralProfileFunctions() noexcept;

inline PartialShape shapeOf(int n) noexcept
{
    return {std::min(1.2589254118 * std::pow(static_cast<double>(n), -0.6), 1.0),
            std::log2(static_cast<double>(std::max(n, 1))) / 9.0};
}

// Profile k read at p in [0, 1].
inline double profileAt(int k, double p) noexcept
{
    const float* P = spectralProfileFunctions().data() + static_cast<std::size_t>(k) * profileLength;
    const int j = std::min(static_cast<int>(1024.0 * p), 1023);
    return P[j] + (1024.0 * p - j) * (P[j + 1] - P[j]);
}

// Window curve W(x): a skewed bell (Chebyshev series), clamped to [0, 1].
double windowCurve(double x) noexcept;

// Window value of partial n (0 outside the window).
inline double windowValue(const float* c, int n) noexcept
{
    const double d = n - c[windowPosition];
    const double S = std::max(static_cast<double>(c[windowSize]), 1.0);
    if (d < -S / 2.0 || d >= S / 2.0)
        return 0.0;
    return windowCurve(2.0 * d / (S + 1.0));
}

inline int roundedControl(float x) noexcept
{
    return static_cast<int>(std::round(x));
}

// Spacing index of partial i (0-based) under the cluster rules.
inline double spacingIndex(const float* c, int i, bool clusterTail) noexcept
{
    if (c[windowMode] < 0.5f)
        return i;
    const double dens = c[clusterDensity] / 100.0;
    const double z = std::max(static_cast<double>(c[clusterSize]), 1.0);
    const double z0 = std::floor(z);
    const double fz = z - z0;
    const auto m = [&](long long r) {
        const auto q0 = static_cast<long long>(z0);
        return (1.0 - fz) * static_cast<double>(r / q0) + fz * static_cast<double>(r / (q0 + 1));
    };
    if (clusterTail)
    {
        const long long O = roundedControl(c[clusterPosition]) - 1;
        const long long N = roundedControl(c[clusters]);
        const auto span = static_cast<long long>(z * static_cast<double>(N));
        const long long r = i - O;
        if (r < 0)
            return i;
        if (r < span)
            return i - (static_cast<double>(r) - m(r)) * dens;
        return i - static_cast<double>(span - N) * dens;
    }
    const double cpos = c[clusterPosition];
    const double n = i + 1.0;
    if (n >= cpos && n < cpos + c[clusters] * c[clusterSize])
    {
        const double r = n - cpos;
        return (cpos - 1.0) + r * (1.0 - dens) + m(static_cast<long long>(r)) * dens;
    }
    return i;
}

// Tilt exponent of |TILT| by its knots, signed.
inline double tiltExponent(float t) noexcept
{
    static constexpr double knots[5] = {0.0, 0.644, 1.914, 5.055, 48.0};
    const double q = std::min(4.0 * std::abs(t), 4.0);
    const int i = std::min(static_cast<int>(q), 3);
    const double e = knots[i] + (q - i) * (knots[i + 1] - knots[i]);
    return t < 0.0f ? -e : e;
}

// Profile factor t of a partial at log-frequency position pos.
inline double profileFactor(const float* c, double pos) noexcept
{
    const float depth = c[shapeDepth];
    if (depth == 0.0f)
        return 1.0;
    const double p = pos - c[section];
    double value = 1.0;
    if (p >= 0.0 && p <= 1.0)
    {
        const int a = std::clamp(roundedControl(c[shapeA]), 0, 11);
        const int b = std::clamp(roundedControl(c[shapeB]), 0, 11);
        const double mw = (c[shapeMorph] + 1.0) / 2.0;
        value = profileAt(a, p) * (1.0 - mw) + profileAt(b, p) * mw;
    }
    if (depth <= 1.0f)
        return 1.0 + depth * (value - 1.0);
    const double L = std::pow(depth - 1.0, 5.0);
    return std::clamp(value * (1.0 + 100.0 * L) - 35.0 * L, 0.0, 1.0);
}

// Modulator frequency in Hz for the carrier and note (-1 = none).
inline double modulatorHz(const float* c, double carrierHz, int note) noexcept
{
    const int tuning = roundedControl(c[modTuning]);
    const double cents = c[modCoarse] + c[modFine] / 100.0;
    if (tuning == 3)
        return carrierHz * c[modRatio];
    if (tuning == 2)
        return c[modHz];
    if (tuning == 1 && note >= 0)
        return 440.0 * std::exp2((note - 69 + cents) / 12.0);
    return carrierHz * std::exp2(cents / 12.0);
}

// Equal-power or linear pan of value m into mid and side gains.
inline void panGains(double m, bool linear, bool fundamental, float& mid, float& side) noexcept
{
    const double v = std::clamp(m, -1.0, 1.0);
    if (linear)
    {
        mid = 0.70710677f;
        side = fundamental ? 0.0f : static_cast<float>(-0.7071067811865476 * v);
        return;
    }
    const double theta = (v + 1.0) * 0.7853981633974483;
    mid = static_cast<float>((std::cos(theta) + std::sin(theta)) / 1.4142135623730951);
    side = static_cast<float>((std::cos(theta) - std::sin(theta)) / 1.4142135623730951);
}

// 24-bit hash value of x.
inline std::uint32_t r24(std::uint32_t x) noexcept
{
    return waveCircuit::lowbias32(x) >> 8;
}

// The amplitude law of partial i before the Nyquist fade and the count fade.
struct AmplitudeOptions
{
    bool additiveWindowGain = false;
    bool windowAfterProfile = false;
};
double partialLevel(const float* c, int i, double amplitude, double pos, double tilt, AmplitudeOptions options) noexcept;
} // namespace tembra::partialLaw
