// Reed copies four side by side. Copies whose controls have settled, without
// drift, with a held table position, no warp at work, no declick pending and
// a drive at work hold their increment, controls and every value made of
// them over a block: those values are made per copy as the block renderer
// makes them, then the samples' steps run in lanes: the phase and its read,
// the circuit (basic wave, layer pulse, sub pulses), the drive with its
// history, the gain and the DC block. The triangle shape (a table read)
// renders copy by copy.
#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra
{
namespace
{
using namespace architectureLanes;

// What four Reed copies step side by side, one lane each: the state, then
// the values their held increment and controls make.
struct ReedLanes
{
    alignas(32) double phase[lanes];
    alignas(32) double increment[lanes];
    alignas(32) double input[lanes];
    alignas(32) double subPhase[lanes];
    alignas(32) double thirdPhase[lanes];
    alignas(32) double bend[lanes];          // 0.035 C fadeA
    alignas(32) double layerWidth[lanes];
    alignas(32) double layerStep[lanes];
    alignas(32) double layerStepTop[lanes];
    alignas(32) double halfStep[lanes];      // clampIncrement(inc / 2)
    alignas(32) double halfStepTop[lanes];
    alignas(32) double quarterStep[lanes];   // clampIncrement(inc / 4)
    alignas(32) double quarterStepTop[lanes];
    alignas(32) double half[lanes];          // inc / 2
    alignas(32) double quarter[lanes];       // inc / 4
    alignas(32) double range[lanes];         // 2 P2
    alignas(32) double rangeLow[lanes];      // all bits set where the range is below 1
    alignas(32) double mainGain[lanes];
    alignas(32) double layerGain[lanes];
    alignas(32) double subGain[lanes];
    alignas(32) double outputScale[lanes];   // the source's gain after the drive
    WaveLanes wave;
    DriveLanes drive;
    alignas(16) float dc[lanes];
    alignas(16) float coefficient[lanes];
    bool wrapped[lanes];
};

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
// m samples of four Reed copies: per sample the read and phase advance, the
// circuit, the drive, the gain and the DC block, in every lane.
template <SourceShape Shape>
[[gnu::target("avx2")]] void reedLanes(ReedLanes& s, float (*out)[chunk], int m) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d phase = _mm256_load_pd(s.phase);
    __m256d subPhase = _mm256_load_pd(s.subPhase);
    __m256d thirdPhase = _mm256_load_pd(s.thirdPhase);
    const __m256d increment = _mm256_load_pd(s.increment);
    const __m256d input = _mm256_load_pd(s.input);
    __m256d wrapped = _mm256_setzero_pd();
    __m256d previousU = _mm256_load_pd(s.drive.previousU);
    __m256d previousRoot = _mm256_load_pd(s.drive.previousRoot);
    __m128 dc = _mm_load_ps(s.dc);
    const __m128 coefficient = _mm_load_ps(s.coefficient);
    bool first = true;
    const auto step = [&]() {
        const __m256d r = readAndAdvance(phase, increment, input, wrapped);
        // The circuit.
        const __m256d main =
            waveLanes<Shape>(s.wave, fracLanes(_mm256_add_pd(r, _mm256_mul_pd(_mm256_load_pd(s.bend), sineLanes(r)))));
        const __m256d layer = pulseLanes(fracLanes(_mm256_add_pd(r, _mm256_set1_pd(0.11))), _mm256_load_pd(s.layerWidth),
                                         _mm256_load_pd(s.layerStep), _mm256_load_pd(s.layerStepTop));
        const __m256d d2 = _mm256_load_pd(s.halfStep), top2 = _mm256_load_pd(s.halfStepTop);
        const __m256d d4 = _mm256_load_pd(s.quarterStep), top4 = _mm256_load_pd(s.quarterStepTop);
        const __m256d square1 = pulseLanes(subPhase, _mm256_set1_pd(0.5), d2, top2);
        const __m256d square2 = pulseLanes(thirdPhase, _mm256_set1_pd(0.5), d4, top4);
        const __m256d narrow2 = pulseLanes(thirdPhase, _mm256_set1_pd(0.248), d4, top4);
        const __m256d range = _mm256_load_pd(s.range);
        const __m256d low = _mm256_add_pd(square1, _mm256_mul_pd(range, _mm256_sub_pd(square2, square1)));
        const __m256d high =
            _mm256_add_pd(square2, _mm256_mul_pd(_mm256_sub_pd(range, one), _mm256_sub_pd(narrow2, square2)));
        const __m256d sub = _mm256_blendv_pd(high, low, _mm256_load_pd(s.rangeLow));
        subPhase = fracLanes(_mm256_add_pd(subPhase, _mm256_load_pd(s.half)));
        thirdPhase = fracLanes(_mm256_add_pd(thirdPhase, _mm256_load_pd(s.quarter)));
        const __m256d y = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(main, _mm256_load_pd(s.mainGain)),
                                                      _mm256_mul_pd(_mm256_load_pd(s.layerGain), layer)),
                                        _mm256_mul_pd(_mm256_load_pd(s.subGain), sub));
        const __m128 driven = driveLanes(s.drive, y, previousU, previousRoot, first);
        return gainAndDcBlock(driven, _mm256_load_pd(s.outputScale), dc, coefficient);
    };
    runLanes(step, out, m);
    _mm256_store_pd(s.phase, phase);
    _mm256_store_pd(s.subPhase, subPhase);
    _mm256_store_pd(s.thirdPhase, thirdPhase);
    _mm256_store_pd(s.drive.previousU, previousU);
    _mm256_store_pd(s.drive.previousRoot, previousRoot);
    _mm_store_ps(s.dc, dc);
    const int bits = _mm256_movemask_pd(wrapped);
    for (int l = 0; l < lanes; ++l)
        s.wrapped[l] = (bits >> l & 1) != 0;
}
#pragma GCC pop_options
#endif
} // namespace

// The copy's shape when it is ready for the lanes, or -1: a drive not at
// work or the triangle shape.
int Oscillator::reedLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    if (!(static_cast<float>(0.28 * characterNow_ + 0.14) > 0.0f))
        return -1;
    return static_cast<int>(shape);
}

// m samples of four ready Reed copies of one shape into out[copy].
void Oscillator::renderReedLanes(Oscillator* copies, const float* phaseModulation, int shapeIndex,
                                 float (*out)[architectureLaneBlock], int m) noexcept
{
    static_assert(chunk == architectureLaneBlock && lanes == laneGroupSize);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    const auto shape = static_cast<SourceShape>(shapeIndex);
    ReedLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.phase[l] = o.phase_;
        s.increment[l] = o.increment_;
        const double input = phaseModulation[l];
        s.input[l] = std::isfinite(input) ? input : 0.0;
        s.subPhase[l] = o.subPhase_;
        s.thirdPhase[l] = o.thirdPhase_;
        // The values of architectureSource's Reed steps at the held increment and controls.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double C = o.characterNow_, P1 = o.detailNow_[0], P2 = o.detailNow_[1], P3 = o.detailNow_[2];
        const double fadeA = clampTo((0.45 - 10.0 * inc) / 0.35, 0.0, 1.0);
        s.bend[l] = 0.035 * C * fadeA;
        s.wave.set(l, clampIncrement(inc * (1.0 + 0.22 * C * fadeA)),
                   static_cast<float>(static_cast<double>(o.positionNow_)), shape);
        s.layerWidth[l] = 0.5 - 0.42 * (0.18 + 0.42 * C);
        s.layerStep[l] = clampIncrement(inc);
        s.layerStepTop[l] = 1.0 - s.layerStep[l];
        s.halfStep[l] = clampIncrement(inc / 2.0);
        s.halfStepTop[l] = 1.0 - s.halfStep[l];
        s.quarterStep[l] = clampIncrement(inc / 4.0);
        s.quarterStepTop[l] = 1.0 - s.quarterStep[l];
        s.half[l] = inc / 2.0;
        s.quarter[l] = inc / 4.0;
        s.range[l] = 2.0 * P2;
        s.rangeLow[l] = laneMask(s.range[l] < 1.0);
        s.mainGain[l] = 1.0 - 0.38 * P3;
        s.layerGain[l] = 0.65 * P3;
        s.subGain[l] = 0.64 * P1;
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.28 * C + 0.14), static_cast<float>(0.025 * C));
        s.outputScale[l] = 0.86;
        s.dc[l] = o.dcState_;
        s.coefficient[l] = o.smooth5Hz_;
    }
    switch (shape)
    {
        case SourceShape::pulse: reedLanes<SourceShape::pulse>(s, out, m); break;
        case SourceShape::sine: reedLanes<SourceShape::sine>(s, out, m); break;
        default: reedLanes<SourceShape::saw>(s, out, m); break;
    }
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.subPhase_ = s.subPhase[l];
        o.thirdPhase_ = s.thirdPhase[l];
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
