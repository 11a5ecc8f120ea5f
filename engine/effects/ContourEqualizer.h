// Contour equalizer: low shelf, three peaking bands and a high shelf
// (cookbook sections, one set of coefficients for both channels) with a
// common depth that scales every gain, so depth 0 is flat. The FX page draws
// its magnitude; band frequencies are modulated on a warped axis over the
// band's range (modulatedFrequency).
#pragma once

#include "engine/filters/ParametricSection.h"

#include <array>

namespace tembra
{
class ContourEqualizer
{
public:
    // [audio] Five (frequency Hz, gain dB, Q) triples for the sections in
    // order; a non-finite frequency is 1000 Hz, gain 0 dB (then -36..36), Q
    // 1/sqrt 2; depth 0..1 (non-finite 0) scales the gains.
    void set(double sampleRate, const std::array<float, 15>& values, float depth) noexcept;
    // [audio] One stereo sample through the five sections.
    void process(float& left, float& right) noexcept
    {
        for (auto& s : sections)
        {
            left = s.process(left, 0);
            right = s.process(right, 1);
        }
    }
    // [audio] Clears the states; coefficients stay.
    void reset() noexcept;
    // [any] Product of the sections' magnitudes at a frequency.
    double magnitude(double frequency, double sampleRate) const noexcept;
    // [any] Frequency moved by a modulation offset on the band's warped axis
    // (band 0: 50..500 Hz, band 4: 1000..10000 Hz, others 40..20000 Hz).
    static float modulatedFrequency(float frequency, float modulation, int band) noexcept;

private:
    std::array<ParametricSection, 5> sections;
};
} // namespace tembra
