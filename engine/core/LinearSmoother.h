// Linear parameter ramp.
//
// setTarget() starts a ramp of exactly n = sampleRate x rampSeconds samples
// (at least 1) from the current value; nextValue(), called once per sample,
// lands on the target exactly at the end of the ramp with no rounding residue.
// A retarget mid-ramp starts a fresh ramp of n samples from where the value is.
// Targets within 1e-6 of the stored target are ignored, so owners may call
// setTarget every sample. Owners read `current` and `target` directly.
//
// skip(n) and nextValues(out, n) are n calls of nextValue() in one: the same
// float additions in the same order (bit-identical state and values), with
// the settled case and the ramp's landing done without a loop.
#pragma once

#include "engine/core/FiniteValue.h"
#include "engine/core/SampleRateLimits.h"

#include <cmath>
#include <cstdint>

namespace tembra
{
class LinearSmoother
{
public:
    // [any] Keeps a running ramp on time: its step is recomputed for the samples
    // it has left.
    void prepare(double newSampleRate, float newRampSeconds) noexcept
    {
        sampleRate = clampSampleRate(newSampleRate);
        rampSeconds = (newRampSeconds > 0.0f && isFiniteValue(newRampSeconds)) ? newRampSeconds : 0.0f;
        if (remaining >= 1)
            recalculateStep();
    }

    void recalculateStep() noexcept
    {
        step = (remaining >= 1) ? (target - current) / static_cast<float>(remaining) : 0.0f;
    }

    void reset(float value) noexcept
    {
        if (!isFiniteValue(value))
            value = 0.0f;
        current = target = value;
        step = 0.0f;
        remaining = 0;
    }

    // A non-finite target is ignored: it would otherwise stick in `current`.
    void setTarget(float value) noexcept
    {
        if (!isFiniteValue(value) || std::fabs(value - target) < 1.0e-6f)
            return;
        target = value;
        if (rampSeconds <= 0.0f)
        {
            current = value;
            step = 0.0f;
            remaining = 0;
            return;
        }
        // Ramp times such as 0.01 are not exact in float; the small tolerance keeps
        // 10 ms at 48 kHz at 480 samples instead of 479.
        const double samples = sampleRate * static_cast<double>(rampSeconds) + 1.0e-3;
        const std::int32_t n = samples >= static_cast<double>(maxRampSamples)
                                   ? maxRampSamples
                                   : static_cast<std::int32_t>(samples);
        remaining = n < 1 ? 1 : n;
        step = (value - current) / static_cast<float>(remaining);
    }

    float nextValue() noexcept
    {
        if (remaining < 1)
            return current;
        current += step;
        if (--remaining == 0)
            current = target;
        return current;
    }

    // [audio] n calls of nextValue() whose values nobody reads (n <= 0: none).
    void skip(int n) noexcept
    {
        if (remaining < 1 || n < 1)
            return;
        if (n >= remaining)
        {
            // The ramp lands within the block: every earlier sum is overwritten.
            current = target;
            remaining = 0;
            return;
        }
        float value = current;
        for (int i = 0; i < n; ++i)
            value += step;
        current = value;
        remaining -= n;
    }

    // [audio] n calls of nextValue(), their values written to out[0..n-1].
    void nextValues(float* out, int n) noexcept
    {
        int i = 0;
        if (remaining >= 1 && n >= 1)
        {
            const int ramp = n < remaining ? n : remaining - 1; // samples before the landing
            float value = current;
            for (; i < ramp; ++i)
            {
                value += step;
                out[i] = value;
            }
            current = value;
            remaining -= ramp;
            if (i < n)
            {
                current = target; // the landing sample
                remaining = 0;
                out[i++] = current;
            }
        }
        for (; i < n; ++i)
            out[i] = current;
    }

    bool isSmoothing() const noexcept { return remaining >= 1; }

    friend bool operator==(const LinearSmoother&, const LinearSmoother&) = default;

private:
    static constexpr std::int32_t maxRampSamples = 0x7fffffff;

    // Settings
    double sampleRate = 44100.0;
    float rampSeconds = 0.0f;

public:
    // Read by owners (for example to test whether a gain is at zero).
    float current = 0.0f;
    float target = 0.0f;

private:
    // Ramp state
    float step = 0.0f;
    std::int32_t remaining = 0;
};
} // namespace tembra
