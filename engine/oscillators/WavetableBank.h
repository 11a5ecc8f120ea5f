// WavetableBank: the immutable, band-limited material every table-reading
// source plays.
//
// A bank is an ordered list of 1 to 256 single-cycle frames. Each frame is
// stored as 11 mip levels; level L keeps partials 1 to 2^L only (banks built
// from frames or samples cap that at 1023, so the Nyquist bin of the
// 2048-point cycle is always empty). A table holds 2048 samples of one cycle
// plus a guard copy of sample 0, so linear interpolation never wraps.
//
// Banks are built off the audio thread (factory(), fromFrames, fromSample),
// handed out as std::shared_ptr<const WavetableBank> and never written again,
// so any number of threads may read one bank without locks. A bank built
// from a recording also owns that recording (SamplePlaybackData) and, when
// asked for, its phase-vocoder analysis (SpectralFrameData).
#pragma once

#include "engine/oscillators/SamplePlaybackData.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tembra
{
struct FrameSelection
{
    int level = 0;       // requested level clamped to 0..10
    int lowerFrame = 0;  // frame at or below the position
    int upperFrame = 0;  // next frame (equal to lowerFrame at the end)
    int frameCount = 0;
    float fraction = 0.0f; // 0..1 between the two frames
};

class WavetableBank
{
public:
    static constexpr int tableSize = 2048;
    static constexpr int tableLength = tableSize + 1; // with the guard sample
    static constexpr int mipLevelCount = 11;
    static constexpr int maxFrames = 256;
    static constexpr int maxBuiltPartial = 1023; // Nyquist bin stays empty

    using Table = std::array<float, tableLength>;
    using Frame = std::array<Table, mipLevelCount>;

    // Partial limit of each level: level L keeps partials 1 to 2^L.
    static const std::array<std::int32_t, mipLevelCount> harmonicLimits_;

    // [any] The built-in "Factory Core" bank (sine, triangle, saw, square),
    // built on the first call and alive until the process ends.
    static const WavetableBank& factory();

    // Builds the factory waves (what factory() holds).
    WavetableBank();
    // An empty bank with the given name.
    explicit WavetableBank(std::string name);
    ~WavetableBank();

    WavetableBank(const WavetableBank&) = delete;
    WavetableBank& operator=(const WavetableBank&) = delete;

    // [message] Bank from single-cycle frames of any length; at most 256 are
    // used. Empty pointer for an empty list.
    static std::shared_ptr<const WavetableBank> fromFrames(const std::vector<std::vector<float>>& frames,
                                                           std::string name, bool preserveAmplitude);

    // [message] Validates and completes a recording, builds its overview
    // frame and (when asked) its spectral analysis, and attaches it to a new
    // bank. Empty pointer when the recording breaks an invariant.
    static std::shared_ptr<const WavetableBank> fromSample(SamplePlaybackData data, std::string name);

    // [message] Builders; only ever called on a bank nobody else sees yet.
    void buildFromFrames(const std::vector<std::vector<float>>& frames, bool preserveAmplitude);
    void buildFactory();

    // [any] Mip level 0..10 for a playing frequency: the largest level whose
    // partials all stay below 0.48 of the sample rate. Non-finite or
    // non-positive arguments give 0.
    // (Inline: per-sample callers take it for every wave they read.)
    static int chooseMipLevel(double frequencyHz, double sampleRate) noexcept
    {
        if (!(frequencyHz > 0.0) || !(sampleRate > 0.0) || !std::isfinite(frequencyHz) || !std::isfinite(sampleRate))
            return 0;
        const double ratio = 0.48 * sampleRate / frequencyHz;
        if (!(ratio < 2048.0)) // also catches an overflow to infinity
            return mipLevelCount - 1;
        // The highest level whose table still holds 2 << level <= partials
        // harmonics: the partials' top bit (0 for fewer than two), capped.
        const auto partials = static_cast<unsigned>(ratio); // ratio in (0, 2048)
        const int top = static_cast<int>(std::bit_width(partials)) - 1;
        return std::clamp(top, 0, mipLevelCount - 1);
    }

    // [any] The two frames around a 0..1 table position (a non-finite
    // position reads as 0).
    FrameSelection selectFrames(int level, float position) const noexcept
    {
        FrameSelection s;
        s.frameCount = frameCount();
        s.level = level < 0 ? 0 : (level > mipLevelCount - 1 ? mipLevelCount - 1 : level);
        if (s.frameCount >= 2)
        {
            const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
            const float x = p * static_cast<float>(s.frameCount - 1);
            s.lowerFrame = static_cast<int>(x);
            if (s.lowerFrame > s.frameCount - 1)
                s.lowerFrame = s.frameCount - 1;
            s.upperFrame = s.lowerFrame + 1 < s.frameCount ? s.lowerFrame + 1 : s.frameCount - 1;
            s.fraction = x - static_cast<float>(s.lowerFrame);
        }
        return s;
    }

    // [any] Read access.
    int frameCount() const noexcept { return static_cast<int>(frames_.size()); }
    const std::vector<Frame>& frames() const noexcept { return frames_; }
    // Table of a frame and level; frame and level must be in range.
    const float* table(int frame, int level) const noexcept
    {
        return frames_[static_cast<std::size_t>(frame)][static_cast<std::size_t>(level)].data();
    }
    const SamplePlaybackData* sample() const noexcept { return sample_.get(); }
    const std::string& name() const noexcept { return name_; }

    // Amplitude of a partial of a classic wave: 0 sine, 1 triangle, 2 saw,
    // 3 square; 0 for anything else.
    static double partialAmplitude(int shape, int partial) noexcept;

    // Scales samples 0..2047 to a peak of 1 (not when the peak is 1e-8 or
    // less); the guard sample is left alone.
    static void normaliseTable(Table& table) noexcept;
    // Cyclic resampling of one frame to 2048 points with DC removal.
    // Non-finite input samples count as 0.
    static std::vector<float> resampleFrame(const std::vector<float>& frame);
    // Scales the whole vector to a peak of 1 (not when the peak is 1e-8 or less).
    static void normaliseVector(std::vector<float>& values) noexcept;
    // Band-limits one 2048-point frame into the 11 tables.
    static void buildMipSetFromFrame(const std::vector<float>& frame, Frame& tables, bool preserveAmplitude);

private:
    std::vector<Frame> frames_;
    std::unique_ptr<SamplePlaybackData> sample_;
    std::string name_;
};
} // namespace tembra
