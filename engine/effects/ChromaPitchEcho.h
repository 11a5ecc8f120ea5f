// Spectrum pitch echo (type 44): a stereo echo whose repeats are pitch-shifted
// by two crossfaded delay-line grains per voice, read from the slot's shared
// input history, with a tone filter (high-pass and low-pass), jitter and
// detune. "Upper Feedback" / "Lower Feedback" feed back the signal shifted one
// octave up / down instead of the shifted repeat, so the repeats climb or fall
// by octaves. Writes its input plus feedback into the history sample at the
// write position; the slot advances the history. Output: repeats only.
#pragma once

#include "engine/effects/FxHistoryView.h"

#include <array>
#include <cstdint>

namespace tembra
{
class SpectrumPitchEcho
{
public:
    enum class Mode : std::int32_t
    {
        standard = 0,
        upperFeedback = 1,
        lowerFeedback = 2,
    };

    struct Voice
    {
        double delaySamples = 8.0;
        double phase = 0.25;
        double windowSamples = 8.0;
        double ratio = 1.0;
        double semitones = 0.0;
        double jitterA = 0.0;
        double jitterB = 0.0;
    };

    // Where process() reads and writes the slot's history this sample.
    struct History
    {
        FxHistoryView view;
        float* writeLeft = nullptr;
        float* writeRight = nullptr;
    };

    // [message] Rate clamped 8000..384000, settings forgotten, state cleared.
    void prepare(double newSampleRate) noexcept;
    // [audio] Voices to phase 0.25 without jitter, tone states 0, generator re-seeded.
    void reset() noexcept;
    // [audio] Values 1 to 8 (time ms, pitch st, feedback %, jitter ms, low cut
    // Hz, high cut Hz, time offset ms, detune ct), the mode, and the longest
    // delay the history allows.
    void set(const std::array<float, 32>& values, int newMode, int maxDelaySamples) noexcept;
    // [audio] One stereo sample: left / right become the repeats.
    void process(float& left, float& right, const History& history) noexcept;

    // [audio] One grain-pair output of a voice on a history line; advances its phase.
    float grain(Voice& voice, int channel, const FxHistoryView& view) noexcept;
    // [audio] The tone filter of a set (0 main, 1 octave) for a channel.
    float tone(int set, int channel, float input) noexcept;

    const Voice& voice(int index) const noexcept { return voices[static_cast<std::size_t>(index & 3)]; }
    float feedbackAmount() const noexcept { return feedback; }

private:
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    struct ToneSet
    {
        Biquad highPass, lowPass;
        // [channel][section][state]
        std::array<std::array<std::array<float, 2>, 2>, 2> states {};
    };

    double drawJitter() noexcept;

    // Settings
    double sampleRate = 48000.0;
    double jitterSamples = 0.0;
    std::int32_t mode = 0;
    float feedback = 0.0f;
    std::array<float, 8> lastValues {};
    // Audio state
    std::uint32_t randomState = 0x71F62D83u;
    std::array<Voice, 4> voices {}; // A left, B right, C left octave, D right octave
    std::array<ToneSet, 2> toneSets {};
    std::array<int, 4> kernelSets {};
};
} // namespace tembra
