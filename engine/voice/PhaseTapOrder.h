// Processing order of the four oscillators of a voice and the phase taps that
// survive cycle removal: bit j of taps[i] means oscillator i takes a phase
// input from oscillator j, so j must run before i.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct PhaseTapOrder
{
    std::array<std::int32_t, 4> order { 0, 1, 2, 3 };
    std::array<std::uint32_t, 4> taps {};
};

// [any] Drops every tap on a cycle (a self tap included) and orders the
// oscillators so that each runs after the ones it taps, lowest index first.
PhaseTapOrder orderPhaseTaps(std::array<std::uint32_t, 4> taps) noexcept;
} // namespace tembra
