// Stereo delay-line pitch shifter of the shimmer reverb.
//
// Two heads (four with quality) sweep through a 0.175 s input history at a
// speed set by the ratio 2^(semitones / 12), each faded by a sine-squared
// window (the weights always sum to 1). When a head jumps back to the start
// of its sweep it is first re-aligned, by a normalised cross-correlation over
// +-25 ms (coarse steps of 4, then +-3 single steps), to the waveform the
// neighbouring head is playing, so the splice does not comb or click. Shifting
// up writes a four-pole low-pass (cutoff 0.43 x rate / ratio) into the history.
// All candidates of one search share the fraction of the head delay, so the
// search reads the window around the head once and scores each offset as a
// plain dot product over it.
// Shifts below 0.05 semitones fade the mix in linearly; 0 returns the input.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tembra
{
class ShimmerPitchShifter
{
public:
    // [message] Non-finite -> 48000, clamped to 8000..384000 Hz; sizes and resets.
    void prepare(double sampleRate);
    // [audio] Positions and state to their start; the buffers read as silence.
    void reset() noexcept;
    // [audio] One stereo sample in place. quality: four heads, 0.1 s window and
    // cubic reads; otherwise two heads, 0.08 s and linear reads.
    void processSample(float& left, float& right, float semitones, float mix, bool quality) noexcept;

    // [audio] Linear (or Catmull-Rom) read at `delay` samples; 0 outside what was written.
    float read(int channel, double delay, bool cubic) const noexcept;
    // [audio] Whole-sample offset that aligns a head at delay `centre` with the audio at `reference`.
    double alignHead(double centre, double reference) const noexcept;

    std::size_t memoryBytes() const noexcept;

private:
    float linearAt(int channel, double delay) const noexcept;

    std::array<std::vector<float>, 2> buffers;
    std::int32_t writeIndex = 0;
    std::int32_t filled = 0;
    std::int32_t coefficientCountdown = 0;
    double sampleRate = 48000.0;
    double windowPhase = 0.0;
    double readRatio = 1.0;
    float lastSemitones = 99.0f;
    float antiAliasCoefficient = 1.0f;
    std::array<std::array<float, 4>, 2> antiAliasState {};
    std::array<double, 4> headOffset {};
    std::array<double, 4> lastHeadPhase {};
    // The alignment's candidate window, read once per search (sized in prepare).
    mutable std::vector<float> alignWindow;
};
} // namespace tembra
