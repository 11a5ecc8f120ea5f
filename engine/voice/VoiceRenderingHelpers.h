// Small pieces shared by the per-sample and the block rendering of a voice:
// clamps, the guarded accumulator, the source level law and the vector sculpt.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/filters/CharacterFilter.h"

namespace tembra::voice_rendering
{
constexpr float sqrtHalf = 0.70710677f;
constexpr std::array<float, 4> wobbleScale { 1.0f, -0.83f, 0.67f, -0.51f };

inline float clampTo(float v, float lo, float hi) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

// Adds v to an accumulator; a zero, denormal, infinite or NaN sum becomes 0.
inline void accumulateGuarded(float& accumulator, float v) noexcept
{
    const float sum = accumulator + v;
    const auto exponent = std::bit_cast<std::uint32_t>(sum) & 0x7f800000u;
    accumulator = (exponent == 0u || exponent == 0x7f800000u) ? 0.0f : sum;
}

// accumulateGuarded over n samples, four at a time where the compiler allows.
inline void accumulateGuardedBlock(float* accumulator, const float* v, int n) noexcept
{
    int i = 0;
#if defined(__GNUC__) || defined(__clang__)
    using Floats = float __attribute__((vector_size(16)));
    using Bits = std::uint32_t __attribute__((vector_size(16)));
    for (; i + 4 <= n; i += 4)
    {
        Floats a, b;
        std::memcpy(&a, accumulator + i, sizeof a);
        std::memcpy(&b, v + i, sizeof b);
        const Bits sum = std::bit_cast<Bits>(a + b);
        const Bits exponent = sum & 0x7f800000u;
        const Bits keep = (exponent != 0u) & (exponent != 0x7f800000u); // all ones where normal
        const Bits guarded = sum & keep;
        std::memcpy(accumulator + i, &guarded, sizeof guarded);
    }
#endif
    for (; i < n; ++i)
        accumulateGuarded(accumulator[i], v[i]);
}

inline bool isCircuitModel(FilterModel model) noexcept
{
    const int m = static_cast<int>(model);
    return m == 4 || m >= 7;
}

inline float vectorSculpt(float x, const std::array<float, 4>& w, float depth) noexcept
{
    const float c = std::clamp(x, -1.0f, 1.0f);
    const float t = std::clamp(1.8f * c, -1.0f, 1.0f);
    const float s1 = c * c * c;
    const float s2 = 1.5f * c - 0.5f * c * c * c;
    const float s3 = 1.5f * t - 0.5f * t * t * t;
    const float s4 = -c;
    return x + depth * (w[0] * (s1 - x) + w[1] * (s2 - x) + w[2] * (s3 - x) + w[3] * (s4 - x));
}

// Source level law: the square-root law (1) or the linear level with a
// modulation factor.
[[gnu::always_inline]] inline void sourceLevel(std::int32_t law, bool enabled, float smoothed, float modulation, float& level, float& factor) noexcept
{
    if (law == 1)
    {
        factor = 1.0f;
        if (!enabled || !std::isfinite(smoothed) || !std::isfinite(modulation))
        {
            level = 0.0f;
            return;
        }
        const float root = std::clamp(std::sqrt(std::clamp(smoothed, 0.0f, 1.0f)) + modulation, 0.0f, 1.0f);
        level = root * root;
        return;
    }
    level = smoothed;
    factor = std::isfinite(modulation) ? std::clamp(1.0f + modulation, 0.0f, 2.0f) : 1.0f;
}

// The amplitude stage's gain, then the output level when it is not 1.
inline void applyGainAndLevel(float& left, float& right, float gain, float outputLevel) noexcept
{
    left *= gain;
    right *= gain;
    if (outputLevel != 1.0f)
    {
        left *= outputLevel;
        right *= outputLevel;
    }
}
} // namespace tembra::voice_rendering
