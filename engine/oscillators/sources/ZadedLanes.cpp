// Zaded copies four side by side. Copies whose controls have settled, without
// drift, with a held table position, no warp at work, no declick pending and
// a drive at work hold their increment and controls over a block: the values
// made of them are made per copy as the block renderer makes them, then the
// samples' steps run in lanes: the phase and its read, the motion (the four
// drift phases stepped, phase A's sine) where the third detail is up, the
// circuit (the bent basic wave, the layer pulse, the sub square, the
// harmonic), the drive with its history, the gain and the DC block. The
// triangle shape (a table read) renders copy by copy.
#include "engine/oscillators/sources/ArchitectureLaneStepsFour.h"

namespace tembra
{
namespace
{
using namespace architectureLanes;

// What four Zaded copies step side by side, one lane each: the state, then
// the values their held increment and controls make.
struct ZadedLanes
{
    alignas(32) double phase[lanes];
    alignas(32) double increment[lanes];
    alignas(32) double input[lanes];
    alignas(32) double subPhase[lanes];
    alignas(32) double drift[4][lanes];          // the drift phases A to D
    alignas(32) double driftIncrement[4][lanes];
    alignas(32) double motion[lanes];            // P3: the motion is P3 sine(drift A)
    alignas(32) double fade[lanes];              // fadeA
    alignas(32) double position[lanes];          // p
    alignas(32) double layerBase[lanes];         // 0.15 + 0.52 p
    alignas(32) double layerWidth[lanes];        // without motion
    alignas(32) double layerStep[lanes];         // clampIncrement(inc)
    alignas(32) double layerStepTop[lanes];
    alignas(32) double halfStep[lanes];          // clampIncrement(inc / 2)
    alignas(32) double halfStepTop[lanes];
    alignas(32) double half[lanes];              // inc / 2
    alignas(32) double layerGain[lanes];         // 0.57 P2
    alignas(32) double subGain[lanes];           // 0.54 P1
    alignas(32) double harmonicGain[lanes];      // C fadeA
    alignas(32) double harmonicOn[lanes];        // all bits set where 2 inc < 0.45
    alignas(32) double outputScale[lanes];       // the source's gain after the drive
    WaveLanes wave;
    DriveLanes drive;
    alignas(16) float dc[lanes];
    alignas(16) float coefficient[lanes];
    bool wrapped[lanes];
};

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
// stepDriftPhase in every lane: the increment added, 1 off once it reaches 1.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d driftStepLanes(__m256d x, __m256d increment) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d y = _mm256_add_pd(x, increment);
    return _mm256_sub_pd(y, _mm256_and_pd(_mm256_cmp_pd(y, one, _CMP_GE_OQ), one));
}

// m samples of four Zaded copies: per sample the read and phase advance, the
// motion (Motion: the third detail is up), the circuit, the drive, the gain
// and the DC block, in every lane.
template <SourceShape Shape, bool Motion>
[[gnu::target("avx2")]] void zadedLanes(ZadedLanes& s, float (*out)[chunk], int m) noexcept
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d phase = _mm256_load_pd(s.phase);
    __m256d subPhase = _mm256_load_pd(s.subPhase);
    __m256d driftA = _mm256_load_pd(s.drift[0]);
    __m256d driftB = _mm256_load_pd(s.drift[1]);
    __m256d driftC = _mm256_load_pd(s.drift[2]);
    __m256d driftD = _mm256_load_pd(s.drift[3]);
    const __m256d increment = _mm256_load_pd(s.increment);
    const __m256d input = _mm256_load_pd(s.input);
    __m256d wrapped = _mm256_setzero_pd();
    __m256d previousU = _mm256_load_pd(s.drive.previousU);
    __m256d previousRoot = _mm256_load_pd(s.drive.previousRoot);
    __m128 dc = _mm_load_ps(s.dc);
    const __m128 coefficient = _mm_load_ps(s.coefficient);
    bool first = true;
    const auto step = [&]() __attribute__((always_inline)) {
        const __m256d r = readAndAdvance(phase, increment, input, wrapped);
        __m256d bent, main, layerWidth;
        if constexpr (Motion)
        {
            // The drift phases step inline, then the motion reads phase A.
            driftA = driftStepLanes(driftA, _mm256_load_pd(s.driftIncrement[0]));
            driftB = driftStepLanes(driftB, _mm256_load_pd(s.driftIncrement[1]));
            driftC = driftStepLanes(driftC, _mm256_load_pd(s.driftIncrement[2]));
            driftD = driftStepLanes(driftD, _mm256_load_pd(s.driftIncrement[3]));
            const __m256d motion = _mm256_mul_pd(_mm256_load_pd(s.motion), sineLanes(driftA));
            const __m256d bend = _mm256_mul_pd(
                _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.025), motion), _mm256_load_pd(s.fade)), sineLanes(r));
            bent = fracLanes(_mm256_add_pd(r, bend));
            if constexpr (Shape == SourceShape::pulse)
            {
                // The pulse's amount moves with the motion (rounded to float as the wave takes it).
                const __m256d amount = _mm256_cvtps_pd(_mm256_cvtpd_ps(
                    clampLanes(_mm256_add_pd(_mm256_load_pd(s.position), _mm256_mul_pd(_mm256_set1_pd(0.14), motion)),
                               zero, one)));
                const __m256d width = _mm256_sub_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(_mm256_set1_pd(0.42), amount));
                main = _mm256_cvtps_pd(_mm256_cvtpd_ps(pulseLanes(wrapPhases(bent), width, _mm256_load_pd(s.wave.step),
                                                                  _mm256_load_pd(s.wave.stepTop))));
            }
            else
                main = waveLanes<Shape>(s.wave, bent);
            const __m256d spread = clampLanes(
                _mm256_add_pd(_mm256_load_pd(s.layerBase), _mm256_mul_pd(_mm256_set1_pd(0.12), motion)), zero, one);
            layerWidth = _mm256_sub_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(_mm256_set1_pd(0.42), spread));
        }
        else
        {
            // No motion: the bend adds a zero, the widths hold.
            bent = fracLanes(r);
            main = waveLanes<Shape>(s.wave, bent);
            layerWidth = _mm256_load_pd(s.layerWidth);
        }
        const __m256d layer = pulseLanes(fracLanes(_mm256_add_pd(r, _mm256_set1_pd(0.125))), layerWidth,
                                         _mm256_load_pd(s.layerStep), _mm256_load_pd(s.layerStepTop));
        const __m256d square =
            pulseLanes(subPhase, _mm256_set1_pd(0.5), _mm256_load_pd(s.halfStep), _mm256_load_pd(s.halfStepTop));
        subPhase = fracLanes(_mm256_add_pd(subPhase, _mm256_load_pd(s.half)));
        const __m256d h = _mm256_and_pd(
            _mm256_mul_pd(_mm256_set1_pd(0.08),
                          sineLanes(fracLanes(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), r),
                                                            _mm256_set1_pd(0.13))))),
            _mm256_load_pd(s.harmonicOn));
        const __m256d y = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.82), main),
                                        _mm256_mul_pd(_mm256_load_pd(s.layerGain), layer)),
                          _mm256_mul_pd(_mm256_load_pd(s.subGain), square)),
            _mm256_mul_pd(_mm256_load_pd(s.harmonicGain), h));
        const __m128 driven = driveLanes(s.drive, y, previousU, previousRoot, first);
        return gainAndDcBlock(driven, _mm256_load_pd(s.outputScale), dc, coefficient);
    };
    runLanes(step, out, m);
    _mm256_store_pd(s.phase, phase);
    _mm256_store_pd(s.subPhase, subPhase);
    _mm256_store_pd(s.drift[0], driftA);
    _mm256_store_pd(s.drift[1], driftB);
    _mm256_store_pd(s.drift[2], driftC);
    _mm256_store_pd(s.drift[3], driftD);
    _mm256_store_pd(s.drive.previousU, previousU);
    _mm256_store_pd(s.drive.previousRoot, previousRoot);
    _mm_store_ps(s.dc, dc);
    const int bits = _mm256_movemask_pd(wrapped);
    for (int l = 0; l < lanes; ++l)
        s.wrapped[l] = (bits >> l & 1) != 0;
}
#pragma GCC pop_options
#endif

// A variant: the shape, twice, plus one with the motion.
constexpr int zadedVariant(SourceShape shape, bool motion) noexcept
{
    return 2 * static_cast<int>(shape) + (motion ? 1 : 0);
}
} // namespace

// The copy's variant when it is ready for the lanes, or -1: a drive not at
// work, the triangle shape, or a third detail below zero.
int Oscillator::zadedLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    if (!(static_cast<float>(0.32 * characterNow_ + 0.06) > 0.0f) || !(detailNow_[2] >= 0.0f))
        return -1;
    return zadedVariant(shape, detailNow_[2] > 0.0f);
}

// m samples of four ready Zaded copies of one variant into out[copy].
void Oscillator::renderZadedLanes(Oscillator* copies, const float* phaseModulation, int variant, int groupLanes,
                                  float (*out)[architectureLaneBlock], int m) noexcept
{
    if (groupLanes > lanes)
    {
        // Eight: two groups of four.
        for (int g = 0; g < groupLanes; g += lanes)
            renderZadedLanes(copies + g, phaseModulation + g, variant, lanes, out + g, m);
        return;
    }
    static_assert(chunk == architectureLaneBlock && lanes == laneGroupSize);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    const auto shape = static_cast<SourceShape>(variant / 2);
    const bool motion = variant % 2 != 0;
    ZadedLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.phase[l] = o.phase_;
        s.increment[l] = o.increment_;
        const double input = phaseModulation[l];
        s.input[l] = std::isfinite(input) ? input : 0.0;
        s.subPhase[l] = o.subPhase_;
        if (motion)
            o.settleDrift(); // then one step per sample, as the source steps them
        const double driftPhases[4] = {o.driftA_, o.driftB_, o.driftC_, o.driftD_};
        const double driftIncrements[4] = {o.driftIncA_, o.driftIncB_, o.driftIncC_, o.driftIncD_};
        for (int i = 0; i < 4; ++i)
        {
            s.drift[i][l] = driftPhases[i];
            s.driftIncrement[i][l] = driftIncrements[i];
        }
        // The values of architectureSource's Zaded steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P1 = o.detailNow_[0], P2 = o.detailNow_[1], P3 = o.detailNow_[2];
        const double p = o.positionNow_;
        const double fadeA = clampTo((0.45 - 10.0 * inc) / 0.35, 0.0, 1.0);
        s.motion[l] = P3;
        s.fade[l] = fadeA;
        s.position[l] = p;
        s.layerBase[l] = 0.15 + 0.52 * p;
        s.layerWidth[l] = 0.5 - 0.42 * clampTo(s.layerBase[l], 0.0, 1.0);
        s.wave.set(l, clampIncrement(inc * (1.0 + 0.16 * P3 * fadeA)), static_cast<float>(p), shape);
        s.layerStep[l] = clampIncrement(inc);
        s.layerStepTop[l] = 1.0 - s.layerStep[l];
        s.halfStep[l] = clampIncrement(inc / 2.0);
        s.halfStepTop[l] = 1.0 - s.halfStep[l];
        s.half[l] = inc / 2.0;
        s.layerGain[l] = 0.57 * P2;
        s.subGain[l] = 0.54 * P1;
        s.harmonicGain[l] = C * fadeA;
        s.harmonicOn[l] = laneMask(2.0 * inc < 0.45);
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.32 * C + 0.06), static_cast<float>(0.012 * C));
        s.outputScale[l] = 0.88;
        s.dc[l] = o.dcState_;
        s.coefficient[l] = o.smooth5Hz_;
    }
    const auto run = [&]<bool Motion>() {
        switch (shape)
        {
            case SourceShape::pulse: zadedLanes<SourceShape::pulse, Motion>(s, out, m); break;
            case SourceShape::sine: zadedLanes<SourceShape::sine, Motion>(s, out, m); break;
            default: zadedLanes<SourceShape::saw, Motion>(s, out, m); break;
        }
    };
    if (motion)
        run.template operator()<true>();
    else
        run.template operator()<false>();
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.subPhase_ = s.subPhase[l];
        o.storeLaneDrive(s.drive, l);
        o.finishLaneBlock(s.phase[l], s.wrapped[l], s.dc[l], out[l][m - 1], m);
        if (motion)
        {
            // The lanes stepped the drift phases every sample: nothing lags.
            o.driftA_ = s.drift[0][l];
            o.driftB_ = s.drift[1][l];
            o.driftC_ = s.drift[2][l];
            o.driftD_ = s.drift[3][l];
            o.driftLag_ = 0;
        }
    }
#else
    (void) copies;
    (void) phaseModulation;
    (void) variant;
    (void) out;
    (void) m;
#endif
}
} // namespace tembra
