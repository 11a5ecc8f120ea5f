// Small-signal (linearised) responses of the character filter's models, written
// independently of the engine code from the models' equations, so measured
// gains can be checked against them.
#pragma once

#include <complex>
#include <numbers>

namespace tembra::test
{
using cd = std::complex<double>;

inline cd unitDelay(double f, double rate)
{
    return std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
}

// Trapezoidal (TPT) one-pole low-pass with g = tan(pi fc / rate).
inline cd tptLowPass(double g, cd zi)
{
    return g * (1.0 + zi) / ((1.0 + g) + (g - 1.0) * zi);
}

// Analog second-order sections through the prewarped bilinear map.
inline cd bilinearS(double f, double cutoff, double rate)
{
    return cd(0.0, std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * cutoff / rate));
}

// Explicit one-pole y += G (x - y) (the ladder and OTA stages).
inline cd explicitOnePole(double G, cd zi)
{
    return G / (1.0 - (1.0 - G) * zi);
}

inline double toDb(cd h)
{
    return 20.0 * std::log10(std::max(std::abs(h), 1e-12));
}
} // namespace tembra::test
