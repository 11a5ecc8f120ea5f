// Spectrum comb: a comb on a fractional delay read by four-point Lagrange
// interpolation, in feedback (0), feedforward (1) or filtered-feedback form
// (2 low-passed, 3 band-passed, 4 high-passed loop), with an optional
// dispersive all-pass in the loop (modes 2..4) and tuning that compensates the
// phase of the loop filters so the comb stays on pitch.
//
// The delay line is sized in prepare (ceil(0.11 rate) + 8 samples, enough for
// 10 Hz) and never resized afterwards.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace tembra
{
class SpectrumComb
{
public:
    // Room for the line at rates up to highestRate (allocates only when it grows), so that
    // a later prepare at such a rate allocates nothing.
    void reserve(double highestRate);
    // Rate max(rate, 1000) (48000 when not finite); sizes and clears the delay line
    // (allocating only beyond the reserved room).
    void prepare(double sampleRate);
    // Clears the delay line and every state (settings stay).
    void reset() noexcept;

    // [any] mode 0..4; frequency 10 .. min(0.4 rate, 20000) (non-finite: 129 Hz); feedback 0..1;
    // tone frequency 10 .. min(0.49 rate, 22000) (non-finite: 8000 Hz); dispersion 0..1.
    void set(int mode, double frequencyHz, double feedback, double toneHz, double dispersion) noexcept;

    double read() const noexcept;
    float process(float input) noexcept;

    // [any] Complex response at a frequency in Hz (no floor).
    std::complex<double> response(double frequencyHz) const noexcept;

    // [any] The all-pass corner in Hz for a comb frequency and a dispersion amount 0..1.
    static double dispersionFrequency(double frequencyHz, double dispersion) noexcept;

    double delaySamples() const noexcept { return delay; }
    double loopGainValue() const noexcept { return loopGain; }
    double compensationValue() const noexcept { return compensation; }
    std::size_t lineLength() const noexcept { return line.size(); }

    // Switch and the six controls as the owner last passed them.
    bool enabled = false;
    std::array<float, 6> controls {};

private:
    void clearAll() noexcept;

    std::vector<double> line;
    std::int32_t writeIndex = 0;
    bool lineWritten = false; // a clear of the line is due
    double sampleRate = 48000.0;
    // Coefficients
    double delay = 2.0;
    double loopGain = 0.0;
    double compensation = 1.0;
    double dcCoefficient = 0.0;
    double toneCoefficient = 0.0;
    double allpassCoefficient = 0.0;
    // Audio state
    double dcState = 0.0;
    double toneState = 0.0;
    double secondToneState = 0.0;
    double allpassState = 0.0;
    // Settings as last set
    std::int32_t mode = 0;
    bool valid = false;
    bool dispersive = false;
    std::int32_t rememberedMode = -1;
    double rememberedFrequency = -1.0;
    double rememberedFeedback = -1.0;
    double rememberedTone = -1.0;
    double rememberedDispersion = -1.0;
};
} // namespace tembra
