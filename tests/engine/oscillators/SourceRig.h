// Shared by the oscillator tests: a source record as the synth parameter
// constructors fill it, and a few measurements of rendered signals.
#pragma once

#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace tembra::test
{
inline OscillatorSourceParameters sourceRecord(int engine, int shape = 0)
{
    OscillatorSourceParameters p {};
    p.engine = engine;
    p.sourceShape = shape;
    p.character = 0.35f;
    p.pitchScale = 4095;
    p.zadedResonatorResonance = 30.0f;
    p.tempoBpm = 120.0f;
    for (int k = 0; k < OscillatorSourceParameters::waveCircuitCount; ++k)
        p.waveCircuit[static_cast<std::size_t>(k)] = waveCircuitControls[static_cast<std::size_t>(k)].defaultValue;
    for (int k = 0; k < OscillatorSourceParameters::partialStructureCount; ++k)
        p.partialStructure[static_cast<std::size_t>(k)] = partialStructureControls[static_cast<std::size_t>(k)].defaultValue;
    return p;
}

// Frequency from the first and last rising zero crossings (linear interpolation).
inline double zeroCrossingFrequency(const std::vector<float>& x, double rate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
        }
    return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

// Amplitude of the component at `hz` (projection over whole periods).
inline double amplitudeAt(const std::vector<float>& x, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(a);
        im += x[i] * std::sin(a);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// n samples of a playing oscillator with the warps off.
inline std::vector<float> renderSource(Oscillator& osc, int n, float position = 0.0f, float modulationAmount = 0.0f)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    for (auto& y : out)
        y = osc.processSample(position, 0.0, OscWarpMode::off, 0.0f, modulationAmount, OscWarpMode::off, 0.0f, false);
    return out;
}
} // namespace tembra::test
