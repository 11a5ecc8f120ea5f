// Steep split: 20th-order Butterworth low-pass and high-pass cascades (ten
// trapezoidal two-pole sections each, Q = 1/sqrt 2), used alone for low- and
// high-pass, in series for band-pass and summed for band-reject. Spread 0..1
// widens the band: band-pass edges cutoff / 2^(1.4 + 2.6 s) .. cutoff * 2^(1.4 + 2.6 s),
// band-reject edges cutoff / 2^(0.1 + 0.9 s) .. cutoff * 2^(0.1 + 0.9 s).
#pragma once

#include "engine/core/DspFlush.h"
#include "engine/filters/FilterMode.h"

#include <array>
#include <complex>

namespace tembra
{
class SteepSplitFilter
{
public:
    static constexpr int sectionCount = 10;

    class Cascade
    {
    public:
        // [any] The Butterworth section for a corner in Hz (20 .. min(0.45 rate, 20000)).
        void setCorner(double cornerHz, double sampleRate) noexcept;
        void clear() noexcept { stages = {}; }

        double process(double input, bool highPass) noexcept
        {
            return highPass ? run<true>(input) : run<false>(input);
        }

        // Each section is the trapezoidal state-variable step
        //   band = a1 ic1 + a2 (x - ic2),  low = ic2 + a2 ic1 + a3 (x - ic2),
        //   ic1 <- 2 band - ic1,  ic2 <- 2 low - ic2,  high = x - sqrt2 band - low,
        // written as its state-space form, so that the input reaches the output through
        // one multiply and one add per section.
        template <bool HighPass>
        double run(double input) noexcept
        {
            // Coefficients in locals: the state stores cannot then force them to be reloaded.
            const Output o = HighPass ? high : low;
            const double m11 = p11, m12 = p12, m21 = p21, m22 = p22, n1 = q1, n2 = q2;
            double x = input;
            for (auto& s : stages)
            {
                const double ic1 = s.ic1, ic2 = s.ic2;
                const double y = (o.c1 * ic1 + o.c2 * ic2) + o.d * x;
                s.ic1 = (m11 * ic1 + m12 * ic2) + n1 * x;
                s.ic2 = (m21 * ic1 + m22 * ic2) + n2 * x;
                x = y;
            }
            return x;
        }

        // States below 1e-30 in magnitude become 0 (the owner calls this every few samples:
        // a decaying state needs hundreds of thousands of samples to go from there to sub-normal).
        void flushTinyStates() noexcept
        {
            for (auto& s : stages)
            {
                s.ic1 = flushBelow(s.ic1, 1.0e-30);
                s.ic2 = flushBelow(s.ic2, 1.0e-30);
            }
        }

        // [any] The cascade's response at the unit-circle value z^-1.
        std::complex<double> response(std::complex<double> zInverse, bool highPass) const noexcept;

    private:
        static constexpr double root2 = 1.4142135623730951;

        struct Stage
        {
            double ic1 = 0.0;
            double ic2 = 0.0;
        };
        // An output as c1 ic1 + c2 ic2 + d x.
        struct Output
        {
            double c1 = 0.0;
            double c2 = 0.0;
            double d = 0.0;
        };

        std::array<Stage, sectionCount> stages {};
        double g = 0.0;
        // State update ic' = P ic + q x.
        double p11 = 1.0, p12 = 0.0, p21 = 0.0, p22 = 1.0, q1 = 0.0, q2 = 0.0;
        Output low;
        Output high;
    };

    // Rate max(rate, 8000) (48000 when not finite); the next set recomputes; states cleared.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // [any] Recomputes only when mode, cutoff or spread differ from the last call.
    void set(FilterMode mode, double cutoffHz, double spread) noexcept;

    float process(float input) noexcept;

    // [any] Complex response at a frequency in Hz (no floor).
    std::complex<double> response(double frequencyHz) const noexcept;

private:
    Cascade lowPass;
    Cascade highPass;
    double sampleRate = 48000.0;
    FilterMode mode = FilterMode::lowPass;
    double rememberedCutoff = -1.0;
    double rememberedSpread = -1.0;
    int flushCountdown = 0;
};
} // namespace tembra
