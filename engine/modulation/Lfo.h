// Low-frequency oscillator.
//
// One object produces one modulation value per sample from a double-precision
// phase clock. Waveforms: the basic shapes with a skew, a user-drawn
// breakpoint shape, a sine-to-triangle "spectrum" morph, the continuous
// Zaded morph sine -> triangle -> square -> sample-and-hold, a random step,
// a shift-register step sequence and a Lorenz attractor. Around the waveform:
// free or tempo-synced rates (note table / grid), a rate contour, rate
// modulation in octaves, phase modulation, four retrigger modes, one-shot,
// start delay, fade-in, output slew, polarity and a smoothed amount.
//
// Randomness is a 32-bit xorshift (13, 17, 5); its inverse lets phase
// modulation slide backwards along the same step sequence, so the output is
// a pure function of the state and reproducible from a seed.
//
// advanceUnobservedSample() keeps an LFO whose output nobody reads in time
// without computing its waveform: it stores the sample's state as "deferred"
// and evaluates it only when something needs the last output (the slew, or a
// setter that changes how the waveform is computed). Outputs are therefore the
// same whether or not the samples in between were computed.
// advanceUnobserved(n) is n such calls in one: the same state, with the
// amount ramp and the start delay stepped at once and the free-running
// clock's sums taken a binade at a time (LfoPhaseSteps.h), bit for bit.
// Where the single call computes the output (Zaded, register, attractor),
// only the block's last output is kept, so only that one is computed; a
// slew, which needs every output, goes sample by sample.
// processBlock(out, n) is n calls of processSample(): a free-running basic
// waveform (any polarity, fade, slew) with a settled amount runs in a loop
// of its own with the state in locals; anything else sample by sample.
// processSample() itself takes a short path for such a waveform: the setters
// that can leave it (skew, drawn shape, morphs, register, attractor,
// one-shot) keep a flag up to date.
//
// Setters clamp, ignore non-finite values (modulation setters use 0) and
// return at once when nothing changes; only rate-related setters recompute
// the increment. One thread per object; nothing allocates.
#pragma once

#include "engine/core/LinearSmoother.h"
#include "engine/modulation/BreakpointCurve.h"
#include "engine/modulation/LfoParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tembra
{
// Lorenz system integrated with classical fourth-order Runge-Kutta steps.
struct LorenzAttractor
{
    double x = -9.4507713;
    double y = -8.40631458;
    double z = 29.94424321;
    double timeScale = 2.0;
    double rho = 28.0;

    void advance(double dt) noexcept;
    void moveToStart(bool alternative) noexcept;

    friend bool operator==(const LorenzAttractor&, const LorenzAttractor&) = default;
};

class LFO
{
public:
    LFO() noexcept;

    // Set-up and triggering
    void prepare(double newSampleRate) noexcept;  // [audio]
    void reset() noexcept;                        // [audio]
    void noteOn(bool retrigger) noexcept;         // [audio]
    void trigger() noexcept;                      // [audio]
    void transportStart() noexcept;               // [audio]
    void armFirstNote() noexcept;                 // [audio]

    // Applies a whole record through the setters, in the owners' order.
    // The amount jumps when immediateAmount is set (an idle voice), else glides.
    void setParameters(const LfoParameters& p, bool immediateAmount = false) noexcept; // [audio]
    // [audio] The same with the shift register seeded by `registerSeed` instead
    // of the record's (a per-note seed) and, when `signedLevel` lies in -1..1,
    // that signed level as the amount instead of the record's.
    void setParameters(const LfoParameters& p, bool immediateAmount, std::uint32_t registerSeed, float signedLevel) noexcept;

    inline float processSample() noexcept;        // [audio]
    inline void advanceUnobservedSample() noexcept; // [audio]
    // n calls of advanceUnobservedSample() (n <= 0: none).
    void advanceUnobserved(int n) noexcept;       // [audio]
    // n calls of processSample(), their outputs in out[0..n-1] (n <= 0: none).
    void processBlock(float* out, int n) noexcept; // [audio]
    float effectiveAmount() const noexcept;

    // Setters
    void setRateHz(float hz) noexcept;
    void setReferenceRateHz(float hz, bool extended) noexcept;
    void setRateContour(float contour, bool rateLaw, int syncGrid) noexcept;
    void setVectorSyncQuarterNotes(float quarterNotes) noexcept;
    void setTempoBpm(double bpm) noexcept;
    void setTempoSync(bool on) noexcept;
    void setSyncQuarterNotes(float quarterNotes) noexcept;
    void setPhase(float cycles) noexcept;
    void setWaveform(LfoWaveform w) noexcept;
    void setSpectrumShape(bool on, float amount) noexcept;
    void setZadedShape(float shape, std::uint32_t seed) noexcept;
    void setLorenz(bool on) noexcept;
    void setLorenzAltStart(bool alternative) noexcept;
    void setShiftRegister(int bits, float flip, std::uint32_t seed) noexcept;
    void setRetrigger(bool on) noexcept;
    void setRetriggerMode(LfoRetriggerMode mode) noexcept;
    void setPolarity(LfoPolarity p) noexcept;
    void setDelaySeconds(float seconds) noexcept;
    void setFadeInSeconds(float seconds) noexcept;
    void setSlewSeconds(float seconds) noexcept;
    void setZadedSmoothingSeconds(float control) noexcept;
    void setAmount(float value, bool immediate) noexcept;
    void setSignedAmount(float value, bool immediate) noexcept;
    void setOneShot(bool on) noexcept;
    void setSkew(float value) noexcept;
    void setShape(const BreakpointCurve& curve) noexcept;

    // Per-sample modulation, set before processSample
    void setRateModulationOctaves(float octaves) noexcept;
    void setPhaseModulationCycles(float cycles) noexcept;
    void setAmountModulation(float value) noexcept;

    // Read-outs (telemetry, drawings, tests)
    double getPhase() const noexcept { return phase; }
    float getPhaseModulationCycles() const noexcept { return phaseModulationCycles; }
    double getStartPhase() const noexcept { return startPhase; }
    double getPhaseIncrement() const noexcept { return phaseIncrement; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getTempoBpm() const noexcept { return tempoBpm; }
    float getRateHz() const noexcept { return rateHz; }
    float getLorenzZ() const noexcept { return lorenzZ; }
    float getHeldRandom() const noexcept { return heldRandom; }
    std::uint32_t getRandomState() const noexcept { return randomState; }
    std::uint32_t getShiftRegister() const noexcept { return shiftRegister; }
    int getShiftBits() const noexcept { return shiftBits; }
    float getShiftFlip() const noexcept { return shiftFlip; }
    float getSlewSeconds() const noexcept { return slewSeconds; }
    float getDelaySeconds() const noexcept { return delaySeconds; }
    float getZadedShape() const noexcept { return zadedShape; }
    bool isAwaitingFirstNote() const noexcept { return awaitingFirstNote; }
    bool isOneShotDone() const noexcept { return oneShotDone; }
    const LorenzAttractor& getAttractor() const noexcept { return attractor; }
    double getLorenzOutputScale() const noexcept { return lorenzOutputScale; }
    LfoRetriggerMode getRetriggerMode() const noexcept { return retriggerMode; }

    // The waveform at a given phase and random state (before polarity).
    inline float rawWaveformValue(double atPhase, float held, std::uint32_t state) const noexcept;
    float rawWaveformValue() const noexcept { return rawWaveformValue(phase, heldRandom, randomState); }

    static std::uint32_t xorshift32(std::uint32_t x) noexcept
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    static std::uint32_t inverseXorshift32(std::uint32_t x) noexcept;
    static float randomValue(std::uint32_t state) noexcept
    {
        return static_cast<float>(static_cast<double>(state & 0xFFFFFFu) / 16777215.0 * 2.0 - 1.0);
    }

    static constexpr std::uint32_t defaultSeed = 0xa341316cu;

    // Same settings and state, member by member (block entries are tested against it).
    friend bool operator==(const LFO&, const LFO&) = default;

private:
    void updateIncrement() noexcept;
    void updateSlewCoefficient() noexcept;
    void updateTimingSamples() noexcept;
    void materializeDeferredSlewState() noexcept;
    // Like assignClamped, but settles the deferred slew state before a change.
    bool materializeAndAssign(float& field, float value, float lo, float hi) noexcept;
    void reseedRandom(std::uint32_t seed) noexcept;
    void restart() noexcept;
    void applySlewSeconds(float seconds) noexcept;
    void applyAmount(float value, bool isSigned, bool immediate) noexcept;
    float nextRandomSigned() noexcept
    {
        randomState = xorshift32(randomState);
        return randomValue(randomState);
    }
    std::uint32_t shiftRegisterMask() const noexcept
    {
        return shiftBits >= 32 ? 0xFFFFFFFFu : ((1u << shiftBits) - 1u);
    }
    // One clock of the shift register: the top bit re-enters at the bottom,
    // flipped always (flip 1), never (flip 0) or with probability flip.
    void shiftRegisterStep() noexcept
    {
        const std::uint32_t top = (shiftRegister >> (shiftBits - 1)) & 1u;
        bool flip = false;
        if (shiftFlip >= 1.0f)
            flip = true;
        else if (shiftFlip > 0.0f)
            flip = (nextRandomSigned() + 1.0f) * 0.5f < shiftFlip;
        const std::uint64_t shifted = (static_cast<std::uint64_t>(shiftRegister) << 1) | (top ^ (flip ? 1u : 0u));
        shiftRegister = static_cast<std::uint32_t>(shifted) & shiftRegisterMask();
    }
    double shiftRegisterValue() const noexcept
    {
        const double top = shiftBits >= 32 ? 4294967295.0 : static_cast<double>((1ull << shiftBits) - 1ull);
        return 2.0 * static_cast<double>(shiftRegister) / top - 1.0;
    }
    bool slewActive() const noexcept { return slewSeconds > 1.0e-6f; }
    inline float zadedValue(double p, float held) const noexcept;
    inline double skewedZadedPhase(double p) const noexcept;
    static inline float lerp(float a, float b, float t) noexcept;

public:
    // sin(2 pi p) for a phase in cycles (any finite value); a range-folded
    // odd polynomial accurate to better than 1e-9, well below float precision.
    static inline float sineCycles(double p) noexcept;
    // sineCycles for a phase in [0, 1), where p - floor(p) is p: the same
    // bits without the floor call.
    static inline float sineCyclesOfUnitPhase(double p) noexcept;

private:
    // Waveform, polarity and fade of one sample (Lorenz and register included).
    inline float unslewedValue(double atPhase, float held, std::uint32_t state, std::uint64_t sampleCount) noexcept;
    inline void advanceClock() noexcept;
    // One free-running clock step of a plain waveform from phase p: the wrap,
    // and a new held value for the random wave.
    inline double plainClockStep(double p) noexcept;
    // Keeps what the output of this sample needs, to be worked out only if read.
    inline void deferOutput() noexcept;
    // Before a computed sample: the deferred output becomes the slew's start
    // (only a slew reads it).
    inline void settleDeferredOutput() noexcept;
    // Polarity and fade-in of a waveform value at a sample count.
    inline float withPolarityAndFade(float v, std::uint64_t sampleCount) const noexcept;
    // The last steps of a computed sample: slew, its state, amount.
    inline float slewedOutput(float v) noexcept;
    // processSample for a plain waveform (plainWaveform set, no pending delay,
    // deferred output, first-note wait or phase modulation).
    inline float processPlainSample() noexcept;
    void updatePlainWaveform() noexcept
    {
        plainWaveform = !lorenz && shiftBits == 0 && !oneShot && zadedShape < 0.0f && !spectrumShape && skew == 0.0f
                     && shape.pointCount < 2;
    }
    // processBlock's loop for one basic waveform without skew, drawn shape,
    // morphs, phase modulation, register, attractor, one-shot or delay left.
    template <LfoWaveform W>
    void processPlainBlock(float* out, int n) noexcept;
    // The basic waveforms at a phase in [0, 1) (random: the held value).
    template <LfoWaveform W>
    static float basicWaveform(double p, float held) noexcept
    {
        if constexpr (W == LfoWaveform::sine)
            return sineCycles(p);
        else if constexpr (W == LfoWaveform::triangle)
            return static_cast<float>(1.0 - 4.0 * std::fabs(p - 0.5));
        else if constexpr (W == LfoWaveform::sawUp)
            return static_cast<float>(2.0 * p - 1.0);
        else if constexpr (W == LfoWaveform::square)
            return p < 0.5 ? 1.0f : -1.0f;
        else if constexpr (W == LfoWaveform::sawDown)
            return static_cast<float>(1.0 - 2.0 * p);
        else
            return held;
    }
    void advanceClockRare(double step, bool finishing) noexcept;

    // Zaded
    float zadedShape = -1.0f;
    std::uint32_t zadedSeed = 0;
    BreakpointCurve shape {};
    // Clock
    double sampleRate = 44100.0;
    double tempoBpm = 120.0;
    double phase = 0.0;
    double startPhase = 0.0;
    double phaseIncrement = 1.0 / 44100.0;
    // Rate
    float rateHz = 1.0f;
    float contourInput = -1.0f;
    float contourRateHz = 0.01f;
    float rateModulationOctaves = 0.0f;
    float phaseModulationCycles = 0.0f;
    float syncQuarterNotes = 1.0f;
    float vectorSyncQuarterNotes = 0.0f;
    // Output envelope
    float delaySeconds = 0.0f;
    float fadeInSeconds = 0.0f;
    float slewSeconds = 0.0f;
    float slewState = 0.0f;
    float slewCoefficient = 1.0f;
    // Random
    float heldRandom = 0.0f;
    // Amount
    float amount = 1.0f;
    LinearSmoother amountSmoother;
    bool observed = false;
    bool signedAmount = false;
    float amountModulation = 0.0f;
    float skew = 0.0f;
    bool oneShot = false;
    bool oneShotDone = false;
    double oneShotProgress = 0.0;
    std::uint32_t randomState = defaultSeed;
    // Counters
    std::uint64_t samplesSinceStart = 0;
    std::uint64_t delaySamples = 0;
    std::uint64_t fadeSamples = 0;
    bool tempoSync = false;
    LfoRetriggerMode retriggerMode = LfoRetriggerMode::note;
    bool awaitingFirstNote = false;
    LfoPolarity polarity = LfoPolarity::bipolar;
    LfoWaveform waveform = LfoWaveform::sine;
    bool spectrumShape = false;
    float spectrumAmount = 0.0f;
    bool lorenz = false;
    float lorenzZ = 0.0f;
    LorenzAttractor attractor {};
    double lorenzOutputScale = 0.05;
    bool lorenzAltStart = false;
    // Shift register
    int shiftBits = 0;
    float shiftFlip = 0.5f;
    std::uint32_t shiftRegister = 4;
    std::uint32_t shiftSeed = 0;
    // A basic waveform without skew, drawn shape, morphs, register,
    // attractor or one-shot (kept by the setters of those).
    bool plainWaveform = true;
    // Deferred output state of the cheap path
    bool deferredPending = false;
    double deferredPhase = 0.0;
    float deferredHeldRandom = 0.0f;
    std::uint32_t deferredRandomState = 0;
    std::uint64_t deferredSampleCount = 0;
};

inline float LFO::sineCycles(double p) noexcept
{
    return sineCyclesOfUnitPhase(p - std::floor(p));
}

inline float LFO::sineCyclesOfUnitPhase(double p) noexcept
{
    // sin(2 pi p) = -sin(2 pi t) with t = p - 0.5 in [-0.5, 0.5); t folds
    // to y in [-0.25, 0.25] with sin(2 pi t) = sin(2 pi y), reflecting about
    // +-0.25. The reflections as min and max (the same values as branches
    // give), so loops over phases vectorise.
    const double t = p - 0.5;
    const double y = std::max(std::min(t, 0.5 - t), -0.5 - t);
    const double z = 6.283185307179586476925286766559 * y;
    const double z2 = z * z;
    // Taylor series to z^13: error below 7e-10 for |z| <= pi/2.
    const double poly = 1.0 + z2 * (-1.0 / 6.0 + z2 * (1.0 / 120.0 + z2 * (-1.0 / 5040.0 + z2 * (1.0 / 362880.0
                      + z2 * (-1.0 / 39916800.0 + z2 * (1.0 / 6227020800.0))))));
    return static_cast<float>(-z * poly);
}

inline float LFO::lerp(float a, float b, float t) noexcept
{
    // Exactly b at t = 1, and never outside [a, b].
    if (t >= 1.0f)
        return b;
    const float r = a + (b - a) * t;
    return std::clamp(r, std::min(a, b), std::max(a, b));
}

inline double LFO::skewedZadedPhase(double p) const noexcept
{
    const double k = std::clamp(0.5 + 0.5 * static_cast<double>(skew), 0.0, 1.0);
    double q = p + 0.5 * k;
    q -= std::floor(q);
    if (q < k)
        return 0.5 * q / k;
    if (k < 1.0)
        return 0.5 + 0.5 * (q - k) / (1.0 - k);
    return 0.5 * q;
}

inline float LFO::zadedValue(double p, float held) const noexcept
{
    const double t = skewedZadedPhase(p);
    const float sine = sineCycles(t - 0.25); // -cos(2 pi t)
    const float triangle = static_cast<float>(1.0 - 4.0 * std::fabs(t - 0.5));
    const float s = zadedShape;
    if (s <= 1.0f)
        return lerp(sine, triangle, s);
    const float square = triangle >= 0.0f ? 1.0f : -1.0f;
    if (s <= 2.0f)
        return lerp(triangle, square, s - 1.0f);
    return lerp(square, held, s - 2.0f);
}

inline float LFO::rawWaveformValue(double atPhase, float held, std::uint32_t state) const noexcept
{
    double p = atPhase;
    int n = 0;
    if (phaseModulationCycles != 0.0f)
    {
        p += static_cast<double>(phaseModulationCycles);
        const double whole = std::floor(p);
        n = static_cast<int>(whole);
        p -= whole;
    }
    if (zadedShape >= 0.0f)
        return zadedValue(p, held);
    if (spectrumShape)
    {
        const double t = skewedZadedPhase(p);
        const float sine = sineCycles(t - 0.25);
        const float triangle = static_cast<float>(1.0 - 4.0 * std::fabs(t - 0.5));
        return lerp(sine, triangle, std::clamp(spectrumAmount, 0.0f, 1.0f));
    }
    if (skew != 0.0f && waveform != LfoWaveform::random)
    {
        const double k = 0.5 + 0.45 * static_cast<double>(skew);
        p = p < k ? 0.5 * p / k : 0.5 + 0.5 * (p - k) / (1.0 - k);
    }
    if (shape.pointCount >= 2)
        return 2.0f * shape.evaluate(static_cast<float>(p)) - 1.0f;
    switch (waveform)
    {
        case LfoWaveform::sine:
            return basicWaveform<LfoWaveform::sine>(p, held);
        case LfoWaveform::triangle:
            return basicWaveform<LfoWaveform::triangle>(p, held);
        case LfoWaveform::sawUp:
            return basicWaveform<LfoWaveform::sawUp>(p, held);
        case LfoWaveform::square:
            return basicWaveform<LfoWaveform::square>(p, held);
        case LfoWaveform::sawDown:
            return basicWaveform<LfoWaveform::sawDown>(p, held);
        case LfoWaveform::random:
            if (n == 0)
                return held;
            return n > 0 ? randomValue(xorshift32(state)) : randomValue(inverseXorshift32(state));
    }
    return 0.0f;
}

inline float LFO::unslewedValue(double atPhase, float held, std::uint32_t state, std::uint64_t sampleCount) noexcept
{
    float v;
    if (lorenz)
    {
        lorenzZ = std::clamp(static_cast<float>(0.02 * attractor.z - 0.05), 0.0f, 1.0f);
        v = shiftBits > 0 ? static_cast<float>(shiftRegisterValue())
                          : static_cast<float>(std::clamp(attractor.x * lorenzOutputScale, -1.0, 1.0));
    }
    else
    {
        lorenzZ = 0.0f;
        v = shiftBits > 0 ? static_cast<float>(shiftRegisterValue()) : rawWaveformValue(atPhase, held, state);
    }
    return withPolarityAndFade(v, sampleCount);
}

inline float LFO::withPolarityAndFade(float v, std::uint64_t sampleCount) const noexcept
{
    if (polarity != LfoPolarity::bipolar)
        v = (v + 1.0f) * 0.5f;
    if (fadeSamples > 0)
    {
        const double f = static_cast<double>(sampleCount - delaySamples) / static_cast<double>(fadeSamples);
        v *= static_cast<float>(std::min(f, 1.0));
    }
    return v;
}

inline void LFO::settleDeferredOutput() noexcept
{
    if (!deferredPending)
        return;
    if (slewActive())
        slewState = unslewedValue(deferredPhase, deferredHeldRandom, deferredRandomState, deferredSampleCount);
    deferredPending = false;
}

inline float LFO::slewedOutput(float v) noexcept
{
    if (slewActive())
        v = slewState + (v - slewState) * slewCoefficient;
    slewState = v;
    return v * effectiveAmount();
}

inline void LFO::deferOutput() noexcept
{
    deferredPhase = phase;
    deferredHeldRandom = heldRandom;
    deferredRandomState = randomState;
    deferredSampleCount = samplesSinceStart;
    deferredPending = true;
}

inline double LFO::plainClockStep(double p) noexcept
{
    double next = p + phaseIncrement;
    if (next >= 1.0)
    {
        next -= std::floor(next);
        if (waveform == LfoWaveform::random)
            heldRandom = nextRandomSigned();
    }
    return next;
}

inline void LFO::advanceClock() noexcept
{
    // Common case: free running, no register, no redraw, no attractor.
    if (!oneShot)
    {
        const double before = phase;
        double next = phase + phaseIncrement;
        const bool wrapped = next >= 1.0;
        if (wrapped)
            next -= std::floor(next);
        phase = next;
        if (shiftBits >= 1)
        {
            if (wrapped)
            {
                shiftRegisterStep();
            }
            else if (zadedShape > 2.0f && before < 0.5 && next >= 0.5)
            {
                heldRandom = nextRandomSigned();
            }
        }
        else if (zadedShape > 2.0f)
        {
            if (wrapped || (before < 0.5 && next >= 0.5))
                heldRandom = nextRandomSigned();
        }
        else if (wrapped && zadedShape < 0.0f && waveform == LfoWaveform::random)
        {
            heldRandom = nextRandomSigned();
        }
        if (lorenz)
            attractor.advance(phaseIncrement);
        return;
    }
    if (oneShotDone)
        return;
    const double remaining = std::max(1.0 - oneShotProgress, 0.0);
    const bool finishing = phaseIncrement >= remaining - 1.0e-12;
    const double step = std::min(phaseIncrement, remaining);
    oneShotProgress = finishing ? 1.0 : oneShotProgress + step;
    advanceClockRare(step, finishing);
}

inline float LFO::processPlainSample() noexcept
{
    // processSample's arithmetic for this case, in its order.
    observed = true;
    lorenzZ = 0.0f;
    float v = heldRandom;
    switch (waveform)
    {
        case LfoWaveform::sine: v = basicWaveform<LfoWaveform::sine>(phase, heldRandom); break;
        case LfoWaveform::triangle: v = basicWaveform<LfoWaveform::triangle>(phase, heldRandom); break;
        case LfoWaveform::sawUp: v = basicWaveform<LfoWaveform::sawUp>(phase, heldRandom); break;
        case LfoWaveform::square: v = basicWaveform<LfoWaveform::square>(phase, heldRandom); break;
        case LfoWaveform::sawDown: v = basicWaveform<LfoWaveform::sawDown>(phase, heldRandom); break;
        case LfoWaveform::random: break;
    }
    v = withPolarityAndFade(v, samplesSinceStart);
    phase = plainClockStep(phase);
    ++samplesSinceStart;
    amountSmoother.nextValue();
    return slewedOutput(v);
}

inline float LFO::processSample() noexcept
{
    if (plainWaveform && !awaitingFirstNote && !deferredPending && phaseModulationCycles == 0.0f
        && samplesSinceStart >= delaySamples) [[likely]]
        return processPlainSample();
    observed = true;
    if (awaitingFirstNote)
    {
        amountSmoother.nextValue();
        return 0.0f;
    }
    settleDeferredOutput();
    float v = 0.0f;
    if (samplesSinceStart < delaySamples)
    {
        lorenzZ = 0.0f;
        ++samplesSinceStart;
        amountSmoother.nextValue();
    }
    else
    {
        v = unslewedValue(phase, heldRandom, randomState, samplesSinceStart);
        advanceClock();
        ++samplesSinceStart;
        amountSmoother.nextValue();
    }
    return slewedOutput(v);
}

inline void LFO::advanceUnobservedSample() noexcept
{
    observed = true;
    if (plainWaveform && !awaitingFirstNote && !slewActive() && samplesSinceStart >= delaySamples) [[likely]]
    {
        // The path below for a plain waveform, its clock without the tests
        // for the register, the attractor, Zaded and one-shot.
        amountSmoother.nextValue();
        deferOutput();
        phase = plainClockStep(phase);
        ++samplesSinceStart;
        return;
    }
    if (awaitingFirstNote)
    {
        amountSmoother.nextValue();
        return;
    }
    if (lorenz || shiftBits > 0 || zadedShape >= 0.0f || slewActive())
    {
        processSample();
        return;
    }
    amountSmoother.nextValue();
    if (samplesSinceStart < delaySamples)
    {
        ++samplesSinceStart;
        slewState = 0.0f;
        deferredPending = false;
        return;
    }
    deferOutput();
    advanceClock();
    ++samplesSinceStart;
}

inline float LFO::effectiveAmount() const noexcept
{
    return std::clamp(amountSmoother.current + amountModulation, signedAmount ? -1.0f : 0.0f, 1.0f);
}
} // namespace tembra
