// Small spectrum helpers shared by the oscillator tests.
#pragma once

#include "engine/core/Fft.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace tembra::test
{
// Magnitudes of bins 0..n/2 of n real samples (n a power of two), scaled so a
// full-scale sine of amplitude A reads A.
inline std::vector<double> tableSpectrum(const float* samples, int n)
{
    std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = samples[i];
    Fft(n).transform(x, false);
    std::vector<double> mags(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        mags[static_cast<std::size_t>(k)] = std::abs(x[static_cast<std::size_t>(k)]) * (k == 0 || k == n / 2 ? 1.0 : 2.0) / n;
    return mags;
}

// Power spectrum (bins 0..n/2) of a signal under a 4-term Blackman-Harris
// window; sidelobes sit below -92 dB.
inline std::vector<double> windowedPowerSpectrum(const std::vector<float>& signal)
{
    const int n = static_cast<int>(signal.size());
    std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = 2.0 * std::numbers::pi * i / n;
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        x[static_cast<std::size_t>(i)] = signal[static_cast<std::size_t>(i)] * w;
    }
    Fft(n).transform(x, false);
    std::vector<double> power(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        power[static_cast<std::size_t>(k)] = std::norm(x[static_cast<std::size_t>(k)]);
    return power;
}

// Share of the power that lies away from the harmonics of f (more than
// `guardBins` bins from every k f), as a ratio in dB. Aliases of a
// non-integer period land between the harmonics.
inline double inharmonicPowerDb(const std::vector<double>& power, double frequency, double sampleRate, int fftSize,
                                int guardBins = 6)
{
    double total = 0.0, inharmonic = 0.0;
    const double binHz = sampleRate / fftSize;
    for (std::size_t k = 1; k < power.size(); ++k)
    {
        total += power[k];
        const double hz = static_cast<double>(k) * binHz;
        const double nearest = std::round(hz / frequency) * frequency;
        if (std::abs(hz - nearest) > guardBins * binHz || nearest < frequency * 0.5)
            inharmonic += power[k];
    }
    return 10.0 * std::log10(inharmonic / total + 1e-300);
}
// Share of the power (bins 1..n/2) at or above `fraction` of the sample rate.
inline double powerShareAtOrAbove(const std::vector<double>& power, double fraction, double sampleRate, int fftSize)
{
    double total = 0.0, above = 0.0;
    for (std::size_t k = 1; k < power.size(); ++k)
    {
        total += power[k];
        if (static_cast<double>(k) * sampleRate / fftSize >= fraction * sampleRate)
            above += power[k];
    }
    return above / (total + 1e-300);
}
} // namespace tembra::test
