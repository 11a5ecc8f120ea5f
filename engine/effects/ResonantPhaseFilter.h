// Resonant phase filter: two first-order all-pass stages in a feedback loop.
// The output is the difference of the (mix-scaled) input and the loop,
// DC-blocked at 1 Hz, averaged with a 1 Hz low-passed copy of the input, so
// the resonance appears as a band around the all-pass corner. All in double
// precision; states below 1e-30 become 0. The owner sanitises the input.
#pragma once

#include <complex>

namespace tembra
{
class ResonantPhaseFilter
{
public:
    // [any] Rate, the 1 Hz pole exp(-2 pi / rate) and cleared states.
    void prepare(double newSampleRate) noexcept;
    // [audio] The eight audio states to 0.
    void reset() noexcept;
    // [audio] One sample.
    float process(float input) noexcept;
    // [any] Complex response at a frequency for the present settings.
    std::complex<double> response(double frequency) const noexcept;

    // Settings the owner writes.
    double allpassCoefficient = 1.0;
    double feedback = 0.0;
    double mix = 1.0;
    double inputGain = 1.0;

    double preparedSampleRate() const noexcept { return sampleRate; }
    double pole() const noexcept { return smoothingPole; }

private:
    double allpassState1 = 0.0, allpassState2 = 0.0;
    double sampleRate = 48000.0;
    double smoothingPole = 0.0;
    double feedbackMemory = 0.0;
    double previousDifference = 0.0;
    double highpassState = 0.0;
    double lowpassState = 0.0;
};
} // namespace tembra
