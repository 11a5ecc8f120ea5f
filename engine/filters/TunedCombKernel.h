// Spectrum comb: a comb on a fractional delay read by four-point Lagrange
// interpolation, in feedback (0), feedforward (1) or filtered-feedback form
// (2 low-passed, 3 band-passed, 4 high-passed loop), with an optional
// dispersive all-pass in the loop (modes 2..4) and tuning that compensates the
// phase of the loop filters so the comb stays on pitch.
//
// The delay line is sized in prepare (ceil(0.11 rate) + 8 samples, enough for
// 10 Hz) and never resized afterwards. In memory lent by an owner it takes
// what fits: where the area is shorter (a character filter above about
// 241 kHz) the lowest comb frequency rises to rate / (length - 4).
#pragma once

#include "engine/filters/KernelWorkArea.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

namespace tembra
{
class SpectrumComb
{
public:
    SpectrumComb() = default;
    SpectrumComb(const SpectrumComb&) = delete;
    SpectrumComb& operator=(const SpectrumComb&) = delete;

    // [any] Line entries at a rate: ceil(0.11 rate) + 8.
    static std::size_t lineLengthFor(double sampleRate) noexcept;
    // [message or audio] Rate max(rate, 1000) (48000 when not finite); sizes
    // the delay line and invalidates the settings. In a lent area nothing is
    // allocated and the line is cleared before the first sample reads it
    // (another kernel may have used the area); own memory is allocated only
    // when it grows.
    void prepare(double sampleRate, KernelWorkArea lent = {});
    // [audio] Clears the delay line and every state (settings stay). The
    // line is cleared when the next sample needs it, so a reset of a comb
    // that does not run costs nothing.
    void reset() noexcept;
    // [audio] Another kernel ran in the lent area: the comb starts afresh,
    // its line cleared before the next sample reads it.
    void areaTouched() noexcept;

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
    std::size_t lineLength() const noexcept { return static_cast<std::size_t>(length); }
    // Bytes of memory the comb owns (0 while it works in a lent area).
    std::size_t ownedBytes() const noexcept { return storage.ownedBytes(); }

    // Switch and the six controls as the owner last passed them.
    bool enabled = false;
    std::array<float, 6> controls {};

private:
    void clearStates() noexcept;

    KernelStorage storage;
    double* line = nullptr;
    std::int32_t length = 0;
    std::int32_t writeIndex = 0;
    bool lineWritten = false; // the line holds samples since its last clear
    bool clearDue = false;    // clear the line before the next sample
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
