// Crystal echo of the pitch and harmony type: two heads, A and B, each playing
// reversed, pitch-shifted grains of its own delay line, with feedback and
// cross-feed, a smear of three all-passes and an A/B balance. Wet only.
//
// A grain's read delay grows by g (ratio + 1) over its length g while the line
// advances by g, so each grain plays the head's input backwards at the pitch
// ratio. Shifting up by more than a ratio of 1.02 reads through the shared
// band-limited kernels (FxPitchKernel) so the raised pitch does not alias.
#pragma once

#include "engine/effects/FxDelayLine.h"

#include <array>

namespace tembra
{
class ReversePitchCloud
{
public:
    // [message] Sizes all eight lines, resets, and makes sure the kernel table exists.
    void prepare(double sampleRate);
    // [audio] Clears lines and states; grain phases back to 0.07 and 0.43.
    void reset() noexcept;
    // [audio] One stereo sample in place; the harmony type's controls and details.
    void process(float& left, float& right, const std::array<float, 16>& controls, const std::array<float, 24>& details,
                 bool quality) noexcept;

    std::size_t memoryBytes() const noexcept;

private:
    float kernelRead(const FxDelayLine& line, double delay, int set) const noexcept;

    // Settings
    float sampleRate = 48000.0f;
    // Coefficients
    float toneCoefficient = 0.0f, dcCoefficient = 0.0f;
    std::array<double, 2> pitchRatio {1.0, 1.0};
    // Audio state
    std::array<FxDelayLine, 2> headLines;
    std::array<std::array<FxDelayLine, 3>, 2> smearLines;
    std::array<double, 2> grainPhase {0.07, 0.43};
    std::array<float, 2> feedbackState {}, toneState {}, dcState {};
    std::int32_t countdown = 0;
};
} // namespace tembra
