// Prism copies four side by side. Copies whose controls have settled, without
// drift, with a held table position, no warp at work and no declick pending
// hold their increment, controls and every value made of them over a block,
// and so do the values refreshed every 32 samples (the voices' ratios, the
// frame level, the low pass coefficient) once they are those of the held
// controls: the held values are made per copy as the block renderer makes
// them, then the samples' steps run in lanes: the phase and its read, the
// cross modulation, the three voices (the bent basic wave, the frame pair's
// read), the low pass and its mix, the DC block. The triangle shape (a table
// read) renders copy by copy while the basic wave sounds.
#include "engine/oscillators/sources/ArchitectureLaneStepsFour.h"

#include <array>

namespace tembra
{
namespace
{
using namespace architectureLanes;

constexpr int voices = 3;

// Variant bits above the shape: the basic wave sounds (blend below 1), the
// frame pair sounds (a bank and a blend above 0).
constexpr int waveVariant = 4;
constexpr int framesVariant = 8;

// What four Prism copies step side by side, one lane each: the state, then
// the values their held increment and controls make.
struct PrismLanes
{
    alignas(32) double phase[lanes];
    alignas(32) double increment[lanes];
    alignas(32) double input[lanes];
    alignas(32) double partnerPhase[lanes];
    alignas(32) double thirdPhase[lanes];
    alignas(32) double lowStep[lanes]; // clampIncrement(inc * secondRatio_)
    alignas(32) double highStep[lanes]; // clampIncrement(inc * thirdRatio_)
    alignas(32) double crossScale[lanes]; // 0.055 P2 fadeP
    alignas(32) double bendScale[lanes]; // 0.02 fadeP
    alignas(32) double waveGain[lanes]; // 1 - T
    alignas(32) double frameGain[lanes]; // T
    alignas(32) double dryGain[lanes]; // 1 - 0.65 D
    alignas(32) double lowGain[lanes]; // 0.65 D
    alignas(32) double brightGain[lanes]; // 0.7 B
    alignas(32) std::int64_t rowA[lanes]; // the frame rows' byte offsets from rowBase
    alignas(32) std::int64_t rowB[lanes];
    WaveLanes wave[voices];
    alignas(16) float fraction[lanes];
    alignas(16) float pairOn[lanes]; // all bits set where two frames blend
    alignas(16) float lowPass[lanes];
    alignas(16) float lowPassCoefficient[lanes];
    alignas(16) float dc[lanes];
    alignas(16) float coefficient[lanes];
    const float* rowBase = nullptr;
    bool wrapped[lanes];
};

// The bits of the 32-sample refresh's inputs and values: while they are
// those a lane block found agreeing, the refresh still makes those values.
std::array<std::uint64_t, 7> refreshKey(double increment, float detail1, float detail2, double sampleRate,
    const WavetableBank* bank, double secondRatio, double thirdRatio, float coefficient, int level) noexcept
{
    const auto pair = [](float a, float b)
    { return std::uint64_t { std::bit_cast<std::uint32_t>(a) } << 32 | std::bit_cast<std::uint32_t>(b); };
    return { std::bit_cast<std::uint64_t>(increment), pair(detail1, detail2), std::bit_cast<std::uint64_t>(sampleRate),
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(bank)), std::bit_cast<std::uint64_t>(secondRatio),
        std::bit_cast<std::uint64_t>(thirdRatio),
        std::uint64_t { std::bit_cast<std::uint32_t>(coefficient) } << 32 | static_cast<std::uint32_t>(level) };
}

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d pairGather(const double* base, __m256i at) noexcept
{
    return _mm256_mask_i64gather_pd(_mm256_setzero_pd(), base, at, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 1);
}

// readTableRows from each lane's frame rows at index i (clamped) and
// fraction t.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 frameLanesAt(
    const PrismLanes& s, __m128i i, __m128 t) noexcept
{
    const __m256i offset = _mm256_slli_epi64(_mm256_cvtepi32_epi64(i), 2);
    const __m256i atA = _mm256_add_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(s.rowA)), offset);
    const __m256i atB = _mm256_add_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(s.rowB)), offset);
    // Each lane's two entries in one gather (a float pair read as one double).
    const auto* base = reinterpret_cast<const double*>(s.rowBase);
    const __m256i evenOdd = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256 a = _mm256_permutevar8x32_ps(_mm256_castpd_ps(pairGather(base, atA)), evenOdd);
    const __m256 b = _mm256_permutevar8x32_ps(_mm256_castpd_ps(pairGather(base, atB)), evenOdd);
    const __m128 a0 = _mm256_castps256_ps128(a), a1 = _mm256_extractf128_ps(a, 1);
    const __m128 b0 = _mm256_castps256_ps128(b), b1 = _mm256_extractf128_ps(b, 1);
    const __m128 va = _mm_add_ps(a0, _mm_mul_ps(_mm_sub_ps(a1, a0), t));
    const __m128 vb = _mm_add_ps(b0, _mm_mul_ps(_mm_sub_ps(b1, b0), t));
    const __m128 blended = _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), _mm_load_ps(s.fraction)));
    return _mm_blendv_ps(va, blended, _mm_load_ps(s.pairOn));
}

// readTableRows at the phases e (in [0, 1]) from each lane's frame rows.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 frameLanes(const PrismLanes& s, __m256d e) noexcept
{
    constexpr int size = WavetableBank::tableSize;
    const __m256d x = _mm256_mul_pd(e, _mm256_set1_pd(static_cast<double>(size)));
    __m128i i = _mm256_cvttpd_epi32(x);
    i = _mm_min_epi32(_mm_max_epi32(i, _mm_setzero_si128()), _mm_set1_epi32(size - 1));
    return frameLanesAt(s, i, _mm256_cvtpd_ps(_mm256_sub_pd(x, _mm256_cvtepi32_pd(i))));
}

// sourceSine at index i and fraction t (a phase in [0, 1)).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sineAt(__m128i i, __m128 t) noexcept
{
    const __m256d pairs = _mm256_mask_i32gather_pd(_mm256_setzero_pd(),
        reinterpret_cast<const double*>(sourceSines.data()), i, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 4);
    const __m256 ab = _mm256_permutevar8x32_ps(_mm256_castpd_ps(pairs), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m128 a = _mm256_castps256_ps128(ab);
    const __m128 b = _mm256_extractf128_ps(ab, 1);
    return _mm256_cvtps_pd(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)));
}

// One voice at phase x moved by cross: the bent basic wave, then the frame
// pair's read, at their gains.
template <SourceShape Shape, bool Wave, bool Frames>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d voiceLanes(
    const PrismLanes& s, const WaveLanes& w, __m256d x, __m256d cross) noexcept
{
    const __m256d e = fracLanes(_mm256_add_pd(x, cross));
    // The sine table and the frame rows have the same length: inside [0, 1)
    // the bend's sine and the frame read share their index and fraction.
    static_assert(WavetableBank::tableSize == 2048);
    __m256d sineE = _mm256_setzero_pd();
    __m128 frame = _mm_setzero_ps();
    if constexpr (Wave && Frames)
    {
        if (allInside(e)) [[likely]]
        {
            const __m256d scaled = _mm256_mul_pd(e, _mm256_set1_pd(2048.0));
            const __m128i i = _mm256_cvttpd_epi32(scaled);
            const __m128 t = _mm256_cvtpd_ps(_mm256_sub_pd(scaled, _mm256_cvtepi32_pd(i)));
            sineE = sineAt(i, t);
            frame = frameLanesAt(s, i, t);
        }
        else
        {
            sineE = sineLanesOutside(e);
            frame = frameLanes(s, e);
        }
    }
    else if constexpr (Wave)
        sineE = sinePairLanes(e);
    else
        frame = frameLanes(s, e);
    __m256d v = _mm256_setzero_pd();
    if constexpr (Wave)
    {
        const __m256d bent = fracLanes(_mm256_add_pd(e, _mm256_mul_pd(_mm256_load_pd(s.bendScale), sineE)));
        v = _mm256_mul_pd(_mm256_load_pd(s.waveGain), sparseWaveLanes<Shape>(w, bent));
    }
    if constexpr (Frames)
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_load_pd(s.frameGain), _mm256_cvtps_pd(frame)));
    return v;
}

// m samples of four Prism copies: per sample the read and phase advance, the
// cross modulation, the voices and their phases, the low pass and the mix,
// the DC block, in every lane.
template <SourceShape Shape, bool Wave, bool Frames>
[[gnu::target("avx2")]] void prismLanes(PrismLanes& s, float (*out)[chunk], int m) noexcept
{
    __m256d phase = _mm256_load_pd(s.phase);
    __m256d partnerPhase = _mm256_load_pd(s.partnerPhase);
    __m256d thirdPhase = _mm256_load_pd(s.thirdPhase);
    const __m256d increment = _mm256_load_pd(s.increment);
    const __m256d input = _mm256_load_pd(s.input);
    __m256d wrapped = _mm256_setzero_pd();
    __m128 lowPass = _mm_load_ps(s.lowPass);
    const __m128 lowPassCoefficient = _mm_load_ps(s.lowPassCoefficient);
    __m128 dc = _mm_load_ps(s.dc);
    const __m128 coefficient = _mm_load_ps(s.coefficient);
    const auto step = [&]()
    {
        const __m256d r = readAndAdvance(phase, increment, input, wrapped);
        const __m256d cross = _mm256_mul_pd(_mm256_load_pd(s.crossScale), sinePairLanes(thirdPhase));
        const __m256d v1 = voiceLanes<Shape, Wave, Frames>(s, s.wave[0], r, cross);
        const __m256d v2 = voiceLanes<Shape, Wave, Frames>(s, s.wave[1], partnerPhase, cross);
        const __m256d v3 = voiceLanes<Shape, Wave, Frames>(s, s.wave[2], thirdPhase, cross);
        const __m256d mix = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.52), v1), _mm256_mul_pd(_mm256_set1_pd(0.24), v2)),
            _mm256_mul_pd(_mm256_set1_pd(0.24), v3));
        partnerPhase = fracLanes(_mm256_add_pd(partnerPhase, _mm256_load_pd(s.lowStep)));
        thirdPhase = fracLanes(_mm256_add_pd(thirdPhase, _mm256_load_pd(s.highStep)));
        lowPass = _mm_add_ps(lowPass, _mm_mul_ps(lowPassCoefficient, _mm_sub_ps(_mm256_cvtpd_ps(mix), lowPass)));
        const __m256d low = _mm256_cvtps_pd(lowPass);
        const __m256d y = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(mix, _mm256_load_pd(s.dryGain)), _mm256_mul_pd(_mm256_load_pd(s.lowGain), low)),
            _mm256_mul_pd(_mm256_load_pd(s.brightGain), _mm256_sub_pd(mix, low)));
        const __m128 z = _mm256_cvtpd_ps(y);
        dc = _mm_add_ps(dc, _mm_mul_ps(coefficient, _mm_sub_ps(z, dc)));
        return _mm_sub_ps(z, dc);
    };
    runLanes(step, out, m);
    _mm256_store_pd(s.phase, phase);
    _mm256_store_pd(s.partnerPhase, partnerPhase);
    _mm256_store_pd(s.thirdPhase, thirdPhase);
    _mm_store_ps(s.lowPass, lowPass);
    _mm_store_ps(s.dc, dc);
    const int bits = _mm256_movemask_pd(wrapped);
    for (int l = 0; l < lanes; ++l)
        s.wrapped[l] = (bits >> l & 1) != 0;
}
#pragma GCC pop_options
#endif
} // namespace

// The copy's variant when it is ready for the lanes, or -1: the values
// refreshed every 32 samples not yet those of the held controls, the
// triangle shape while the basic wave sounds, a bank without frames, or
// nothing sounding.
int Oscillator::prismLaneShape() const noexcept
{
    const double T = detailNow_[2];
    if (refreshKey(increment_, detailNow_[0], detailNow_[1], sampleRate_, bank_, secondRatio_, thirdRatio_,
            prismLowPassCoefficient_, prismLevel_)
        != prismLaneChecked_)
    {
        // architectureSource's refresh at the held increment and controls.
        const double inc = clampTo(increment_, 1.0e-10, 0.49);
        const double P1 = detailNow_[0], P2 = detailNow_[1];
        const double fs = sampleRate_;
        const double up = std::exp2(P1 * 50.0 / 1200.0);
        if (std::bit_cast<std::uint64_t>(thirdRatio_) != std::bit_cast<std::uint64_t>(up)
            || std::bit_cast<std::uint64_t>(secondRatio_) != std::bit_cast<std::uint64_t>(1.0 / up)
            || std::bit_cast<std::uint32_t>(prismLowPassCoefficient_)
                != std::bit_cast<std::uint32_t>(static_cast<float>(1.0 - std::exp(-twoPi * std::min(4.0 * inc, 0.3)))))
            return -1;
        if (bank_ != nullptr && prismLevel_ != WavetableBank::chooseMipLevel(up * inc * fs * (1.0 + 0.6 * P2), fs))
            return -1;
    }
    const bool wave = T < 1.0;
    const bool frames = bank_ != nullptr && T > 0.0;
    if ((!wave && !frames) || (frames && bank_->frameCount() <= 0))
        return -1;
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (wave && shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    return (wave ? static_cast<int>(shape) + waveVariant : 0) + (frames ? framesVariant : 0);
}

// m samples of four ready Prism copies of one variant into out[copy].
void Oscillator::renderPrismLanes(Oscillator* copies, const float* phaseModulation, int variant, int groupLanes,
                                  float (*out)[architectureLaneBlock], int m) noexcept
{
    if (groupLanes > lanes)
    {
        // Eight: two groups of four.
        for (int g = 0; g < groupLanes; g += lanes)
            renderPrismLanes(copies + g, phaseModulation + g, variant, lanes, out + g, m);
        return;
    }
    static_assert(chunk == architectureLaneBlock && lanes == laneGroupSize);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    const bool wave = (variant & waveVariant) != 0;
    const bool frames = (variant & framesVariant) != 0;
    const auto shape = static_cast<SourceShape>(variant & (waveVariant - 1));
    PrismLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.phase[l] = o.phase_;
        s.increment[l] = o.increment_;
        const double input = phaseModulation[l];
        s.input[l] = std::isfinite(input) ? input : 0.0;
        s.partnerPhase[l] = o.partnerPhase_;
        s.thirdPhase[l] = o.thirdPhase_;
        // The values of architectureSource's Prism steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P2 = o.detailNow_[1], T = o.detailNow_[2];
        const double p = o.positionNow_;
        const double fadeP = clampTo((0.45 - 12.0 * inc) / 0.35, 0.0, 1.0);
        s.crossScale[l] = 0.055 * P2 * fadeP;
        const double iLow = clampIncrement(inc * o.secondRatio_), iHigh = clampIncrement(inc * o.thirdRatio_);
        s.lowStep[l] = iLow;
        s.highStep[l] = iHigh;
        const double k = 1.0 + 0.6 * P2 * fadeP;
        const double steps[voices] = { std::min(inc * k, 0.49), std::min(iLow * k, 0.49), std::min(iHigh * k, 0.49) };
        for (int v = 0; v < voices; ++v)
            s.wave[v].set(l, clampIncrement(std::min(steps[v] * (1.0 + 0.13 * fadeP), 0.49)), static_cast<float>(p),
                wave ? shape : SourceShape::saw);
        s.bendScale[l] = 0.02 * fadeP;
        s.waveGain[l] = 1.0 - T;
        s.frameGain[l] = T;
        const double D = std::max((0.35 - C) / 0.35, 0.0), B = std::max((C - 0.35) / 0.65, 0.0);
        s.dryGain[l] = 1.0 - 0.65 * D;
        s.lowGain[l] = 0.65 * D;
        s.brightGain[l] = 0.7 * B;
        s.lowPass[l] = o.prismLowPass_;
        s.lowPassCoefficient[l] = o.prismLowPassCoefficient_;
        s.dc[l] = o.dcState_;
        s.coefficient[l] = o.smooth5Hz_;
        if (frames)
        {
            // The pair and its rows at the frame level, as the first sample's read caches them.
            const FramePair& pair = o.framePair(o.positionNow_);
            (void)o.readFrames(pair, o.prismLevel_, 0.0);
            const bool blend = pair.frameB != pair.frameA;
            if (l == 0)
                s.rowBase = o.cachedTableA_;
            const auto offset = [&](const float* row)
            {
                return static_cast<std::int64_t>(
                    reinterpret_cast<std::uintptr_t>(row) - reinterpret_cast<std::uintptr_t>(s.rowBase));
            };
            s.rowA[l] = offset(o.cachedTableA_);
            s.rowB[l] = offset(blend ? o.cachedTableB_ : o.cachedTableA_);
            s.fraction[l] = pair.fraction;
            s.pairOn[l] = std::bit_cast<float>(blend ? ~std::uint32_t { 0 } : std::uint32_t { 0 });
        }
    }
    if (!wave)
        prismLanes<SourceShape::saw, false, true>(s, out, m);
    else
    {
        const auto run = [&](auto framesOn)
        {
            constexpr bool F = decltype(framesOn)::value;
            switch (shape)
            {
            case SourceShape::pulse:
                prismLanes<SourceShape::pulse, true, F>(s, out, m);
                break;
            case SourceShape::sine:
                prismLanes<SourceShape::sine, true, F>(s, out, m);
                break;
            default:
                prismLanes<SourceShape::saw, true, F>(s, out, m);
                break;
            }
        };
        if (frames)
            run(std::true_type {});
        else
            run(std::false_type {});
    }
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.partnerPhase_ = s.partnerPhase[l];
        o.thirdPhase_ = s.thirdPhase[l];
        o.prismLowPass_ = s.lowPass[l];
        o.prismLaneChecked_ = refreshKey(o.increment_, o.detailNow_[0], o.detailNow_[1], o.sampleRate_, o.bank_,
            o.secondRatio_, o.thirdRatio_, o.prismLowPassCoefficient_, o.prismLevel_);
        o.finishLaneBlock(s.phase[l], s.wrapped[l], s.dc[l], out[l][m - 1], m);
    }
#else
    (void)copies;
    (void)phaseModulation;
    (void)variant;
    (void)out;
    (void)m;
#endif
}
} // namespace tembra
