// The state-variable filter's step for two filters at once: filter A in lane
// 0 and filter B in lane 1 of one SSE vector (lanes 2 and 3 hold zero
// coefficients and states and are never read). Each lane does the scalar
// step's operations in the scalar order (svfKernel::step, modeOutput), so
// both give the same bits; a pair's run then issues one vector operation
// where it issued two scalar ones.
#pragma once

#include "engine/filters/FilterMode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define TEMBRA_SVF_LANES 1

namespace tembra::svfLanes
{
// The coefficients of two filters, lane by lane (lanes 2 and 3 zero).
struct Coefficients
{
    __m128 a1, a2, a3, k;
};

[[gnu::always_inline]] inline __m128 pair(float a, float b) noexcept
{
    return _mm_setr_ps(a, b, 0.0f, 0.0f);
}

[[gnu::always_inline]] inline Coefficients coefficients(float a1A, float a2A, float a3A, float kA, float a1B,
                                                        float a2B, float a3B, float kB) noexcept
{
    return { pair(a1A, a1B), pair(a2A, a2B), pair(a3A, a3B), pair(kA, kB) };
}

// svfKernel::step<RawStates> then modeOutput<Mode>, in each lane.
template <FilterMode Mode>
[[gnu::always_inline]] inline __m128 step(const Coefficients& c, __m128 x, __m128& ic1, __m128& ic2) noexcept
{
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 e = _mm_sub_ps(x, ic2);
    const __m128 band = _mm_add_ps(_mm_mul_ps(c.a1, ic1), _mm_mul_ps(c.a2, e));
    const __m128 low = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(c.a2, ic1)), _mm_mul_ps(c.a3, e));
    ic1 = _mm_sub_ps(_mm_mul_ps(two, band), ic1);
    ic2 = _mm_sub_ps(_mm_mul_ps(two, low), ic2);
    if constexpr (Mode == FilterMode::lowPass)
        return low;
    else if constexpr (Mode == FilterMode::highPass)
        return _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(c.k, band)), low);
    else if constexpr (Mode == FilterMode::bandPass)
        return band;
    else if constexpr (Mode == FilterMode::notch)
        return _mm_sub_ps(x, _mm_mul_ps(c.k, band));
    else
        return _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.5f), c.k)), band));
}

// Lanes 0 and 1 of a and of b: {a0, a1, b0, b1}.
[[gnu::always_inline]] inline __m128 lowHalves(__m128 a, __m128 b) noexcept
{
    return _mm_movelh_ps(a, b);
}

// Lanes 2 and 3 moved to lanes 0 and 1.
[[gnu::always_inline]] inline __m128 highHalf(__m128 v) noexcept
{
    return _mm_movehl_ps(v, v);
}
} // namespace tembra::svfLanes
#endif
