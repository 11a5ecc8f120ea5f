// Spectrum motion (type 37): per channel two modulated delay lines moving in
// opposite directions (line B sits about 5 ms later), read through
// first-order all-pass interpolation, toned by a 10 kHz one-pole and fed back
// inverted. The LFO (sine, or triangle by arcsine) is smoothed by four
// one-poles at 160 Hz. Mode 1 ("Inverse Chorus") is the negated output; the
// slot applies that sign. Double precision throughout.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tembra
{
class SpectrumChorus
{
public:
    // [message] Rate at least 1000; four lines of ceil(0.05 rate) + 8 zeros.
    void prepare(double newSampleRate);
    // [audio] Lines, indices, interpolation, tone and LFO states and the phase to 0.
    void reset() noexcept;
    // [audio] Delay 0.6..20 ms, depth 0..10 ms, rate 0.1..5 Hz, feedback 0..0.9,
    // start phase -360..360 degrees; non-finite values take the defaults.
    void set(double delayMs, double depthMs, double rateHz, double newFeedback, bool newStereo, bool newTriangle,
             double startPhaseDeg) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    double delay() const noexcept { return delaySamples; }
    double depth() const noexcept { return depthSamples; }
    int lineLength() const noexcept { return static_cast<int>(lines[0].samples.size()); }
    std::size_t memoryBytes() const noexcept;

private:
    struct Line
    {
        std::vector<double> samples;
        std::int64_t write = 0;
        double allpass = 0.0;
        double tone = 0.0;
    };

    // Settings
    double sampleRate = 48000.0;
    double lfoSmoothing = 0.0;
    double toneCoefficient = 0.0;
    double delaySamples = 0.0, depthSamples = 0.0, rate = 0.0, feedback = 0.0, startPhase = 0.0;
    bool stereo = false, triangle = false;
    // Audio state: lines A left, B left, A right, B right
    std::array<Line, 4> lines;
    std::array<std::array<double, 4>, 2> lfoStates {};
    double phase = 0.0;
};
} // namespace tembra
