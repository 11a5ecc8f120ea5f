// Bit-for-bit equality of samples, for block runs pinned to the per-sample
// path: a NaN equals the same NaN, -0 differs from +0.
#pragma once

#include <cstring>
#include <vector>

namespace tembra::test
{
inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}
} // namespace tembra::test
