// Crosswind copies four side by side. Copies whose controls have settled,
// without drift, with a held table position, no warp at work, no declick
// pending and their second oscillator's ratio refreshed to the settled first
// detail hold their increment, controls and every value made of them over a
// block: those values are made per copy as the block renderer makes them,
// then the samples' steps run in lanes: the phase and its read, the three
// basic waves (main, partner, synced), the hard sync where the main phase
// wraps (its correction now and on the next sample, the synced phase's
// reset), the mix and ring, the drive with its history, the gain and the DC
// block. The triangle shape (a table read) renders copy by copy.
#include "engine/oscillators/sources/ArchitectureLaneStepsFour.h"

namespace tembra
{
namespace
{
using namespace architectureLanes;

// What four Crosswind copies step side by side, one lane each: the state,
// then the values their held increment and controls make.
struct CrosswindLanes
{
    alignas(32) double phase[lanes];
    alignas(32) double increment[lanes]; // the phase's advance
    alignas(32) double input[lanes];
    alignas(32) double partnerPhase[lanes];
    alignas(32) double syncedPhase[lanes];
    alignas(32) double pendingSync[lanes]; // the sync correction for the next sample (a float)
    alignas(32) double step[lanes];        // the clamped increment
    alignas(32) double partnerStep[lanes]; // clampIncrement(inc * secondRatio)
    alignas(32) double syncStart[lanes];   // the partner's wave at phase 0
    alignas(32) double syncFade[lanes];
    alignas(32) double detune[lanes];      // P3: from the partner to the synced wave
    alignas(32) double dryGain[lanes];     // 1 - C
    alignas(32) double character[lanes];   // C
    alignas(32) double ringFade[lanes];
    alignas(32) double mixGain[lanes];     // 1 - 0.65 P2
    alignas(32) double ringGain[lanes];    // 0.95 P2
    alignas(32) double outputScale[lanes]; // the source's gain after the drive
    WaveLanes main;
    WaveLanes partner; // the partner's and the synced wave's terms
    DriveLanes drive;
    alignas(16) float dc[lanes];
    alignas(16) float coefficient[lanes];
    bool wrapped[lanes];
};

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
// clampTo(x, 0, 1) with its compares (the bits of either zero kept).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d clampUnitLanes(__m256d x) noexcept
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d upper = _mm256_blendv_pd(x, one, _mm256_cmp_pd(x, one, _CMP_GT_OQ));
    return _mm256_blendv_pd(upper, zero, _mm256_cmp_pd(x, zero, _CMP_LT_OQ));
}

// m samples of four Crosswind copies: per sample the read and phase advance,
// the three waves and the sync, the mix and ring, the drive, the gain and
// the DC block, in every lane.
template <SourceShape Shape>
[[gnu::target("avx2")]] void crosswindLanes(CrosswindLanes& s, float (*out)[chunk], int m) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d phase = _mm256_load_pd(s.phase);
    __m256d partnerPhase = _mm256_load_pd(s.partnerPhase);
    __m256d syncedPhase = _mm256_load_pd(s.syncedPhase);
    __m256d pending = _mm256_load_pd(s.pendingSync);
    const __m256d increment = _mm256_load_pd(s.increment);
    const __m256d input = _mm256_load_pd(s.input);
    const __m256d inc = _mm256_load_pd(s.step);
    const __m256d i2 = _mm256_load_pd(s.partnerStep);
    __m256d wrapped = _mm256_setzero_pd();
    __m256d previousU = _mm256_load_pd(s.drive.previousU);
    __m256d previousRoot = _mm256_load_pd(s.drive.previousRoot);
    __m128 dc = _mm_load_ps(s.dc);
    const __m128 coefficient = _mm_load_ps(s.coefficient);
    bool first = true;
    const auto step = [&]() __attribute__((always_inline)) {
        // The sync reads the main phase before its advance (not the read).
        const __m256d before = phase;
        const __m256d r = readAndAdvance(phase, increment, input, wrapped);
        const __m256d w1 = waveLanes<Shape>(s.main, r);
        const __m256d w2 = waveLanes<Shape>(s.partner, partnerPhase);
        __m256d w3 = _mm256_add_pd(waveLanes<Shape>(s.partner, syncedPhase), pending);
        __m256d syncedNext = fracLanes(_mm256_add_pd(syncedPhase, i2));
        pending = _mm256_setzero_pd();
        const __m256d sync = _mm256_cmp_pd(_mm256_add_pd(before, inc), one, _CMP_GE_OQ);
        if (_mm256_movemask_pd(sync) != 0) [[unlikely]]
        {
            const __m256d tau = clampUnitLanes(_mm256_div_pd(_mm256_sub_pd(one, before), inc));
            const __m256d b =
                waveLanes<Shape>(s.partner, fracLanes(_mm256_add_pd(syncedPhase, _mm256_mul_pd(i2, tau))));
            const __m256d difference = _mm256_sub_pd(_mm256_load_pd(s.syncStart), b);
            const __m256d rest = _mm256_sub_pd(one, tau);
            const __m256d now =
                _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), difference), rest), rest);
            const __m256d next =
                _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(-0.5), difference), tau), tau);
            w3 = _mm256_blendv_pd(w3, _mm256_add_pd(w3, now), sync);
            pending = _mm256_and_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(next)), sync);
            syncedNext = _mm256_blendv_pd(syncedNext, fracLanes(_mm256_mul_pd(i2, rest)), sync);
        }
        syncedPhase = syncedNext;
        partnerPhase = fracLanes(_mm256_add_pd(partnerPhase, i2));
        const __m256d second = _mm256_mul_pd(
            _mm256_load_pd(s.syncFade),
            _mm256_add_pd(w2, _mm256_mul_pd(_mm256_load_pd(s.detune), _mm256_sub_pd(w3, w2))));
        const __m256d mix = _mm256_add_pd(_mm256_mul_pd(w1, _mm256_load_pd(s.dryGain)),
                                          _mm256_mul_pd(_mm256_load_pd(s.character), second));
        const __m256d ring = _mm256_mul_pd(_mm256_mul_pd(_mm256_load_pd(s.ringFade), w1), second);
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(mix, _mm256_load_pd(s.mixGain)),
                                        _mm256_mul_pd(_mm256_load_pd(s.ringGain), ring));
        const __m128 driven = driveLanes(s.drive, y, previousU, previousRoot, first);
        return gainAndDcBlock(driven, _mm256_load_pd(s.outputScale), dc, coefficient);
    };
    runLanes(step, out, m);
    _mm256_store_pd(s.phase, phase);
    _mm256_store_pd(s.partnerPhase, partnerPhase);
    _mm256_store_pd(s.syncedPhase, syncedPhase);
    _mm256_store_pd(s.pendingSync, pending);
    _mm256_store_pd(s.drive.previousU, previousU);
    _mm256_store_pd(s.drive.previousRoot, previousRoot);
    _mm_store_ps(s.dc, dc);
    const int bits = _mm256_movemask_pd(wrapped);
    for (int l = 0; l < lanes; ++l)
        s.wrapped[l] = (bits >> l & 1) != 0;
}
#pragma GCC pop_options
#endif

// The second oscillator's ratio at the first detail (architectureSource's refresh).
double crosswindRatio(float detail1) noexcept
{
    return std::exp2((48.0 * static_cast<double>(detail1) - 24.0) / 12.0);
}
} // namespace

// The copy's shape when it is ready for the lanes, or -1: a drive not at
// work, the triangle shape, or a ratio not yet refreshed to the first
// detail (the lanes hold it over the block).
int Oscillator::crosswindLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    if (!(static_cast<float>(0.15 * static_cast<double>(detailNow_[1]) + 0.12) > 0.0f))
        return -1;
    if (std::bit_cast<std::uint64_t>(secondRatio_) != std::bit_cast<std::uint64_t>(crosswindRatio(detailNow_[0])))
        return -1;
    return static_cast<int>(shape);
}

// m samples of four ready Crosswind copies of one shape into out[copy].
void Oscillator::renderCrosswindLanes(Oscillator* copies, const float* phaseModulation, int shapeIndex, int groupLanes,
                                      float (*out)[architectureLaneBlock], int m) noexcept
{
    if (groupLanes > lanes)
    {
        // Eight: two groups of four.
        for (int g = 0; g < groupLanes; g += lanes)
            renderCrosswindLanes(copies + g, phaseModulation + g, shapeIndex, lanes, out + g, m);
        return;
    }
    static_assert(chunk == architectureLaneBlock && lanes == laneGroupSize);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    const auto shape = static_cast<SourceShape>(shapeIndex);
    CrosswindLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.phase[l] = o.phase_;
        s.increment[l] = o.increment_;
        const double input = phaseModulation[l];
        s.input[l] = std::isfinite(input) ? input : 0.0;
        s.partnerPhase[l] = o.partnerPhase_;
        s.syncedPhase[l] = o.syncedPhase_;
        s.pendingSync[l] = o.pendingSyncStep_;
        // The values of architectureSource's Crosswind steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P2 = o.detailNow_[1], P3 = o.detailNow_[2];
        const double ratio = o.secondRatio_;
        const double i2 = clampIncrement(inc * ratio);
        const float position = o.positionNow_;
        s.step[l] = inc;
        s.partnerStep[l] = i2;
        // The partner's wave at phase 0, read only where the main phase
        // wraps: none can within m samples while it stays clearly below 1.
        const double reach = o.phase_ + (m + 1) * std::max(inc, o.increment_);
        s.syncStart[l] =
            reach < 0.99 ? 0.0 : static_cast<double>(o.architectureWaveInline(0.0, i2, position, shape));
        s.syncFade[l] = clampTo((0.49 - inc * ratio) / 0.06, 0.0, 1.0);
        s.detune[l] = P3;
        s.dryGain[l] = 1.0 - C;
        s.character[l] = C;
        s.ringFade[l] = clampTo((0.3 - std::max(inc, i2)) / 0.2, 0.0, 1.0);
        s.mixGain[l] = 1.0 - 0.65 * P2;
        s.ringGain[l] = 0.95 * P2;
        s.main.set(l, clampIncrement(inc), static_cast<double>(position), shape);
        s.partner.set(l, clampIncrement(i2), static_cast<double>(position), shape);
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.15 * P2 + 0.12), 0.015f);
        s.outputScale[l] = 0.9;
        s.dc[l] = o.dcState_;
        s.coefficient[l] = o.smooth5Hz_;
    }
    switch (shape)
    {
        case SourceShape::pulse: crosswindLanes<SourceShape::pulse>(s, out, m); break;
        case SourceShape::sine: crosswindLanes<SourceShape::sine>(s, out, m); break;
        default: crosswindLanes<SourceShape::saw>(s, out, m); break;
    }
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.partnerPhase_ = s.partnerPhase[l];
        o.syncedPhase_ = s.syncedPhase[l];
        o.pendingSyncStep_ = static_cast<float>(s.pendingSync[l]);
        o.storeLaneDrive(s.drive, l);
        o.finishLaneBlock(s.phase[l], s.wrapped[l], s.dc[l], out[l][m - 1], m);
    }
#else
    (void) copies;
    (void) phaseModulation;
    (void) shapeIndex;
    (void) out;
    (void) m;
#endif
}
} // namespace tembra
