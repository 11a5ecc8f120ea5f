// Ember copies side by side (four or eight lanes). Copies whose controls
// have settled, without drift, with a held table position, no warp at work
// and no declick pending hold their controls over a block; their accent
// level decays every sample, so the bend, the basic wave's step, fade and
// harmonic, the harmonic's weight and the output gain are made per sample in
// lanes (EmberLaneKernel.h), as are the phase and its read, the drive with
// its history and the DC block. The refresh every 32 samples makes the same
// coefficients while the controls hold: they are made once per block, and a
// lane whose coefficients were stale takes the new ones from its refresh on.
// A legato glide steps its start frequency, and so the increment, per
// sample. The triangle shape (a table read) renders copy by copy. A lone
// copy (a voice's one) renders its samples four at a time in the same lanes
// (emberSampleLanes), its frame's steps, drive and DC block sample by sample.
#include "engine/oscillators/sources/ArchitectureLaneState.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <cstring>

#if TEMBRA_ARCHITECTURE_LANES
#include <immintrin.h>
// The four-lane kernel, compiled for AVX2 (taken only where it is present;
// every header it needs is included above).
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/oscillators/sources/EmberLaneKernel.h"

namespace tembra::architectureLanes
{
namespace
{
[[gnu::target("avx2"), gnu::noinline]] void emberLanesFour(EmberLanes& s, SourceShape shape, bool heldFade,
                                                           bool glide, float (*out)[chunk], int m) noexcept
{
    emberLanesOf<4>(s, shape, heldFade, glide, out, m);
}

// Four samples of one copy a step, each lane architectureSource's Ember
// steps up to the drive at its sample's values (the same operations in the
// same order as the copies' lanes above).
template <SourceShape Shape>
[[gnu::target("avx2"), gnu::always_inline]] inline void emberSamplesOf(const EmberSampleRun& s, float* sources,
                                                                       double* gains, int m) noexcept
{
    using D = LaneTypes<4>::D;
    using M = LaneTypes<4>::M;
    constexpr bool sineShape = Shape == SourceShape::sine;
    const D bendBase = splat<D>(s.bendBase);
    const D levelBase = splat<D>(s.levelBase);
    for (int k = 0; k < m; k += 4)
    {
        const D r = load<D>(s.read + k);
        const D increment = load<D>(s.step + k);
        const D A = load<D>(s.accent + k);
        const D a = load<D>(s.amount + k);
        const D fadeA = clampLanes((0.45 - 10.0 * increment) / 0.35, D {}, splat<D>(1.0));
        const M harmonicOn = 2.0 * increment < 0.45;
        const D b = (bendBase + 0.025 * A) * fadeA;
        const D twice = 2.0 * r;
        D bent, d;
        emberBend(r, twice, increment, b, bent, d);
        // The basic wave's terms at the sample's position (WaveLanes::set's).
        D weight = (sineShape ? 0.55 : 0.5) * a;
        M waveOn = ~M {};
        if constexpr (Shape != SourceShape::pulse)
        {
            weight = weight * waveFadeLanes(d);
            waveOn = (sineShape ? 3.0 : 2.0) * d < 0.45;
        }
        const D width = 0.5 - 0.42 * a;
        const D divisor = 1.0 + (sineShape ? 0.1 : 0.16) * a;
        const D main = waveLanesOf<Shape>(bent, d, width, weight, waveOn, divisor);
        const D h = keep(harmonicOn, tableSineLanes(twice + 0.09));
        const D y = main + (fadeA * h) * (levelBase + 0.36 * A);
        store(sources + k, toFloat(y));
        store(gains + k, 0.86 + 0.65 * A);
    }
}

[[gnu::target("avx2"), gnu::noinline]] void emberSamplesFour(const EmberSampleRun& s, SourceShape shape,
                                                             float* sources, double* gains, int m) noexcept
{
    switch (shape)
    {
        case SourceShape::pulse: emberSamplesOf<SourceShape::pulse>(s, sources, gains, m); break;
        case SourceShape::sine: emberSamplesOf<SourceShape::sine>(s, sources, gains, m); break;
        default: emberSamplesOf<SourceShape::saw>(s, sources, gains, m); break;
    }
}
} // namespace
} // namespace tembra::architectureLanes
#pragma GCC pop_options
#endif

namespace tembra
{
namespace architectureLanes
{
bool emberSampleLanes(const EmberSampleRun& s, SourceShape shape, float* sources, double* gains, int m) noexcept
{
#if TEMBRA_ARCHITECTURE_LANES
    if (laneWidth() == LaneWidth::one
        || (shape != SourceShape::saw && shape != SourceShape::pulse && shape != SourceShape::sine))
        return false;
    emberSamplesFour(s, shape, sources, gains, m);
    return true;
#else
    (void) s;
    (void) shape;
    (void) sources;
    (void) gains;
    (void) m;
    return false;
#endif
}
} // namespace architectureLanes

namespace
{
// The kernel's variants: the shape, plus this where the copy glides.
constexpr int glideVariant = 4;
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

// m samples of `lanes` ready Ember copies of one variant into out[copy].
void Oscillator::renderEmberLanes(Oscillator* copies, const float* phaseModulation, int variant, int lanes,
                                  float (*out)[architectureLaneBlock], int m) noexcept
{
    static_assert(architectureLanes::chunk == architectureLaneBlock
                  && architectureLanes::maxLanes == widestLaneGroup);
#if TEMBRA_ARCHITECTURE_LANES
    using namespace architectureSteps;
    using namespace architectureLanes;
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
        s.set(l, o.phase_, inc, phaseModulation[l], o.dcState_, o.smooth5Hz_);
    }
    if (lanes == widestLaneGroup)
        emberLanesEight(s, shape, heldFade, glide, out, m);
    else
        emberLanesFour(s, shape, heldFade, glide, out, m);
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
    (void) lanes;
    (void) out;
    (void) m;
#endif
}
} // namespace tembra
