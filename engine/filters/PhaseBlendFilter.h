// Phase blend: a resonant trapezoidal state-variable section whose high-pass
// and (level-matched) low-pass outputs are blended, inverted (about -0.67),
// passed through a fixed 9.2 Hz all-pass and a 30 Hz high-pass. The section's
// Q and a small cutoff warp come from a measured grid over cutoff and resonance.
#pragma once

#include <complex>

namespace tembra
{
class PhaseBlendFilter
{
public:
    struct StateVariable
    {
        double g = 0.0;
        double k = 2.0;
        double a1 = 1.0;
        double a2 = 0.0;
        double a3 = 0.0;
        double ic1 = 0.0;
        double ic2 = 0.0;

        void setCoefficients(double newG, double newK) noexcept;

        struct Outputs
        {
            std::complex<double> high, band, low;
        };
        // [any] The three responses at s = j tan(pi f / rate).
        Outputs response(std::complex<double> s) const noexcept;
    };

    // Rate max(rate, 8000) (48000 when not finite); fixed sections set up; the next set
    // recomputes; states cleared.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // [any] cutoff 20 .. 0.45 rate, resonance 0..1, blend 0 (low-pass) .. 1 (high-pass), stored every call.
    void set(double cutoffHz, double resonance, double blend) noexcept;

    float process(float input) noexcept;

    // [any] Complex response at a frequency in Hz (no floor).
    std::complex<double> response(double frequencyHz) const noexcept;

    double dampingValue() const noexcept { return main.k; }
    double lowPassScaleValue() const noexcept { return lowPassScale; }
    double inversionGainValue() const noexcept { return inversion; }

private:
    StateVariable main;
    StateVariable fixed;
    double sampleRate = 48000.0;
    double rememberedCutoff = -1.0;
    double rememberedResonance = -1.0;
    double blend = 0.0;
    double lowPassScale = 1.0;
    double inversion = -0.665;
    double highPassCoefficient = 0.0;
    double highPassState = 0.0;
};
} // namespace tembra
