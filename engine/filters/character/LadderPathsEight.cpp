// Character filter: eight plain ladders or "OTA 12" filters (four voices'
// pairs) stepped together in the eight lanes of one AVX2 vector.
#include "engine/filters/CharacterFilter.h"
#include "engine/core/LaneTanh8.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <algorithm>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace tembra
{
using namespace characterFilterDetail;

namespace
{
// Advances eight independent filters at once, one per 32-bit lane, through the same four-stage or
// two-stage recurrence as the scalar steps. Each run gathers coefficients and states from the
// filter objects, steps at most 64 samples into histories of the stages the outputs need, lets
// each lane's mode choose its output from them, and scatters the states back after the last
// sample. The objects therefore hold stale states while a run is under way, and the eight pointers
// must be distinct. The functions are compiled for AVX2, so the processor must support it before
// either run is called.
constexpr int eightLaneRun = 64; // samples a state history holds

// flush() in each lane.
[[gnu::always_inline]] inline __m256 flushEight(__m256 v) noexcept
{
    const __m256i b = _mm256_castps_si256(v);
    // The exponent field is moved up by one step so that one signed compare rejects both extremes:
    // 0 becomes 0x00800000, too small, and 255 wraps to 0x80000000, which is negative. Zeros,
    // denormals, infinities and NaNs end as +0.
    const __m256i e = _mm256_add_epi32(_mm256_and_si256(b, _mm256_set1_epi32(0x7f800000)), _mm256_set1_epi32(0x00800000));
    return _mm256_castsi256_ps(_mm256_and_si256(b, _mm256_cmpgt_epi32(e, _mm256_set1_epi32(0x00ffffff))));
}

[[gnu::always_inline]] inline __m256 eightAt(const float* const d[8], int j) noexcept
{
    return _mm256_setr_ps(d[0][j], d[1][j], d[2][j], d[3][j], d[4][j], d[5][j], d[6][j], d[7][j]);
}

// Lane i of the eight filters' values from their fields.
template <typename Field>
[[gnu::always_inline]] inline __m256 gatherEight(CharacterFilter* const f[8], Field field) noexcept
{
    // The aligned load needs a 32-byte boundary, hence the alignment of this buffer.
    alignas(32) float lanes[8];
    for (int i = 0; i < 8; ++i)
        lanes[i] = field(*f[i]);
    return _mm256_load_ps(lanes);
}

template <typename Field>
[[gnu::always_inline]] inline void scatterEight(CharacterFilter* const f[8], __m256 v, Field field) noexcept
{
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, v);
    // Writes through the reference that field returns, so an accessor passed here has to return
    // float& and not a copy.
    for (int i = 0; i < 8; ++i)
        field(*f[i]) = lanes[i];
}
} // namespace

void CharacterFilter::processLadderEight(CharacterFilter* const f[8], const float* const d[8], float* const y[8],
                                         int m) noexcept
{
    // processLadder on eight filters, one in each lane: the same operations
    // on the same operands in each lane (processLadderFour's), the library's
    // tanh bits.
    const __m256 G = gatherEight(f, [](CharacterFilter& c) -> float& { return c.poleCoefficient; });
    alignas(32) float resonances[8];
    for (int i = 0; i < 8; ++i)
        resonances[i] = 3.85f * f[i]->resonance;
    const __m256 k = _mm256_load_ps(resonances);
    __m256 s[4], t[3];
    for (std::size_t q = 0; q < 4; ++q)
        s[q] = gatherEight(f, [q](CharacterFilter& c) -> float& { return c.ladderStates[q]; });
    for (std::size_t q = 0; q < 3; ++q)
        t[q] = gatherEight(f, [q](CharacterFilter& c) -> float& { return c.ladderTanh[q]; });
    alignas(32) float second[eightLaneRun][8], fourth[eightLaneRun][8];
    for (int start = 0; start < m; start += eightLaneRun)
    {
        const int run = std::min(eightLaneRun, m - start);
        for (int j = 0; j < run; ++j)
        {
            // Has to come before s[3] is replaced at the end of the step, because the fourth stage
            // subtracts the tanh of the old state.
            const __m256 last = laneTanh8(s[3]);
            const __m256 a = laneTanh8(_mm256_sub_ps(eightAt(d, start + j), _mm256_mul_ps(k, s[3])));
            const __m256 y1 = _mm256_add_ps(s[0], _mm256_mul_ps(G, _mm256_sub_ps(a, t[0])));
            // The new tanh does double duty: it drives the next stage now and is the value this
            // stage subtracts on the next sample.
            t[0] = laneTanh8(y1);
            const __m256 y2 = _mm256_add_ps(s[1], _mm256_mul_ps(G, _mm256_sub_ps(t[0], t[1])));
            t[1] = laneTanh8(y2);
            const __m256 y3 = _mm256_add_ps(s[2], _mm256_mul_ps(G, _mm256_sub_ps(t[1], t[2])));
            t[2] = laneTanh8(y3);
            const __m256 y4 = _mm256_add_ps(s[3], _mm256_mul_ps(G, _mm256_sub_ps(t[2], last)));
            const __m256 ys[3] = { y1, y2, y3 };
            for (int q = 0; q < 3; ++q)
            {
                s[q] = flushEight(ys[q]);
                // Where the flush altered a state, the cached tanh is cleared to match the stored
                // zero. The unordered compare makes this hold for NaN lanes as well.
                t[q] = _mm256_andnot_ps(_mm256_cmp_ps(s[q], ys[q], _CMP_NEQ_UQ), t[q]);
            }
            s[3] = flushEight(y4);
            _mm256_store_ps(second[j], s[1]);
            _mm256_store_ps(fourth[j], s[3]);
        }
        // Mode and slope may differ from lane to lane, since the recurrence is common to them all
        // and only this selection depends on them.
        for (int i = 0; i < 8; ++i)
            writeLadderLane<8>(f[i]->mode, f[i]->slope24, i, d[i] + start, y[i] + start, run, second, fourth);
    }
    // The cached tanh values go back along with the states; a later scalar or lane step relies on
    // the two agreeing.
    for (std::size_t q = 0; q < 4; ++q)
        scatterEight(f, s[q], [q](CharacterFilter& c) -> float& { return c.ladderStates[q]; });
    for (std::size_t q = 0; q < 3; ++q)
        scatterEight(f, t[q], [q](CharacterFilter& c) -> float& { return c.ladderTanh[q]; });
}

void CharacterFilter::processOtaEight(CharacterFilter* const f[8], const float* const d[8], float* const y[8],
                                      int m) noexcept
{
    // processOTA on eight filters, one in each lane (see processLadderEight).
    const __m256 G = gatherEight(f, [](CharacterFilter& c) -> float& { return c.poleCoefficient; });
    alignas(32) float resonances[8];
    for (int i = 0; i < 8; ++i)
        resonances[i] = 1.85f * f[i]->resonance;
    const __m256 k = _mm256_load_ps(resonances), gain = _mm256_set1_ps(1.15f);
    __m256 s0 = gatherEight(f, [](CharacterFilter& c) -> float& { return c.otaStates[0]; });
    __m256 s1 = gatherEight(f, [](CharacterFilter& c) -> float& { return c.otaStates[1]; });
    alignas(32) float first[eightLaneRun][8], second[eightLaneRun][8];
    for (int start = 0; start < m; start += eightLaneRun)
    {
        const int run = std::min(eightLaneRun, m - start);
        for (int j = 0; j < run; ++j)
        {
            // The feedback reads s1 from the previous sample, so both states may be overwritten
            // only once y1 and y2 are formed.
            const __m256 a = laneTanh8(_mm256_sub_ps(eightAt(d, start + j), _mm256_mul_ps(k, s1)));
            const __m256 y1 = _mm256_add_ps(s0, _mm256_mul_ps(G, _mm256_sub_ps(a, s0)));
            const __m256 b = laneTanh8(_mm256_mul_ps(gain, y1));
            const __m256 y2 = _mm256_add_ps(s1, _mm256_mul_ps(G, _mm256_sub_ps(b, s1)));
            // y2 was computed from the unflushed y1, as in processOTA; flushing earlier could
            // change the result for a tiny or non-finite y1.
            s0 = flushEight(y1);
            s1 = flushEight(y2);
            _mm256_store_ps(first[j], s0);
            _mm256_store_ps(second[j], s1);
        }
        for (int i = 0; i < 8; ++i)
            writeOtaLane<8>(f[i]->mode, i, d[i] + start, y[i] + start, run, first, second);
    }
    // Only the two states go back, as this model keeps no tanh cache between samples.
    scatterEight(f, s0, [](CharacterFilter& c) -> float& { return c.otaStates[0]; });
    scatterEight(f, s1, [](CharacterFilter& c) -> float& { return c.otaStates[1]; });
}
} // namespace tembra

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
