// Finite-value tests by the exponent field, safe without relying on compiler
// flags; on their own for code that checks values but runs no DSP.
#pragma once

#include <bit>
#include <cstdint>

namespace tembra
{
// [any] True when x is neither infinite nor NaN.
inline bool isFiniteValue(float x) noexcept
{
    return (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) != 0x7f800000u;
}

inline bool isFiniteValue(double x) noexcept
{
    return (std::bit_cast<std::uint64_t>(x) & 0x7ff0000000000000ull) != 0x7ff0000000000000ull;
}
} // namespace tembra
