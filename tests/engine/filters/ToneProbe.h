// Measures the steady-state gain (and phase) of a mono processor at one
// frequency: drives a sine, lets the processor settle, then projects the
// output onto sine and cosine over a whole number of periods.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>

namespace tembra::test
{
// The steady-state complex gain (level and phase) at one frequency.
template <typename Process>
std::complex<double> measureResponse(Process&& process, double frequency, double sampleRate, double amplitude = 0.25,
                                     int settleSamples = 24000)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    long n = 0;
    for (; n < settleSamples; ++n)
        process(static_cast<float>(amplitude * std::sin(w * static_cast<double>(n))));
    const double period = sampleRate / frequency;
    double cycles = std::ceil(8192.0 / period);
    // Pick a cycle count whose length is closest to a whole number of samples.
    double bestCycles = cycles, bestError = 1.0;
    for (double c = cycles; c < cycles + 64.0; c += 1.0)
    {
        const double len = c * period;
        const double err = std::fabs(len - std::round(len));
        if (err < bestError)
        {
            bestError = err;
            bestCycles = c;
        }
    }
    const long length = static_cast<long>(std::round(bestCycles * period));
    double s = 0.0, c = 0.0;
    for (long i = 0; i < length; ++i, ++n)
    {
        const double phase = w * static_cast<double>(n);
        const double y = process(static_cast<float>(amplitude * std::sin(phase)));
        s += y * std::sin(phase);
        c += y * std::cos(phase);
    }
    return 2.0 * std::complex<double>(s, c) / (static_cast<double>(length) * amplitude);
}

template <typename Process>
double measureGainDb(Process&& process, double frequency, double sampleRate, double amplitude = 0.25,
                     int settleSamples = 24000)
{
    const double gain = std::abs(measureResponse(process, frequency, sampleRate, amplitude, settleSamples));
    return 20.0 * std::log10(gain > 1e-12 ? gain : 1e-12);
}
} // namespace tembra::test
