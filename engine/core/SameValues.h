#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace tembra
{
// a == b for arrays of floats (NaN never equal, zeros of either sign equal),
// every element compared without an early exit so that the loop vectorises.
template <std::size_t N>
bool sameValues(const std::array<float, N>& a, const std::array<float, N>& b) noexcept
{
    int unequal = 0;
    for (std::size_t i = 0; i < N; ++i)
        unequal |= static_cast<int>(!(a[i] == b[i]));
    return unequal == 0;
}

// The same for arrays of float arrays (taken flat).
template <std::size_t N, std::size_t M>
bool sameValues(const std::array<std::array<float, M>, N>& a, const std::array<std::array<float, M>, N>& b) noexcept
{
    static_assert(sizeof a == N * M * sizeof(float));
    std::array<float, N * M> x, y;
    std::memcpy(x.data(), a.data(), sizeof a);
    std::memcpy(y.data(), b.data(), sizeof b);
    return sameValues(x, y);
}
} // namespace tembra
