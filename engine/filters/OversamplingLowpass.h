// Anti-alias low-pass of the oversampled paths: a fourth-order Butterworth
// low-pass at 0.45 x the base rate, run at the oversampled rate as two
// transposed direct form II biquads (Q 0.5412 and 1.3066). With factor 1 it is
// a plain wire (the input returns bit for bit).
#pragma once

#include "engine/core/DspFlush.h"

#include <cstdint>

namespace tembra
{
class OversamplingLowpass
{
public:
    // One low-pass biquad section; also usable on its own.
    struct Biquad
    {
        // [any] Cutoff limited to 0.45 x sampleRate and raised to 10 Hz; Q at least 0.05.
        void setLowPass(double sampleRate, double cutoffHz, double q) noexcept;

        void reset() noexcept
        {
            z1 = 0.0f;
            z2 = 0.0f;
        }

        float process(float input) noexcept
        {
            return step(flush(input), b0, b1, b2, a1, a2, z1, z2, [](float v) { return flush(v); });
        }

        // The section's step, written once for process() and the stereo runs:
        // F is float or a vector of floats (the same arithmetic in each lane);
        // keep takes the output and each new state (a flush, or nothing for a
        // run that checks its values afterwards).
        template <typename F, typename Keep>
        [[gnu::always_inline]] static F step(F x, F b0, F b1, F b2, F a1, F a2, F& z1, F& z2, Keep keep) noexcept
        {
            const F y = keep(b0 * x + z1);
            z1 = keep(z2 + b1 * x - a1 * y);
            z2 = keep(b2 * x - a2 * y);
            return y;
        }

        // Coefficients (already divided by a0); pass-through until set.
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        // Audio state
        float z1 = 0.0f, z2 = 0.0f;
    };

    // [any] baseRate is the rate before oversampling; factor becomes 1, 2 (2 or 3)
    // or 4 (4 or more). Clears the state.
    void prepare(double baseRate, int newFactor) noexcept;

    void reset() noexcept
    {
        section1.reset();
        section2.reset();
    }

    float process(float input) noexcept
    {
        if (factor == 1)
            return input;
        return section2.process(section1.process(input));
    }

    int oversamplingFactor() const noexcept { return factor; }

    // [audio] A left and a right low-pass over count samples, run side by
    // side; exactly what count process() calls on each give. Leaves the last
    // outputs in lastLeft / lastRight (unchanged when count < 1).
    static void processStereo(OversamplingLowpass& left, OversamplingLowpass& right, const float* inLeft,
                              const float* inRight, int count, float& lastLeft, float& lastRight) noexcept;

    // [audio] A left and a right low-pass over count samples, keeping every
    // step-th output (outputs step-1, 2 step-1, ...) in outLeft / outRight:
    // exactly what count process() calls on each give. The two sections run
    // one sample apart side by side, so a sample costs one section's delay.
    static void decimateStereo(OversamplingLowpass& left, OversamplingLowpass& right, const float* inLeft,
                               const float* inRight, int count, int step, float* outLeft, float* outRight) noexcept;

    // One stereo decimation's low-passes, inputs and outputs.
    struct StereoRun
    {
        OversamplingLowpass& left;
        OversamplingLowpass& right;
        const float* inLeft;
        const float* inRight;
        float* outLeft;
        float* outRight;
    };
    // [audio] Two decimateStereo calls of one count and step (two voices'
    // outputs, say), exactly what each gives alone; with factor 2 both run
    // side by side, each recursion beside the other's.
    static void decimateStereoPair(const StereoRun& a, const StereoRun& b, int count, int step) noexcept;

private:
    // Settings
    std::int32_t factor = 1;
    // The coefficients allow decimateStereo's unflushed run (see the .cpp):
    // b0, b1, b2 and |a1|, |a2| finite and at least this. 0 or 1; a whole
    // word keeps the object free of padding.
    static constexpr float smallestUnflushedCoefficient = 0x1p-13f;
    std::int32_t unflushedRunExact = 0;
    // Coefficients and state
    Biquad section1;
    Biquad section2;
};

} // namespace tembra
