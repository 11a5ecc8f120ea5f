// The cutoff law's kept values: powers of two kept with their arguments, and
// what one filter side's law needs besides its knob. The voice keeps them
// between control blocks so a block that only moves a cutoff retunes cheaply.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tembra
{
// The powers of two of a pair's cutoff law, each kept with the bits of its
// argument: a gliding cutoff moves only the knob's.
struct PowerOfTwo
{
    std::uint64_t argumentBits = 0; // +0, whose power is 1
    double value = 1.0;
    double operator()(double argument) noexcept
    {
        const auto bits = std::bit_cast<std::uint64_t>(argument);
        if (bits != argumentBits)
        {
            argumentBits = bits;
            value = std::exp2(argument);
        }
        return value;
    }
};
// log2(numerator / denominator) kept with the bits of both arguments.
struct Log2OfRatio
{
    std::uint64_t numeratorBits = 0, denominatorBits = 0;
    double value = std::numeric_limits<double>::quiet_NaN(); // 0 / 0
    double operator()(double numerator, double denominator) noexcept
    {
        const auto n = std::bit_cast<std::uint64_t>(numerator);
        const auto d = std::bit_cast<std::uint64_t>(denominator);
        if (n != numeratorBits || d != denominatorBits)
        {
            numeratorBits = n;
            denominatorBits = d;
            value = std::log2(numerator / denominator);
        }
        return value;
    }
};
struct FilterPairPowers
{
    std::array<PowerOfTwo, 2> knob, offset, spread, vectorFrequency;
};
// What the cutoff law of one filter side needs besides its knob, as the
// last configuration of the pair derived it.
struct FilterSidePlan
{
    double reference = 0.0;   // manual reference frequency, Hz
    double fixedF0 = 0.0;     // vector or comb design frequency, Hz
    double keyTracking = 0.0; // key tracking, semitones
    double offsetPower = 1.0; // 2^((key tracking + cutoff modulation) / 12)
    double spreadPower = 1.0; // 2^(stereo spread / 24)
    float contour = 0.0f;
    float resonance = 0.0f;
    bool referenceMode = false, fixedF0Used = false, spreadOn = false, graphic = false, followsFormants = false;
    // The side's last retune: the bits of its knob, its cutoff modulation and
    // the both-filters cutoff, and the centre they gave. The side's filters
    // hold that tuning until a configuration or a reset.
    bool tuned = false;
    float tunedKnob = 0.0f, tunedModulation = 0.0f, tunedBoth = 0.0f, tunedCentre = 0.0f;
    // Reference mode's bend: the logarithms that move only with the end, the
    // reference or the centre before the bend (not with the knob), and the
    // knob's octaves from the reference (not with the cutoff modulation).
    Log2OfRatio bendSpan, bendReach, knobOctaves;
};
} // namespace tembra
