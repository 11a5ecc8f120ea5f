// One exciter of a voice: generated noise, FM tones and struck impulses that
// set the voice's resonators ringing (ExcitationParameters holds its
// controls). A voice owns two. The voice prepares them at its internal rate
// (at least 8 kHz), hands them their settings at intake, clears and seeds
// them at each struck note and calls process() once per internal sample with
// its current pitch. A disabled exciter is silent. The strike and bow
// generators fill process(); until then an exciter adds nothing.
#pragma once

#include "engine/voice/ExcitationParameters.h"

#include <cstdint>

namespace tembra
{
class ExcitationSource
{
public:
    static constexpr std::uint32_t fallbackSeed = 0x45584349u;

    // [audio] Rate-dependent coefficients; clears the state and re-applies the settings.
    void prepare(double sampleRate) noexcept;
    // [audio] Copies the settings (the generator clamps each control).
    void setParameters(const ExcitationParameters& p) noexcept;
    // [audio] Clears the running state (envelopes, phases, filters).
    void clear() noexcept;
    // [audio] Seed of the exciter's noise for the note (0 counts as the fallback seed).
    void seed(std::uint32_t value) noexcept { noiseState = value != 0u ? value : fallbackSeed; }

    // [audio] One stereo sample at the voice's pitch (a MIDI note number).
    void process(double note, float& left, float& right) noexcept;

    bool isEnabled() const noexcept { return parameters.enabled; }
    const ExcitationParameters& settings() const noexcept { return parameters; }

    // Settings
    ExcitationParameters parameters {};
    double sampleRate = 48000.0;
    std::int32_t cachedSettingIndex = -1;
    // Coefficients (rate dependent)
    float brownPole = 0.0f;
    float brownGain = 0.0f;
    float pole650 = 0.0f;
    float pole3500 = 0.0f;
    float pole3 = 0.0f;
    float clickDecay = 0.0f;
    // State
    std::uint32_t noiseState = fallbackSeed;
};
} // namespace tembra
