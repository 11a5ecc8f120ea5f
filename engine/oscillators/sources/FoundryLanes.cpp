// Foundry copies four side by side. Copies ready for the lanes (settled
// controls, no drift, a held table position, no warp at work, no declick
// pending) whose partner and third ratios and tone filter already hold what
// their next refresh would make hold their increment, controls and every
// value made of them over a block: those values are made per copy as the
// block renderer makes them, then the samples' steps run in lanes: the
// phase and its read, the three basic waves (main, partner, third) and their
// phases, the mix, the tone filter, the drive with its history, the gain and
// the DC block. Every shape: the triangle's table rows are gathered lane by
// lane.
#include "engine/oscillators/sources/ArchitectureLaneStepsFour.h"

namespace tembra
{
namespace
{
using namespace architectureLanes;

// What four Foundry copies step side by side, one lane each: the state, then
// the values their held increment and controls make.
struct FoundryLanes
{
    alignas(32) double phase[lanes];
    alignas(32) double increment[lanes];
    alignas(32) double input[lanes];
    alignas(32) double partnerPhase[lanes];
    alignas(32) double thirdPhase[lanes];
    alignas(32) double partnerStep[lanes]; // clampIncrement(inc * secondRatio)
    alignas(32) double thirdStep[lanes];   // clampIncrement(inc * thirdRatio)
    alignas(32) double partnerFade[lanes];
    alignas(32) double thirdFade[lanes];
    alignas(32) double partnerGain[lanes]; // 0.08 + 0.36 (1 - P3)
    alignas(32) double thirdGain[lanes];   // 0.08 + 0.36 P3
    alignas(32) double outputScale[lanes]; // the source's gain after the drive
    WaveLanes main, partner, third;                                 // saw, pulse and sine
    TriangleWaveLanes triangleMain, trianglePartner, triangleThird; // triangle
    DriveLanes drive;
    alignas(16) float toneA1[lanes];
    alignas(16) float toneA2[lanes];
    alignas(16) float toneA3[lanes];
    alignas(16) float toneIc1[lanes];
    alignas(16) float toneIc2[lanes];
    alignas(16) float toneBandPass[lanes];
    alignas(16) float toneLowPass[lanes];
    alignas(16) float dc[lanes];
    alignas(16) float coefficient[lanes];
    bool wrapped[lanes];
};

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
// A basic wave of the shape at the held terms of one of the three.
template <SourceShape Shape>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d wave(const WaveLanes& w, const TriangleWaveLanes& triangle,
                                                               __m256d x) noexcept
{
    if constexpr (Shape == SourceShape::triangle)
        return triangleLanes(triangle, x);
    else
        return sparseWaveLanes<Shape>(w, x);
}

// m samples of four Foundry copies: per sample the read and phase advance,
// the three waves and their phases, the mix, the tone filter (toneStep's
// float steps), the drive, the gain and the DC block, in every lane.
template <SourceShape Shape>
[[gnu::target("avx2")]] void foundryLanes(FoundryLanes& s, float (*out)[chunk], int m) noexcept
{
    __m256d phase = _mm256_load_pd(s.phase);
    __m256d partnerPhase = _mm256_load_pd(s.partnerPhase);
    __m256d thirdPhase = _mm256_load_pd(s.thirdPhase);
    const __m256d increment = _mm256_load_pd(s.increment);
    const __m256d input = _mm256_load_pd(s.input);
    __m256d wrapped = _mm256_setzero_pd();
    __m256d previousU = _mm256_load_pd(s.drive.previousU);
    __m256d previousRoot = _mm256_load_pd(s.drive.previousRoot);
    __m128 ic1 = _mm_load_ps(s.toneIc1);
    __m128 ic2 = _mm_load_ps(s.toneIc2);
    __m128 bandPass = _mm_load_ps(s.toneBandPass);
    __m128 lowPass = _mm_load_ps(s.toneLowPass);
    const __m128 a1 = _mm_load_ps(s.toneA1);
    const __m128 a2 = _mm_load_ps(s.toneA2);
    const __m128 a3 = _mm_load_ps(s.toneA3);
    __m128 dc = _mm_load_ps(s.dc);
    const __m128 coefficient = _mm_load_ps(s.coefficient);
    bool first = true;
    const auto step = [&]() __attribute__((always_inline)) {
        const __m256d r = readAndAdvance(phase, increment, input, wrapped);
        // The three waves, then their phases.
        const __m256d w1 = wave<Shape>(s.main, s.triangleMain, r);
        const __m256d w2 =
            _mm256_mul_pd(_mm256_load_pd(s.partnerFade), wave<Shape>(s.partner, s.trianglePartner, partnerPhase));
        const __m256d w3 =
            _mm256_mul_pd(_mm256_load_pd(s.thirdFade), wave<Shape>(s.third, s.triangleThird, thirdPhase));
        partnerPhase = fracLanes(_mm256_add_pd(partnerPhase, _mm256_load_pd(s.partnerStep)));
        thirdPhase = fracLanes(_mm256_add_pd(thirdPhase, _mm256_load_pd(s.thirdStep)));
        const __m256d mix = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.52), w1), _mm256_mul_pd(_mm256_load_pd(s.partnerGain), w2)),
            _mm256_mul_pd(_mm256_load_pd(s.thirdGain), w3));
        // The tone filter.
        const __m128 e = _mm_sub_ps(_mm256_cvtpd_ps(mix), ic2);
        bandPass = _mm_add_ps(_mm_mul_ps(a1, ic1), _mm_mul_ps(a2, e));
        lowPass = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(a2, ic1)), _mm_mul_ps(a3, e));
        ic1 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), bandPass), ic1);
        ic2 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), lowPass), ic2);
        const __m256d y = _mm256_mul_pd(_mm256_set1_pd(1.8), _mm256_cvtps_pd(lowPass));
        const __m128 driven = driveLanes(s.drive, y, previousU, previousRoot, first);
        return gainAndDcBlock(driven, _mm256_load_pd(s.outputScale), dc, coefficient);
    };
    runLanes(step, out, m);
    _mm256_store_pd(s.phase, phase);
    _mm256_store_pd(s.partnerPhase, partnerPhase);
    _mm256_store_pd(s.thirdPhase, thirdPhase);
    _mm256_store_pd(s.drive.previousU, previousU);
    _mm256_store_pd(s.drive.previousRoot, previousRoot);
    _mm_store_ps(s.toneIc1, ic1);
    _mm_store_ps(s.toneIc2, ic2);
    _mm_store_ps(s.toneBandPass, bandPass);
    _mm_store_ps(s.toneLowPass, lowPass);
    _mm_store_ps(s.dc, dc);
    const int bits = _mm256_movemask_pd(wrapped);
    for (int l = 0; l < lanes; ++l)
        s.wrapped[l] = (bits >> l & 1) != 0;
}
#pragma GCC pop_options
#endif
} // namespace

// The copy's shape when it is ready for the lanes, or -1: a drive not at
// work, or ratios or a tone filter that the next refresh would change (the
// ready copies' refreshes are no-ops within the block).
int Oscillator::foundryLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::triangle
        && shape != SourceShape::sine)
        return -1;
    if (!(static_cast<float>(0.88 * characterNow_ + 0.12) > 0.0f))
        return -1;
    // architectureSource's refresh of the ratios and of the tone filter.
    const auto refreshed = [](double ratio, float detail) {
        const double made = std::exp2((48.0 * static_cast<double>(detail) - 24.0) / 12.0);
        return std::bit_cast<std::uint64_t>(ratio) == std::bit_cast<std::uint64_t>(made);
    };
    if (!refreshed(secondRatio_, detailNow_[0]) || !refreshed(thirdRatio_, detailNow_[1]))
        return -1;
    const float cutoffHz = static_cast<float>(std::min(0.35 * sampleRate_, 18000.0));
    const float cutoff
        = std::isfinite(cutoffHz) ? clampTo(cutoffHz, 10.0f, 0.4f * static_cast<float>(sampleRate_)) : 10.0f;
    if (!(cutoff == toneCutoff_ && toneResonance_ == 0.0f))
        return -1;
    return static_cast<int>(shape);
}

// m samples of four ready Foundry copies of one shape into out[copy].
void Oscillator::renderFoundryLanes(
    Oscillator* copies, const float* phaseModulation, int variant, int groupLanes, float (*out)[architectureLaneBlock], int m) noexcept
{
    if (groupLanes > lanes)
    {
        // Eight: two groups of four.
        for (int g = 0; g < groupLanes; g += lanes)
            renderFoundryLanes(copies + g, phaseModulation + g, variant, lanes, out + g, m);
        return;
    }
    static_assert(chunk == architectureLaneBlock && lanes == laneGroupSize);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    const auto shape = static_cast<SourceShape>(variant);
    FoundryLanes s; // every field the steps read is set below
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
        // The values of architectureSource's Foundry steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P3 = o.detailNow_[2];
        const double p = o.positionNow_;
        const double i2 = clampIncrement(inc * o.secondRatio_), i3 = clampIncrement(inc * o.thirdRatio_);
        s.partnerStep[l] = i2;
        s.thirdStep[l] = i3;
        s.partnerFade[l] = clampTo((0.49 - inc * o.secondRatio_) / 0.06, 0.0, 1.0);
        s.thirdFade[l] = clampTo((0.49 - inc * o.thirdRatio_) / 0.06, 0.0, 1.0);
        // The waves' amounts as architectureWaveInline takes them (float).
        const float a1 = static_cast<float>(p);
        const float a2 = static_cast<float>(clampTo(p + 0.07, 0.0, 1.0));
        const float a3 = static_cast<float>(clampTo(p - 0.05, 0.0, 1.0));
        if (shape == SourceShape::triangle)
        {
            s.triangleMain.set(l, clampIncrement(inc), a1);
            s.trianglePartner.set(l, clampIncrement(i2), a2);
            s.triangleThird.set(l, clampIncrement(i3), a3);
        }
        else
        {
            s.main.set(l, clampIncrement(inc), a1, shape);
            s.partner.set(l, clampIncrement(i2), a2, shape);
            s.third.set(l, clampIncrement(i3), a3, shape);
        }
        s.partnerGain[l] = 0.08 + 0.36 * (1.0 - P3);
        s.thirdGain[l] = 0.08 + 0.36 * P3;
        s.toneA1[l] = o.toneA1_;
        s.toneA2[l] = o.toneA2_;
        s.toneA3[l] = o.toneA3_;
        s.toneIc1[l] = o.toneIc1_;
        s.toneIc2[l] = o.toneIc2_;
        s.toneBandPass[l] = o.toneBandPass_;
        s.toneLowPass[l] = o.toneLowPass_;
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.88 * C + 0.12), static_cast<float>(0.28 * C + 0.03));
        s.outputScale[l] = static_cast<double>(0.47f / 0.9f);
        s.dc[l] = o.dcState_;
        s.coefficient[l] = o.smooth5Hz_;
    }
    switch (shape)
    {
        case SourceShape::pulse: foundryLanes<SourceShape::pulse>(s, out, m); break;
        case SourceShape::sine: foundryLanes<SourceShape::sine>(s, out, m); break;
        case SourceShape::triangle: foundryLanes<SourceShape::triangle>(s, out, m); break;
        default: foundryLanes<SourceShape::saw>(s, out, m); break;
    }
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.partnerPhase_ = s.partnerPhase[l];
        o.thirdPhase_ = s.thirdPhase[l];
        o.toneIc1_ = s.toneIc1[l];
        o.toneIc2_ = s.toneIc2[l];
        o.toneBandPass_ = s.toneBandPass[l];
        o.toneLowPass_ = s.toneLowPass[l];
        o.storeLaneDrive(s.drive, l);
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
