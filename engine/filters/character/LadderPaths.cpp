// Character filter: the transistor ladder and the two-pole OTA models.
#include "engine/filters/CharacterFilter.h"
#include "engine/core/LaneTanh.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

// Steps two nonlinear low-pass filters, one of four stages and one of two, and forms the other
// responses by subtracting stage outputs from the driven input or from each other. The scalar
// steps processLadder and processOTA define the arithmetic. The lane versions load two or four
// filters into vector lanes, step up to 64 samples at a time into stage histories, write each
// lane's output from those, and store the states back at the end. They read coefficients once at
// the start, so a retune takes effect only between calls.
void CharacterFilter::setLadderCircuit(bool flag) noexcept
{
    // A repeated call with the same value leaves a running filter alone; the reset and the declick
    // below follow only a real change.
    if (flag == ladderCircuitEnabled)
        return;
    ladderCircuitEnabled = flag;
    spectrumLadder.reset();
    ladderMatchCountdown = 0;
    raiseDeclick();
}

float CharacterFilter::processLadder(float d) noexcept
{
    const float G = poleCoefficient;
    const float r = resonance;
    auto& s = ladderStates;
    auto& t = ladderTanh;
    // The feedback uses the last stage's state from the previous sample, so no implicit loop has
    // to be solved. With G 0.5, resonance 0, cleared states and d = 1, a is about 0.762 and y1 to
    // y4 come out near 0.381, 0.182, 0.090 and 0.045.
    const float a = std::tanh(d - 3.85f * r * s[3]);
    // t[i] still holds the tanh of s[i] from the previous sample, so a stage needs just one new
    // tanh, which also serves as the next stage's input.
    const float y1 = s[0] + G * (a - t[0]);
    t[0] = std::tanh(y1);
    const float y2 = s[1] + G * (t[0] - t[1]);
    t[1] = std::tanh(y2);
    const float y3 = s[2] + G * (t[1] - t[2]);
    t[2] = std::tanh(y3);
    // The fourth stage has no cached tanh. It must be taken from the old s[3], before the flushed
    // y4 replaces it.
    const float y4 = s[3] + G * (t[2] - std::tanh(s[3]));
    const float ys[3] = {y1, y2, y3};
    for (size_t i = 0; i < 3; ++i)
    {
        s[i] = flush(ys[i]);
        // The cache must stay the tanh of the stored state. Where flush changed the value to zero,
        // the matching tanh is zero as well.
        if (s[i] != ys[i])
            t[i] = 0.0f;
    }
    s[3] = flush(y4);
    // For the worked values above, the 24 dB low-pass gives 0.045, the high-pass 0.955 and the
    // band-pass 0.137. Modes without a case pass d through, although the states have still
    // advanced.
    switch (mode)
    {
        case FilterMode::lowPass: return slope24 ? s[3] : s[1];
        case FilterMode::highPass: return d - s[3];
        case FilterMode::bandPass: return s[1] - s[3];
        default: return d;
    }
}

namespace
{
// flush() in each lane.
[[gnu::always_inline]] inline __m128 flushFour(__m128 v) noexcept
{
    const __m128i b = _mm_castps_si128(v);
    // Adding one exponent step lets a single signed compare catch both ends. Exponent 0 (zero,
    // denormals) gives 0x00800000 and fails, exponent 1 gives 0x01000000 and passes, and exponent
    // 255 (infinity, NaN) wraps to a negative number and fails. Failing lanes become +0.
    const __m128i e = _mm_add_epi32(_mm_and_si128(b, _mm_set1_epi32(0x7f800000)), _mm_set1_epi32(0x00800000));
    return _mm_castsi128_ps(_mm_and_si128(b, _mm_cmpgt_epi32(e, _mm_set1_epi32(0x00ffffff))));
}

[[gnu::always_inline]] inline __m128 fourAt(const float* const d[4], int j) noexcept
{
    return _mm_setr_ps(d[0][j], d[1][j], d[2][j], d[3][j]);
}

constexpr int planeRun = 64; // samples a state history holds

// processLadder's four stages after the input's tanh `a`, `last` the tanh of
// the last stage's state: the scalar step's operations in each lane.
[[gnu::always_inline]] inline void ladderStagesFour(__m128 G, __m128 a, __m128 last, __m128 (&s)[4],
                                                    __m128 (&t)[3]) noexcept
{
    const __m128 y1 = _mm_add_ps(s[0], _mm_mul_ps(G, _mm_sub_ps(a, t[0])));
    t[0] = laneTanh(y1);
    const __m128 y2 = _mm_add_ps(s[1], _mm_mul_ps(G, _mm_sub_ps(t[0], t[1])));
    t[1] = laneTanh(y2);
    const __m128 y3 = _mm_add_ps(s[2], _mm_mul_ps(G, _mm_sub_ps(t[1], t[2])));
    t[2] = laneTanh(y3);
    const __m128 y4 = _mm_add_ps(s[3], _mm_mul_ps(G, _mm_sub_ps(t[2], last)));
    const __m128 ys[3] = { y1, y2, y3 };
    for (int q = 0; q < 3; ++q)
    {
        s[q] = flushFour(ys[q]);
        // Not-equal is also true for a NaN, so a lane whose state was flushed from NaN gets its
        // cached tanh cleared too.
        t[q] = _mm_andnot_ps(_mm_cmpneq_ps(s[q], ys[q]), t[q]);
    }
    s[3] = flushFour(y4);
}

} // namespace

void CharacterFilter::processLadderPairRun(CharacterFilter& left, CharacterFilter& right, const float* dL,
                                           const float* dR, float* yL, float* yR, int m) noexcept
{
    // processLadder on both sides, left in lane 0 and right in lane 1 (lanes
    // 2 and 3 take the tanh of the last stage beside the input's); the same
    // operations on the same operands in each lane, the library's tanh bits.
    const __m128 G = _mm_setr_ps(left.poleCoefficient, right.poleCoefficient, 0.0f, 0.0f);
    // The scalar step groups its product as (3.85f * r) * s[3], so computing the first factor
    // ahead keeps the same rounding.
    const __m128 k = _mm_setr_ps(3.85f * left.resonance, 3.85f * right.resonance, 0.0f, 0.0f);
    __m128 s[4], t[3];
    for (std::size_t q = 0; q < 4; ++q)
        s[q] = _mm_setr_ps(left.ladderStates[q], right.ladderStates[q], 0.0f, 0.0f);
    for (std::size_t q = 0; q < 3; ++q)
        t[q] = _mm_setr_ps(left.ladderTanh[q], right.ladderTanh[q], 0.0f, 0.0f);
    alignas(16) float second[planeRun][4], fourth[planeRun][4];
    const CharacterFilter* const side[2] = { &left, &right };
    const float* const in[2] = { dL, dR };
    float* const out[2] = { yL, yR };
    for (int start = 0; start < m; start += planeRun)
    {
        const int run = std::min(planeRun, m - start);
        for (int j = 0; j < run; ++j)
        {
            const __m128 dv = _mm_setr_ps(dL[start + j], dR[start + j], 0.0f, 0.0f);
            // Lanes 0 and 1 take the two driven inputs less feedback, lanes 2 and 3 the two old
            // s[3] values, so one laneTanh call serves both sides. G is zero in the upper lanes,
            // which keeps their states at zero.
            const __m128 both = laneTanh(_mm_movelh_ps(_mm_sub_ps(dv, _mm_mul_ps(k, s[3])), s[3]));
            const __m128 last = _mm_movehl_ps(both, both);
            ladderStagesFour(G, both, last, s, t);
            _mm_store_ps(second[j], s[1]);
            _mm_store_ps(fourth[j], s[3]);
        }
        // The outputs need only stages two and four, so only these are kept. A call with m = 150
        // passes here after 64, 64 and 22 samples.
        for (int i = 0; i < 2; ++i)
            writeLadderLane<4>(side[i]->mode, side[i]->slope24, i, in[i] + start, out[i] + start, run, second, fourth);
    }
    alignas(16) float lanes[4];
    for (std::size_t q = 0; q < 4; ++q)
    {
        _mm_store_ps(lanes, s[q]);
        left.ladderStates[q] = lanes[0];
        right.ladderStates[q] = lanes[1];
    }
    for (std::size_t q = 0; q < 3; ++q)
    {
        _mm_store_ps(lanes, t[q]);
        left.ladderTanh[q] = lanes[0];
        right.ladderTanh[q] = lanes[1];
    }
}

void CharacterFilter::processOtaPairRun(CharacterFilter& left, CharacterFilter& right, const float* dL,
                                        const float* dR, float* yL, float* yR, int m) noexcept
{
    // The library's calls: the two sides' chains of two tanh overlap, and two
    // lanes of the lane tanh wait longer on each than the calls do.
    for (int j = 0; j < m; ++j)
    {
        yL[j] = left.processOTA(dL[j]);
        yR[j] = right.processOTA(dR[j]);
    }
}

void CharacterFilter::processLadderFour(CharacterFilter* const f[4], const float* const d[4], float* const y[4],
                                        int m) noexcept
{
    // processLadder on four filters, one in each lane: the same operations
    // on the same operands in each lane, the library's tanh bits.
    alignas(16) float lanes[6][4];
    // The four pointers must name different filters: each lane works on its own copy of the state,
    // and for a repeated filter the last lane's write-back would win.
    for (int i = 0; i < 4; ++i)
    {
        lanes[0][i] = f[i]->poleCoefficient;
        lanes[1][i] = 3.85f * f[i]->resonance;
    }
    const __m128 G = _mm_load_ps(lanes[0]), k = _mm_load_ps(lanes[1]);
    __m128 s[4], t[3];
    for (int q = 0; q < 4; ++q)
    {
        for (int i = 0; i < 4; ++i)
            lanes[2][i] = f[i]->ladderStates[static_cast<std::size_t>(q)];
        s[q] = _mm_load_ps(lanes[2]);
    }
    for (int q = 0; q < 3; ++q)
    {
        for (int i = 0; i < 4; ++i)
            lanes[2][i] = f[i]->ladderTanh[static_cast<std::size_t>(q)];
        t[q] = _mm_load_ps(lanes[2]);
    }
    alignas(16) float second[planeRun][4], fourth[planeRun][4];
    for (int start = 0; start < m; start += planeRun)
    {
        const int run = std::min(planeRun, m - start);
        for (int j = 0; j < run; ++j)
        {
            const __m128 dv = fourAt(d, start + j);
            // Taken before ladderStagesFour replaces s[3], since the fourth stage subtracts the
            // tanh of the old state.
            const __m128 last = laneTanh(s[3]);
            const __m128 a = laneTanh(_mm_sub_ps(dv, _mm_mul_ps(k, s[3])));
            ladderStagesFour(G, a, last, s, t);
            _mm_store_ps(second[j], s[1]);
            _mm_store_ps(fourth[j], s[3]);
        }
        for (int i = 0; i < 4; ++i)
            writeLadderLane<4>(f[i]->mode, f[i]->slope24, i, d[i] + start, y[i] + start, run, second, fourth);
    }
    for (int q = 0; q < 4; ++q)
    {
        // Row 2 is scratch again here; the coefficients in rows 0 and 1 were already loaded into G
        // and k.
        _mm_store_ps(lanes[2], s[q]);
        for (int i = 0; i < 4; ++i)
            f[i]->ladderStates[static_cast<std::size_t>(q)] = lanes[2][i];
    }
    for (int q = 0; q < 3; ++q)
    {
        _mm_store_ps(lanes[2], t[q]);
        for (int i = 0; i < 4; ++i)
            f[i]->ladderTanh[static_cast<std::size_t>(q)] = lanes[2][i];
    }
}

void CharacterFilter::processOtaFour(CharacterFilter* const f[4], const float* const d[4], float* const y[4],
                                     int m) noexcept
{
    // processOTA on four filters, one in each lane (see processLadderFour).
    alignas(16) float lanes[4][4];
    for (int i = 0; i < 4; ++i)
    {
        lanes[0][i] = f[i]->poleCoefficient;
        lanes[1][i] = 1.85f * f[i]->resonance;
        lanes[2][i] = f[i]->otaStates[0];
        lanes[3][i] = f[i]->otaStates[1];
    }
    const __m128 G = _mm_load_ps(lanes[0]), k = _mm_load_ps(lanes[1]), gain = _mm_set1_ps(1.15f);
    __m128 s0 = _mm_load_ps(lanes[2]), s1 = _mm_load_ps(lanes[3]);
    alignas(16) float first[planeRun][4], second[planeRun][4];
    for (int start = 0; start < m; start += planeRun)
    {
        const int run = std::min(planeRun, m - start);
        for (int j = 0; j < run; ++j)
        {
            const __m128 a = laneTanh(_mm_sub_ps(fourAt(d, start + j), _mm_mul_ps(k, s1)));
            // Unlike the ladder, each stage here subtracts its plain state and not the tanh of it,
            // so there is no tanh cache to keep in step with the flush.
            const __m128 y1 = _mm_add_ps(s0, _mm_mul_ps(G, _mm_sub_ps(a, s0)));
            const __m128 b = laneTanh(_mm_mul_ps(gain, y1));
            const __m128 y2 = _mm_add_ps(s1, _mm_mul_ps(G, _mm_sub_ps(b, s1)));
            s0 = flushFour(y1);
            s1 = flushFour(y2);
            _mm_store_ps(first[j], s0);
            _mm_store_ps(second[j], s1);
        }
        for (int i = 0; i < 4; ++i)
            writeOtaLane<4>(f[i]->mode, i, d[i] + start, y[i] + start, run, first, second);
    }
    _mm_store_ps(lanes[2], s0);
    _mm_store_ps(lanes[3], s1);
    for (int i = 0; i < 4; ++i)
    {
        f[i]->otaStates[0] = lanes[2][i];
        f[i]->otaStates[1] = lanes[3][i];
    }
}

float CharacterFilter::processOTA(float d) noexcept
{
    const float G = poleCoefficient;
    auto& s = otaStates;
    const float a = std::tanh(d - 1.85f * resonance * s[1]);
    const float y1 = s[0] + G * (a - s[0]);
    // The second stage is driven by y1 before its flush, and the lane versions keep that order.
    // With G 0.5, resonance 0, cleared states and d = 1, y1 is about 0.381, b 0.412 and y2 0.206.
    const float b = std::tanh(1.15f * y1);
    const float y2 = s[1] + G * (b - s[1]);
    s[0] = flush(y1);
    s[1] = flush(y2);
    switch (mode)
    {
        case FilterMode::lowPass: return s[1];
        case FilterMode::highPass: return d - s[1];
        case FilterMode::bandPass: return s[0] - s[1];
        // With those values the notch returns 1 - 2 * (0.381 - 0.206), about 0.65.
        case FilterMode::notch: return d - 2.0f * (s[0] - s[1]);
        default: return d;
    }
}
} // namespace tembra
