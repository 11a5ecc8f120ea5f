// One exciter of a voice: generated noise, FM tones and struck sounds that set
// the voice's filters and resonators ringing. A voice owns two.
//
// Modes (control P1): 0 sustained noise, 1 FM strike (decaying amplitude,
// index and pitch drop), 2 modal bar (partials 1 : 2.756 : 5.404 with their own
// decays), 3 noise burst, 4 FM tone (constant amplitude and index). The noise
// modes play one of the voice noise colours 0..14 (mono), stereo white (15) or
// stereo white through five formant-like resonators (16), pitched by COARSE,
// FINE and KEY FOLLOW through a low-pass and the resonators; an optional tone
// section (low-, high- or band-pass) follows every mode. LEVEL maps onto a
// 70 dB curve ending at TRIM + LEVEL RANGE; PAN is constant power.
//
// The voice prepares both exciters at its internal rate (at least 8 kHz),
// hands them their settings at intake, clears and seeds them at each struck
// note and calls process() once per internal sample with its current pitch.
// A disabled exciter returns exactly (0, 0) and does not advance.
// Audio thread only; nothing allocates.
#pragma once

#include "engine/filters/ParametricSection.h"
#include "engine/oscillators/ExcitationParameters.h"
#include "engine/oscillators/NoiseSource.h"

#include <array>
#include <cstdint>

namespace tembra
{
class ExcitationSource
{
public:
    static constexpr std::uint32_t fallbackSeed = 0x45584349u;
    static constexpr int resonatorCount = 5;

    // [audio] Rate-dependent coefficients at max(rate, 8000); clears the state
    // and re-applies the stored settings.
    void prepare(double sampleRate) noexcept;
    // [audio] Copies and clamps the settings; derives level, pan and the tone section.
    void setParameters(const ExcitationParameters& p) noexcept;
    // [audio] Restart: time and phases 0, every filter state and the noise rows cleared.
    void clear() noexcept;
    // [audio] Seed of the exciter's noise for the note (0 counts as the fallback seed).
    void seed(std::uint32_t value) noexcept { noiseState = value != 0u ? value : fallbackSeed; }

    // [audio] One stereo sample at the voice's pitch (a MIDI note number).
    void process(double note, float& left, float& right) noexcept;
    // [audio] One mono sample of noise colour 0..14.
    float noise(int colour) noexcept;

    bool isEnabled() const noexcept { return parameters.enabled; }
    const ExcitationParameters& settings() const noexcept { return parameters; }
    float control(int k) const noexcept { return parameters.controls[static_cast<std::size_t>(k - 1)]; }

    // Settings (clamped copy)
    ExcitationParameters parameters {};
    double sampleRate = 48000.0;
    std::int32_t cachedSettingIndex = -1;
    std::int32_t mode = 0;
    std::int32_t colour = 0;
    float levelGain = 0.0f;
    float panLeft = 0.70710677f;
    float panRight = 0.70710677f;
    std::array<float, 3> toneCache { -1.0f, -1.0f, -1.0f };
    // Coefficients
    float brownPole = 0.0f;
    float brownGain = 0.0f;
    ParametricSection tone {};
    ParametricSection noiseLowpass {};
    std::array<ParametricSection, resonatorCount> resonators {};
    // State
    double carrierPhase = 0.0;
    double modulatorPhase = 0.0;
    double time = 0.0;
    std::int32_t recomputeCounter = 0;
    double pitchCache = 1.0e9;
    std::uint32_t noiseState = fallbackSeed; // the noise seed
    NoiseState noiseGenerator {};
    NoiseTextures textures {};

private:
    int toneType() const noexcept;
    void redesignNoiseFilters(double semitones) noexcept;
};
} // namespace tembra
