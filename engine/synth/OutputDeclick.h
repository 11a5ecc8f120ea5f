// Output safety and the 2 ms declick of the synth engine's last stage.
//
// After the FX racks, FINISH and master gain every sample passes flush()
// (zero, subnormal, infinite and NaN become 0), so nothing non-finite ever
// leaves the engine. A clear of the effects starts the declick: the output is
// held at the last sample before the cut and glides exponentially (2 ms time
// constant) to the new signal, with an exact, monotonic blend that never
// overshoots the held value.
#pragma once

#include "engine/core/DspFlush.h"

#include <cmath>

namespace tembra
{
class OutputDeclick
{
public:
    // [audio] exp(-1 / (0.002 x sampleRate)), computed in double.
    static float coefficientFor(double sampleRate) noexcept
    {
        const double r = sampleRate > 1.0 ? sampleRate : 1.0;
        return static_cast<float>(std::exp(-1.0 / (0.002 * r)));
    }

    // [audio] Blend from `fresh` towards `held` by weight.
    static float blend(float fresh, float held, float weight) noexcept
    {
        if (weight == 1.0f)
            return held;
        if (fresh == 0.0f || held == 0.0f || (fresh < 0.0f) != (held < 0.0f))
            return weight * held + (1.0f - weight) * fresh;
        float out = fresh + weight * (held - fresh);
        if (held > fresh)
            out = out > held ? held : out;
        else
            out = out < held ? held : out;
        return out;
    }

    void reset() noexcept
    {
        lastLeft = lastRight = heldLeft = heldRight = 0.0f;
        weight = 0.0f;
        startPending = false;
    }

    void start() noexcept { startPending = true; }
    void cancel() noexcept
    {
        weight = 0.0f;
        startPending = false;
    }
    bool active() const noexcept { return weight > 0.0f || startPending; }

    // [audio] Applies the declick (when running) to one already safe frame.
    void process(float& left, float& right, float coefficient) noexcept
    {
        if (startPending)
        {
            heldLeft = lastLeft;
            heldRight = lastRight;
            startPending = false;
            weight = 1.0f;
        }
        if (weight > 0.0f)
        {
            left = blend(left, heldLeft, weight);
            right = blend(right, heldRight, weight);
            weight *= coefficient;
            if (weight < 1.0e-6f)
                weight = 0.0f;
        }
    }

    void remember(float left, float right) noexcept
    {
        lastLeft = left;
        lastRight = right;
    }

    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    float weight = 0.0f;
    bool startPending = false;
};

} // namespace tembra
