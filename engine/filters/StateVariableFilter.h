// Zero-delay-feedback state-variable filter (trapezoidal integration, two
// integrators) with a selectable output.
//
// Chosen because its cutoff may change every sample without zipper noise; the
// set calls cache the clamped cutoff and Q so that owners can call them every
// sample for free. Modes 0-5 render low-pass, high-pass, band-pass, bypass,
// notch and peak; modes 6-8 return the input while the state still advances.
// Inputs, states and outputs are flushed (see DspFlush.h), so a bad sample
// never sticks.
//
// Defaults before the first set call: a1 = 1, a2 = a3 = 0, k = 2, so the filter
// is silent in low-pass and band-pass and passes the input in high-pass, notch
// and peak.
#pragma once

#include "engine/core/DspFlush.h"
#include "engine/filters/FilterFlush.h"
#include "engine/filters/FilterMode.h"

#include <bit>
#include <cstdint>

namespace tembra
{
// The filter's step, written once: processSample and every block run take
// their arithmetic from here, so they agree bit for bit.
namespace svfKernel
{
// What a step does with the new integrator states: flush them (processSample
// and the flushing runs) or keep them as computed (the optimistic runs, which
// check every value afterwards).
struct FlushedStates
{
    [[gnu::always_inline]] static float keep(float v) noexcept { return flushState(v); }
};
struct RawStates
{
    [[gnu::always_inline]] static float keep(float v) noexcept { return v; }
};

// One step of the two integrators on input x: the band-pass and low-pass
// outputs, and the states advanced.
template <typename States>
[[gnu::always_inline]] inline void step(float a1, float a2, float a3, float x, float& ic1, float& ic2, float& band,
                                        float& low) noexcept
{
    const float e = x - ic2;
    band = a1 * ic1 + a2 * e;
    low = ic2 + a2 * ic1 + a3 * e;
    ic1 = States::keep(2.0f * band - ic1);
    ic2 = States::keep(2.0f * low - ic2);
}

// The output of one response mode (low-pass to peak) from a step's values.
template <FilterMode Mode>
[[gnu::always_inline]] inline float modeOutput(float x, float band, float low, float k) noexcept
{
    if constexpr (Mode == FilterMode::lowPass)
        return low;
    else if constexpr (Mode == FilterMode::highPass)
        return x - k * band - low;
    else if constexpr (Mode == FilterMode::bandPass)
        return band;
    else if constexpr (Mode == FilterMode::notch)
        return x - k * band;
    else
        return x + (1.0f - 0.5f * k) * band;
}
} // namespace svfKernel

class StateVariableFilter
{
public:
    // The coefficients a retune writes and a step reads (the cutoff and Q
    // they were set from aside).
    struct StepCoefficients
    {
        float a1, a2, a3, k;
    };
    // Coefficient switches inside one run: from sample at[i] of the run on
    // (ascending, within the run) the steps take coefficients[i]; the filter
    // keeps the last ones it took.
    struct StepSwitches
    {
        const int* at;
        const StepCoefficients* coefficients;
        int count;
    };

    // [any] Clears the cache and both integrators; mode and coefficients stay.
    void prepare(double newSampleRate) noexcept;

    void reset() noexcept
    {
        ic1eq = 0.0f;
        ic2eq = 0.0f;
    }

    void setMode(FilterMode newMode) noexcept { mode = newMode; }

    // Resonance 0..1 maps to Q = 0.5 + 19.5 r^2 (0.5 to 20). Cutoffs below
    // 10 Hz become 10 Hz. A NaN cutoff or resonance is ignored (the previous
    // settings stay). A twin already tuned to the same cutoff and Q lends its
    // coefficients (the left and right filters of a channel pair).
    void setCutoffAndResonance(float cutoff, float resonance, const StateVariableFilter* twin = nullptr) noexcept
    {
        if (cutoff != cutoff || resonance != resonance)
            return;
        const float nyquistLimit = static_cast<float>(sampleRate * 0.45);
        float c = cutoff < 10.0f ? 10.0f : (cutoff < nyquistLimit ? cutoff : nyquistLimit);
        c = clampCutoff(c, nyquistLimit);
        const float r = resonance < 0.0f ? 0.0f : (resonance > 1.0f ? 1.0f : resonance);
        updateCoefficients(c, clampQ(0.5f + 19.5f * r * r), twin);
    }

    // Q given directly (clamped to 0.05..50); cutoff clamped to 1 Hz..0.45 fs.
    // A NaN argument is ignored.
    void setCutoffAndQ(float cutoff, float newQ, const StateVariableFilter* twin = nullptr) noexcept
    {
        if (cutoff != cutoff || newQ != newQ)
            return;
        const float nyquistLimit = static_cast<float>(sampleRate * 0.45);
        updateCoefficients(clampCutoff(cutoff, nyquistLimit), clampQ(newQ), twin);
    }

    [[gnu::always_inline]] float processSample(float input) noexcept
    {
        const float x = flushState(input);
        using svfKernel::modeOutput;
        if (mode == FilterMode::lowPass) // the common case first
        {
            float band, low;
            tick(x, band, low);
            return flushState(modeOutput<FilterMode::lowPass>(x, band, low, k));
        }
        if (mode == FilterMode::bypass)
            return x;
        float band, low;
        tick(x, band, low);
        float y;
        switch (mode)
        {
            case FilterMode::highPass: y = modeOutput<FilterMode::highPass>(x, band, low, k); break;
            case FilterMode::bandPass: y = modeOutput<FilterMode::bandPass>(x, band, low, k); break;
            case FilterMode::notch: y = modeOutput<FilterMode::notch>(x, band, low, k); break;
            case FilterMode::peak: y = modeOutput<FilterMode::peak>(x, band, low, k); break;
            case FilterMode::lowPass: y = modeOutput<FilterMode::lowPass>(x, band, low, k); break;
            case FilterMode::bypass:
            case FilterMode::vowelMorph:
            case FilterMode::combPositive:
            case FilterMode::combNegative:
            default: y = x; break;
        }
        return flushState(y);
    }

    // Blend of low-pass (morph 0) and high-pass (morph 1); ignores the mode.
    float processLowHighMorph(float input, float morph) noexcept
    {
        const float x = flush(input);
        float band, low;
        tick(x, band, low);
        const float m = morph < 0.0f ? 0.0f : (morph > 1.0f ? 1.0f : morph);
        return flush(low + m * (x - k * band - 2.0f * low));
    }

    // [audio] A stereo pair of filters over n samples (n <= 0: nothing): the
    // same output and state as n processSample calls on each. Outputs may be
    // the inputs' own buffers.
    static void processPair(StateVariableFilter& left, StateVariableFilter& right, const float* inputLeft,
                            const float* inputRight, float* outLeft, float* outRight, int n) noexcept;

    // [audio] processPair on inputs that are flushed already (flush leaves each
    // as it is); the outputs must not overlap the inputs.
    static void processFlushedPair(StateVariableFilter& left, StateVariableFilter& right, const float* inputLeft,
                                   const float* inputRight, float* outLeft, float* outRight, int n) noexcept;

    // [audio] One filter over n samples: the same as n processSample calls.
    // The output may be the input's own buffer; `copy`, when given, receives
    // the output too (a second buffer, e.g. the other channel of a pair in
    // lockstep).
    static void processBlock(StateVariableFilter& filter, const float* input, float* output, int n,
                             float* copy = nullptr) noexcept;
    // [audio] processBlock on inputs that are flushed already (flush leaves
    // each as it is); the output must not overlap the input.
    static void processFlushedBlock(StateVariableFilter& filter, const float* input, float* output, int n,
                                    float* copy = nullptr) noexcept;

    // [audio] processFlushedBlock on inputs made as it goes: feed(input, j)
    // writes the flushed inputs j..j + 3 into input and feed.tail(input, j,
    // count) the last count (1..3) of them, ahead of the steps that read them
    // (definition in StateVariableFilterRuns.h). The output must not overlap
    // the input. With switches the coefficients change inside the run.
    template <typename Feed>
    static void processFedBlock(StateVariableFilter& filter, Feed&& feed, float* input, float* output, int n,
                                float* copy = nullptr, const StepSwitches* switches = nullptr) noexcept;

    // [audio] processFlushedPair on inputs made as it goes, as processFedBlock
    // (feed(inputLeft, inputRight, j), feed.tail(inputLeft, inputRight, j,
    // count)); the outputs must not overlap the inputs.
    template <typename Feed>
    static void processFedPair(StateVariableFilter& left, StateVariableFilter& right, Feed&& feed, float* inputLeft,
                               float* inputRight, float* outLeft, float* outRight, int n) noexcept;

    // [audio] Four filters' processFedBlock runs side by side, each filter in
    // a lane of one SSE vector doing the scalar step (definition in
    // StateVariableFilterRuns.h): feed(in0, in1, in2, in3, j) and
    // feed.tail(in0, in1, in2, in3, j, count) make the inputs as it goes.
    // False (nothing run) when the modes differ or have no unrolled run, or
    // without SSE2.
    template <typename Feed>
    static bool processFedQuad(StateVariableFilter* const (&filters)[4], Feed&& feed, float* const (&inputs)[4],
                               float* const (&outputs)[4], int n) noexcept;

    // [any] True when a step on the same input gives the same output and state
    // here as in `other` (mode, coefficients and states equal bit for bit).
    bool stepsLike(const StateVariableFilter& other) const noexcept
    {
        auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
        return mode == other.mode && same(a1, other.a1) && same(a2, other.a2) && same(a3, other.a3)
               && same(k, other.k) && same(ic1eq, other.ic1eq) && same(ic2eq, other.ic2eq);
    }
    // [any] Takes the settings and coefficients of `other` (what the same set
    // call would give here) when both run at the same rate and `other` has
    // been set; false (nothing changed) otherwise.
    bool takeCoefficientsOf(const StateVariableFilter& other) noexcept
    {
        if (sampleRate != other.sampleRate || !other.coefficientsValid)
            return false;
        cutoffHz = other.cutoffHz;
        q = other.q;
        coefficientsValid = true;
        a1 = other.a1;
        a2 = other.a2;
        a3 = other.a3;
        k = other.k;
        return true;
    }
    // [audio] What a step reads of the settings (see StepCoefficients); a
    // block run may switch to a kept set and back.
    StepCoefficients stepCoefficients() const noexcept { return { a1, a2, a3, k }; }
    void useStepCoefficients(const StepCoefficients& c) noexcept
    {
        a1 = c.a1;
        a2 = c.a2;
        a3 = c.a3;
        k = c.k;
    }
    // [audio] The integrator states of `other` (after both stepped alike).
    void takeStateOf(const StateVariableFilter& other) noexcept
    {
        ic1eq = other.ic1eq;
        ic2eq = other.ic2eq;
    }

    // [audio] The integrator states, read and set by a run kept outside
    // the filter (the tanh-fed lanes of the serial pipeline).
    void integratorStates(float& c1, float& c2) const noexcept
    {
        c1 = ic1eq;
        c2 = ic2eq;
    }
    void setIntegratorStates(float c1, float c2) noexcept
    {
        ic1eq = c1;
        ic2eq = c2;
    }

    float currentCutoffHz() const noexcept { return cutoffHz; }
    float currentQ() const noexcept { return q; }
    FilterMode currentMode() const noexcept { return mode; }
    double currentSampleRate() const noexcept { return sampleRate; }

private:
    static float clampCutoff(float c, float nyquistLimit) noexcept
    {
        return c < 1.0f ? 1.0f : (c > nyquistLimit ? nyquistLimit : c);
    }
    static float clampQ(float value) noexcept
    {
        return value < 0.05f ? 0.05f : (value > 50.0f ? 50.0f : value);
    }

    void updateCoefficients(float newCutoff, float newQ, const StateVariableFilter* twin = nullptr) noexcept;
    static void stepEach(StateVariableFilter& filter, const float* input, float* output, int n,
                         float* copy) noexcept;
    template <FilterMode Mode, bool Copy>
    static void runOne(StateVariableFilter& filter, const float* input, float* output, float* copy, int n) noexcept;
    template <FilterMode Mode, bool Copy, bool Switched, typename Feed>
    static void runFed(StateVariableFilter& filter, Feed& feed, float* input, float* output, float* copy, int n,
                       const StepSwitches* switches) noexcept;
    template <FilterMode Mode, typename Feed>
    static void runPairFed(StateVariableFilter& left, StateVariableFilter& right, Feed& feed, float* inputLeft,
                           float* inputRight, float* outLeft, float* outRight, int n) noexcept;
    template <FilterMode Mode, typename Feed>
    static void runQuadFed(StateVariableFilter* const (&filters)[4], Feed& feed, float* const (&inputs)[4],
                           float* const (&outputs)[4], int n) noexcept;
    template <FilterMode Mode>
    static void runPair(StateVariableFilter& left, StateVariableFilter& right, const float* inputLeft,
                        const float* inputRight, float* outLeft, float* outRight, int n) noexcept;

    [[gnu::always_inline]] void tick(float x, float& band, float& low) noexcept
    {
        svfKernel::step<svfKernel::FlushedStates>(a1, a2, a3, x, ic1eq, ic2eq, band, low);
    }

    // What a step reads comes first (the mode, the coefficients, the state),
    // so it shares a cache line with its owner's hot members.
    FilterMode mode = FilterMode::lowPass;
    // Coefficients
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float k = 2.0f;
    // Audio state (cleared by reset)
    float ic1eq = 0.0f, ic2eq = 0.0f;
    // Settings
    float cutoffHz = 0.0f;
    float q = 0.0f;
    bool coefficientsValid = false;
    double sampleRate = 44100.0;
};
} // namespace tembra
