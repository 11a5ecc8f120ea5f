// Zaded resonant high-pass: a two-pole state-variable high-pass plus a share
// of its band-pass, whose damping falls with the resonance and rises again
// with the band-pass level, so that above resonance 0.637 it self-oscillates
// at a bounded level.
#pragma once

#include <complex>

namespace tembra
{
class ZadedResonantHighpass
{
public:
    // [any] Rate max(rate, 8000); forgets the frequency, clears the states.
    void prepare(double newSampleRate) noexcept;
    // [any] Cutoff and resonance as the character filter clamps them.
    void setCutoffAndResonance(double cutoffHz, double resonance) noexcept;
    // [audio] One sample.
    float process(float x) noexcept;
    // [any] Small-signal response (damping floored at 0.04).
    std::complex<double> response(double frequencyHz) const noexcept;

    double dampingBaseValue() const noexcept { return dampingBase; }
    double bandMixValue() const noexcept { return bandMix; }
    double resonanceGainValue() const noexcept { return resonanceGain; }

    double state1 = 0.0;
    double state2 = 0.0;

private:
    double sampleRate = 48000.0;
    double cachedFrequency = -1.0;
    double g = 0.1;
    double resonanceGain = 0.0;
    double dampingBase = 2.58;
    double bandMix = 1.33;
};
} // namespace tembra
