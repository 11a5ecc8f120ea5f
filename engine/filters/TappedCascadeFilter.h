// Tapped cascade: a four-pole ladder of trapezoidal one-poles with zero-delay
// feedback from the fourth stage, whose stage outputs are mixed into the
// response of the mode (low-, high-, band-pass, notch, peak; 12 or 24 dB),
// followed by a first-difference treble emphasis. The one-pole configuration
// (setOnePole) keeps the loop running and taps the first stage only, with a
// slight de-emphasis.
#pragma once

#include "engine/filters/FilterMode.h"

#include <array>
#include <complex>
#include <cstdint>

namespace tembra
{
class TappedCascadeFilter
{
public:
    // Rate max(rate, 8000) (48000 when not finite); the next set recomputes; states cleared.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // [any] cutoff 20 .. 0.45 rate, resonance 0..1.
    void set(FilterMode mode, bool slope24, double cutoffHz, double resonance) noexcept;
    // [any] cutoff 8 .. 0.48 rate, amount 0..1.
    void setOnePole(bool highPass, double cutoffHz, double amount) noexcept;

    float process(float input) noexcept;

    // [any] Complex response at a frequency in Hz (no floor).
    std::complex<double> response(double frequencyHz) const noexcept;

    // [any] The tap of the present configuration from the loop input u and the four stage outputs.
    template <typename T>
    T outputTap(const std::array<T, 4>& y, T u) const noexcept
    {
        if (onePole)
            return mode == 1 ? u - y[0] : y[0];
        const T high = u - 2.0 * y[0] + y[1];
        const T band = y[0] - y[1];
        switch (mode)
        {
            case 1: return high;
            case 2: return slope24 ? y[1] - 2.0 * y[2] + y[3] : band;
            case 4: return y[1] + high;
            case 5: return y[1] + high - 2.0 * band;
            default: return slope24 ? y[3] : y[1];
        }
    }

    double feedbackValue() const noexcept { return k; }
    double outputGainValue() const noexcept { return outputGain; }
    double emphasisValue() const noexcept { return emphasis; }
    double stageGainValue() const noexcept { return G; }

private:
    double sampleRate = 48000.0;
    double rememberedCutoff = -1.0;
    double rememberedResonance = -1.0;
    double G = 0.0;
    double k = 0.0;
    double loopGain = 1.0;
    double outputGain = 1.0;
    double emphasis = 0.25;
    double previousTap = 0.0;
    std::array<double, 4> s {};
    std::int32_t mode = 0;
    bool slope24 = false;
    bool onePole = false;
};
} // namespace tembra
