// Spectrum biquad: a response-type filter of up to three identical trapezoidal
// state-variable stages (or one one-pole), 17 types, with a level correction
// that depends on the resonance so that a resonant low-, high- or band-pass
// keeps its loudness.
//
// Types: 0 one-pole low-pass; 1..3 low-pass of 1..3 stages; 4 one-pole
// high-pass; 5..7 high-pass; 8..10 band-pass; 11..13 notch; 14..16 all-pass.
#pragma once

#include "engine/filters/FilterMode.h"

#include <array>
#include <complex>
#include <cstdint>

namespace tembra
{
// [any] Level correction in dB of a resonant stage cascade (stages 1..3; band-pass curve or the other).
double spectrumShaperFilterGainDb(double resonance, int stages, int bandPass) noexcept;

class SpectrumBiquad
{
public:
    static constexpr int typeCount = 17;

    enum class Output : std::int32_t
    {
        lowPass,
        highPass,
        bandPass,
        notch,
        allPass,
    };

    // [any] Maps a filter mode and a response index 0..3 to a type.
    static int modeForResponse(int mode, int response) noexcept;
    static int modeForResponse(FilterMode mode, int response) noexcept
    {
        return modeForResponse(static_cast<int>(mode), response);
    }

    // Rate clamped to 8000..384000 (48000 when not finite); the next set recomputes; states cleared.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // [any] Frequency 10 .. 0.49 rate (non-finite: 1000 Hz), resonance 0..1 (non-finite: 0).
    void set(int type, double frequencyHz, double resonance) noexcept;

    float process(float input) noexcept;

    // [any] Complex response at a frequency in Hz (no floor).
    std::complex<double> response(double frequencyHz) const noexcept;

    double outputGainValue() const noexcept { return outputGain; }
    int typeValue() const noexcept { return rememberedType; }

private:
    struct Stage
    {
        double ic1 = 0.0;
        double ic2 = 0.0;
    };

    double sampleRate = 48000.0;
    // Coefficients
    double g = 0.0;
    double k = 2.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double outputGain = 1.0;
    // Settings as last set
    double rememberedFrequency = -1.0;
    double rememberedResonance = -1.0;
    std::int32_t rememberedType = -1;
    Output output = Output::lowPass;
    std::int32_t stageCount = 1;
    bool onePole = true;
    // Audio state
    double onePoleState = 0.0;
    std::array<Stage, 3> stages {};
};
} // namespace tembra
