// Ember copies four side by side. Copies whose controls have settled, without
// drift, with a held table position, no warp at work and no declick pending
// hold their controls over a block; their accent level decays every sample,
// so the bend, the basic wave's step, fade and harmonic, the harmonic's
// weight and the output gain are made per sample in lanes, as are the
// phase and its read, the drive with its history and the DC block. The
// refresh every 32 samples makes the same coefficients while the controls
// hold: they are made once per block, and a lane whose coefficients were
// stale takes the new ones from its refresh on. A legato glide steps its
// start frequency, and so the increment, per sample. The triangle shape (a
// table read) renders copy by copy.
#include "engine/oscillators/sources/ArchitectureLaneStepsFour.h"

namespace tembra
{
namespace
{
using namespace architectureLanes;

// The kernel's variants: the shape, plus this where the copy glides.
constexpr int glideVariant = 4;

// What four Ember copies step side by side, one lane each.
struct EmberLanes
{
    alignas(32) double phase[lanes];
    alignas(32) double increment[lanes];   // held (no glide)
    alignas(32) double input[lanes];
    alignas(32) double fadeA[lanes];       // held (no glide)
    alignas(32) double harmonicOn[lanes];  // 2 inc < 0.45, held (no glide)
    alignas(32) double bendBase[lanes];    // 0.025 + 0.055 C
    alignas(32) double levelBase[lanes];   // 0.025 + 0.12 C
    alignas(32) double accentDepth[lanes]; // P2
    alignas(32) double width[lanes];       // the pulse's width
    alignas(32) double halfAmount[lanes];  // the harmonic's weight before its fade
    alignas(32) double divisor[lanes];
    // The glide: start and target frequency, the sample rate, the glide
    // coefficient before and after the refresh.
    alignas(32) double slide[lanes];
    alignas(32) double frequency[lanes];
    alignas(32) double rate[lanes];
    alignas(32) double glideOld[lanes];
    alignas(32) double glideNew[lanes];
    alignas(32) float accent[lanes];
    alignas(32) float accentOld[lanes];
    alignas(32) float accentNew[lanes];
    alignas(32) float refreshAt[lanes]; // the sample of the first refresh
    DriveLanes drive;
    alignas(16) float dc[lanes];
    alignas(16) float coefficient[lanes];
    bool wrapped[lanes];
    bool stale;                         // a lane's coefficients change in the block
};

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
// m samples of four Ember copies: per sample the glide (Glide), the read and
// phase advance, the accent, the bend, the basic wave (its fade 1 over the
// block where HeldFade), the harmonic, the drive, the gain and the DC block.
template <SourceShape Shape, bool HeldFade, bool Glide>
[[gnu::target("avx2")]] void emberLanes(EmberLanes& s, float (*out)[chunk], int m) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d phase = _mm256_load_pd(s.phase);
    __m256d slide = _mm256_load_pd(s.slide);
    const __m256d input = _mm256_load_pd(s.input);
    __m256d wrapped = _mm256_setzero_pd();
    __m256d previousU = _mm256_load_pd(s.drive.previousU);
    __m256d previousRoot = _mm256_load_pd(s.drive.previousRoot);
    __m128 accent = _mm_load_ps(s.accent);
    __m128 dc = _mm_load_ps(s.dc);
    const __m128 coefficient = _mm_load_ps(s.coefficient);
    const bool stale = s.stale;
    __m128 sample = _mm_setzero_ps();
    bool first = true;
    const auto step = [&]() __attribute__((always_inline)) {
        __m256d increment, fadeA, harmonicOn;
        // The refresh at sample refreshAt: the glide reads its coefficient
        // before it, the accent after it.
        __m128 accentCoefficient = _mm_load_ps(s.accentNew);
        __m256d glideCoefficient = _mm256_load_pd(s.glideNew);
        if (stale) [[unlikely]]
        {
            const __m128 at = _mm_load_ps(s.refreshAt);
            accentCoefficient = _mm_blendv_ps(_mm_load_ps(s.accentOld), accentCoefficient,
                                              _mm_cmp_ps(sample, at, _CMP_GE_OQ));
            glideCoefficient = _mm256_blendv_pd(_mm256_load_pd(s.glideOld), glideCoefficient,
                                                _mm256_cvtps_pd(_mm_cmp_ps(sample, at, _CMP_GT_OQ)));
            sample = _mm_add_ps(sample, _mm_set1_ps(1.0f));
        }
        if constexpr (Glide)
        {
            slide = _mm256_add_pd(slide,
                                  _mm256_mul_pd(glideCoefficient, _mm256_sub_pd(_mm256_load_pd(s.frequency), slide)));
            increment = clampLanes(_mm256_div_pd(slide, _mm256_load_pd(s.rate)), _mm256_set1_pd(1.0e-10),
                                   _mm256_set1_pd(0.49));
            fadeA = clampLanes(
                _mm256_div_pd(_mm256_sub_pd(_mm256_set1_pd(0.45), _mm256_mul_pd(_mm256_set1_pd(10.0), increment)),
                              _mm256_set1_pd(0.35)),
                _mm256_setzero_pd(), one);
            harmonicOn = _mm256_cmp_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), increment), _mm256_set1_pd(0.45),
                                       _CMP_LT_OQ);
        }
        else
        {
            (void) glideCoefficient;
            increment = _mm256_load_pd(s.increment);
            fadeA = _mm256_load_pd(s.fadeA);
            harmonicOn = _mm256_load_pd(s.harmonicOn);
        }
        // r is in [0, 1], so every phase the sine table reads below is in [0, 2.1).
        const __m256d r = readAndAdvance(phase, increment, input, wrapped);
        // The accent, then its decay (in float).
        const __m256d A = _mm256_mul_pd(_mm256_load_pd(s.accentDepth), _mm256_cvtps_pd(accent));
        accent = _mm_mul_ps(accent, accentCoefficient);
        const __m256d b = _mm256_mul_pd(
            _mm256_add_pd(_mm256_load_pd(s.bendBase), _mm256_mul_pd(_mm256_set1_pd(0.025), A)), fadeA);
        // The bent phase.
        const __m256d twice = _mm256_mul_pd(_mm256_set1_pd(2.0), r);
        const __m256d curve = _mm256_add_pd(
            _mm256_add_pd(tableSineLanes(r), _mm256_mul_pd(_mm256_set1_pd(0.17), tableSineLanes(twice))),
            _mm256_mul_pd(_mm256_set1_pd(0.35),
                          _mm256_sub_pd(tableSineLanes(_mm256_add_pd(r, _mm256_set1_pd(0.25))), one)));
        const __m256d bent = fracLanes(_mm256_add_pd(r, _mm256_mul_pd(b, curve)));
        // The basic wave at its moving step.
        const __m256d d = clampLanes(
            _mm256_min_pd(_mm256_mul_pd(increment, _mm256_add_pd(one, _mm256_mul_pd(_mm256_set1_pd(12.0), b))),
                          _mm256_set1_pd(0.49)),
            _mm256_set1_pd(1.0e-10), _mm256_set1_pd(0.49));
        __m256d weight = _mm256_load_pd(s.halfAmount), waveOn = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        if constexpr (!HeldFade && Shape != SourceShape::pulse)
        {
            weight = _mm256_mul_pd(weight, waveFadeLanes(d));
            waveOn = _mm256_cmp_pd(_mm256_mul_pd(_mm256_set1_pd(Shape == SourceShape::sine ? 3.0 : 2.0), d),
                                   _mm256_set1_pd(0.45), _CMP_LT_OQ);
        }
        const __m256d main =
            waveLanesOf<Shape>(bent, d, _mm256_load_pd(s.width), weight, waveOn, _mm256_load_pd(s.divisor));
        // The harmonic.
        const __m256d h =
            _mm256_and_pd(tableSineLanes(_mm256_add_pd(twice, _mm256_set1_pd(0.09))), harmonicOn);
        const __m256d y = _mm256_add_pd(
            main, _mm256_mul_pd(_mm256_mul_pd(fadeA, h),
                                _mm256_add_pd(_mm256_load_pd(s.levelBase), _mm256_mul_pd(_mm256_set1_pd(0.36), A))));
        const __m128 driven = driveLanes(s.drive, y, previousU, previousRoot, first);
        const __m256d gain = _mm256_add_pd(_mm256_set1_pd(0.86), _mm256_mul_pd(_mm256_set1_pd(0.65), A));
        return gainAndDcBlock(driven, gain, dc, coefficient);
    };
    runLanes(step, out, m);
    _mm256_store_pd(s.phase, phase);
    _mm256_store_pd(s.slide, slide);
    _mm256_store_pd(s.drive.previousU, previousU);
    _mm256_store_pd(s.drive.previousRoot, previousRoot);
    _mm_store_ps(s.accent, accent);
    _mm_store_ps(s.dc, dc);
    const int bits = _mm256_movemask_pd(wrapped);
    for (int l = 0; l < lanes; ++l)
        s.wrapped[l] = (bits >> l & 1) != 0;
}

template <SourceShape Shape>
[[gnu::target("avx2")]] void emberLanesOf(EmberLanes& s, bool heldFade, bool glide, float (*out)[chunk],
                                          int m) noexcept
{
    if (glide)
        emberLanes<Shape, false, true>(s, out, m);
    else if (heldFade)
        emberLanes<Shape, true, false>(s, out, m);
    else
        emberLanes<Shape, false, false>(s, out, m);
}
#pragma GCC pop_options
#endif
} // namespace

// The copy's kernel variant when it is ready for the lanes, or -1: the
// triangle shape, or a frequency, controls or accent out of the kernel's
// range.
int Oscillator::emberLaneShape() const noexcept
{
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    if (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine)
        return -1;
    const double C = characterNow_;
    if (!(static_cast<float>(0.68 * C + 0.14) > 0.0f) || !std::isfinite(frequency_) || !(frequency_ > 0.0)
        || !std::isfinite(slideStartFrequency_) || !std::isfinite(accentLevel_))
        return -1;
    const bool glide = legatoNote_ && detailNow_[2] > 1.0e-6f;
    return static_cast<int>(shape) + (glide ? glideVariant : 0);
}

// m samples of four ready Ember copies of one variant into out[copy].
void Oscillator::renderEmberLanes(Oscillator* copies, const float* phaseModulation, int variant, int groupLanes,
                                  float (*out)[architectureLaneBlock], int m) noexcept
{
    if (groupLanes > lanes)
    {
        // Eight: two groups of four.
        for (int g = 0; g < groupLanes; g += lanes)
            renderEmberLanes(copies + g, phaseModulation + g, variant, lanes, out + g, m);
        return;
    }
    static_assert(chunk == architectureLaneBlock && lanes == laneGroupSize);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    const bool glide = variant >= glideVariant;
    const auto shape = static_cast<SourceShape>(variant % glideVariant);
    EmberLanes s; // every field the steps read is set below
    s.stale = false;
    bool heldFade = true;
    // The refresh's coefficients, for copies that refresh in this block:
    // made once for copies whose rate and details are the last one's bits.
    bool made = false;
    double madeFor[3] = {};
    float accentMade = 0.0f;
    double glideMade = 1.0;
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.secondOutput = 0.0f;
        s.phase[l] = o.phase_;
        const double input = phaseModulation[l];
        s.input[l] = std::isfinite(input) ? input : 0.0;
        const double fs = o.sampleRate_;
        const double C = o.characterNow_, P1 = o.detailNow_[0], P2 = o.detailNow_[1], P3 = o.detailNow_[2];
        // The first refresh: architectureSource's countdown reaches it at
        // its own value (at once from 0 or below).
        const int at = std::max(o.architectureCountdown_, 0);
        s.refreshAt[l] = static_cast<float>(std::min(at, chunk));
        s.accentOld[l] = s.accentNew[l] = o.accentCoefficient_;
        s.glideOld[l] = s.glideNew[l] = o.glideCoefficient_;
        if (at < m)
        {
            if (!made || std::bit_cast<std::uint64_t>(fs) != std::bit_cast<std::uint64_t>(madeFor[0])
                || std::bit_cast<std::uint64_t>(P1) != std::bit_cast<std::uint64_t>(madeFor[1])
                || std::bit_cast<std::uint64_t>(P3) != std::bit_cast<std::uint64_t>(madeFor[2]))
            {
                accentMade = static_cast<float>(std::exp(-1.0 / (fs * (0.025 + 0.975 * P1))));
                glideMade = P3 > 1.0e-6 ? 1.0 - std::exp(-5.0 / (fs * 0.3 * P3)) : 1.0;
                madeFor[0] = fs;
                madeFor[1] = P1;
                madeFor[2] = P3;
                made = true;
            }
            s.accentNew[l] = accentMade;
            s.glideNew[l] = glideMade;
            s.stale = s.stale
                || std::bit_cast<std::uint32_t>(o.accentCoefficient_) != std::bit_cast<std::uint32_t>(accentMade)
                || std::bit_cast<std::uint64_t>(o.glideCoefficient_) != std::bit_cast<std::uint64_t>(glideMade);
        }
        // The glide's steps (glidedIncrement): without a glide the start
        // frequency is the note's.
        s.frequency[l] = o.frequency_;
        s.rate[l] = fs;
        s.slide[l] = glide ? o.slideStartFrequency_ : o.frequency_;
        const double inc = clampTo(clampTo(o.frequency_ / fs, 1.0e-10, 0.49), 1.0e-10, 0.49);
        s.increment[l] = inc;
        const double fadeA = clampTo((0.45 - 10.0 * inc) / 0.35, 0.0, 1.0);
        s.fadeA[l] = fadeA;
        s.harmonicOn[l] = laneMask(2.0 * inc < 0.45);
        s.bendBase[l] = 0.025 + 0.055 * C;
        s.levelBase[l] = 0.025 + 0.12 * C;
        s.accentDepth[l] = P2;
        s.accent[l] = o.accentLevel_;
        // The basic wave's terms at the amount (architectureWaveInline's).
        const double a = static_cast<float>(static_cast<double>(o.positionNow_));
        const bool sineShape = shape == SourceShape::sine;
        s.width[l] = 0.5 - 0.42 * a;
        s.halfAmount[l] = (sineShape ? 0.55 : 0.5) * a;
        s.divisor[l] = 1.0 + (sineShape ? 0.1 : 0.16) * a;
        // The step is largest at the first sample (the accent only decays):
        // at or below 0.02 the harmonic's fade is 1 and it sounds throughout.
        const double A0 = P2 * static_cast<double>(o.accentLevel_);
        const double b0 = (0.025 + 0.055 * C + 0.025 * A0) * fadeA;
        heldFade = heldFade && !glide && P2 >= 0.0 && o.accentLevel_ >= 0.0f && C >= 0.0
            && s.accentOld[l] >= 0.0f && s.accentOld[l] <= 1.0f && s.accentNew[l] >= 0.0f
            && s.accentNew[l] <= 1.0f && std::min(inc * (1.0 + 12.0 * b0), 0.49) <= 0.02;
        o.loadLaneDrive(s.drive, l, static_cast<float>(0.68 * C + 0.14), static_cast<float>(0.1 * C + 0.035));
        s.dc[l] = o.dcState_;
        s.coefficient[l] = o.smooth5Hz_;
    }
    switch (shape)
    {
        case SourceShape::pulse: emberLanesOf<SourceShape::pulse>(s, heldFade, glide, out, m); break;
        case SourceShape::sine: emberLanesOf<SourceShape::sine>(s, heldFade, glide, out, m); break;
        default: emberLanesOf<SourceShape::saw>(s, heldFade, glide, out, m); break;
    }
    for (int l = 0; l < lanes; ++l)
    {
        Oscillator& o = copies[l];
        o.slideStartFrequency_ = s.slide[l];
        o.accentLevel_ = s.accent[l];
        o.accentCoefficient_ = s.accentNew[l];
        o.glideCoefficient_ = s.glideNew[l];
        o.storeLaneDrive(s.drive, l);
        o.finishLaneBlock(s.phase[l], s.wrapped[l], s.dc[l], out[l][m - 1], m);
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
