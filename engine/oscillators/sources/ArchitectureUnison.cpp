// Unison copies of the source architectures, four side by side. Copies of
// the "Reed" engine whose controls have settled, without drift, with a held
// table position, no warp at work, no declick pending and a drive at work
// hold their increment, controls and every value made of them over a block:
// those values are made per copy as the block renderer makes them, then the
// samples' steps run in lanes, one lane per copy: the phase and its read,
// the circuit (basic wave, layer pulse, sub pulses), the drive with its
// history, the gain and the DC block. Each lane takes the steps its copy
// takes alone in the same order and precision (branches become selects of
// both sides), so the sums and states are the same bit for bit. The lanes
// need AVX2; elsewhere, and for copies not ready (or the triangle shape,
// which reads a table), the copies render one after the other.
#include "engine/oscillators/sources/ArchitectureKernels.h"
#include "engine/oscillators/OscillatorLanes.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TEMBRA_ARCHITECTURE_LANES 1
#endif

namespace tembra
{
namespace
{
constexpr int lanes = 4;
constexpr int chunk = 64; // Oscillator::architectureLaneBlock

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
    alignas(32) double mainStep[lanes];      // the basic wave's clamped increment
    alignas(32) double mainStepTop[lanes];   // 1 - that
    alignas(32) double harmonic[lanes];      // the basic wave's harmonic weight (0.5 a fade or 0.55 a fade)
    alignas(32) double harmonicOn[lanes];    // all bits set where the harmonic sounds
    alignas(32) double divisor[lanes];       // 1 + 0.16 a or 1 + 0.1 a
    alignas(32) double width[lanes];         // the basic pulse's width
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
    alignas(32) double gain[lanes];          // the drive's
    alignas(32) double bias[lanes];
    alignas(32) double amount[lanes];
    alignas(32) double scale[lanes];
    alignas(32) double biasTerm[lanes];
    alignas(32) double previousU[lanes];
    alignas(32) double previousRoot[lanes];
    alignas(32) double historyValid[lanes];  // all bits set where the drive has a history
    alignas(32) double outputScale[lanes];   // the source's gain after the drive
    alignas(16) float dc[lanes];
    alignas(16) float coefficient[lanes];
    bool wrapped[lanes];
};

#if TEMBRA_ARCHITECTURE_LANES
// All bits set (a select mask) or none.
double laneMask(bool on) noexcept
{
    return std::bit_cast<double>(on ? ~std::uint64_t {0} : std::uint64_t {0});
}

#pragma GCC push_options
#pragma GCC target("avx2")
[[gnu::target("avx2"), gnu::always_inline]] inline bool allInside(__m256d x) noexcept
{
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_GE_OQ),
                                         _mm256_cmp_pd(x, _mm256_set1_pd(1.0), _CMP_LT_OQ));
    return _mm256_movemask_pd(inside) == 0xF;
}

// wrapUnitPhase in every lane (rare: a lane outside [0, 1)).
[[gnu::target("avx2")]] __m256d wrapLanes(__m256d x) noexcept
{
    alignas(32) double v[lanes];
    _mm256_store_pd(v, x);
    for (double& p : v)
        p = wrapUnitPhase(p);
    return _mm256_load_pd(v);
}

// sourceSine in every lane (rare: a lane outside [0, 1)).
[[gnu::target("avx2")]] __m256d sineLanesOutside(__m256d x) noexcept
{
    alignas(32) double v[lanes];
    _mm256_store_pd(v, x);
    for (double& p : v)
        p = static_cast<double>(sourceSine(p));
    return _mm256_load_pd(v);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d wrapPhases(__m256d x) noexcept
{
    if (!allInside(x)) [[unlikely]]
        return wrapLanes(x);
    return x;
}

// frac: x less its floor (the select of frac is the floor wherever it applies).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d fracLanes(__m256d x) noexcept
{
    return _mm256_sub_pd(x, _mm256_floor_pd(x));
}

// sourceSine's steps: index 2048 x truncated, its fraction rounded to float,
// the entries interpolated in float.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d sineLanes(__m256d x) noexcept
{
    if (!allInside(x)) [[unlikely]]
        return sineLanesOutside(x);
    const __m256d scaled = _mm256_mul_pd(x, _mm256_set1_pd(2048.0));
    const __m128i index = _mm256_cvttpd_epi32(scaled);
    const __m128 t = _mm256_cvtpd_ps(_mm256_sub_pd(scaled, _mm256_cvtepi32_pd(index)));
    const __m128 a = _mm_i32gather_ps(sourceSines.data(), index, 4);
    const __m128 b = _mm_i32gather_ps(sourceSines.data() + 1, index, 4);
    return _mm256_cvtps_pd(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)));
}

// bandLimitedStep(t, d), top = 1 - d: both polynomials, the one that applies picked.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d stepLanes(__m256d t, __m256d d, __m256d top) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d low = _mm256_cmp_pd(t, d, _CMP_LT_OQ);
    const __m256d high = _mm256_cmp_pd(t, top, _CMP_GT_OQ);
    const __m256d u = _mm256_div_pd(_mm256_blendv_pd(_mm256_sub_pd(t, one), t, low), d);
    const __m256d uu = _mm256_mul_pd(u, u);
    const __m256d u2 = _mm256_mul_pd(two, u);
    const __m256d rising = _mm256_sub_pd(_mm256_sub_pd(u2, uu), one);
    const __m256d falling = _mm256_add_pd(_mm256_add_pd(uu, u2), one);
    return _mm256_blendv_pd(_mm256_and_pd(falling, high), rising, low);
}

// pulse(t, w, d) with top = 1 - d.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d pulseLanes(__m256d t, __m256d w, __m256d d,
                                                                     __m256d top) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d sign = _mm256_blendv_pd(_mm256_set1_pd(-1.0), one, _mm256_cmp_pd(t, w, _CMP_LT_OQ));
    const __m256d offset = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), w), one);
    const __m256d edges =
        _mm256_sub_pd(_mm256_add_pd(sign, stepLanes(t, d, top)), stepLanes(fracLanes(_mm256_sub_pd(t, w)), d, top));
    return _mm256_sub_pd(edges, offset);
}

// architectureWaveInline's shapes but the triangle (x a phase; its wrap here).
template <SourceShape Shape>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d waveLanes(const ReedLanes& s, __m256d x) noexcept
{
    const __m256d t = wrapPhases(x);
    const __m256d d = _mm256_load_pd(s.mainStep);
    const __m256d top = _mm256_load_pd(s.mainStepTop);
    if constexpr (Shape == SourceShape::pulse)
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(pulseLanes(t, _mm256_load_pd(s.width), d, top)));
    else
    {
        __m256d base, harmonicPhase;
        if constexpr (Shape == SourceShape::saw)
        {
            base = _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), t), _mm256_set1_pd(1.0)),
                                 stepLanes(t, d, top));
            harmonicPhase = fracLanes(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), t), _mm256_set1_pd(0.13)));
        }
        else
        {
            base = sineLanes(t);
            harmonicPhase = fracLanes(_mm256_mul_pd(_mm256_set1_pd(3.0), t));
        }
        const __m256d h = _mm256_and_pd(sineLanes(harmonicPhase), _mm256_load_pd(s.harmonicOn));
        const __m256d v = _mm256_div_pd(_mm256_add_pd(base, _mm256_mul_pd(_mm256_load_pd(s.harmonic), h)),
                                        _mm256_load_pd(s.divisor));
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
    }
}

// Four rows of four floats (row k: the lanes of sample k) stored as the
// lanes' runs out[l] + k.
[[gnu::target("avx2"), gnu::always_inline]] inline void storeColumns(__m128 a, __m128 b, __m128 c, __m128 d,
                                                                    float (*out)[chunk], int k) noexcept
{
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(out[0] + k, a);
    _mm_storeu_ps(out[1] + k, b);
    _mm_storeu_ps(out[2] + k, c);
    _mm_storeu_ps(out[3] + k, d);
}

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
    __m256d previousU = _mm256_load_pd(s.previousU);
    __m256d previousRoot = _mm256_load_pd(s.previousRoot);
    __m128 dc = _mm_load_ps(s.dc);
    const __m128 coefficient = _mm_load_ps(s.coefficient);
    bool first = true;
    const auto step = [&]() {
        // The read, then the phase's advance.
        const __m256d r = wrapPhases(_mm256_add_pd(phase, input));
        __m256d p = _mm256_add_pd(phase, increment);
        wrapped = _mm256_cmp_pd(p, one, _CMP_GE_OQ);
        p = _mm256_blendv_pd(p, _mm256_sub_pd(p, _mm256_floor_pd(p)), wrapped);
        phase = wrapPhases(p);
        // The circuit.
        const __m256d main =
            waveLanes<Shape>(s, fracLanes(_mm256_add_pd(r, _mm256_mul_pd(_mm256_load_pd(s.bend), sineLanes(r)))));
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
        // The drive (driveRun's steps) on the source rounded to float.
        const __m256d x = _mm256_cvtps_pd(_mm256_cvtpd_ps(y));
        const __m256d gain = _mm256_load_pd(s.gain);
        const __m256d u = _mm256_add_pd(_mm256_mul_pd(gain, x), _mm256_load_pd(s.bias));
        const __m256d root = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(u, u), one));
        if (first) [[unlikely]]
        {
            // A lane without a history takes its first sample's.
            const __m256d valid = _mm256_load_pd(s.historyValid);
            previousU = _mm256_blendv_pd(u, previousU, valid);
            previousRoot = _mm256_blendv_pd(root, previousRoot, valid);
            first = false;
        }
        const __m256d t = _mm256_div_pd(_mm256_add_pd(u, previousU), _mm256_add_pd(root, previousRoot));
        previousU = u;
        previousRoot = root;
        const __m256d shaped = _mm256_sub_pd(
            _mm256_div_pd(_mm256_mul_pd(_mm256_load_pd(s.scale), _mm256_sub_pd(t, _mm256_load_pd(s.biasTerm))), gain),
            x);
        const __m128 driven = _mm256_cvtpd_ps(_mm256_add_pd(x, _mm256_mul_pd(_mm256_load_pd(s.amount), shaped)));
        // The gain, then the DC block.
        const __m128 z = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(driven), _mm256_load_pd(s.outputScale)));
        dc = _mm_add_ps(dc, _mm_mul_ps(coefficient, _mm_sub_ps(z, dc)));
        return _mm_sub_ps(z, dc);
    };
    int k = 0;
    for (; k + 4 <= m; k += 4)
    {
        const __m128 a = step();
        const __m128 b = step();
        const __m128 c = step();
        const __m128 d = step();
        storeColumns(a, b, c, d, out, k);
    }
    for (; k < m; ++k)
    {
        alignas(16) float v[lanes];
        _mm_store_ps(v, step());
        for (int l = 0; l < lanes; ++l)
            out[l][k] = v[l];
    }
    _mm256_store_pd(s.phase, phase);
    _mm256_store_pd(s.subPhase, subPhase);
    _mm256_store_pd(s.thirdPhase, thirdPhase);
    _mm256_store_pd(s.previousU, previousU);
    _mm256_store_pd(s.previousRoot, previousRoot);
    _mm_store_ps(s.dc, dc);
    const int bits = _mm256_movemask_pd(wrapped);
    for (int l = 0; l < lanes; ++l)
        s.wrapped[l] = (bits >> l & 1) != 0;
}
#pragma GCC pop_options
#endif
} // namespace

// The copy's shape when it is ready for the lanes, or -1: another engine,
// controls not settled, drift, a moving table position, a warp at work, a
// declick pending, no drive at work or the triangle shape.
int Oscillator::architectureLaneKind(float target, OscWarpMode warpMode, float warpAmount) const noexcept
{
    if (sourceEngine() != SourceEngine::reed || plainSample_ || cleanSteady_ || !controlsSettled_
        || driftNow_ > 0.0f || sourceChanged || declickOffset_ != 0.0f)
        return -1;
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    const bool positionHeld = std::bit_cast<std::uint32_t>(positionNow_ + smooth15ms_ * (target - positionNow_))
        == std::bit_cast<std::uint32_t>(positionNow_);
    const double warpAmountNow =
        std::isfinite(warpAmount) ? clampTo(static_cast<double>(warpAmount), 0.0, 1.0) : 0.0;
    if (!positionHeld
        || !(warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && warpAmountNow <= 1.0e-6)))
        return -1;
    const double C = characterNow_;
    if (!(static_cast<float>(0.28 * C + 0.14) > 0.0f))
        return -1;
    return static_cast<int>(shape);
}

// m samples of four ready Reed copies of one shape (kind) into out[copy].
void Oscillator::renderReedLanes(Oscillator* copies, const float* phaseModulation, int kind,
                                 float (*out)[architectureLaneBlock], int m) noexcept
{
    static_assert(chunk == architectureLaneBlock);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    const auto shape = static_cast<SourceShape>(kind);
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
        const double d = clampIncrement(inc * (1.0 + 0.22 * C * fadeA));
        s.mainStep[l] = d;
        s.mainStepTop[l] = 1.0 - d;
        const double a = static_cast<float>(static_cast<double>(o.positionNow_));
        const float fade = clampTo(static_cast<float>((0.45 - 7.0 * d) / 0.3), 0.0f, 1.0f);
        const bool sineShape = shape == SourceShape::sine;
        s.harmonic[l] = (sineShape ? 0.55 : 0.5) * a * fade;
        s.harmonicOn[l] = laneMask((sineShape ? 3.0 : 2.0) * d < 0.45);
        s.divisor[l] = 1.0 + (sineShape ? 0.1 : 0.16) * a;
        s.width[l] = 0.5 - 0.42 * a;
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
        // The drive's settings (driveRun's terms) and the gain after it.
        const auto amount = static_cast<float>(0.28 * C + 0.14);
        const auto bias = static_cast<float>(0.025 * C);
        const double g = 4.65 * amount + 0.35;
        refreshDriveTerms(amount, bias, g, o.driveAmountBits_, o.driveBiasBits_, o.driveScale_, o.driveBiasTerm_);
        s.gain[l] = g;
        s.bias[l] = bias;
        s.amount[l] = amount;
        s.scale[l] = o.driveScale_;
        s.biasTerm[l] = o.driveBiasTerm_;
        s.previousU[l] = o.drivePreviousU_;
        s.previousRoot[l] = o.drivePreviousRoot_;
        s.historyValid[l] = laneMask(o.driveHistoryValid_);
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
        o.phase_ = s.phase[l];
        o.phaseWrapped_ = s.wrapped[l];
        o.subPhase_ = s.subPhase[l];
        o.thirdPhase_ = s.thirdPhase[l];
        o.dcState_ = s.dc[l];
        o.drivePreviousU_ = s.previousU[l];
        o.drivePreviousRoot_ = s.previousRoot[l];
        o.driveHistoryValid_ = true;
        o.lastOutput = out[l][m - 1];
        for (int k = 0; k < m; ++k)
            if (o.architectureCountdown_-- <= 0)
                o.architectureCountdown_ = 31;
        if (o.driftLag_ + m < driftLagLimit)
            o.driftLag_ += m;
        else
            for (int k = 0; k < m; ++k)
                o.countDriftSamples(1);
    }
#else
    (void) copies;
    (void) phaseModulation;
    (void) kind;
    (void) out;
    (void) m;
#endif
}

void Oscillator::addArchitectureUnison(std::span<Oscillator> copies, float position, const float* phaseModulation,
                                       OscWarpMode warpMode, float warpAmount, float* left, float* right,
                                       const float* leftGains, const float* rightGains, int n) noexcept
{
    bool wide = false;
#if TEMBRA_ARCHITECTURE_LANES
    wide = wideLanesAvailable();
#endif
    addLaneGroups(copies, wide, &Oscillator::architectureLaneKind, &Oscillator::renderReedLanes, position,
                  phaseModulation, warpMode, warpAmount, left, right, leftGains, rightGains, n);
}
} // namespace tembra
