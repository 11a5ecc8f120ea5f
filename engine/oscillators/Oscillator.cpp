// Oscillator: set-up, parameter changes, note lifecycle, per-sample dispatch,
// the table renderers (with the steady clean path and its block loop), the
// model frame, the classic sources and the colour stage.
#include "engine/oscillators/Oscillator.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/SourceShape.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The per-sample helpers below are forced inline into the renderers: they
// are small and called once per sample per unison copy.
#define TEMBRA_OSC_INLINE [[gnu::always_inline]] inline

namespace tembra
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double driftCentScale = 0.00057762265; // ln 2 / 1200
constexpr double driftRateA = 0.137;
constexpr double driftRateB = 0.100147;
constexpr double defaultDriftC = 0.996583104133606;
constexpr double defaultDriftD = 0.4711759090423584;
constexpr double defaultDriftRateC = 0.36103038787841796;
constexpr double defaultDriftRateD = 0.201616507768631;

// x - floor(x), bit for bit; between -1 and 2 the floor is a select (-0 for
// [0, 1), so that -0 gives +0 as there).
double frac(double x) noexcept
{
    if (x > -1.0 && x < 2.0)
        return x - (x < 0.0 ? -1.0 : (x >= 1.0 ? 1.0 : -0.0));
    return x - std::floor(x);
}

// Wraps into [0, 1) only when outside; a non-finite phase becomes 0.
double wrapPhase(double p) noexcept
{
    if (p >= 0.0 && p < 1.0)
        return p;
    if (!std::isfinite(p))
        return 0.0;
    p -= std::floor(p);
    return p < 0.0 ? p + 1.0 : p;
}

float clampUnit(float x, float fallback) noexcept
{
    return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : fallback;
}

template <typename T>
T clampTo(T x, T lo, T hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Level curve L(x; k, R) of the wave circuit: R dB of travel on an
// exponential law, ending R - 70 dB above unity at the top.
float levelCurve(float x, double k, double range) noexcept
{
    if (x <= 1.0e-6f)
        return 0.0f;
    const double shaped = range * (std::exp(-k * x) - 1.0) / (std::exp(-k) - 1.0);
    return static_cast<float>(std::pow(10.0, (shaped - 70.0) / 20.0));
}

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

// Seed hash of the spectral table core (a variant of the drift hash).
std::uint32_t coreSeedHash(std::uint32_t identity) noexcept
{
    std::uint32_t v = ((identity >> 16) ^ 0x72E5u ^ identity ^ 0x72E51A29u) * 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}
} // namespace

double oscillatorDriftHash(std::uint32_t v) noexcept
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return static_cast<double>((v >> 8) ^ (v >> 24)) / 16777216.0;
}

double advanceDriftPhase(double x, double increment, std::int64_t steps) noexcept
{
    const auto step = [increment](double v) {
        v += increment;
        if (v >= 1.0)
            v -= 1.0;
        return v;
    };
    std::int64_t n = steps;
    if (n <= 4 || !(increment >= 0.0 && increment < 1.0))
    {
        for (; n > 0; --n)
            x = step(x);
        return x;
    }
    // Inside one binade [2^e, 2^(e+1)) every sum x + increment rounds to the
    // same multiple of the binade's ulp u (ties to even keep an even mantissa
    // even), so a run of steps that stays below the binade's top is a single
    // integer product. Steps that leave the binade or wrap go one at a time.
    constexpr std::uint64_t mantissaMask = (std::uint64_t {1} << 52) - 1u;
    constexpr std::int64_t mantissaTop = std::int64_t {1} << 53;
    while (n > 0)
    {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        const auto biased = static_cast<std::int64_t>(bits >> 52); // sign bit clear below
        const double u = std::bit_cast<double>(static_cast<std::uint64_t>(biased - 52) << 52);
        const double top = std::bit_cast<double>(static_cast<std::uint64_t>(biased + 1) << 52);
        if (!(x > 0.0 && x < 1.0) || biased <= 60 || !(increment < top))
        {
            x = step(x);
            --n;
            continue;
        }
        const std::int64_t mantissa = static_cast<std::int64_t>((bits & mantissaMask) | (mantissaMask + 1u));
        const double q = increment / u; // exact: a power-of-two scaling below 2^53
        const auto whole = static_cast<std::int64_t>(q);
        const double rest = q - static_cast<double>(whole);
        std::int64_t units = rest < 0.5 ? whole : whole + 1;
        if (rest == 0.5)
        {
            if ((mantissa & 1) != 0)
            {
                x = step(x);
                --n;
                continue;
            }
            units = whole + (whole & 1);
        }
        if (units == 0)
            return x; // every further step rounds back to x
        const std::int64_t run = std::min(n, (mantissaTop - 1 - mantissa) / units);
        x = static_cast<double>(mantissa + run * units) * u;
        n -= run;
        if (n > 0)
        {
            x = step(x);
            --n;
        }
    }
    return x;
}

namespace
{
// sourceSine(wrapPhase(x)), bit for bit, without its branches for phases in
// [0, 2^20): there x * 2048 is exact, so its integer part I holds the wrapped
// phase's table index in its low 11 bits and x * 2048 - I (exact as well) is
// the wrapped phase's 2048 p - index. Other phases take the general steps.
TEMBRA_OSC_INLINE float wrappedSine(double x) noexcept
{
    if (!(x >= 0.0 && x < 1048576.0)) [[unlikely]]
        return sourceSine(wrapPhase(x));
    const double scaled = x * 2048.0;
    const int whole = static_cast<int>(scaled);
    const auto i = static_cast<std::size_t>(whole & 2047);
    const float t = static_cast<float>(scaled - static_cast<double>(whole));
    const float a = sourceSines[i];
    return a + (sourceSines[i + 1] - a) * t;
}

// One sample's step of a drift phase kept in [0, 1].
TEMBRA_OSC_INLINE void stepDriftPhase(double& x, double increment) noexcept
{
    x += increment;
    if (x >= 1.0)
        x -= 1.0;
}

TEMBRA_OSC_INLINE float driftWave(double a, double b, double c, double d, float driftCents) noexcept
{
    const float w1 = 0.65f * wrappedSine(a) + 0.35f * wrappedSine(b);
    if (!(driftCents > 3.0f))
        return w1;
    const float w2 = 0.65f * wrappedSine(c) + 0.35f * wrappedSine(d);
    const float t = clampTo((driftCents - 3.0f) / 9.0f, 0.0f, 1.0f);
    const float g = 0.85f * t * t * (3.0f - 2.0f * t);
    return w1 + (w2 - w1) * g;
}
} // namespace

float oscillatorDriftWave(double a, double b, double c, double d, float driftCents) noexcept
{
    return driftWave(a, b, c, d, driftCents);
}

// --- set-up -------------------------------------------------------------------

Oscillator::Oscillator()
{
    computeRateConstants();
}

void Oscillator::computeRateConstants() noexcept
{
    settleDrift(); // at the old increments
    const double fs = sampleRate_;
    smooth15ms_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.015 * fs)));
    smooth5Hz_ = static_cast<float>(1.0 - std::exp(-twoPi * 5.0 / fs));
    const double e = std::exp(-twoPi * 150.0 / fs);
    noise150Hz_ = static_cast<float>(1.0 - e);
    noise150HzGain_ = static_cast<float>(std::sqrt((1.0 + e) / (1.0 - e)));
    driftIncA_ = driftRateA / fs;
    driftIncB_ = driftRateB / fs;
    driftIncC_ = driftRateC_ / fs;
    driftIncD_ = driftRateD_ / fs;
    controlsChanged();
}

void Oscillator::prepare(double sampleRate, const WavetableBank* bank, double baseSampleRate)
{
    // Overtone constants (overtone bank) are built here once it joins.
    sampleRate_ = std::isfinite(sampleRate) && sampleRate > 1.0 ? sampleRate : 1.0;
    const double base = baseSampleRate > 0.0 && std::isfinite(baseSampleRate) ? baseSampleRate : sampleRate_;
    selfPd_ = VectorSelfPD {};
    selfPd_.length = sampleRate_ > 3.0 * base ? 2 : 1;
    computeRateConstants();
    // FM operator bank: rate, smoothing and envelopes are prepared here once it joins.
    if (bank != bank_)
    {
        // Sample playback, resonator and vector players reset here once they join.
        restartRequested_ = false;
    }
    // Frame selection and table rows are read afresh, also from a bank built
    // anew at the address of the previous one.
    cachedFrameCount_ = -1;
    cachedTableLevel_ = -1;
    bank_ = bank;
    refreshPlainTable();
    // Spectral table core and spectral partial core take their rates here once they join.
    updateTuning();
}

void Oscillator::updateTuning() noexcept
{
    increment_ = frequency_ / sampleRate_;
    if (bank_ != nullptr)
        mipLevel_ = WavetableBank::chooseMipLevel(frequency_, sampleRate_);
}

void Oscillator::setFrequency(double hz) noexcept
{
    frequency_ = std::isfinite(hz) && hz > 0.0 ? hz : 0.0;
    updateTuning();
}

void Oscillator::reset(double startPhase) noexcept
{
    // Sample playback, resonator, vector and spectral players reset here once they join.
    const double p = std::isfinite(startPhase) ? startPhase - std::floor(startPhase) : 0.0;
    settleDrift();
    phase_ = p;
    samplePhaseOffset_ = std::remainder(p, 1.0);
    subPhase_ = p * 0.5;
    partnerPhase_ = frac(p + 0.31);
    thirdPhase_ = frac(p + 0.61);
    syncedPhase_ = frac(p + 0.31);
    slideStartFrequency_ = frequency_;
    driftA_ = p;
    driftB_ = 0.217 + 0.731 * p;
    // Overtone, partial and table-core histories are cleared here once they join.
    (void)coreSeedHash(driftIdentity_);
    positionNow_ = 0.0f;
    declickOffset_ = 0.0f;
    restartRequested_ = false;
}

void Oscillator::setDriftIdentity(std::uint32_t identity) noexcept
{
    settleDrift();
    driftIdentity_ = identity;
    grainSeed_ = identity < 2u ? 1u : identity; // also the sample and vector players' seed
    driftC_ = oscillatorDriftHash(identity ^ 1759714724u);
    driftD_ = oscillatorDriftHash(identity ^ 0xB5297A4Du);
    driftRateC_ = 0.35 + 0.15 * oscillatorDriftHash(identity ^ 458671337u);
    driftRateD_ = 0.2 + 0.1 * oscillatorDriftHash(identity ^ 2135587861u);
    driftIncC_ = driftRateC_ / sampleRate_;
    driftIncD_ = driftRateD_ / sampleRate_;
}

void Oscillator::setSourceOffsets(float characterOffset, float driftOffset) noexcept
{
    characterOffset_ = std::isfinite(characterOffset) ? characterOffset : 0.0f;
    driftOffset_ = std::isfinite(driftOffset) ? driftOffset : 0.0f;
    updateTargets();
}

void Oscillator::updateTargets() noexcept
{
    const float character = clampTo(stored_.character + characterOffset_, 0.0f, 1.0f);
    const float drift = clampTo(stored_.drift + driftOffset_, 0.0f, 12.0f);
    // The voice sets the offsets every control block: unchanged targets keep
    // settled controls settled.
    if (std::bit_cast<std::uint32_t>(character) == std::bit_cast<std::uint32_t>(characterTarget_)
        && std::bit_cast<std::uint32_t>(drift) == std::bit_cast<std::uint32_t>(driftTarget_))
        return;
    characterTarget_ = character;
    driftTarget_ = drift;
    controlsChanged();
}

void Oscillator::controlsChanged() noexcept
{
    controlsSettled_ = false;
    cleanSteady_ = false;
}

void Oscillator::clearColourState() noexcept
{
    toneIc1_ = toneIc2_ = 0.0f;
    secondToneIc1_ = secondToneIc2_ = secondDcState_ = 0.0f;
    dcState_ = 0.0f;
    regenFeedback_ = 0.0f;
    driveHistoryValid_ = false;
    toneCutoff_ = toneResonance_ = -1.0f;
    toneCountdown_ = 0;
}

// --- parameters ---------------------------------------------------------------

void Oscillator::setSourceParameters(const OscillatorSourceParameters& params, const Fm4Parameters& fm) noexcept
{
    if (params.engine != 4 && params == stored_)
        return;

    const OscillatorSourceParameters previous = stored_;
    const int engine = clampTo(params.engine, 0, 13);
    const int shape = clampTo(params.sourceShape, 0, 3);
    const int core = clampTo(params.synthesisCore, 0, 2);

    // Vector spectral buffer and grain voices restart here once the players join.
    const bool zadedSampleMode = core == 2 && params.zadedSample;
    const bool previousZadedSampleMode = previous.synthesisCore == 2 && previous.zadedSample;
    const bool modeChanged = zadedSampleMode != previousZadedSampleMode;
    const bool engineChanged = modeChanged || engine != previous.engine;
    const bool shapeChanged = shape != previous.sourceShape && engine != 0 && engine != 4
        && !(engine == 11 && params.detail3 >= 1.0f);
    // modeChanged: sample playback and resonator reset here once they join.

    stored_ = params;
    stored_.engine = engine;
    stored_.sourceShape = shape;
    stored_.synthesisCore = core;

    // Zaded grain controls for the sample players.
    if (!(params.zadedGrainRatio == grainRatioCache_))
    {
        const float ratio = params.zadedGrainRatio;
        grainRatioCache_ = ratio;
        zaded_.grainRateFactor = !(ratio >= 0.0f) ? 0.0f
            : static_cast<float>(std::exp2(6.0 * std::min(static_cast<double>(ratio) / 100.0, 1.0) - 4.0));
    }
    const auto optionalPercent = [](float v, float scale) {
        return !(v >= 0.0f) ? -1.0f : std::min(v / 100.0f, 1.0f) * scale; // negative or NaN: the sample's own
    };
    zaded_.grainEnvelope = optionalPercent(params.zadedGrainEnvelope, 1.0f);
    zaded_.grainPitchRandom = optionalPercent(params.zadedGrainPitchRandom, 12.0f);
    zaded_.grainStartWidth = optionalPercent(params.zadedGrainStartWidth, 1.0f);
    zaded_.pitchQuantize = params.pitchQuantize;
    zaded_.pitchScale = params.pitchScale & 0xFFF;
    zaded_.sourceLevels = params.zadedSourceLevels;
    zaded_.normaliseSample = params.zadedNormaliseSample;

    // Resonator controls.
    zaded_.resonatorMix = std::isfinite(params.zadedResonatorMix) && params.zadedResonatorMix > 0.0f
        ? std::min(params.zadedResonatorMix / 100.0f, 1.0f)
        : 0.0f;
    zaded_.resonatorCoarse = std::isfinite(params.zadedResonatorCoarse)
        ? clampTo(params.zadedResonatorCoarse, -36.0f, 36.0f)
        : 0.0f;
    zaded_.resonatorResonance = std::isfinite(params.zadedResonatorResonance)
        ? clampTo(params.zadedResonatorResonance / 100.0f, 0.0f, 1.0f)
        : 0.3f;
    zaded_.resonatorInharmonicity = std::isfinite(params.zadedResonatorInharmonicity)
        ? clampTo(params.zadedResonatorInharmonicity / 100.0f, -1.0f, 1.0f)
        : 0.0f;
    if (params.zadedResonatorModel != zaded_.resonatorModel)
        zaded_.resonatorModel = params.zadedResonatorModel; // the resonator resets here once it joins

    // Wave circuit and spectral table core controls.
    if (params.waveCircuitEnabled || core == 2)
    {
        for (int k = 0; k < OscillatorSourceParameters::waveCircuitCount; ++k)
            stored_.waveCircuit[static_cast<std::size_t>(k)] =
                waveCircuitControls[static_cast<std::size_t>(k)].sanitise(params.waveCircuit[static_cast<std::size_t>(k)]);
        const auto& wc = stored_.waveCircuit;
        if (core != 2 && params.waveCircuitEnabled)
        {
            circuit_.source = wc[14] >= 0.99999f ? 1.0f : levelCurve(wc[14], 1.5, 70.0);
            circuit_.noise = levelCurve(wc[26], 1.5, 70.0);
            circuit_.modulator = levelCurve(wc[17], 1.5, 70.0);
            circuit_.mixer = levelCurve(wc[16], 2.0, 82.0);
            circuit_.fmDepthHz = static_cast<float>(wc[21] * 4000.0 * std::expm1(4.0 * wc[3]) / std::expm1(4.0));
        }
        // With the spectral table core its coefficients are recomputed here once it joins.
        if (wc[31] != circuit_.dcCutHz)
        {
            circuit_.dcCutHz = wc[31];
            circuit_.dcCutPole = static_cast<float>(std::exp(-twoPi * wc[31] / sampleRate_));
        }
    }
    if (params.partialStructureEnabled || (engine == 13 && core == 2))
        for (int k = 0; k < OscillatorSourceParameters::partialStructureCount; ++k)
            stored_.partialStructure[static_cast<std::size_t>(k)] = partialStructureControls[static_cast<std::size_t>(k)]
                                                                        .sanitise(params.partialStructure[static_cast<std::size_t>(k)]);

    const float character = clampUnit(params.character, 0.35f);
    if (engine == 5 && engineChanged)
        phase_ = frac(phase_ + 0.123456789 + 0.317 * character);

    stored_.character = character;
    stored_.drift = std::isfinite(params.drift) ? clampTo(params.drift, 0.0f, 12.0f) : 0.0f;
    stored_.detail1 = clampUnit(params.detail1, 0.0f);
    stored_.detail2 = clampUnit(params.detail2, 0.0f);
    stored_.detail3 = clampUnit(params.detail3, 0.0f);

    if (engineChanged)
    {
        clearColourState();
        detailNow_ = {stored_.detail1, stored_.detail2, stored_.detail3};
        if (engine > 6)
            slideStartFrequency_ = frequency_; // architecture state is cleared here once it joins
    }
    updateTargets();

    // FM operator bank: until it joins, the stored record and its algorithm
    // stand in for the bank's own.
    if (engine == 4)
    {
        const std::int32_t algorithm = clampTo(fm.algorithm, 0, 5);
        if (!engineChanged && algorithm != fmAlgorithm_)
            sourceChanged = true;
        fm_ = fm;
        fmAlgorithm_ = algorithm;
    }

    sourceChanged = sourceChanged || engineChanged || shapeChanged;
    refreshPlainTable();
}

void Oscillator::refreshPlainTable() noexcept
{
    plainTable_ = bank_ != nullptr && bank_->sample() == nullptr && stored_.engine == 0 && stored_.synthesisCore == 0
                  && !stored_.frameSelection && !stored_.waveCircuitEnabled && !stored_.outputTap;
    controlsChanged();
}

void Oscillator::setUnisonSourceParameters(std::span<Oscillator> copies, const OscillatorSourceParameters& params,
                                           const Fm4Parameters& fm) noexcept
{
    if (copies.empty())
        return;
    const OscillatorSourceParameters& first = copies.front().stored_;
    bool onlyCoreControls = params.engine == 0 && params.synthesisCore == 2;
    if (onlyCoreControls)
    {
        OscillatorSourceParameters probe = params;
        probe.waveCircuit = first.waveCircuit;
        onlyCoreControls = probe == first;
    }
    if (!onlyCoreControls)
    {
        for (Oscillator& copy : copies)
            copy.setSourceParameters(params, fm);
        return;
    }
    if (params.waveCircuit == first.waveCircuit)
        return;

    std::array<float, OscillatorSourceParameters::waveCircuitCount> sanitised {};
    for (int k = 0; k < OscillatorSourceParameters::waveCircuitCount; ++k)
        sanitised[static_cast<std::size_t>(k)] =
            waveCircuitControls[static_cast<std::size_t>(k)].sanitise(params.waveCircuit[static_cast<std::size_t>(k)]);
    for (Oscillator& copy : copies)
    {
        copy.stored_.waveCircuit = sanitised;
        // The spectral table core recomputes its coefficients here once it joins.
        if (params.waveCircuitEnabled && sanitised[31] != copy.circuit_.dcCutHz)
        {
            copy.circuit_.dcCutHz = sanitised[31];
            copy.circuit_.dcCutPole = static_cast<float>(std::exp(-twoPi * sanitised[31] / copy.sampleRate_));
        }
    }
}

// --- note lifecycle -------------------------------------------------------------

void Oscillator::syncPhase(double x) noexcept
{
    const double p = std::isfinite(x) ? x - std::floor(x) : 0.0;
    const double old = phase_;
    phase_ = p;
    if (stored_.engine == 0 && playsInstrument())
        samplePhaseOffset_ = std::remainder(p + samplePhaseOffset_ - old, 1.0);
    // Engine 4: the operator phases follow here once the FM bank joins.
    subPhase_ = p * 0.5;
    partnerPhase_ = frac(p + 0.31);
    restartRequested_ = false;
}

bool Oscillator::playsInstrument() const noexcept
{
    return bank_ != nullptr && stored_.engine == 0 && bank_->sample() != nullptr
        && bank_->sample()->selectRegionByMidiNote;
}

void Oscillator::primeAnalogAttack(float position) noexcept
{
    if (stored_.engine != 5)
        return;
    positionNow_ = clampUnit(position, 0.0f);
    sourceChanged = false;
    declickOffset_ = 0.0f;
}

void Oscillator::sourceNoteOn(bool newNote) noexcept
{
    // Spectral table core, wave circuit modulator, partial and overtone
    // restarts, and the sample playback reset, join here with their renderers.
    if (stored_.engine == 8)
    {
        if (newNote || !noteActive_)
            accentLevel_ = noteExpression_ * noteExpression_;
        // A separate attack starts at its own pitch; a legato note slides.
        if (!(legatoNote_ && slideStartFrequency_ > 0.0))
            slideStartFrequency_ = frequency_;
    }
    noteActive_ = true;
    characterNow_ = stored_.character;
    driftNow_ = stored_.drift;
    detailNow_ = {stored_.detail1, stored_.detail2, stored_.detail3};
    controlsChanged();
    // Engine 4 starts its operator envelopes here once the FM bank joins.
}

void Oscillator::setNoteExpression(float expression, bool legato, int note) noexcept
{
    const float e = clampUnit(expression, 1.0f);
    // A legato change of note or expression re-selects instrument zones here
    // once instrument playback joins.
    noteExpression_ = e;
    legatoNote_ = legato;
    noteNumber_ = note;
}

void Oscillator::restartInstrumentOneShots() noexcept
{
    if (playsInstrument())
        restartRequested_ = true; // the instrument player re-arms its one-shot zones
}

void Oscillator::sourceNoteOff() noexcept
{
    noteActive_ = false;
    // Sample release marker and FM operator envelopes release here once they join.
}

void Oscillator::clearSource() noexcept
{
    noteActive_ = false;
    sourceChanged = false;
    declickOffset_ = 0.0f;
    characterOffset_ = driftOffset_ = 0.0f;
    clearColourState();
    accentLevel_ = 0.0f;
    grainSeed_ = defaultSeed;
    settleDrift();
    driftC_ = defaultDriftC;
    driftD_ = defaultDriftD;
    driftRateC_ = defaultDriftRateC;
    driftRateD_ = defaultDriftRateD;
    driftIncC_ = driftRateC_ / sampleRate_;
    driftIncD_ = driftRateD_ / sampleRate_;
    updateTargets();
}

// --- warps ----------------------------------------------------------------------

double Oscillator::warpPhase(double p, OscWarpMode mode, float amount) noexcept
{
    return warpPhaseInline(p, mode, amount);
}

TEMBRA_OSC_INLINE double Oscillator::warpPhaseInline(double p, OscWarpMode mode, float amount) noexcept
{
    const double a = std::isfinite(amount) ? clampTo(static_cast<double>(amount), 0.0, 1.0) : 0.0;
    if (a <= 1.0e-6 && mode != OscWarpMode::bendBipolar)
        return p;
    const auto asym = [p](double b) { return p < b ? p * 0.5 / b : (p - b) * 0.5 / (1.0 - b) + 0.5; };
    const auto bend = [p](double f) {
        const double x = 2.0 * p - 1.0;
        return x * 0.5 * (f + 1.0) / (2.0 * f * std::abs(x) + 1.0 - f) + 0.5;
    };
    switch (mode)
    {
        case OscWarpMode::off: return p;
        case OscWarpMode::bendUp: return std::pow(p, 1.0 + 4.0 * a);
        case OscWarpMode::bendDown: return 1.0 - std::pow(1.0 - p, 1.0 + 4.0 * a);
        case OscWarpMode::asym:
        case OscWarpMode::pwm: return asym(0.5 + 0.45 * a);
        case OscWarpMode::fold:
        {
            // fmod by 2 is x itself below 2 and x - 2 (exact) below 4.
            const double x = p * (1.0 + 3.0 * a);
            double f = x >= 0.0 && x < 4.0 ? (x < 2.0 ? x : x - 2.0) : std::fmod(x, 2.0);
            if (f < 0.0)
                f += 2.0;
            return f <= 1.0 ? f : 2.0 - f;
        }
        case OscWarpMode::cycleSync:
        {
            const double d = p * (1.0 + 15.0 * a * a * a);
            return d - std::floor(d);
        }
        case OscWarpMode::bendPositive: return bend(0.8 * a);
        case OscWarpMode::bendNegative: return bend(-0.8 * a);
        case OscWarpMode::bendBipolar: return bend(0.8 * (1.0 - 2.0 * a));
        case OscWarpMode::pulseWidth:
        {
            const double c = 1.0 - a;
            return p < c && c > 1.0e-6 ? p / c : 0.0;
        }
        case OscWarpMode::asymPositive: return asym(0.5 - 0.4 * a);
        case OscWarpMode::asymNegative: return asym(0.5 + 0.4 * a);
        case OscWarpMode::selfPhaseDistortion: return p;
    }
    return p;
}

// --- dispatch -------------------------------------------------------------------

double Oscillator::wrapOutsideUnit(double p) noexcept
{
    return wrapPhase(p);
}

// The declick step of a sample while a source change or an offset is pending.
float Oscillator::declickChange(float sample) noexcept
{
    if (sourceChanged)
    {
        declickOffset_ = lastOutput - sample;
        if (!std::isfinite(declickOffset_))
            declickOffset_ = 0.0f;
        sourceChanged = false;
    }
    if (declickOffset_ != 0.0f)
    {
        sample += declickOffset_;
        declickOffset_ *= 1.0f - smooth15ms_;
        if (std::abs(declickOffset_) < 1.0e-8f)
            declickOffset_ = 0.0f;
    }
    return sample;
}

float Oscillator::dispatchSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                 float modulationAmount, OscWarpMode warp2Mode, float warp2Amount,
                                 bool exportGrains) noexcept
{
    secondOutput = 0.0f;
    if (!std::isfinite(phaseModulation))
        phaseModulation = 0.0;
    // The common case, a plain bank table: straight to its renderer.
    if (plainTable_)
    {
        if (cleanSteady_ && warp2Mode == OscWarpMode::off
            && (warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f))))
        {
            return steadyCleanSample(position, phaseModulation);
        }
        const bool clean = driftNow_ == 0.0f && driftTarget_ == 0.0f && warp2Mode == OscWarpMode::off
            && (warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f)));
        return clean ? processCleanWavetableSample(position, phaseModulation, warpMode, warpAmount, modulationAmount)
                     : processWavetableSample(position, phaseModulation, warpMode, warpAmount, modulationAmount,
                                              warp2Mode, warp2Amount);
    }
    const int engine = stored_.engine;
    const int core = stored_.synthesisCore;
    const SamplePlaybackData* sample = bank_ != nullptr ? bank_->sample() : nullptr;

    if (stored_.frameSelection && engine == 0 && bank_ != nullptr && sample == nullptr && bank_->frameCount() >= 2)
    {
        const int n = bank_->frameCount();
        const float p = clampUnit(position, 0.0f);
        const float u = std::ceil(p * static_cast<float>(n));
        const int i = u < 1.0f ? 0 : std::min(static_cast<int>(u) - 1, n - 1);
        position = static_cast<float>(i) / static_cast<float>(n - 1);
    }

    if (core == 2)
    {
        if (engine == 0 && stored_.zadedSample)
        {
            if (sample == nullptr)
                return 0.0f;
            const float y = renderBankSample(position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount,
                                             exportGrains);
            lastOutput = y;
            restartRequested_ = false;
            return y;
        }
        if (engine == 0)
            return processIndependentTable(position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount);
        if (engine == 13)
            return 0.0f; // struck body / independent partials join here
        return processModelSample(position, phaseModulation, warpMode, warpAmount, modulationAmount);
    }
    if (engine != 0)
        return processModelSample(position, phaseModulation, warpMode, warpAmount, modulationAmount);

    // The vector transport mask joins with the vector players.
    const bool vectorPlayback = core == 1 && (stored_.vectorSample.playbackOn || stored_.vectorGrain.enabled)
        && sample != nullptr;
    if (core != 0 && !vectorPlayback)
        return processIndependentTable(position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount);

    if (sample != nullptr)
    {
        const float y =
            renderBankSample(position, phaseModulation, warpMode, warpAmount, warp2Mode, warp2Amount, exportGrains);
        if (vectorPlayback)
        {
            lastOutput = y;
            restartRequested_ = false;
        }
        return y;
    }

    if (stored_.waveCircuitEnabled)
        return 0.0f; // the wave circuit renderer joins here

    const bool clean = !stored_.outputTap && driftNow_ == 0.0f && driftTarget_ == 0.0f
        && warp2Mode == OscWarpMode::off
        && (warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f)));
    if (clean)
        return processCleanWavetableSample(position, phaseModulation, warpMode, warpAmount, modulationAmount);
    return processWavetableSample(position, phaseModulation, warpMode, warpAmount, modulationAmount, warp2Mode,
                                  warp2Amount);
}

float Oscillator::renderBankSample(float, double, OscWarpMode, float, OscWarpMode, float, bool) noexcept
{
    // Spectral, vector grain, vector sample, instrument and plain sample
    // playback of the bank's recording join here, in that order of
    // preference; a spectral request without a player slot stays silent.
    return 0.0f;
}

// --- shared renderer steps -----------------------------------------------------

TEMBRA_OSC_INLINE void Oscillator::smoothControls() noexcept
{
    // Once a step leaves every value as it was, later steps would too: skip
    // them until a target or a value is set again (controlsChanged).
    if (controlsSettled_)
        return;
    const float c = smooth15ms_;
    const float character = characterNow_ + c * (characterTarget_ - characterNow_);
    const float drift = driftNow_ + c * (driftTarget_ - driftNow_);
    const float d0 = detailNow_[0] + c * (stored_.detail1 - detailNow_[0]);
    const float d1 = detailNow_[1] + c * (stored_.detail2 - detailNow_[1]);
    const float d2 = detailNow_[2] + c * (stored_.detail3 - detailNow_[2]);
    const auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    const bool settled = same(character, characterNow_) && same(drift, driftNow_) && same(d0, detailNow_[0])
        && same(d1, detailNow_[1]) && same(d2, detailNow_[2]);
    characterNow_ = character;
    driftNow_ = drift;
    detailNow_ = {d0, d1, d2};
    controlsSettled_ = settled;
    // The clean renderer's steady case: no drift, no detail-1 shaping and
    // the neutral colour setting, all staying so while nothing is set.
    cleanSteady_ = settled && plainTable_ && driftNow_ == 0.0f && driftTarget_ == 0.0f && characterNow_ == 0.35f
        && detailNow_[0] == 0.0f && detailNow_[1] == 0.0f;
}

TEMBRA_OSC_INLINE void Oscillator::advanceDriftPhases() noexcept
{
    if (driftLag_ != 0)
        settleDrift();
    stepDriftPhase(driftA_, driftIncA_);
    stepDriftPhase(driftB_, driftIncB_);
    stepDriftPhase(driftC_, driftIncC_);
    stepDriftPhase(driftD_, driftIncD_);
}

TEMBRA_OSC_INLINE void Oscillator::countDriftSamples(std::int64_t n) noexcept
{
    driftLag_ += n;
    if (driftLag_ >= driftLagLimit)
        settleDrift();
}

// The drift phases are read only while the drift is on (driftedIncrement):
// otherwise a step only counts, and the phases catch up when next read.
TEMBRA_OSC_INLINE void Oscillator::stepDriftPhases() noexcept
{
    if (driftNow_ > 0.0f)
        advanceDriftPhases();
    else
        countDriftSamples(1);
}

TEMBRA_OSC_INLINE double Oscillator::driftedIncrement(double base) noexcept
{
    if (!(driftNow_ > 0.0f))
        return base;
    const float w = driftWave(driftA_, driftB_, driftC_, driftD_, driftNow_);
    return clampTo(base * (1.0 + driftNow_ * driftCentScale * w), 1.0e-10, 0.49);
}

TEMBRA_OSC_INLINE const Oscillator::FramePair& Oscillator::framePair(float position) noexcept
{
    // The frame count changes only with the bank, and prepare() clears the
    // cached count. A new position between the same two frames keeps the
    // table rows.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(position);
    if (bits != cachedPositionBits_ || cachedFrameCount_ < 0)
    {
        const int count = bank_ != nullptr ? bank_->frameCount() : 0;
        const FramePair previous = pair_;
        const bool wasValid = cachedFrameCount_ >= 0;
        cachedPositionBits_ = bits;
        cachedFrameCount_ = count;
        pair_ = FramePair {};
        pair_.frameCount = count;
        if (count > 0)
        {
            const FrameSelection s = bank_->selectFrames(0, position); // NaN reads as 0
            pair_.frameA = s.lowerFrame;
            pair_.frameB = s.upperFrame;
            pair_.fraction = s.fraction;
        }
        if (!wasValid || count <= 0 || pair_.frameA != previous.frameA || pair_.frameB != previous.frameB)
            cachedTableLevel_ = -1;
    }
    return pair_;
}

TEMBRA_OSC_INLINE float Oscillator::readFrames(const FramePair& pair, int level, double r) noexcept
{
    if (pair.frameCount <= 0)
        return 0.0f;
    level = clampTo(level, 0, WavetableBank::mipLevelCount - 1);
    // The pair is always the cached pair_; its table rows are kept per level.
    if (level != cachedTableLevel_)
    {
        cachedTableA_ = bank_->table(pair.frameA, level);
        cachedTableB_ = bank_->table(pair.frameB, level);
        cachedTableLevel_ = level;
    }
    const double x = r * WavetableBank::tableSize;
    const int i = clampTo(static_cast<int>(x), 0, WavetableBank::tableSize - 1);
    const float t = static_cast<float>(x - i);
    const float* a = cachedTableA_;
    const float va = a[i] + (a[i + 1] - a[i]) * t;
    if (pair.frameB == pair.frameA)
        return va;
    const float* b = cachedTableB_;
    const float vb = b[i] + (b[i + 1] - b[i]) * t;
    return va + (vb - va) * pair.fraction;
}

TEMBRA_OSC_INLINE float Oscillator::declick(float sample) noexcept
{
    if (sourceChanged || declickOffset_ != 0.0f) [[unlikely]]
        sample = declickChange(sample);
    lastOutput = sample;
    return sample;
}

TEMBRA_OSC_INLINE void Oscillator::advancePhase(double inc) noexcept
{
    phase_ += inc;
    phaseWrapped_ = false;
    if (phase_ >= 1.0)
    {
        phase_ -= std::floor(phase_);
        phaseWrapped_ = true;
    }
    if (!(phase_ >= 0.0 && phase_ < 1.0))
        phase_ = wrapPhase(phase_);
}

// --- wavetable renderers --------------------------------------------------------

// The clean renderer in its steady case (cleanSteady_ set, finite phase
// modulation, secondOutput already 0): per sample exactly the steps of
// processCleanWavetableSample with the settled smoothing, the neutral colour
// and the detail-1 test left out. The drift phases do not reach the output
// here, so they only count samples (driftLag_).

TEMBRA_OSC_INLINE Oscillator::SteadyTables Oscillator::steadyTables(float position) noexcept
{
    // The rows held for this position and mip level (as processSample asks).
    if (std::bit_cast<std::uint32_t>(position) == cachedPositionBits_ && cachedTableLevel_ == mipLevel_) [[likely]]
        return {cachedTableA_, pair_.frameB == pair_.frameA ? nullptr : cachedTableB_, pair_.fraction};
    const FramePair& pair = framePair(position);
    SteadyTables t;
    t.fraction = pair.fraction;
    if (pair.frameCount > 0)
    {
        const int level = clampTo(mipLevel_, 0, WavetableBank::mipLevelCount - 1);
        if (level != cachedTableLevel_)
        {
            cachedTableA_ = bank_->table(pair.frameA, level);
            cachedTableB_ = bank_->table(pair.frameB, level);
            cachedTableLevel_ = level;
        }
        t.a = cachedTableA_;
        t.b = pair.frameB == pair.frameA ? nullptr : cachedTableB_;
    }
    return t;
}

namespace
{
// Linear read of one or two frames at a phase in [0, 1].
TEMBRA_OSC_INLINE float readSteady(const float* ta, const float* tb, float fraction, double r) noexcept
{
    const double x = r * WavetableBank::tableSize;
    const int i = clampTo(static_cast<int>(x), 0, WavetableBank::tableSize - 1);
    const float t = static_cast<float>(x - i);
    const float va = ta[i] + (ta[i + 1] - ta[i]) * t;
    if (tb == nullptr)
        return va;
    const float vb = tb[i] + (tb[i + 1] - tb[i]) * t;
    return va + (vb - va) * fraction;
}
} // namespace

// One advance of a phase in [0, 1) by an increment in [0, 1): a wrap takes
// off exactly 1 (the floor there). A branch, not a select, so that the next
// sum does not wait for the comparison.
namespace
{
TEMBRA_OSC_INLINE void advanceNarrow(double& phase, double inc, bool& wrapped) noexcept
{
    phase += inc;
    wrapped = false;
    if (phase >= 1.0) [[unlikely]]
    {
        phase -= 1.0;
        wrapped = true;
    }
}
} // namespace

namespace
{
// Lanes of the steady clean loop: two phases (double) or four samples.
using PhaseLanes = double __attribute__((vector_size(16)));
using IndexLanes = std::int32_t __attribute__((vector_size(8)));
using PairLanes = float __attribute__((vector_size(8)));
using SampleLanes = float __attribute__((vector_size(16)));

// t[i], t[i + 1], t[j], t[j + 1]: two neighbour pairs, one 8-byte load each.
TEMBRA_OSC_INLINE SampleLanes neighbourPairs(const float* t, std::uint64_t i, std::uint64_t j) noexcept
{
    double a, b;
    std::memcpy(&a, t + i, sizeof a);
    std::memcpy(&b, t + j, sizeof b);
    return std::bit_cast<SampleLanes>(PhaseLanes {a, b});
}

// Two pairs of doubles as four floats, each rounded once.
TEMBRA_OSC_INLINE SampleLanes toSampleLanes(PhaseLanes lo, PhaseLanes hi) noexcept
{
#if defined(__SSE2__)
    // The portable form below converts the same, with extra moves.
    return std::bit_cast<SampleLanes>(
        _mm_movelh_ps(_mm_cvtpd_ps(std::bit_cast<__m128d>(lo)), _mm_cvtpd_ps(std::bit_cast<__m128d>(hi))));
#else
    return __builtin_shufflevector(__builtin_convertvector(lo, PairLanes), __builtin_convertvector(hi, PairLanes), 0,
                                   1, 2, 3);
#endif
}

// readSteady at four phases given times the table size (exact), lane by
// lane the same operations (Clamp: the read phase may be exactly 1). The reads are scalar loads, the arithmetic
// runs on all four lanes.
template <bool Pair, bool Clamp>
TEMBRA_OSC_INLINE SampleLanes readFour(const float* ta, const float* tb, float fraction, PhaseLanes x01,
                                       PhaseLanes x23) noexcept
{
    IndexLanes i01 = __builtin_convertvector(x01, IndexLanes);
    IndexLanes i23 = __builtin_convertvector(x23, IndexLanes);
    PhaseLanes f01 = __builtin_convertvector(i01, PhaseLanes);
    PhaseLanes f23 = __builtin_convertvector(i23, PhaseLanes);
    if constexpr (Clamp)
    {
        // Whole numbers: clamped as doubles, converted back exactly.
        constexpr PhaseLanes top = {WavetableBank::tableSize - 1, WavetableBank::tableSize - 1};
        f01 = f01 < top ? f01 : top;
        f23 = f23 < top ? f23 : top;
        i01 = __builtin_convertvector(f01, IndexLanes);
        i23 = __builtin_convertvector(f23, IndexLanes);
    }
    const SampleLanes t = toSampleLanes(x01 - f01, x23 - f23);
    // The load indices (not negative) straight from the lanes' bits.
    const auto q01 = std::bit_cast<std::uint64_t>(i01);
    const auto q23 = std::bit_cast<std::uint64_t>(i23);
    const std::uint64_t j0 = q01 & 0xFFFFFFFFu, j1 = q01 >> 32, j2 = q23 & 0xFFFFFFFFu, j3 = q23 >> 32;
    const SampleLanes a01 = neighbourPairs(ta, j0, j1);
    const SampleLanes a23 = neighbourPairs(ta, j2, j3);
    const SampleLanes a = __builtin_shufflevector(a01, a23, 0, 2, 4, 6);
    const SampleLanes an = __builtin_shufflevector(a01, a23, 1, 3, 5, 7);
    const SampleLanes va = a + (an - a) * t;
    if constexpr (!Pair)
        return va;
    const SampleLanes b01 = neighbourPairs(tb, j0, j1);
    const SampleLanes b23 = neighbourPairs(tb, j2, j3);
    const SampleLanes b = __builtin_shufflevector(b01, b23, 0, 2, 4, 6);
    const SampleLanes bn = __builtin_shufflevector(b01, b23, 1, 3, 5, 7);
    const SampleLanes vb = b + (bn - b) * t;
    return va + (vb - va) * fraction;
}

// The next four phases of a phase in [0, 1) advanced by an increment in
// [0, 1) (advanceNarrow four times, the same sums one by one), and the phase
// after them. While four increments stay clearly below 1 no sum can reach 1
// (each rounds by at most 2^-54), so the wrap tests are skipped.
TEMBRA_OSC_INLINE void nextFourPhases(double& phase, double inc, double inc4, bool& wrapped, PhaseLanes& p01,
                                      PhaseLanes& p23) noexcept
{
    const double p0 = phase;
    if (p0 + inc4 < 0.9999) [[likely]]
    {
        const double p1 = p0 + inc;
        const double p2 = p1 + inc;
        const double p3 = p2 + inc;
        phase = p3 + inc;
        wrapped = false;
        p01 = PhaseLanes {p0, p1};
        p23 = PhaseLanes {p2, p3};
        return;
    }
    const auto step = [inc, &wrapped](double p) {
        p += inc;
        wrapped = p >= 1.0;
        return wrapped ? p - 1.0 : p;
    };
    const double p1 = step(p0);
    const double p2 = step(p1);
    const double p3 = step(p2);
    phase = step(p3);
    p01 = PhaseLanes {p0, p1};
    p23 = PhaseLanes {p2, p3};
}

// Inside one binade [2^e, 2^(e+1)) of [0, 1) every sum phase + inc that
// stays below the binade's top rounds to the grid of its ulp u by the same
// step (unless inc falls half way between grid points: then the parity of
// the phase decides), so phase + j * step are the sums one by one, exactly.
// True with the step and the top when at least eight more sums stay inside
// and the step does not depend on the parity (both parities tried).
struct BinadeRun
{
    double step;
    double top;
};

TEMBRA_OSC_INLINE bool binadeRun(double phase, double inc, double inc8, BinadeRun& run) noexcept
{
    if (!(phase >= 0x1p-900)) // also 0: no binade; u stays a normal number
        return false;
    const std::uint64_t exponent = std::bit_cast<std::uint64_t>(phase) >> 52;
    const double top = std::bit_cast<double>((exponent + 1) << 52);
    if (!(phase + inc8 < top))
        return false;
    const double u = std::bit_cast<double>((exponent - 52) << 52);
    const double other = phase + u; // the other parity
    const double step = (phase + inc) - phase; // exact: both in the binade
    if (!(other + inc < top) || (other + inc) - other != step)
        return false;
    run = {step, top};
    return true;
}

// 1 in the lanes at or above 1, else +0 (x - +0 is x, also for -0).
TEMBRA_OSC_INLINE PhaseLanes wrapStep(PhaseLanes x) noexcept
{
    using MaskLanes = std::int64_t __attribute__((vector_size(16)));
    constexpr MaskLanes one = {std::bit_cast<std::int64_t>(1.0), std::bit_cast<std::int64_t>(1.0)};
    return std::bit_cast<PhaseLanes>((x >= 1.0) & one);
}

// wrapPhase of sums in (-1, 2) lane by lane: r minus its floor there, -1,
// +0 or 1, picked by masks (r - -1 is r + 1; -0 - +0 stays -0 as there).
TEMBRA_OSC_INLINE PhaseLanes wrapNearUnit(PhaseLanes r) noexcept
{
    using MaskLanes = std::int64_t __attribute__((vector_size(16)));
    constexpr MaskLanes minusOne = {std::bit_cast<std::int64_t>(-1.0), std::bit_cast<std::int64_t>(-1.0)};
    constexpr MaskLanes one = {std::bit_cast<std::int64_t>(1.0), std::bit_cast<std::int64_t>(1.0)};
    const MaskLanes floorBits = ((r < 0.0) & minusOne) | ((r >= 1.0) & one);
    return r - std::bit_cast<PhaseLanes>(floorBits);
}

// n steady clean samples from a phase in [0, 1) with an increment in
// [0, 1) and no declick pending, handed to the sink four at a time (then one
// at a time); returns the last one. Modulated: a phase input of magnitude
// below 1 is added and wrapped per sample before the read.
template <bool Pair, bool Modulated, typename Sink>
TEMBRA_OSC_INLINE float steadyRun(const float* ta, const float* tb, float fraction, double phaseModulation,
                                  double& phase, double inc, bool& wrapped, int n, const Sink& sink) noexcept
{
    const double inc4 = 4.0 * inc;
    const double inc8 = 8.0 * inc;
    int k = 0;
    float last = 0.0f;
    constexpr double size = WavetableBank::tableSize;
    // Four samples at phases times the table size (scaled: the phases
    // themselves with a phase input).
    const auto emit = [&](PhaseLanes x01, PhaseLanes x23) {
        if constexpr (Modulated)
        {
            x01 = wrapNearUnit(x01 + phaseModulation) * size;
            x23 = wrapNearUnit(x23 + phaseModulation) * size;
        }
        const SampleLanes y = readFour<Pair, Modulated>(ta, tb, fraction, x01, x23);
        sink.four(k, y);
        last = y[3];
        k += 4;
    };
    // Plain reads take the phases times the size; scaling by a power of two
    // is exact, also for the lanes' sums below.
    constexpr double scale = Modulated ? 1.0 : size;
    while (k + 4 <= n)
    {
        if (BinadeRun run; binadeRun(phase, inc, inc8, run))
        {
            // Whole groups inside the binade, the phases in lanes (the first
            // group always fits).
            const double step = run.step * scale;
            const double top = run.top * scale;
            const PhaseLanes step4 = {4.0 * step, 4.0 * step};
            PhaseLanes v = PhaseLanes {phase, phase + run.step} * scale;
            PhaseLanes w = v + 2.0 * step;
            PhaseLanes after = v + step4;
            do
            {
                emit(v, w);
                v = after;
                w += step4;
                after += step4;
            } while (k + 4 <= n && after[0] < top);
            phase = v[0] / scale;
            wrapped = false;
            if (k + 4 > n)
                break;
        }
        // A group crossing into the next binade or wrapping: sum by sum.
        PhaseLanes r01, r23;
        nextFourPhases(phase, inc, inc4, wrapped, r01, r23);
        emit(r01 * scale, r23 * scale);
    }
    for (; k < n; ++k)
    {
        if constexpr (Modulated)
            last = readSteady(ta, Pair ? tb : nullptr, fraction, wrapPhase(phase + phaseModulation));
        else
        {
            // A phase in [0, 1) reads below index 2047 + 1: no clamp.
            const double x = phase * WavetableBank::tableSize;
            const int i = static_cast<int>(x);
            const float t = static_cast<float>(x - i);
            last = ta[i] + (ta[i + 1] - ta[i]) * t;
            if constexpr (Pair)
            {
                const float vb = tb[i] + (tb[i + 1] - tb[i]) * t;
                last = last + (vb - last) * fraction;
            }
        }
        advanceNarrow(phase, inc, wrapped);
        sink(k, last);
    }
    return last;
}

// Where block samples go: stored into one array, or added with a gain to two
// buses that are the same array or do not overlap (lane by lane the same sums
// as sample by sample).
struct StoreSink
{
    float* out;
    TEMBRA_OSC_INLINE void operator()(int i, float y) const noexcept { out[i] = y; }
    TEMBRA_OSC_INLINE void four(int i, SampleLanes y) const noexcept { std::memcpy(out + i, &y, sizeof y); }
    StoreSink from(int i) const noexcept { return {out + i}; }
};

struct AddSink
{
    float* left;
    float* right;
    float leftGain;
    float rightGain;
    TEMBRA_OSC_INLINE void operator()(int i, float y) const noexcept
    {
        left[i] += y * leftGain;
        right[i] += y * rightGain;
    }
    TEMBRA_OSC_INLINE void four(int i, SampleLanes y) const noexcept
    {
        SampleLanes l, r;
        std::memcpy(&l, left + i, sizeof l);
        l += y * leftGain;
        std::memcpy(left + i, &l, sizeof l);
        std::memcpy(&r, right + i, sizeof r); // after the store: the buses may be one
        r += y * rightGain;
        std::memcpy(right + i, &r, sizeof r);
    }
    AddSink from(int i) const noexcept { return {left + i, right + i, leftGain, rightGain}; }
};

// Samples first..n rendered in chunks of up to 64 through a buffer
// (render(buffer, m) fills m of them), handed to the sink one by one.
template <typename Sink, typename Render>
TEMBRA_OSC_INLINE void renderInChunks(int first, int n, const Sink& sink, Render&& render) noexcept
{
    constexpr int chunk = 64;
    float buffer[chunk];
    for (int done = first; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        render(buffer, m);
        for (int k = 0; k < m; ++k)
            sink(done + k, buffer[k]);
    }
}

// The table engine's colour stage at a character and detail 2: the tone
// filter's settings and the mix of the dry sample with its low and band
// passes.
struct TableColour
{
    float dryGain, lowGain, brightGain, level, bandGain;

    // The tone filter's cutoff (times the frequency) and resonance.
    TEMBRA_OSC_INLINE static float cutoffScale(float detail2) noexcept { return detail2 > 0.0f ? 3.0f : 2.0f; }
    TEMBRA_OSC_INLINE static float resonance(float detail2) noexcept { return 0.8f * detail2; }

    TEMBRA_OSC_INLINE TableColour(float character, float detail2) noexcept
    {
        const float dark = std::max((0.35f - character) / 0.35f, 0.0f);
        const float bright = std::max((character - 0.35f) / 0.65f, 0.0f);
        dryGain = 1.0f - 0.8f * dark;
        lowGain = 0.8f * dark;
        brightGain = 0.75f * bright;
        level = 1.0f - 0.65f * detail2;
        bandGain = 1.1f * detail2;
    }

    TEMBRA_OSC_INLINE float mix(float dry, float lowPass, float bandPass, float damping) const noexcept
    {
        return (dry * dryGain + lowGain * lowPass + brightGain * (dry - lowPass)) * level + bandGain * damping * bandPass;
    }
};

// The neutral colour setting: the table engine's colour stage passes the sample.
TEMBRA_OSC_INLINE bool neutralTableColour(float character, float detail1, float detail2) noexcept
{
    return character == 0.35f && detail1 == 0.0f && detail2 == 0.0f;
}

// Detail 1's shaping of a table read: its depth at an increment (faded out
// at high pitch), the bent read phase and the mip level the bent phase needs.
TEMBRA_OSC_INLINE double shapingDepth(double increment, float detail1) noexcept
{
    return clampTo((0.45 - 12.0 * increment) / 0.35, 0.0, 1.0) * 0.14 * detail1;
}

TEMBRA_OSC_INLINE double shapedReadPhase(double r, double depth) noexcept
{
    return frac(r + depth * (0.72 * sourceSine(r) + 0.28 * (wrappedSine(r + 0.25) - 1.0)));
}

TEMBRA_OSC_INLINE int shapedMipLevel(double depth, double increment, double sampleRate) noexcept
{
    return WavetableBank::chooseMipLevel((1.0 + 6.0 * depth) * increment * sampleRate, sampleRate);
}
} // namespace

void Oscillator::settleDrift() noexcept
{
    if (driftLag_ == 0)
        return;
    driftA_ = advanceDriftPhase(driftA_, driftIncA_, driftLag_);
    driftB_ = advanceDriftPhase(driftB_, driftIncB_, driftLag_);
    driftC_ = advanceDriftPhase(driftC_, driftIncC_, driftLag_);
    driftD_ = advanceDriftPhase(driftD_, driftIncD_, driftLag_);
    driftLag_ = 0;
}

std::array<double, 4> Oscillator::driftPhases() const noexcept
{
    return {advanceDriftPhase(driftA_, driftIncA_, driftLag_), advanceDriftPhase(driftB_, driftIncB_, driftLag_),
            advanceDriftPhase(driftC_, driftIncC_, driftLag_), advanceDriftPhase(driftD_, driftIncD_, driftLag_)};
}

TEMBRA_OSC_INLINE float Oscillator::steadyCleanSample(float position, double phaseModulation) noexcept
{
    const SteadyTables tables = steadyTables(position);
    const double r = wrapPhase(phase_ + phaseModulation);
    countDriftSamples(1);
    float y = tables.a != nullptr ? readSteady(tables.a, tables.b, tables.fraction, r) : 0.0f;
    y = declick(y);
    advancePhase(increment_);
    return y;
}

template <typename Sink>
TEMBRA_OSC_INLINE void Oscillator::renderSteadyClean(float position, double phaseModulation, int n, Sink sink) noexcept
{
    const SteadyTables tables = steadyTables(position);
    const float* const ta = tables.a;
    const float* const tb = tables.b;
    const float fraction = tables.fraction;
    const double inc = increment_;
    double phase = phase_;
    bool wrapped = phaseWrapped_;
    countDriftSamples(n);

    // With the phase in [0, 1) and an increment below 1 a wrap is a single
    // subtraction of 1 (what taking the floor gives there) and the phase
    // stays in [0, 1); without phase modulation it is the read phase.
    const bool narrow = phase >= 0.0 && phase < 1.0 && inc >= 0.0 && inc < 1.0;
    const bool plainPhase = narrow && phaseModulation == 0.0;

    // The common case, a table read without a declick pending and a phase
    // input below 1 in size: four lanes at a time, straight to the sink.
    const bool lanes =
        narrow && ta != nullptr && !sourceChanged && declickOffset_ == 0.0f && std::abs(phaseModulation) < 1.0;
    if (lanes) [[likely]]
    {
        const float y = tb != nullptr
            ? (plainPhase ? steadyRun<true, false>(ta, tb, fraction, 0.0, phase, inc, wrapped, n, sink)
                          : steadyRun<true, true>(ta, tb, fraction, phaseModulation, phase, inc, wrapped, n, sink))
            : (plainPhase ? steadyRun<false, false>(ta, tb, fraction, 0.0, phase, inc, wrapped, n, sink)
                          : steadyRun<false, true>(ta, tb, fraction, phaseModulation, phase, inc, wrapped, n, sink));
        phase_ = phase;
        phaseWrapped_ = wrapped;
        lastOutput = y;
        return;
    }

    renderSteadyCleanChunks(tables, phaseModulation, n, sink);
}

// The rest of the steady clean cases (a declick pending, a phase or an
// increment outside [0, 1), no frames) in chunks, the drift lag already
// counted.
template <typename Sink>
void Oscillator::renderSteadyCleanChunks(SteadyTables tables, double phaseModulation, int n, Sink sink) noexcept
{
    const float* const ta = tables.a;
    const float* const tb = tables.b;
    const float fraction = tables.fraction;
    const double inc = increment_;
    const float keep = 1.0f - smooth15ms_;
    double phase = phase_;
    bool wrapped = phaseWrapped_;
    bool changed = sourceChanged;
    float offset = declickOffset_;
    float last = lastOutput;
    const bool narrow = phase >= 0.0 && phase < 1.0 && inc >= 0.0 && inc < 1.0;
    const bool plainPhase = narrow && phaseModulation == 0.0;

    constexpr int chunk = 64;
    float buffer[chunk];
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        if (ta == nullptr)
        {
            for (int k = 0; k < m; ++k)
                buffer[k] = 0.0f;
        }
        if (narrow)
        {
            if (ta != nullptr)
            {
                // A phase in [0, 1) reads below index 2047 + 1: no clamp.
                if (plainPhase && tb == nullptr)
                {
                    for (int k = 0; k < m; ++k)
                    {
                        const double x = phase * WavetableBank::tableSize;
                        const int i = static_cast<int>(x);
                        const float t = static_cast<float>(x - i);
                        buffer[k] = ta[i] + (ta[i + 1] - ta[i]) * t;
                        advanceNarrow(phase, inc, wrapped);
                    }
                }
                else if (plainPhase)
                {
                    for (int k = 0; k < m; ++k)
                    {
                        const double x = phase * WavetableBank::tableSize;
                        const int i = static_cast<int>(x);
                        const float t = static_cast<float>(x - i);
                        const float va = ta[i] + (ta[i + 1] - ta[i]) * t;
                        const float vb = tb[i] + (tb[i + 1] - tb[i]) * t;
                        buffer[k] = va + (vb - va) * fraction;
                        advanceNarrow(phase, inc, wrapped);
                    }
                }
                else
                {
                    for (int k = 0; k < m; ++k)
                    {
                        buffer[k] = readSteady(ta, tb, fraction, wrapPhase(phase + phaseModulation));
                        advanceNarrow(phase, inc, wrapped);
                    }
                }
            }
            else
            {
                for (int k = 0; k < m; ++k)
                    advanceNarrow(phase, inc, wrapped);
            }
        }
        else
        {
            for (int k = 0; k < m; ++k)
            {
                const double r = wrapPhase(phase + phaseModulation);
                if (ta != nullptr)
                    buffer[k] = readSteady(ta, tb, fraction, r);
                phase += inc;
                wrapped = false;
                if (phase >= 1.0)
                {
                    phase -= std::floor(phase);
                    wrapped = true;
                }
                if (!(phase >= 0.0 && phase < 1.0))
                    phase = wrapPhase(phase);
            }
        }

        if (changed || offset != 0.0f)
        {
            for (int k = 0; k < m; ++k)
            {
                float y = buffer[k];
                if (changed)
                {
                    offset = last - y;
                    if (!std::isfinite(offset))
                        offset = 0.0f;
                    changed = false;
                }
                if (offset != 0.0f)
                {
                    y += offset;
                    offset *= keep;
                    if (std::abs(offset) < 1.0e-8f)
                        offset = 0.0f;
                }
                buffer[k] = y;
            }
        }
        last = buffer[m - 1];
        for (int k = 0; k < m; ++k)
            sink(done + k, buffer[k]);
    }

    phase_ = phase;
    phaseWrapped_ = wrapped;
    sourceChanged = changed;
    declickOffset_ = offset;
    lastOutput = last;
}

// n steps of stepDriftPhases and driftedIncrement(increment_) with settled
// controls, the increments into out. While drifting, the drift depth and the
// fade-in of the identity pair hold, and the phases stay in registers.
void Oscillator::settledIncrements(double* out, int n) noexcept
{
    if (!(driftNow_ > 0.0f))
    {
        for (int k = 0; k < n; ++k)
        {
            countDriftSamples(1);
            out[k] = increment_;
        }
        return;
    }
    if (driftLag_ != 0)
        settleDrift();
    const float cents = driftNow_;
    const bool identityPair = cents > 3.0f;
    const float t = clampTo((cents - 3.0f) / 9.0f, 0.0f, 1.0f);
    const float fade = 0.85f * t * t * (3.0f - 2.0f * t);
    const double depth = cents * driftCentScale;
    const double base = increment_;
    double a = driftA_, b = driftB_, c = driftC_, d = driftD_;
    int k = 0;
    const auto unit = [](double x) { return x >= 0.0 && x <= 1.0; };
    const auto step = [](double x) { return x >= 0.0 && x < 1.0; };
    if (unit(a) && unit(b) && unit(c) && unit(d) && step(driftIncA_) && step(driftIncB_) && step(driftIncC_)
        && step(driftIncD_))
    {
        // The four phases stay in [0, 1): two lanes each step the same way,
        // and their sines are one four-lane read of the sine table.
        PhaseLanes ab = {a, b};
        PhaseLanes cd = {c, d};
        const PhaseLanes incAB = {driftIncA_, driftIncB_};
        const PhaseLanes incCD = {driftIncC_, driftIncD_};
        const SampleLanes weights = {0.65f, 0.35f, 0.65f, 0.35f};
        constexpr double size = sourceSineLength - 1;
        for (; k < n; ++k)
        {
            ab += incAB;
            ab -= wrapStep(ab);
            cd += incCD;
            cd -= wrapStep(cd);
            const SampleLanes sines = readFour<false, false>(sourceSines.data(), nullptr, 0.0f, ab * size, cd * size);
            const SampleLanes weighted = sines * weights;
            const float w1 = weighted[0] + weighted[1];
            float w = w1;
            if (identityPair)
            {
                const float w2 = weighted[2] + weighted[3];
                w = w1 + (w2 - w1) * fade;
            }
            out[k] = clampTo(base * (1.0 + depth * w), 1.0e-10, 0.49);
        }
        a = ab[0];
        b = ab[1];
        c = cd[0];
        d = cd[1];
    }
    for (; k < n; ++k)
    {
        stepDriftPhase(a, driftIncA_);
        stepDriftPhase(b, driftIncB_);
        stepDriftPhase(c, driftIncC_);
        stepDriftPhase(d, driftIncD_);
        out[k] = clampTo(base * (1.0 + depth * driftWave(a, b, c, d, cents)), 1.0e-10, 0.49);
    }
    driftA_ = a;
    driftB_ = b;
    driftC_ = c;
    driftD_ = d;
}

// Up to n steps (n <= 64) of the table renderer processSample takes for a
// plain table while its controls glide (not settled, no self phase
// distortion; secondOutput already 0, the phase input finite), as long as
// they glide and that renderer stays the same; at least one. The phases,
// controls and increments first, with the control values of each sample
// kept for its colour, then the reads, colour and declick. Returns the
// number of samples rendered.
int Oscillator::renderGlidingTable(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                   bool cleanWarp, float* out, int n) noexcept
{
    constexpr int chunk = 64;
    double reads[chunk];
    double increments[chunk];
    int levels[chunk];
    float characters[chunk];
    float firstDetails[chunk];
    float secondDetails[chunk];
    n = std::min(n, chunk);
    const bool clean = driftNow_ == 0.0f && driftTarget_ == 0.0f && cleanWarp;
    const FramePair& pair = framePair(position);
    int m = 0;
    for (; m < n; ++m)
    {
        if (m > 0 && (controlsSettled_ || (driftNow_ == 0.0f && driftTarget_ == 0.0f && cleanWarp) != clean))
            break;
        double r = wrapPhase(phase_ + phaseModulation);
        if (!clean)
            r = wrapPhase(warpMode == OscWarpMode::off ? r : warpPhaseInline(r, warpMode, warpAmount));
        smoothControls();
        stepDriftPhases();
        const double inc = clean ? increment_ : driftedIncrement(increment_);
        int level = mipLevel_;
        if (detailNow_[0] > 0.0f)
        {
            const double q = shapingDepth(inc, detailNow_[0]);
            r = shapedReadPhase(r, q);
            level = shapedMipLevel(q, inc, sampleRate_);
        }
        reads[m] = r;
        increments[m] = inc;
        levels[m] = level;
        characters[m] = characterNow_;
        firstDetails[m] = detailNow_[0];
        secondDetails[m] = detailNow_[1];
        advancePhase(inc);
    }
    for (int k = 0; k < m; ++k)
    {
        float y = readFrames(pair, levels[k], reads[k]);
        const float c = characters[k];
        const float p2 = secondDetails[k];
        // colorSource of the table engine at this sample's controls.
        if (!neutralTableColour(c, firstDetails[k], p2))
        {
            if (toneCountdown_-- <= 0)
            {
                toneCountdown_ = 31;
                sourceTone(TableColour::cutoffScale(p2) * static_cast<float>(increments[k] * sampleRate_),
                           TableColour::resonance(p2));
            }
            toneStep(y);
            y = dcBlock(TableColour(c, p2).mix(y, toneLowPass_, toneBandPass_, toneDamping_));
        }
        out[k] = declick(y);
    }
    return m;
}

// Which table renderer processSample would take (with the second warp off)
// when every step of it but the phases, the drift and the declick holds
// still: settled controls, a plain table, no self phase distortion (it
// reads the tables or the output tap per sample).
// 0: neither (or the steady clean loop), 1: processWavetableSample (drift
// or a warp), 2: processCleanWavetableSample (a colour other than neutral
// or detail 1).
int Oscillator::settledTableRenderer(OscWarpMode warpMode, bool cleanWarp) const noexcept
{
    if (!(plainTable_ && controlsSettled_ && warpMode != OscWarpMode::selfPhaseDistortion))
        return 0;
    if (!(driftNow_ == 0.0f && driftTarget_ == 0.0f && cleanWarp))
        return 1;
    return cleanSteady_ ? 0 : 2;
}

// readFrames at the mip level's rows, four reads at a time, into out while
// no declick is pending (the rest is left); returns how many were read.
int Oscillator::readFramesFour(SteadyTables tables, const double* reads, float* out, int n) noexcept
{
    if (tables.a == nullptr || n < 4)
        return 0;
    constexpr double size = WavetableBank::tableSize;
    const auto run = [&](auto pair) {
        constexpr bool Pair = decltype(pair)::value;
        int k = 0;
        for (; k + 4 <= n; k += 4)
        {
            const PhaseLanes x01 = PhaseLanes {reads[k], reads[k + 1]} * size;
            const PhaseLanes x23 = PhaseLanes {reads[k + 2], reads[k + 3]} * size;
            const SampleLanes y = readFour<Pair, true>(tables.a, tables.b, tables.fraction, x01, x23);
            std::memcpy(out + k, &y, sizeof y);
        }
        return k;
    };
    const int done = tables.b != nullptr ? run(std::true_type {}) : run(std::false_type {});
    lastOutput = out[done - 1];
    return done;
}

// n steps of the renderer settledTableRenderer names (secondOutput already
// 0, the phase input finite): the drifted increments, then the phases and
// warps, detail 1's phase shaping, then the table reads, colour and declick.
template <bool Clean>
void Oscillator::renderSettledTable(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                    float* out, int n) noexcept
{
    const FramePair& pair = framePair(position);
    constexpr int chunk = 64;
    double reads[chunk];
    double increments[chunk];
    int levels[chunk];
    const bool neutral = neutralTableColour(characterNow_, detailNow_[0], detailNow_[1]);
    const float detail1 = detailNow_[0];
    const bool shaping = detailNow_[0] > 0.0f;
    bool shapedTerms = false;
    std::uint64_t shapedIncrementBits = 0;
    double shapeDepth = 0.0;
    int shapedLevel = 0;
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        for (int k = 0; k < m; ++k)
            levels[k] = mipLevel_;
        // The drifted increments do not depend on the phase: a loop of their own.
        settledIncrements(increments, m);
        // No warp and no phase input, the phase in [0, 1) and increments in
        // [0, 1) (a drifting one is at most 0.49): the read phase is the
        // phase, and a wrap takes off exactly 1.
        const bool narrow =
            phase_ >= 0.0 && phase_ < 1.0 && (driftNow_ > 0.0f || (increment_ >= 0.0 && increment_ < 1.0));
        if (warpMode == OscWarpMode::off && phaseModulation == 0.0 && narrow)
        {
            double phase = phase_;
            bool wrapped = phaseWrapped_;
            for (int k = 0; k < m; ++k)
            {
                reads[k] = phase;
                phase += increments[k];
                wrapped = phase >= 1.0;
                if (wrapped)
                    phase -= 1.0;
            }
            phase_ = phase;
            phaseWrapped_ = wrapped;
        }
        else
        {
            for (int k = 0; k < m; ++k)
            {
                const double r = wrapPhase(phase_ + phaseModulation);
                if constexpr (Clean)
                    reads[k] = r;
                else
                    reads[k] = wrapPhase(warpMode == OscWarpMode::off ? r : warpPhaseInline(r, warpMode, warpAmount));
                advancePhase(increments[k]);
            }
        }
        if (shaping)
        {
            // Detail 1 bends the read phase and picks the mip level by the
            // increment; its depth and level are kept while the increment holds.
            for (int k = 0; k < m; ++k)
            {
                const double inc = increments[k];
                if (!shapedTerms || std::bit_cast<std::uint64_t>(inc) != shapedIncrementBits)
                {
                    shapedTerms = true;
                    shapedIncrementBits = std::bit_cast<std::uint64_t>(inc);
                    shapeDepth = shapingDepth(inc, detail1);
                    shapedLevel = shapedMipLevel(shapeDepth, inc, sampleRate_);
                }
                reads[k] = shapedReadPhase(reads[k], shapeDepth);
                levels[k] = shapedLevel;
            }
        }
        if (neutral)
        {
            int k = 0;
            if (!sourceChanged && declickOffset_ == 0.0f) // neutral: no shaping
                k = readFramesFour(steadyTables(position), reads, out + done, m);
            for (; k < m; ++k)
                out[done + k] = declick(readFrames(pair, mipLevel_, reads[k]));
        }
        else
        {
            // colorSource of the table engine, its terms taken once.
            const TableColour colour(characterNow_, detailNow_[1]);
            for (int k = 0; k < m; ++k)
            {
                const float x = readFrames(pair, levels[k], reads[k]);
                if (toneCountdown_-- <= 0)
                {
                    toneCountdown_ = 31;
                    sourceTone(TableColour::cutoffScale(detailNow_[1]) * static_cast<float>(increments[k] * sampleRate_),
                               TableColour::resonance(detailNow_[1]));
                }
                toneStep(x);
                const float y = colour.mix(x, toneLowPass_, toneBandPass_, toneDamping_);
                out[done + k] = declick(dcBlock(y));
            }
        }
    }
}

template <typename Sink>
TEMBRA_OSC_INLINE void Oscillator::renderBlock(float position, double phaseModulation, OscWarpMode warpMode,
                                               float warpAmount, int n, Sink sink) noexcept
{
    if (n <= 0)
        return;
    if (!std::isfinite(phaseModulation))
        phaseModulation = 0.0;
    const bool cleanWarp =
        warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && !(warpAmount > 1.0e-6f));
    if (cleanWarp && cleanSteady_) [[likely]]
    {
        // The settled plain table (never a classic engine): the steady loop.
        secondOutput = 0.0f;
        renderSteadyClean(position, phaseModulation, n, sink);
        return;
    }
    renderOtherBlock(position, phaseModulation, warpMode, warpAmount, cleanWarp, n, sink);
}

// renderBlock past the steady clean case (n > 0, a finite phase input).
template <typename Sink>
void Oscillator::renderOtherBlock(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                  bool cleanWarp, int n, Sink sink) noexcept
{
    if (rendersClassic())
    {
        // The classic engines: their compiled renderer over the block.
        secondOutput = 0.0f;
        renderInChunks(0, n, sink, [&](float* buffer, int m) {
            renderClassicBlock(position, phaseModulation, warpMode, warpAmount, buffer, m);
        });
        return;
    }
    int i = 0;
    for (; i < n && !(cleanWarp && cleanSteady_); ++i)
    {
        if (const int renderer = settledTableRenderer(warpMode, cleanWarp); renderer != 0)
        {
            // A settled plain table, drifting, warped or coloured: its block loop.
            secondOutput = 0.0f;
            renderInChunks(i, n, sink, [&](float* buffer, int m) {
                if (renderer == 1)
                    renderSettledTable<false>(position, phaseModulation, warpMode, warpAmount, buffer, m);
                else
                    renderSettledTable<true>(position, phaseModulation, warpMode, warpAmount, buffer, m);
            });
            return;
        }
        if (plainTable_ && !controlsSettled_ && warpMode != OscWarpMode::selfPhaseDistortion)
        {
            // A plain table with gliding controls: passes while they glide.
            secondOutput = 0.0f;
            constexpr int chunk = 64;
            float buffer[chunk];
            const int m = renderGlidingTable(position, phaseModulation, warpMode, warpAmount, cleanWarp, buffer,
                                             std::min(chunk, n - i));
            for (int k = 0; k < m; ++k)
                sink(i + k, buffer[k]);
            i += m - 1;
            continue;
        }
        sink(i, processSample(position, phaseModulation, warpMode, warpAmount, 0.0f, OscWarpMode::off, 0.0f, false));
    }
    if (i == n)
        return;
    secondOutput = 0.0f;
    renderSteadyClean(position, phaseModulation, n - i, sink.from(i));
}

void Oscillator::renderSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                               float* out, int n) noexcept
{
    renderBlock(position, phaseModulation, warpMode, warpAmount, n, StoreSink {out});
}

void Oscillator::addSamples(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                            float* left, float* right, float leftGain, float rightGain, int n) noexcept
{
    const auto l = reinterpret_cast<std::uintptr_t>(left);
    const auto r = reinterpret_cast<std::uintptr_t>(right);
    const auto bytes = static_cast<std::uintptr_t>(n > 0 ? n : 0) * sizeof(float);
    if (l == r || l + bytes <= r || r + bytes <= l) [[likely]]
    {
        renderBlock(position, phaseModulation, warpMode, warpAmount, n, AddSink {left, right, leftGain, rightGain});
        return;
    }
    // Buses overlapping in part: rendered, then added sample by sample.
    renderInChunks(0, n, AddSink {left, right, leftGain, rightGain}, [&](float* buffer, int m) {
        renderBlock(position, phaseModulation, warpMode, warpAmount, m, StoreSink {buffer});
    });
}

float Oscillator::processCleanWavetableSample(float position, double phaseModulation, OscWarpMode, float,
                                              float) noexcept
{
    if (bank_ == nullptr)
        return 0.0f;
    double r = wrapPhase(phase_ + phaseModulation);
    smoothControls();
    stepDriftPhases();
    const double inc = increment_;
    int level = mipLevel_;
    if (detailNow_[0] > 0.0f)
    {
        const double q = shapingDepth(inc, detailNow_[0]);
        r = shapedReadPhase(r, q);
        level = shapedMipLevel(q, inc, sampleRate_);
    }
    float y = readFrames(framePair(position), level, r);
    // The neutral colour setting is the common case: skip the call.
    if (!(stored_.engine == 0 && neutralTableColour(characterNow_, detailNow_[0], detailNow_[1])))
        y = colorSource(y, inc, nullptr);
    y = declick(y);
    advancePhase(inc);
    return y;
}

float Oscillator::processWavetableSample(float position, double phaseModulation, OscWarpMode warpMode,
                                         float warpAmount, float, OscWarpMode warp2Mode, float warp2Amount) noexcept
{
    if (bank_ == nullptr)
        return 0.0f;
    const FramePair& pair = framePair(position);
    double r = wrapPhase(phase_ + phaseModulation);

    const auto step = [&](double p, OscWarpMode mode, float amount) {
        if (mode != OscWarpMode::selfPhaseDistortion)
            return warpPhaseInline(p, mode, amount);
        const double a = std::isfinite(amount) ? clampTo(static_cast<double>(amount), 0.0, 1.0) : 0.0;
        if (stored_.outputTap)
            return frac(p + 0.6019104 * a * a * selfPd_.oldest());
        const double depth = 8.0 * a * a * a * a;
        return frac(p + depth * readFrames(pair, mipLevel_, p));
    };
    if (warp2Mode != OscWarpMode::off)
        r = wrapPhase(step(r, warp2Mode, warp2Amount));
    r = wrapPhase(warpMode == OscWarpMode::off ? r : step(r, warpMode, warpAmount)); // off leaves the phase

    smoothControls();
    stepDriftPhases();
    const double inc = driftedIncrement(increment_);
    int level = mipLevel_;
    if (detailNow_[0] > 0.0f)
    {
        const double q = shapingDepth(inc, detailNow_[0]);
        r = shapedReadPhase(r, q);
        level = shapedMipLevel(q, inc, sampleRate_);
    }
    float y = readFrames(pair, level, r);
    if (stored_.outputTap)
        selfPd_.write(y);
    // The neutral colour setting returns the sample: skip the call.
    if (!(stored_.engine == 0 && neutralTableColour(characterNow_, detailNow_[0], detailNow_[1])))
        y = colorSource(y, inc, nullptr);
    y = declick(y);
    advancePhase(inc);
    return y;
}

float Oscillator::processIndependentTable(float position, double phaseModulation, OscWarpMode warpMode,
                                          float warpAmount, OscWarpMode warp2Mode, float warp2Amount) noexcept
{
    if (bank_ == nullptr || bank_->sample() != nullptr)
        return 0.0f;
    if (stored_.synthesisCore == 2)
        return 0.0f; // the spectral table core joins here
    const float y = vectorCore_.process(*bank_, sampleRate_, frequency_, phase_, position, phaseModulation, warpMode,
                                        warpAmount, warp2Mode, warp2Amount, stored_.outputTap ? &selfPd_ : nullptr);
    lastOutput = y;
    if (stored_.outputTap)
        selfPd_.write(y);
    const double sum = phase_ + clampTo(frequency_ / sampleRate_, 0.0, 0.49);
    phaseWrapped_ = sum >= 1.0;
    phase_ = frac(sum);
    coreOutput = y;
    return y;
}

// --- colour stage -------------------------------------------------------------

void Oscillator::sourceTone(float cutoffHz, float resonance) noexcept
{
    const float fs = static_cast<float>(sampleRate_);
    const float cutoff = std::isfinite(cutoffHz) ? clampTo(cutoffHz, 10.0f, 0.4f * fs) : 10.0f;
    if (cutoff == toneCutoff_ && resonance == toneResonance_)
        return;
    toneCutoff_ = cutoff;
    toneResonance_ = resonance;
    const double g = std::tan(std::numbers::pi * cutoff / sampleRate_);
    const double k = 2.0 - 1.65 * resonance;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    toneDamping_ = static_cast<float>(k);
    toneA1_ = static_cast<float>(a1);
    toneA2_ = static_cast<float>(g * a1);
    toneA3_ = static_cast<float>(g * g * a1);
}

TEMBRA_OSC_INLINE float Oscillator::toneStep(float x) noexcept
{
    const float e = x - toneIc2_;
    toneBandPass_ = toneA1_ * toneIc1_ + toneA2_ * e;
    toneLowPass_ = toneIc2_ + toneA2_ * toneIc1_ + toneA3_ * e;
    toneIc1_ = 2.0f * toneBandPass_ - toneIc1_;
    toneIc2_ = 2.0f * toneLowPass_ - toneIc2_;
    return toneLowPass_;
}

TEMBRA_OSC_INLINE float Oscillator::dcBlock(float y) noexcept
{
    dcState_ += smooth5Hz_ * (y - dcState_);
    return y - dcState_;
}

float Oscillator::driveSource(float sample, float amount, float bias) noexcept
{
    return drive(sample, amount, bias);
}

TEMBRA_OSC_INLINE float Oscillator::drive(float sample, float amount, float bias) noexcept
{
    if (!(amount > 0.0f))
    {
        driveHistoryValid_ = false;
        return sample;
    }
    const double g = 4.65 * amount + 0.35;
    // Terms of the drive's own settings, kept while they hold.
    const auto amountBits = std::bit_cast<std::uint32_t>(amount);
    const auto biasBits = std::bit_cast<std::uint32_t>(bias);
    if (amountBits != driveAmountBits_ || biasBits != driveBiasBits_) [[unlikely]]
    {
        driveAmountBits_ = amountBits;
        driveBiasBits_ = biasBits;
        driveScale_ = std::sqrt(g * g + 1.0);
        driveBiasTerm_ = bias / std::sqrt(bias * bias + 1.0f);
    }
    const double u = g * sample + bias;
    const double root = std::sqrt(u * u + 1.0);
    if (!driveHistoryValid_)
    {
        drivePreviousU_ = u;
        drivePreviousRoot_ = root;
        driveHistoryValid_ = true;
    }
    const double s = (u + drivePreviousU_) / (root + drivePreviousRoot_);
    drivePreviousU_ = u;
    drivePreviousRoot_ = root;
    const double y = sample + amount * (driveScale_ * (s - driveBiasTerm_) / g - sample);
    return static_cast<float>(y);
}

float Oscillator::shapeWavetableColour(float dry, float bandPass, float lowPass) const noexcept
{
    return TableColour(characterNow_, detailNow_[1]).mix(dry, lowPass, bandPass, toneDamping_);
}

float Oscillator::colorSource(float x, double increment, float* secondChannel) noexcept
{
    const int engine = stored_.engine;
    const float f = static_cast<float>(increment * sampleRate_);
    const float C = characterNow_;
    const float p1 = detailNow_[0];
    const float p2 = detailNow_[1];
    const auto dueCoefficients = [this] {
        if (toneCountdown_-- <= 0)
        {
            toneCountdown_ = 31;
            return true;
        }
        return false;
    };

    switch (engine)
    {
        case 4: return x;
        case 0:
        {
            if (neutralTableColour(C, p1, p2))
                return x;
            if (dueCoefficients())
                sourceTone(TableColour::cutoffScale(p2) * f, TableColour::resonance(p2));
            float secondInput = secondChannel != nullptr ? *secondChannel : 0.0f;
            toneStep(x);
            const float y = shapeWavetableColour(x, toneBandPass_, toneLowPass_);
            if (secondChannel != nullptr)
            {
                // Second channel: own integrators and DC state, same coefficients.
                std::swap(toneIc1_, secondToneIc1_);
                std::swap(toneIc2_, secondToneIc2_);
                toneStep(secondInput);
                const float y2 = shapeWavetableColour(secondInput, toneBandPass_, toneLowPass_);
                std::swap(toneIc1_, secondToneIc1_);
                std::swap(toneIc2_, secondToneIc2_);
                secondDcState_ += smooth5Hz_ * (y2 - secondDcState_);
                *secondChannel = y2 - secondDcState_;
            }
            return dcBlock(y);
        }
        case 1: return classicColour<1>(x, increment, classicControls());
        case 3: return classicColour<3>(x, increment, classicControls());
        case 5:
        {
            const float b = std::max((C - 0.35f) / 0.65f, 0.0f);
            const float a = 0.75f * b + p1 * (1.0f - 0.75f * b);
            if (a == 0.0f && p2 == 0.0f)
                return x;
            float y = x;
            if (a > 0.0f)
                y = drive(y, a, 0.12f * a);
            return dcBlock(y);
        }
        case 6: return classicColour<6>(x, increment, classicControls());
        default: return dcBlock(x); // engines 2 and 7 to 13
    }
}

// colorSource of a classic engine (1, 2, 3 or 6), the same steps.
template <int Engine>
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
    if constexpr (Engine == 1)
    {
        if (dueCoefficients())
            sourceTone((10.0f - 6.0f * C) * f, 0.14f);
        const float low = toneStep(x);
        const float mixed = x * (1.0f - 0.35f * C) + 0.35f * C * low;
        return dcBlock(drive(mixed, 0.45f * C + 0.18f, 0.16f * C + 0.08f));
    }
    else if constexpr (Engine == 3)
    {
        if (dueCoefficients())
            sourceTone((8.0f * p1 + 1.5f) * f, 0.78f);
        toneStep(x);
        return dcBlock(x * (1.0f - 0.55f * p1) + 1.2f * p1 * toneDamping_ * toneBandPass_);
    }
    else if constexpr (Engine == 6)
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
// --- model frame and classic sources ------------------------------------------

namespace
{
template <int N>
using Constant = std::integral_constant<int, N>;

// visit(engine, shape) with a classic engine (1, 2, 3, 6; also the table
// engine 0 when WithTable) and its shape as compile-time constants; any
// other engine returns otherwise().
template <bool WithTable, typename Visit, typename Otherwise>
TEMBRA_OSC_INLINE decltype(auto) visitClassic(int engine, int shape, Visit&& visit, Otherwise&& otherwise) noexcept
{
    switch (engine * 4 + shape)
    {
#define TEMBRA_CLASSIC_CASE(e, s)                                                                                      \
    case (e) * 4 + (s):                                                                                                \
        if constexpr ((e) != 0 || WithTable)                                                                           \
            return visit(Constant<(e)> {}, Constant<(s)> {});                                                          \
        break;
        TEMBRA_CLASSIC_CASE(0, 0) TEMBRA_CLASSIC_CASE(0, 1) TEMBRA_CLASSIC_CASE(0, 2) TEMBRA_CLASSIC_CASE(0, 3)
        TEMBRA_CLASSIC_CASE(1, 0) TEMBRA_CLASSIC_CASE(1, 1) TEMBRA_CLASSIC_CASE(1, 2) TEMBRA_CLASSIC_CASE(1, 3)
        TEMBRA_CLASSIC_CASE(2, 0) TEMBRA_CLASSIC_CASE(2, 1) TEMBRA_CLASSIC_CASE(2, 2) TEMBRA_CLASSIC_CASE(2, 3)
        TEMBRA_CLASSIC_CASE(3, 0) TEMBRA_CLASSIC_CASE(3, 1) TEMBRA_CLASSIC_CASE(3, 2) TEMBRA_CLASSIC_CASE(3, 3)
        TEMBRA_CLASSIC_CASE(6, 0) TEMBRA_CLASSIC_CASE(6, 1) TEMBRA_CLASSIC_CASE(6, 2) TEMBRA_CLASSIC_CASE(6, 3)
#undef TEMBRA_CLASSIC_CASE
        default: break;
    }
    return otherwise();
}
} // namespace

float Oscillator::processModelSample(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                     float modulationAmount) noexcept
{
    const int engine = stored_.engine;
    // The classic engines take their compiled renderers.
    if (rendersClassic())
        return visitClassic<false>(
            engine, stored_.sourceShape,
            [&](auto e, auto s) {
                return classicSample<decltype(e)::value, decltype(s)::value>(position, phaseModulation, warpMode,
                                                                             warpAmount);
            },
            [] { return 0.0f; });

    double r = wrapPhase(phase_ + phaseModulation);
    if (engine != 4)
        r = wrapPhase(warpPhase(r, warpMode, warpAmount));

    smoothControls();
    double inc = increment_;
    if (engine == 8)
    {
        if (legatoNote_ && detailNow_[2] > 1.0e-6f)
            slideStartFrequency_ += glideCoefficient_ * (frequency_ - slideStartFrequency_);
        else
            slideStartFrequency_ = frequency_;
        inc = clampTo(slideStartFrequency_ / sampleRate_, 1.0e-10, 0.49);
    }
    stepDriftPhases();
    inc = driftedIncrement(inc);

    positionNow_ += smooth15ms_ * (clampUnit(position, 0.0f) - positionNow_);
    float y = processSource(r, clampTo(inc, 1.0e-10, 0.49), modulationAmount, phaseModulation, positionNow_);
    y = colorSource(y, inc, nullptr);
    y = declick(y);

    if (engine == 6)
        partnerPhase_ = frac(partnerPhase_ + inc * 1.00156083);
    else if (engine == 1)
        subPhase_ = frac(subPhase_ + inc * 0.5);
    advancePhase(inc);
    return y;
}

float Oscillator::processSource(double phase, double increment, float, double, float position) noexcept
{
    const int engine = stored_.engine;
    if (engine >= 7)
        return 0.0f; // architecture sources join here
    if (engine == 4)
        return 0.0f; // the FM operator bank joins here
    if (engine == 5)
        return 0.0f; // the pure analog oscillator joins here
    return visitClassic<true>(
        engine, stored_.sourceShape,
        [&](auto e, auto s) {
            return static_cast<float>(classicSource<decltype(e)::value, decltype(s)::value>(
                phase, increment, position, subPhase_, partnerPhase_, classicControls()));
        },
        [] { return 0.0f; });
}

TEMBRA_OSC_INLINE const Oscillator::ClassicTerms& Oscillator::classicTerms(ClassicTerms& slot, double dt) noexcept
{
    if (std::bit_cast<std::uint64_t>(dt) != slot.incrementBits) [[unlikely]]
        computeClassicTerms(slot, dt);
    return slot;
}

void Oscillator::computeClassicTerms(ClassicTerms& slot, double dt) noexcept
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

namespace
{
// Harmonic k of a phase with an offset, silent once k dt reaches 0.45. The
// phase is in [0, 1] and the offset below 1 (every caller), so the sine
// reads the table directly, as wrappedSine does for such arguments.
template <int K>
TEMBRA_OSC_INLINE double harmonic(bool audible, double at, double offset) noexcept
{
    if (!audible)
        return 0.0;
    const double scaled = (K * at + offset) * 2048.0;
    const int whole = static_cast<int>(scaled);
    const auto i = static_cast<std::size_t>(whole & 2047);
    const float t = static_cast<float>(scaled - static_cast<double>(whole));
    const float a = sourceSines[i];
    return a + (sourceSines[i + 1] - a) * t;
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
    template <int Shape>
    TEMBRA_OSC_INLINE double shaped(double at) const noexcept
    {
        if constexpr (Shape == static_cast<int>(SourceShape::sine))
            return (sourceSine(at) + 0.38 * pos * w * harmonic<3>(h3, at, 0.0)) / (1.0 + 0.07 * pos);
        else if constexpr (Shape == static_cast<int>(SourceShape::triangle))
            return triangle(at) + 0.23 * pos * w * harmonic<2>(h2, at, 0.25);
        else if constexpr (Shape == static_cast<int>(SourceShape::pulse))
            return bandLimitedPulse(at, dt, 0.5 - 0.4 * pos);
        else
            return (bandLimitedSaw(at, dt) + 0.28 * pos * w * harmonic<2>(h2, at, 0.17)) / (1.0 + 0.12 * pos);
    }
};
} // namespace

template <int Engine, int Shape>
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
    double t = Engine == 2 ? 0.09 + 0.045 * pos + 0.065 * d2 : 0.0;
    t *= incoming.guard;
    const ClassicTerms* terms = &incoming;
    if (t != 0.0)
    {
        p = frac(p + t * (0.72 * wrappedSine(p) + 0.28 * (wrappedSine(p + 0.25) - 1.0)));
        dt = std::min(dt * (1.0 + 6.0 * t), 0.49);
        terms = &classicTerms(layerTerms_, dt);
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
    constexpr bool triangleShape = Shape == static_cast<int>(SourceShape::triangle);
    const double warm = Engine == 1 ? s.triangle(p) : 0.0;
    const double ring = Engine == 3 ? harmonic<2>(s.h2, p, 0.25) : 0.0;
    double z = 0.0;
    if constexpr (Engine == 1 && triangleShape)
        z = warm + 0.23 * pos * w * harmonic<2>(s.h2, p, 0.25);
    else if constexpr (Engine == 3 && triangleShape)
        z = s.triangle(p) + 0.23 * pos * w * ring;
    else
        z = s.template shaped<Shape>(p);
    double result = z;
    if constexpr (Engine == 1) // Vintage: pulse layer, sub square, warm layer
    {
        if constexpr (Shape == static_cast<int>(SourceShape::triangle))
            z += 0.18 * w * harmonic<3>(s.h3, p, 0.25);
        const double pulse = bandLimitedPulse(frac(p + 0.17), dt, 0.27 + 0.16 * C);
        const double sub = bandLimitedPulse(wrapPhase(subPhase), dt * 0.5, 0.5);
        const double z2 = 0.92 * z + 0.08 * C * warm;
        const double u = z2 + (0.08 + 0.16 * C) * w * harmonic<2>(s.h2, p, 0.08);
        result = u * (1.0 - 0.45 * d2) + 0.65 * d2 * pulse + 0.55 * d1 * sub;
    }
    else if constexpr (Engine == 2) // Hard Digital: phase-offset layer and harmonic stack
    {
        double layer = 0.0;
        if constexpr (Shape == static_cast<int>(SourceShape::pulse))
            layer = harmonic<1>(s.h1, p, 0.43) + 0.33 * harmonic<3>(s.h3, p, 0.29);
        else if constexpr (Shape == static_cast<int>(SourceShape::triangle))
            layer = 0.8 * harmonic<1>(s.h1, p, 0.43) + 0.2 * harmonic<3>(s.h3, p, 0.29);
        else if constexpr (Shape == static_cast<int>(SourceShape::sine))
            layer = harmonic<1>(s.h1, p, 0.18 + 0.29 * C);
        else
            layer = bandLimitedSaw(frac(p + 0.18 + 0.29 * C), dt);
        const double z2 = z + 0.65 * C * layer;
        const double k = 0.38 * harmonic<2>(s.h2, p, 0.11) + 0.23 * harmonic<3>(s.h3, p, 0.31);
        const double j = d1 * w;
        result = (z2 + j * k) / (1.0 + 0.4 * C + 0.25 * j);
    }
    else if constexpr (Engine == 3) // Electric: harmonic colour and ring layer
    {
        const double z3 = 0.55 * z + 0.3 * harmonic<1>(s.h1, p, 0.0)
            + C * (0.3 * harmonic<3>(s.h3, p, 0.11) + 0.2 * harmonic<7>(s.h7, p, 0.23))
            + 0.15 * (1.0 - C) * harmonic<2>(s.h2, p, 0.0);
        const double u = d2 * w;
        result = z3 * (1.0 - 0.55 * u) + 0.9 * u * z3 * ring;
    }
    else if constexpr (Engine == 6) // Poly Circuit: two coupled oscillators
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

template <int Engine, int Shape>
TEMBRA_OSC_INLINE float Oscillator::classicSample(float position, double phaseModulation, OscWarpMode warpMode,
                                                  float warpAmount) noexcept
{
    double r = wrapPhase(phase_ + phaseModulation);
    r = wrapPhase(warpPhaseInline(r, warpMode, warpAmount));

    smoothControls();
    stepDriftPhases();
    const double inc = driftedIncrement(increment_);

    positionNow_ += smooth15ms_ * (clampUnit(position, 0.0f) - positionNow_);
    const ClassicControls controls = classicControls();
    float y = static_cast<float>(classicSource<Engine, Shape>(r, clampTo(inc, 1.0e-10, 0.49), positionNow_, subPhase_,
                                                              partnerPhase_, controls));
    y = classicColour<Engine>(y, inc, controls);
    y = declick(y);

    if constexpr (Engine == 6)
        partnerPhase_ = frac(partnerPhase_ + inc * 1.00156083);
    else if constexpr (Engine == 1)
        subPhase_ = frac(subPhase_ + inc * 0.5);
    advancePhase(inc);
    return y;
}

template <int Engine, int Shape>
void Oscillator::renderClassic(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                               float* out, int n) noexcept
{
    // The steps of classicSample in passes, so that the source values, which
    // depend on nothing but the phases and controls, are computed side by
    // side. First the controls and increments, then the phases (read, table
    // position, sub or partner phase) ...
    constexpr int chunk = 64;
    double reads[chunk];
    double increments[chunk];
    ClassicControls controls[chunk];
    double companions[chunk]; // sub phase (Vintage) or partner phase (Poly Circuit) as the source reads it
    float positions[chunk];
    float sources[chunk];
    const float target = clampUnit(position, 0.0f);
    // A table position whose smoothing step changes nothing stays so.
    const bool positionHeld = std::bit_cast<std::uint32_t>(positionNow_ + smooth15ms_ * (target - positionNow_))
        == std::bit_cast<std::uint32_t>(positionNow_);
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        if (controlsSettled_)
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
            if (!positionHeld)
                positionNow_ += smooth15ms_ * (target - positionNow_);
            positions[k] = positionNow_;
            if constexpr (Engine == 6)
            {
                companions[k] = partnerPhase_;
                partnerPhase_ = frac(partnerPhase_ + inc * 1.00156083);
            }
            else if constexpr (Engine == 1)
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
        if constexpr (Engine == 1)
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

bool Oscillator::rendersClassic() const noexcept
{
    const int engine = stored_.engine;
    return engine == 1 || engine == 2 || engine == 3 || engine == 6;
}

// n model samples of a classic engine (rendersClassic), secondOutput already
// 0 and the phase input finite.
void Oscillator::renderClassicBlock(float position, double phaseModulation, OscWarpMode warpMode, float warpAmount,
                                    float* out, int n) noexcept
{
    visitClassic<false>(
        stored_.engine, stored_.sourceShape,
        [&](auto e, auto s) {
            renderClassic<decltype(e)::value, decltype(s)::value>(position, phaseModulation, warpMode, warpAmount, out,
                                                                  n);
        },
        [&] {
            for (int k = 0; k < n; ++k)
                out[k] = processModelSample(position, phaseModulation, warpMode, warpAmount, 0.0f);
        });
}

} // namespace tembra
