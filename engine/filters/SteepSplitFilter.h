// Steep split: 20th-order Butterworth low-pass and high-pass cascades (ten
// trapezoidal two-pole sections each, Q = 1/sqrt 2), used alone for low- and
// high-pass, in series for band-pass and summed for band-reject. Spread 0..1
// widens the band: band-pass edges cutoff / 2^(1.4 + 2.6 s) .. cutoff * 2^(1.4 + 2.6 s),
// band-reject edges cutoff / 2^(0.1 + 0.9 s) .. cutoff * 2^(0.1 + 0.9 s).
#pragma once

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
            double x = input;
            for (auto& s : stages)
            {
                const double v3 = x - s.ic2;
                const double band = a1 * s.ic1 + a2 * v3;
                const double low = s.ic2 + a2 * s.ic1 + a3 * v3;
                s.ic1 = flushTiny(2.0 * band - s.ic1);
                s.ic2 = flushTiny(2.0 * low - s.ic2);
                x = highPass ? x - root2 * band - low : low;
            }
            return x;
        }

        // [any] The cascade's response at the unit-circle value z^-1.
        std::complex<double> response(std::complex<double> zInverse, bool highPass) const noexcept;

    private:
        static constexpr double root2 = 1.4142135623730951;
        static double flushTiny(double v) noexcept { return (v < 1.0e-30 && v > -1.0e-30) ? 0.0 : v; }

        struct Stage
        {
            double ic1 = 0.0;
            double ic2 = 0.0;
        };
        std::array<Stage, sectionCount> stages {};
        double g = 0.0;
        double a1 = 1.0;
        double a2 = 0.0;
        double a3 = 0.0;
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
};
} // namespace tembra
