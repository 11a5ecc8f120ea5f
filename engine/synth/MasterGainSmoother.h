// Linear master gain ramp of the synth engine (10 ms).
//
// The first target after a reset is taken at once (the snap flag); every later
// change ramps linearly over sampleRate x 0.01 samples and lands exactly on
// the target. A retarget within 1e-6 of the current target leaves a ramp in
// progress alone. Gains are clamped to 0..4; a NaN target counts as 0.
#pragma once

#include <cmath>

namespace tembra
{
class MasterGainSmoother
{
public:
    static constexpr float maxGain = 4.0f;

    static float clampGain(float g) noexcept
    {
        if (!(g > 0.0f))
            return 0.0f; // also NaN
        return g > maxGain ? maxGain : g;
    }

    void prepare(double rate) noexcept { sampleRate = rate; }

    // [audio] Jump to the target and make the next retarget jump too.
    void snap() noexcept
    {
        current = target;
        increment = 0.0f;
        steps = 0;
        snapNext = true;
    }

    // [audio] Heads to a new gain (jump when the snap flag is set).
    void retarget(float gain) noexcept
    {
        const float x = clampGain(gain);
        if (snapNext)
        {
            current = target = x;
            increment = 0.0f;
            steps = 0;
            snapNext = false;
            return;
        }
        if (std::fabs(x - target) < 1.0e-6f)
            return;
        const double n = std::floor(sampleRate * 0.01);
        steps = n >= 1.0 ? static_cast<int>(n < 1.0e9 ? n : 1.0e9) : 1;
        target = x;
        increment = (x - current) / static_cast<float>(steps);
    }

    // [audio] One sample of the ramp; returns the gain to apply.
    float next() noexcept
    {
        if (steps >= 1)
        {
            current += increment;
            if (--steps == 0)
                current = target;
        }
        return current;
    }

    void clearSnap() noexcept { snapNext = false; }

    float currentGain() const noexcept { return current; }
    float targetGain() const noexcept { return target; }
    int remainingSteps() const noexcept { return steps; }
    bool snapPending() const noexcept { return snapNext; }

private:
    double sampleRate = 44100.0;
    float current = 1.0f;
    float target = 1.0f;
    float increment = 0.0f;
    int steps = 0;
    bool snapNext = true;
};

} // namespace tembra
