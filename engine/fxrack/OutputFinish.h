// FINISH: the last tone stage of the instrument, run on every output sample
// after the FX racks.
//
// BODY adds the 180 Hz one-pole low band times (gain - 1), AIR adds everything
// above a 6 kHz one-pole low-pass times (gain - 1); DENSITY blends in a soft
// clipper with first-order antiderivative anti-aliasing; mono bass removes the
// stereo difference below a frequency and width scales what remains. GAIN
// MATCH follows the mean-square power of the dry and the processed signal
// (0.4 s detector) and glides a gain (0.35 s) that keeps the processed signal
// at the dry loudness, within +-12 dB. Every control ramps over 25 ms; turning
// the stage off ramps its mix to 0, after which it clears its history once and
// passes the audio untouched.
#pragma once

#include "engine/core/DspFlush.h"
#include "engine/core/LinearSmoother.h"
#include "engine/fxrack/OutputFinishParameters.h"

#include <array>
#include <cmath>

namespace tembra
{
class OutputFinish
{
public:
    OutputFinish() noexcept;

    // [audio] Rate clamped to 8000..768000 Hz; then reset().
    void prepare(double sampleRate) noexcept;
    // [audio] clearHistory(), then every control jumps to its target.
    void reset() noexcept;
    // [audio] Clears filters, powers and the counter; both match gains 1.
    void clearHistory() noexcept;
    // [audio] Copies and clamps the record (non-finite values take their
    // neutral value) and retargets the controls.
    void setParameters(const OutputFinishParameters& p) noexcept;

    // [audio] body, air, density, width, mono frequency, mono on, trim gain, mix.
    std::array<float, 8> targets() const noexcept;
    const OutputFinishParameters& parameters() const noexcept { return params; }
    // [audio] Current match gain in dB (telemetry).
    float matchingGainDb() const noexcept
    {
        return 20.0f * std::log10(matchGain > 1.0e-6f ? matchGain : 1.0e-6f);
    }

    // [audio] Off and faded out: processSample leaves audio and state untouched.
    bool isBypassed() const noexcept { return !params.enabled && mix.current == 0.0f && mix.target == 0.0f; }

    void processSample(float& left, float& right) noexcept
    {
        if (isBypassed())
            return;

        const float bodyGain = body.nextValue();
        const float airGain = air.nextValue();
        const float densityAmount = density.nextValue();
        const float widthAmount = width.nextValue();
        const float monoHz = monoFrequency.nextValue();
        const float monoOn = monoEnabled.nextValue();
        const float trimGain = trim.nextValue();
        const float mixAmount = mix.nextValue();

        if (mixAmount == 0.0f)
        {
            if (active)
                clearHistory();
            return;
        }
        active = true;

        const float dryL = left, dryR = right;
        float l = shapeTone(dryL, 0, bodyGain, airGain);
        float r = shapeTone(dryR, 1, bodyGain, airGain);
        l = saturate(l, 0, densityAmount);
        r = saturate(r, 1, densityAmount);

        if (widthAmount != 1.0f || monoOn > 0.0f)
        {
            const float side = 0.5f * (l - r);
            const float monoCoefficient = (monoHz > 1.0f ? monoHz : 1.0f) * twoPi / static_cast<float>(sampleRate);
            sideLow = flush(sideLow + monoCoefficient * (side - sideLow));
            const float mid = 0.5f * (l + r);
            const float newSide = widthAmount * (side - monoOn * sideLow);
            l = mid + newSide;
            r = mid - newSide;
        }

        dryPower += static_cast<double>(cDetect) * (0.5 * (static_cast<double>(dryL) * dryL + static_cast<double>(dryR) * dryR) - dryPower);
        processedPower += static_cast<double>(cDetect) * (0.5 * (static_cast<double>(l) * l + static_cast<double>(r) * r) - processedPower);
        if (++counter >= 32)
        {
            counter = 0;
            updateMatchTarget();
        }
        matchGain += cMatch * (matchTarget - matchGain);

        const float gain = matchGain * trimGain;
        left = flush(dryL + mixAmount * (l * gain - dryL));
        right = flush(dryR + mixAmount * (r * gain - dryR));
    }

private:
    static constexpr float twoPi = 6.283185307179586f;

    float shapeTone(float x, int channel, float bodyGain, float airGain) noexcept
    {
        float& l = low[static_cast<std::size_t>(channel)];
        float& h = high[static_cast<std::size_t>(channel)];
        l = flush(l + c180 * (x - l));
        h = flush(h + c6k * (x - h));
        return x + l * bodyGain + (x - h) * airGain;
    }

    // Clipper v (1.5 - 0.5 v^2) inside +-1, sign(v) outside; antiderivative
    // v^2 (0.75 - 0.125 v^2) inside, |v| - 0.375 outside.
    static double clipper(double v) noexcept
    {
        if (v >= 1.0)
            return 1.0;
        if (v <= -1.0)
            return -1.0;
        return v * (1.5 - 0.5 * v * v);
    }
    static double clipperIntegral(double v) noexcept
    {
        const double a = std::fabs(v);
        if (a >= 1.0)
            return a - 0.375;
        const double v2 = v * v;
        return v2 * (0.75 - 0.125 * v2);
    }

    float saturate(float s, int channel, float amount) noexcept
    {
        const float g = 1.0f + 4.0f * amount;
        const float u = s * g;
        float& previous = previousDriven[static_cast<std::size_t>(channel)];
        const float p = previous;
        previous = isFiniteValue(u) ? u : 0.0f;
        if (amount <= 0.0f)
            return s;
        float y;
        const double du = static_cast<double>(u) - static_cast<double>(p);
        if (std::fabs(du) > 1.0e-4)
            y = static_cast<float>((clipperIntegral(u) - clipperIntegral(p)) / du);
        else
            y = static_cast<float>(clipper(0.5 * (static_cast<double>(u) + static_cast<double>(p))));
        return s + amount * (y - s);
    }

    void updateMatchTarget() noexcept;

    // Settings
    OutputFinishParameters params;
    double sampleRate = 48000.0;
    // Coefficients
    float c180 = 0.0f, c6k = 0.0f, cDetect = 0.0f, cMatch = 0.0f;
    // Controls (25 ms ramps)
    LinearSmoother body, air, density, width, monoFrequency, monoEnabled, trim, mix;
    // Audio state
    std::array<float, 2> low {}, high {}, previousDriven {};
    float sideLow = 0.0f;
    double dryPower = 0.0, processedPower = 0.0;
    float matchGain = 1.0f, matchTarget = 1.0f;
    int counter = 0;
    bool active = false;
};
} // namespace tembra
