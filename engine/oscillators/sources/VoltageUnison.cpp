// Unison copies of the Voltage engine, four side by side. Copies whose
// controls have settled, without drift, with a held table position, no warp
// and no declick pending take one increment and plan per block (as the
// block renderer's held steps do); their serial steps run in lanes, one
// lane per copy: the phase and its read, the colour's drive (its history
// per lane) and the DC block. The contour and cycle read stay copy by copy
// over the block (runs of one plan). Each lane takes the steps its copy
// takes alone in the same order and precision, so the sums and states are
// the same bit for bit. The lanes need AVX2; elsewhere, and for copies not
// ready, the copies render one after the other.
#include "engine/oscillators/sources/ArchitectureKernels.h"
#include "engine/oscillators/OscillatorLanes.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TEMBRA_VOLTAGE_LANES 1
#endif

namespace tembra
{
namespace
{
constexpr int lanes = 4;
constexpr int chunk = 64; // Oscillator::voltageLaneBlock

// The colour's steps after the cycle read.
enum class VoltageColourSteps : int
{
    none = 0,
    dcBlock = 1,
    driveAndDcBlock = 2,
};

// What four copies step side by side, one lane each.
struct VoltageLanes
{
    alignas(32) double phase[lanes];
    alignas(32) double increment[lanes];
    alignas(32) double input[lanes];
    alignas(32) double previousU[lanes];
    alignas(32) double previousRoot[lanes];
    alignas(32) double gain[lanes];
    alignas(32) double bias[lanes];
    alignas(32) double amount[lanes];
    alignas(32) double scale[lanes];
    alignas(32) double biasTerm[lanes];
    alignas(32) double historyValid[lanes]; // all bits set where the drive has a history
    alignas(16) float dc[lanes];
    alignas(16) float coefficient[lanes];
    bool wrapped[lanes];
};

#if TEMBRA_VOLTAGE_LANES
// The lanes' steps (and their lambdas) are compiled for AVX2 and run only
// where the processor has it.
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

// Four rows of four doubles (row k: the lanes of sample k) as four columns
// (column l: lane l's four samples), stored to out[l] + k.
[[gnu::target("avx2"), gnu::always_inline]] inline void storeColumns(const __m256d (&row)[4], double (*out)[chunk],
                                                                    int k) noexcept
{
    const __m256d t0 = _mm256_unpacklo_pd(row[0], row[1]);
    const __m256d t1 = _mm256_unpackhi_pd(row[0], row[1]);
    const __m256d t2 = _mm256_unpacklo_pd(row[2], row[3]);
    const __m256d t3 = _mm256_unpackhi_pd(row[2], row[3]);
    _mm256_storeu_pd(out[0] + k, _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(out[1] + k, _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(out[2] + k, _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(out[3] + k, _mm256_permute2f128_pd(t1, t3, 0x31));
}

// The phase steps of m samples: each lane's read (wrapPhase(phase + input))
// into reads[lane], then advanceUnitPhase by its increment.
[[gnu::target("avx2")]] void stepPhases(VoltageLanes& s, double (*reads)[chunk], int m) noexcept
{
    __m256d phase = _mm256_load_pd(s.phase);
    const __m256d increment = _mm256_load_pd(s.increment);
    const __m256d input = _mm256_load_pd(s.input);
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d wrapped = _mm256_setzero_pd();
    const auto step = [&]() {
        __m256d read = _mm256_add_pd(phase, input);
        if (!allInside(read)) [[unlikely]]
            read = wrapLanes(read);
        __m256d p = _mm256_add_pd(phase, increment);
        wrapped = _mm256_cmp_pd(p, one, _CMP_GE_OQ);
        p = _mm256_blendv_pd(p, _mm256_sub_pd(p, _mm256_floor_pd(p)), wrapped);
        if (!allInside(p)) [[unlikely]]
            p = wrapLanes(p);
        phase = p;
        return read;
    };
    int k = 0;
    for (; k + 4 <= m; k += 4)
    {
        const __m256d row[4] = {step(), step(), step(), step()};
        storeColumns(row, reads, k);
    }
    for (; k < m; ++k)
    {
        alignas(32) double r[lanes];
        _mm256_store_pd(r, step());
        for (int l = 0; l < lanes; ++l)
            reads[l][k] = r[l];
    }
    _mm256_store_pd(s.phase, phase);
    const int bits = _mm256_movemask_pd(wrapped);
    for (int l = 0; l < lanes; ++l)
        s.wrapped[l] = (bits >> l & 1) != 0;
}

// The colour of m samples in every lane: the drive (Oscillator::driveRun's
// steps) and the DC block (dcBlock's), as the steps say.
[[gnu::target("avx2")]] void colourLanes(VoltageLanes& s, const float (*sources)[chunk], float (*out)[chunk], int m,
                                         VoltageColourSteps steps) noexcept
{
    const bool driven = steps == VoltageColourSteps::driveAndDcBlock;
    const bool blocked = steps != VoltageColourSteps::none;
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d gain = _mm256_load_pd(s.gain);
    const __m256d bias = _mm256_load_pd(s.bias);
    const __m256d amount = _mm256_load_pd(s.amount);
    const __m256d scale = _mm256_load_pd(s.scale);
    const __m256d biasTerm = _mm256_load_pd(s.biasTerm);
    const __m128 coefficient = _mm_load_ps(s.coefficient);
    __m256d previousU = _mm256_load_pd(s.previousU);
    __m256d previousRoot = _mm256_load_pd(s.previousRoot);
    __m128 dc = _mm_load_ps(s.dc);
    bool first = true;
    const auto step = [&](__m128 y) {
        if (driven)
        {
            const __m256d x = _mm256_cvtps_pd(y);
            const __m256d u = _mm256_add_pd(_mm256_mul_pd(gain, x), bias);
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
            const __m256d shaped =
                _mm256_sub_pd(_mm256_div_pd(_mm256_mul_pd(scale, _mm256_sub_pd(t, biasTerm)), gain), x);
            y = _mm256_cvtpd_ps(_mm256_add_pd(x, _mm256_mul_pd(amount, shaped)));
        }
        if (blocked)
        {
            dc = _mm_add_ps(dc, _mm_mul_ps(coefficient, _mm_sub_ps(y, dc)));
            y = _mm_sub_ps(y, dc);
        }
        return y;
    };
    int k = 0;
    for (; k + 4 <= m; k += 4)
    {
        // Four samples of each lane turned to four samples' lanes and back.
        __m128 a = _mm_loadu_ps(sources[0] + k), b = _mm_loadu_ps(sources[1] + k);
        __m128 c = _mm_loadu_ps(sources[2] + k), d = _mm_loadu_ps(sources[3] + k);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        a = step(a);
        b = step(b);
        c = step(c);
        d = step(d);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(out[0] + k, a);
        _mm_storeu_ps(out[1] + k, b);
        _mm_storeu_ps(out[2] + k, c);
        _mm_storeu_ps(out[3] + k, d);
    }
    for (; k < m; ++k)
    {
        alignas(16) float v[lanes];
        _mm_store_ps(v, step(_mm_setr_ps(sources[0][k], sources[1][k], sources[2][k], sources[3][k])));
        for (int l = 0; l < lanes; ++l)
            out[l][k] = v[l];
    }
    _mm256_store_pd(s.previousU, previousU);
    _mm256_store_pd(s.previousRoot, previousRoot);
    _mm_store_ps(s.dc, dc);
}
#pragma GCC pop_options
#endif
} // namespace

// The colour's steps of a copy ready for the lanes (VoltageColourSteps), or
// -1: controls not settled, drift, a moving table position, a warp at work,
// a declick pending or another renderer.
int Oscillator::voltageLaneSteps(float target, OscWarpMode warpMode, float warpAmount) const noexcept
{
    if (sourceEngine() != SourceEngine::voltage || plainSample_ || cleanSteady_ || !controlsSettled_
        || driftNow_ > 0.0f || sourceChanged || declickOffset_ != 0.0f)
        return -1;
    const bool positionHeld = std::bit_cast<std::uint32_t>(positionNow_ + smooth15ms_ * (target - positionNow_))
        == std::bit_cast<std::uint32_t>(positionNow_);
    const double warpAmountNow =
        std::isfinite(warpAmount) ? clampTo(static_cast<double>(warpAmount), 0.0, 1.0) : 0.0;
    if (!positionHeld
        || !(warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && warpAmountNow <= 1.0e-6)))
        return -1;
    const float amount = voltageDriveAmount(characterNow_, detailNow_[0]);
    if (amount > 0.0f)
        return static_cast<int>(VoltageColourSteps::driveAndDcBlock);
    if (amount == 0.0f && detailNow_[1] == 0.0f)
        return static_cast<int>(VoltageColourSteps::none);
    return static_cast<int>(VoltageColourSteps::dcBlock);
}

// m samples of four ready copies (steps their common voltageLaneSteps) into out[copy].
// (Groups are of four: addVoltageUnison takes no wider ones.)
void Oscillator::renderVoltageLanes(Oscillator* copies, const float* phaseModulation, int steps, int,
                                    float (*out)[voltageLaneBlock], int m) noexcept
{
    static_assert(chunk == voltageLaneBlock);
#if TEMBRA_VOLTAGE_LANES
    const auto colour = static_cast<VoltageColourSteps>(steps);
    VoltageLanes s; // every field the steps read is set below
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.phase[l] = o.phase_;
        s.increment[l] = o.increment_;
        const double input = phaseModulation[l];
        s.input[l] = std::isfinite(input) ? input : 0.0;
        s.dc[l] = o.dcState_;
        s.coefficient[l] = o.smooth5Hz_;
        if (colour == VoltageColourSteps::driveAndDcBlock)
        {
            const float amount = voltageDriveAmount(o.characterNow_, o.detailNow_[0]);
            const float bias = 0.12f * amount;
            const double g = 4.65 * amount + 0.35;
            refreshDriveTerms(amount, bias, g, o.driveAmountBits_, o.driveBiasBits_, o.driveScale_,
                              o.driveBiasTerm_);
            s.gain[l] = g;
            s.bias[l] = bias;
            s.amount[l] = amount;
            s.scale[l] = o.driveScale_;
            s.biasTerm[l] = o.driveBiasTerm_;
            s.previousU[l] = o.drivePreviousU_;
            s.previousRoot[l] = o.drivePreviousRoot_;
            s.historyValid[l] = std::bit_cast<double>(o.driveHistoryValid_ ? ~std::uint64_t {0} : std::uint64_t {0});
        }
        else
            s.gain[l] = s.bias[l] = s.amount[l] = s.scale[l] = s.biasTerm[l] = s.previousU[l] = s.previousRoot[l] =
                s.historyValid[l] = 0.0;
    }
    double reads[lanes][chunk];
    stepPhases(s, reads, m);
    float sources[lanes][chunk];
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        // The held steps' contour and plan: one increment and position.
        const double inc = clampTo(o.increment_, 1.0e-10, 0.49);
        const double q = architectureSteps::voltageContourAmount(inc, o.detailNow_[1]);
        double amounts[chunk];
        std::fill_n(amounts, m, q);
        voltageContourRun(reads[l], amounts, reads[l], m);
        pureAnalogReadRun(o.voltagePlan(inc, static_cast<SourceShape>(o.stored_.sourceShape), o.positionNow_,
                                        architectureSteps::voltageLevelScale(q)),
                          reads[l], sources[l], m);
    }
    colourLanes(s, sources, out, m, colour);
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.phase_ = s.phase[l];
        o.phaseWrapped_ = s.wrapped[l];
        if (colour != VoltageColourSteps::none)
            o.dcState_ = s.dc[l];
        if (colour == VoltageColourSteps::driveAndDcBlock)
        {
            o.drivePreviousU_ = s.previousU[l];
            o.drivePreviousRoot_ = s.previousRoot[l];
            o.driveHistoryValid_ = true;
        }
        o.lastOutput = out[l][m - 1];
        o.countDriftRun(m);
    }
#else
    (void) copies;
    (void) phaseModulation;
    (void) steps;
    (void) out;
    (void) m;
#endif
}

void Oscillator::addVoltageUnison(std::span<Oscillator> copies, float position, const float* phaseModulation,
                                  OscWarpMode warpMode, float warpAmount, float* left, float* right,
                                  const float* leftGains, const float* rightGains, int n) noexcept
{
    bool wide = false;
#if TEMBRA_VOLTAGE_LANES
    wide = wideLanesAvailable();
#endif
    addLaneGroups(copies, wide ? laneGroupSize : 1, &Oscillator::voltageLaneSteps, &Oscillator::renderVoltageLanes, position,
                  phaseModulation, warpMode, warpAmount, left, right, leftGains, rightGains, n);
}
} // namespace tembra
