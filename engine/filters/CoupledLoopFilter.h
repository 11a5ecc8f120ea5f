// Coupled loop filter: the "Feedback Drive" model's coupled variant.
//
// Four trapezoidal one-pole low-passes in cascade with saturating global
// feedback. The loop is solved implicitly (five Newton steps on the fourth
// stage's output, no convergence test, so the cost per sample is constant), so
// there is no unit delay in the feedback. Resonance 0..1 maps to a loop gain k
// of 1..4 (4 = self-oscillation threshold); the output passes a tanh stage
// whose gain rises with the drive.
#pragma once

#include "engine/core/DspFlush.h"

#include <array>
#include <cmath>

namespace tembra
{
class CoupledLoopFilter
{
public:
    // [any] Feedback back to 1 and coefficients at 1000 Hz until the next setParameters.
    void prepare(double newSampleRate) noexcept;
    void setParameters(float cutoffHz, float resonance) noexcept;

    // Clears the audio state (the owner's reset and the coupled-loop switch).
    void clear() noexcept
    {
        lastStageOutput = 0.0;
        stageStates = {};
    }

    // drive: linear gain 1..33 (see driveGain).
    float process(float x, float drive) noexcept
    {
        const double v = x > 64.0f ? 64.0 : (x < -64.0f ? -64.0 : static_cast<double>(x == x ? x : 0.0f));
        double t = drive > 33.0f ? 33.0 : (drive >= 1.0f ? static_cast<double>(drive) : 1.0);
        t *= outputScale;
        const double G = stageCoefficient;
        const double G4 = cascadeGain;
        const double k = feedback;
        auto& s = stageStates;
        const double w = (1.0 - G) * (G * (G * (G * s[0] + s[1]) + s[2]) + s[3]);
        double y = lastStageOutput;
        for (int i = 0; i < 5; ++i)
        {
            const double th = std::tanh(t * y);
            const double f = y - G4 * (v - k * th / t) - w;
            const double fp = 1.0 + G4 * k * (1.0 - th * th);
            y -= f / fp;
        }
        double in = v - k * std::tanh(t * y) / t;
        for (double& state : s)
        {
            const double d = G * (in - state);
            const double out = state + d;
            const double next = flushBelow(out + d, 1.0e-30); // a non-finite state restarts at 0
            state = next > 128.0 ? 128.0 : (next < -128.0 ? -128.0 : next);
            in = out;
        }
        lastStageOutput = std::isfinite(in) ? in : 0.0; // a stuck NaN would silence the loop for good
        const float result = static_cast<float>(std::tanh(t * in));
        return std::isfinite(result) ? result : 0.0f;
    }

    // [any] Maps a 0..1 drive control to a linear gain of 1..33 (about 3.427 at 0.5).
    static double driveGain(float amount) noexcept;

    double feedbackGain() const noexcept { return feedback; }
    double outputScaleValue() const noexcept { return outputScale; }
    double stageCoefficientValue() const noexcept { return stageCoefficient; }

private:
    // Settings
    double sampleRate = 48000.0;
    // Coefficients
    double stageCoefficient = 0.0; // G = g / (1 + g)
    double cascadeGain = 0.0;      // G^4
    double feedback = 1.0;         // k
    double outputScale = 1.0;      // (k + 1) / sqrt 3
    // Audio state
    double lastStageOutput = 0.0;
    float cachedCutoff = -1.0f;
    std::array<double, 4> stageStates {};
};
} // namespace tembra
