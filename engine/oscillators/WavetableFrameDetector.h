// WavetableFrameDetector: cuts a mono wavetable recording into equal frames.
//
// A recording is a concatenation of single cycles, one cycle, or arbitrary
// audio. The layout is either declared (fromExplicitLayout) or found by
// scoring power-of-two frame sizes 128..4096 (detect); extractFrames then
// cuts the frames that WavetableBank::fromFrames band-limits.
//
// The library stores detected layouts and re-verifies them, so detect must be
// bit-for-bit deterministic: the precision of every step below is fixed
// (single-precision scores, double-precision sums, one explicit fused
// multiply-add) and nothing depends on global state. All functions are pure
// and safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tembra
{
struct WavetableFrameLayout
{
    std::int32_t frameSize = 2048;
    std::int32_t sourceFrames = 1;  // whole frames the recording holds
    std::int32_t frames = 1;        // frames to extract: sourceFrames limited to 256
    float confidence = 0.0f;        // 0..1
    float score = 1.0f;             // 0..1, lower is better
    bool exactLength = false;       // length is a whole multiple of frameSize
    bool sampledAudio = false;      // Hann-windowed snapshots spread over the audio
};

class WavetableFrameDetector
{
public:
    static constexpr int maxFrames = 256;
    static constexpr int maxFrameSize = 65536;

    // [any] Accepts a declared layout only when it matches the data exactly:
    // power-of-two size 32..65536, 1..256 frames, length = size x frames and
    // every sample finite.
    static std::optional<WavetableFrameLayout> fromExplicitLayout(std::span<const float> samples, int frameSize,
                                                                  int frameCount);

    // [any] Finds a layout by analysis; always returns one.
    static WavetableFrameLayout detect(std::span<const float> samples);

    // [any] Score of frame size S with k frames, 0..1, lower is better.
    static float scoreCandidate(std::span<const float> samples, int frameSize, int frameCount);

    // [any] Likeness of each frame with itself shifted by offset, 0..1.
    static float positiveCorrelation(std::span<const float> samples, int offset, int frameSize, int frameCount);

    // [message] Cuts the frames of a layout; empty for an unusable layout.
    static std::vector<std::vector<float>> extractFrames(std::span<const float> samples,
                                                         const WavetableFrameLayout& layout);
};
} // namespace tembra
