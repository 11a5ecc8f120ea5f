// Classic engines (Vintage, Hard Digital, Electric, Poly Circuit): their
// sources, compiled per engine and shape, their colour, and their per-sample
// and block renderers.
#include "engine/oscillators/OscillatorLanes.h"
#include "engine/oscillators/OscillatorWarps.h"
#include "engine/oscillators/SourceShape.h"

#include <type_traits>

namespace tembra
{
namespace
{
// Polynomial band-limited step residual.
TEMBRA_OSC_INLINE double blepResidual(double x, double dt) noexcept
{
    if (x < dt)
    {
        const double u = x / dt;
        return 2.0 * u - u * u - 1.0;
    }
    if (x > 1.0 - dt)
    {
        const double u = (x - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

TEMBRA_OSC_INLINE double bandLimitedPulse(double p, double dt, double width) noexcept
{
    return (p < width ? 1.0 : -1.0) + blepResidual(p, dt) - blepResidual(frac(p - width), dt) - (2.0 * width - 1.0);
}

TEMBRA_OSC_INLINE double bandLimitedSaw(double p, double dt) noexcept { return 2.0 * p - 1.0 - blepResidual(p, dt); }
} // namespace

// colorSource of a classic engine, the same steps.
template <SourceEngine Engine>
TEMBRA_OSC_INLINE float Oscillator::classicColour(float x, double increment, ClassicControls controls) noexcept
{
    const float f = static_cast<float>(increment * sampleRate_);
    const float C = controls.character;
    const float p1 = controls.detail1;
    const float p2 = controls.detail2;
    const auto dueCoefficients = [this] {
        if (toneCountdown_-- <= 0)
        {
            toneCountdown_ = 31;
            return true;
        }
        return false;
    };
    if constexpr (Engine == SourceEngine::vintage)
    {
        if (dueCoefficients())
            sourceTone((10.0f - 6.0f * C) * f, 0.14f);
        const float low = toneStep(x);
        const float mixed = x * (1.0f - 0.35f * C) + 0.35f * C * low;
        return dcBlock(drive(mixed, 0.45f * C + 0.18f, 0.16f * C + 0.08f));
    }
    else if constexpr (Engine == SourceEngine::electric)
    {
        if (dueCoefficients())
            sourceTone((8.0f * p1 + 1.5f) * f, 0.78f);
        toneStep(x);
        return dcBlock(x * (1.0f - 0.55f * p1) + 1.2f * p1 * toneDamping_ * toneBandPass_);
    }
    else if constexpr (Engine == SourceEngine::polyCircuit)
    {
        const float e = std::max((p2 - 0.12f) / 0.88f, 0.0f);
        const float h = e * e * (3.0f - 2.0f * e);
        if (dueCoefficients())
            sourceTone((7.0f * C + 3.5f) * f * (1.0f - 0.5f * C * h), 0.33f * h + 0.35f * p2 + 0.32f);
        float y = x + regenFeedback_ * (h == 0.0f ? 0.25f * p2 : 0.25f * p2 + 0.15f * h);
        y = drive(y, 0.45f * C + 0.35f, 0.1f);
        y = 0.88f * toneStep(y);
        if (h > 0.0f)
            y /= 1.0f + 0.24f * h;
        regenFeedback_ = y;
        return dcBlock(y);
    }
    else
    {
        (void)f;
        (void)p1;
        (void)p2;
        (void)C;
        (void)dueCoefficients;
        return dcBlock(x);
    }
}

namespace
{
template <SourceEngine E>
using EngineConstant = std::integral_constant<SourceEngine, E>;
template <SourceShape S>
using ShapeConstant = std::integral_constant<SourceShape, S>;

// visit(engine, shape) with a classic engine (also the table engine when
// WithTable) and its shape as compile-time constants; any other engine
// returns otherwise().
template <bool WithTable, typename Visit, typename Otherwise>
TEMBRA_OSC_INLINE decltype(auto) visitClassic(SourceEngine engine, int shape, Visit&& visit,
                                              Otherwise&& otherwise) noexcept
{
    switch (static_cast<int>(engine) * 4 + shape)
    {
#define TEMBRA_CLASSIC_CASE(e, s)                                                                                      \
    case static_cast<int>(SourceEngine::e) * 4 + static_cast<int>(SourceShape::s):                                     \
        if constexpr (SourceEngine::e != SourceEngine::wavetable || WithTable)                                         \
            return visit(EngineConstant<SourceEngine::e> {}, ShapeConstant<SourceShape::s> {});                        \
        break;
        TEMBRA_CLASSIC_CASE(wavetable, saw) TEMBRA_CLASSIC_CASE(wavetable, pulse) TEMBRA_CLASSIC_CASE(wavetable, triangle) TEMBRA_CLASSIC_CASE(wavetable, sine)
        TEMBRA_CLASSIC_CASE(vintage, saw) TEMBRA_CLASSIC_CASE(vintage, pulse) TEMBRA_CLASSIC_CASE(vintage, triangle) TEMBRA_CLASSIC_CASE(vintage, sine)
        TEMBRA_CLASSIC_CASE(hardDigital, saw) TEMBRA_CLASSIC_CASE(hardDigital, pulse) TEMBRA_CLASSIC_CASE(hardDigital, triangle) TEMBRA_CLASSIC_CASE(hardDigital, sine)
        TEMBRA_CLASSIC_CASE(electric, saw) TEMBRA_CLASSIC_CASE(electric, pulse) TEMBRA_CLASSIC_CASE(electric, triangle) TEMBRA_CLASSIC_CASE(electric, sine)
        TEMBRA_CLASSIC_CASE(polyCircuit, saw) TEMBRA_CLASSIC_CASE(polyCircuit, pulse) TEMBRA_CLASSIC_CASE(polyCircuit, triangle) TEMBRA_CLASSIC_CASE(polyCircuit, sine)
#undef TEMBRA_CLASSIC_CASE
        default: break;
    }
    return otherwise();
}
} // namespace

TEMBRA_OSC_INLINE void Oscillator::computeClassicTerms(ClassicTerms& slot, double dt) noexcept
{
    slot.incrementBits = std::bit_cast<std::uint64_t>(dt);
    slot.guard = clampTo((0.45 - 12.0 * dt) / 0.35, 0.0, 1.0);
    slot.layerFade = clampTo((0.45 - 7.0 * dt) / 0.3, 0.0, 1.0);
    slot.harmonic1 = 1 * dt < 0.45;
    slot.harmonic2 = 2 * dt < 0.45;
    slot.harmonic3 = 3 * dt < 0.45;
    slot.harmonic5 = 5 * dt < 0.45;
    slot.harmonic7 = 7 * dt < 0.45;
}

TEMBRA_OSC_INLINE const Oscillator::ClassicTerms& Oscillator::classicTerms(ClassicTerms& slot, double dt) noexcept
{
    // Inline: with drift or a moving table position the increments change
    // from sample to sample.
    if (std::bit_cast<std::uint64_t>(dt) != slot.incrementBits)
        computeClassicTerms(slot, dt);
    return slot;
}

namespace
{
// Harmonic k of a phase with an offset, silent once k dt reaches 0.45. The
// phase is in [0, 1] and the offset below 1 (every caller), so the sine
// reads the table directly, as wrappedSine does for such arguments.
template <int K>
TEMBRA_OSC_INLINE double harmonic(bool audible, double at, double offset) noexcept
{
    return audible ? sineTableAt((K * at + offset) * 2048.0) : 0.0;
}

// harmonic's reads at four arguments (K at + offset, not negative) in
// lanes: the table index wraps every 2048 entries, the fraction is taken
// from the whole argument.
TEMBRA_OSC_INLINE SampleLanes harmonicSines(PhaseLanes args01, PhaseLanes args23) noexcept
{
    const PhaseLanes x01 = args01 * 2048.0;
    const PhaseLanes x23 = args23 * 2048.0;
    const IndexLanes i01 = __builtin_convertvector(x01, IndexLanes);
    const IndexLanes i23 = __builtin_convertvector(x23, IndexLanes);
    const SampleLanes t = toSampleLanes(x01 - __builtin_convertvector(i01, PhaseLanes),
                                        x23 - __builtin_convertvector(i23, PhaseLanes));
    const auto q01 = std::bit_cast<std::uint64_t>(i01);
    const auto q23 = std::bit_cast<std::uint64_t>(i23);
    const std::uint64_t j0 = q01 & 2047u, j1 = (q01 >> 32) & 2047u, j2 = q23 & 2047u, j3 = (q23 >> 32) & 2047u;
    const SampleLanes a01 = neighbourPairs(sourceSines.data(), j0, j1);
    const SampleLanes a23 = neighbourPairs(sourceSines.data(), j2, j3);
    const SampleLanes a = __builtin_shufflevector(a01, a23, 0, 2, 4, 6);
    const SampleLanes an = __builtin_shufflevector(a01, a23, 1, 3, 5, 7);
    return a + (an - a) * t;
}

struct ClassicShape
{
    double dt;
    double pos;
    double w;
    bool h1, h2, h3, h5, h7;

    TEMBRA_OSC_INLINE double triangle(double at) const noexcept
    {
        // Harmonics 1, 3, 5 and 7 at an offset of a quarter, read in lanes.
        const SampleLanes sines =
            harmonicSines(PhaseLanes {1.0, 3.0} * at + 0.25, PhaseLanes {5.0, 7.0} * at + 0.25);
        const auto pick = [&sines](bool audible, int lane) {
            return audible ? static_cast<double>(sines[lane]) : 0.0;
        };
        return 0.81056947 * (pick(h1, 0) + pick(h3, 1) / 9.0 + pick(h5, 2) / 25.0 + pick(h7, 3) / 49.0);
    }

    // Base shape and its shape layer at a phase.
    template <SourceShape Shape>
    TEMBRA_OSC_INLINE double shaped(double at) const noexcept
    {
        if constexpr (Shape == SourceShape::sine)
            return (sourceSine(at) + 0.38 * pos * w * harmonic<3>(h3, at, 0.0)) / (1.0 + 0.07 * pos);
        else if constexpr (Shape == SourceShape::triangle)
            return triangle(at) + 0.23 * pos * w * harmonic<2>(h2, at, 0.25);
        else if constexpr (Shape == SourceShape::pulse)
            return bandLimitedPulse(at, dt, 0.5 - 0.4 * pos);
        else
            return (bandLimitedSaw(at, dt) + 0.28 * pos * w * harmonic<2>(h2, at, 0.17)) / (1.0 + 0.12 * pos);
    }
};
} // namespace

template <SourceEngine Engine, SourceShape Shape>
TEMBRA_OSC_INLINE double Oscillator::classicSource(double phase, double increment, double pos, double subPhase,
                                                   double partnerPhase, ClassicControls controls) noexcept
{
    double p = phase;
    double dt = increment;
    const double C = controls.character;
    const double d1 = controls.detail1;
    const double d2 = controls.detail2;

    // Self phase modulation of the Hard Digital engine, faded out at high pitch.
    const ClassicTerms& incoming = classicTerms(incomingTerms_, dt);
    double t = Engine == SourceEngine::hardDigital ? 0.09 + 0.045 * pos + 0.065 * d2 : 0.0;
    t *= incoming.guard;
    const ClassicTerms* terms = &incoming;
    if (t != 0.0)
    {
        p = frac(p + t * (0.72 * wrappedSine(p) + 0.28 * (wrappedSine(p + 0.25) - 1.0)));
        dt = std::min(dt * (1.0 + 6.0 * t), 0.49);
        // The layer's terms at the widened increment, which moves with the
        // table position: worked out here when it changes, without the guard
        // (only the incoming terms' is read).
        ClassicTerms& layer = layerTerms_;
        if (std::bit_cast<std::uint64_t>(dt) != layer.incrementBits)
        {
            layer.incrementBits = std::bit_cast<std::uint64_t>(dt);
            layer.layerFade = clampTo((0.45 - 7.0 * dt) / 0.3, 0.0, 1.0);
            layer.harmonic1 = 1 * dt < 0.45;
            layer.harmonic2 = 2 * dt < 0.45;
            layer.harmonic3 = 3 * dt < 0.45;
            layer.harmonic5 = 5 * dt < 0.45;
            layer.harmonic7 = 7 * dt < 0.45;
        }
        terms = &layer;
    }
    else
    {
        p = wrapPhase(p);
    }
    const double w = terms->layerFade;
    const ClassicShape s {dt, pos, w, terms->harmonic1, terms->harmonic2, terms->harmonic3, terms->harmonic5,
                          terms->harmonic7};

    // The Vintage engine's warm layer is the triangle at the phase, the
    // Electric engine's ring layer the triangle shape's second harmonic: with
    // the triangle shape each value serves twice.
    constexpr bool triangleShape = Shape == SourceShape::triangle;
    const double warm = Engine == SourceEngine::vintage ? s.triangle(p) : 0.0;
    const double ring = Engine == SourceEngine::electric ? harmonic<2>(s.h2, p, 0.25) : 0.0;
    double z = 0.0;
    if constexpr (Engine == SourceEngine::vintage && triangleShape)
        z = warm + 0.23 * pos * w * harmonic<2>(s.h2, p, 0.25);
    else if constexpr (Engine == SourceEngine::electric && triangleShape)
        z = s.triangle(p) + 0.23 * pos * w * ring;
    else
        z = s.template shaped<Shape>(p);
    double result = z;
    if constexpr (Engine == SourceEngine::vintage) // Vintage: pulse layer, sub square, warm layer
    {
        if constexpr (Shape == SourceShape::triangle)
            z += 0.18 * w * harmonic<3>(s.h3, p, 0.25);
        const double pulse = bandLimitedPulse(frac(p + 0.17), dt, 0.27 + 0.16 * C);
        const double sub = bandLimitedPulse(wrapPhase(subPhase), dt * 0.5, 0.5);
        const double z2 = 0.92 * z + 0.08 * C * warm;
        const double u = z2 + (0.08 + 0.16 * C) * w * harmonic<2>(s.h2, p, 0.08);
        result = u * (1.0 - 0.45 * d2) + 0.65 * d2 * pulse + 0.55 * d1 * sub;
    }
    else if constexpr (Engine == SourceEngine::hardDigital) // Hard Digital: phase-offset layer and harmonic stack
    {
        double layer = 0.0;
        if constexpr (Shape == SourceShape::pulse)
            layer = harmonic<1>(s.h1, p, 0.43) + 0.33 * harmonic<3>(s.h3, p, 0.29);
        else if constexpr (Shape == SourceShape::triangle)
            layer = 0.8 * harmonic<1>(s.h1, p, 0.43) + 0.2 * harmonic<3>(s.h3, p, 0.29);
        else if constexpr (Shape == SourceShape::sine)
            layer = harmonic<1>(s.h1, p, 0.18 + 0.29 * C);
        else
            layer = bandLimitedSaw(frac(p + 0.18 + 0.29 * C), dt);
        const double z2 = z + 0.65 * C * layer;
        const double k = 0.38 * harmonic<2>(s.h2, p, 0.11) + 0.23 * harmonic<3>(s.h3, p, 0.31);
        const double j = d1 * w;
        result = (z2 + j * k) / (1.0 + 0.4 * C + 0.25 * j);
    }
    else if constexpr (Engine == SourceEngine::electric) // Electric: harmonic colour and ring layer
    {
        const double z3 = 0.55 * z + 0.3 * harmonic<1>(s.h1, p, 0.0)
            + C * (0.3 * harmonic<3>(s.h3, p, 0.11) + 0.2 * harmonic<7>(s.h7, p, 0.23))
            + 0.15 * (1.0 - C) * harmonic<2>(s.h2, p, 0.0);
        const double u = d2 * w;
        result = z3 * (1.0 - 0.55 * u) + 0.9 * u * z3 * ring;
    }
    else if constexpr (Engine == SourceEngine::polyCircuit) // Poly Circuit: two coupled oscillators
    {
        const double r = wrapPhase(partnerPhase);
        const double o = p + 0.105 * C * w * sourceSine(r);
        const double x1 = s.template shaped<Shape>(frac(o));
        const double x2 = s.template shaped<Shape>(r);
        const double q = (1.0 - d1) * x1 + d1 * x2;
        result = 0.92 * q + (0.1 + 0.12 * C) * w * harmonic<2>(s.h2, p, 0.21);
    }
    return result;
}

// The classic engines' model frame, the one kernel of their per-sample
// (Chunk 1, n 1) and block (Chunk 64) renderers. Per sample: the read phase
// and its warp, the smoothed controls, the drifted increment, the table
// position, the source, its colour and the declick, then the phases. In a
// block the steps run in passes, so that the source values, which depend on
// nothing but the phases and controls, are computed side by side: first the
// controls and increments (settled ones in a loop of their own), then the
// phases (read, table position, sub or partner phase) ...
template <SourceEngine Engine, SourceShape Shape, int Chunk>
TEMBRA_OSC_INLINE void Oscillator::runClassic(float position, double phaseModulation, OscWarpMode warpMode,
                                              float warpAmount, float* out, int n, const float* targets) noexcept
{
    constexpr int chunk = Chunk;
    constexpr auto lanes = static_cast<std::size_t>(Chunk);
    double reads[lanes];
    double increments[lanes];
    ClassicControls controls[lanes];
    double companions[lanes]; // sub phase (Vintage) or partner phase (Poly Circuit) as the source reads it
    float positions[lanes];
    float sources[lanes];
    const float target = clampUnit(position, 0.0f);
    // A table position whose smoothing step changes nothing stays so.
    const bool positionHeld = Chunk > 1 && targets == nullptr
        && std::bit_cast<std::uint32_t>(positionNow_ + smooth15ms_ * (target - positionNow_))
            == std::bit_cast<std::uint32_t>(positionNow_);
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        if (Chunk > 1 && controlsSettled_)
        {
            settledIncrements(increments, m);
            const ClassicControls held = classicControls();
            for (int k = 0; k < m; ++k)
                controls[k] = held;
        }
        else
        {
            for (int k = 0; k < m; ++k)
            {
                smoothControls();
                stepDriftPhases();
                increments[k] = driftedIncrement(increment_);
                controls[k] = classicControls();
            }
        }
        for (int k = 0; k < m; ++k)
        {
            const double r = wrapPhase(phase_ + phaseModulation);
            reads[k] = wrapPhase(warpPhaseInline(r, warpMode, warpAmount));
            const double inc = increments[k];
            if (targets != nullptr)
                positionNow_ += smooth15ms_ * (clampUnit(targets[done + k], 0.0f) - positionNow_);
            else if (!positionHeld)
                positionNow_ += smooth15ms_ * (target - positionNow_);
            positions[k] = positionNow_;
            if constexpr (Engine == SourceEngine::polyCircuit)
            {
                companions[k] = partnerPhase_;
                partnerPhase_ = frac(partnerPhase_ + inc * 1.00156083);
            }
            else if constexpr (Engine == SourceEngine::vintage)
            {
                companions[k] = subPhase_;
                subPhase_ = frac(subPhase_ + inc * 0.5);
            }
            else
            {
                companions[k] = 0.0;
            }
            advancePhase(inc);
        }
        if constexpr (Engine == SourceEngine::vintage && Chunk > 1)
        {
            // ... then the sources, independent of each other ...
            for (int k = 0; k < m; ++k)
                sources[k] = static_cast<float>(
                    classicSource<Engine, Shape>(reads[k], clampTo(increments[k], 1.0e-10, 0.49), positions[k],
                                                 companions[k], companions[k], controls[k]));
            // ... then the colour stage and the declick in order.
            for (int k = 0; k < m; ++k)
                out[done + k] = declick(classicColour<Engine>(sources[k], increments[k], controls[k]));
        }
        else
        {
            for (int k = 0; k < m; ++k)
            {
                const float y = static_cast<float>(
                    classicSource<Engine, Shape>(reads[k], clampTo(increments[k], 1.0e-10, 0.49), positions[k],
                                                 companions[k], companions[k], controls[k]));
                out[done + k] = declick(classicColour<Engine>(y, increments[k], controls[k]));
            }
        }
    }
}

template <SourceEngine Engine, SourceShape Shape>
void Oscillator::renderClassic(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                               float* out, int n, const float* targets) noexcept
{
    runClassic<Engine, Shape, 64>(position, phaseModulation, warpMode, warpAmount, out, n, targets);
}

bool Oscillator::rendersClassic() const noexcept
{
    return isClassicEngine(sourceEngine());
}

// n model samples of a classic engine (rendersClassic), secondOutput already
// 0 and the phase input finite; sample k at targets[k] where targets is given.
void Oscillator::renderClassicBlock(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                    float* out, int n, const float* targets) noexcept
{
    visitClassic<false>(
        sourceEngine(), stored_.sourceShape,
        [&](auto e, auto s) {
            renderClassic<decltype(e)::value, decltype(s)::value>(position, phaseModulation, warpMode, warpAmount, out,
                                                                  n, targets);
        },
        [&] {
            for (int k = 0; k < n; ++k)
                out[k] = processModelSample(targets != nullptr ? targets[k] : position, phaseModulation, warpMode,
                                            warpAmount, 0.0f);
        });
}

float Oscillator::processClassicSample(float position, double phaseModulation, OscWarpMode warpMode,
                                       float warpAmount) noexcept
{
    return visitClassic<false>(
        sourceEngine(), stored_.sourceShape,
        [&](auto e, auto s) {
            float y;
            runClassic<decltype(e)::value, decltype(s)::value, 1>(position, phaseModulation, warpMode, warpAmount,
                                                                  &y, 1);
            return y;
        },
        [] { return 0.0f; });
}

float Oscillator::classicSourceAt(double phase, double increment, float position) noexcept
{
    return visitClassic<true>(
        sourceEngine(), stored_.sourceShape,
        [&](auto e, auto s) {
            return static_cast<float>(classicSource<decltype(e)::value, decltype(s)::value>(
                phase, increment, position, subPhase_, partnerPhase_, classicControls()));
        },
        [] { return 0.0f; });
}

float Oscillator::classicColourAt(float x, double increment) noexcept
{
    switch (sourceEngine())
    {
        case SourceEngine::vintage: return classicColour<SourceEngine::vintage>(x, increment, classicControls());
        case SourceEngine::electric: return classicColour<SourceEngine::electric>(x, increment, classicControls());
        case SourceEngine::polyCircuit:
            return classicColour<SourceEngine::polyCircuit>(x, increment, classicControls());
        default: return classicColour<SourceEngine::hardDigital>(x, increment, classicControls());
    }
}
} // namespace tembra
