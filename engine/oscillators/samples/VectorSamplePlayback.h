// The vector sample transport's two players of a bank's sample:
//  - VectorSamplePlayback scans the sample from a randomisable start with an
//    optional loop (forward with crossfade, or ping-pong);
//  - VectorGrainPlayback runs a cloud of up to 64 grains whose start point
//    scans through the sample independently of the pitch.
// Each returns the mid value and keeps the side value. They validate the data
// on every call and give silence rather than read outside it. Fixed size, no
// allocation, audio thread only.
#pragma once

#include "engine/oscillators/SamplePlaybackData.h"
#include "engine/oscillators/samples/SampleMath.h"
#include "engine/oscillators/VectorGrainParameters.h"
#include "engine/oscillators/VectorSampleParameters.h"

#include <array>
#include <cstdint>

namespace tembra
{
class VectorSamplePlayback
{
public:
    // [audio] One sample (mid); side() holds the side value.
    float process(const SamplePlaybackData& data, const VectorSampleParameters& p, double frequencyHz,
                  double sampleRate, float startPosition, double phaseOffsetCycles) noexcept;
    // [audio] Start pending again; the random state runs on.
    void reset() noexcept
    {
        position_ = -1.0;
        direction_ = 1;
        ended_ = false;
    }
    float side() const noexcept { return side_; }
    double position() const noexcept { return position_; }
    int direction() const noexcept { return direction_; }
    bool ended() const noexcept { return ended_; }

    std::uint32_t randomState = 1u;

private:
    std::uint32_t next() noexcept
    {
        return sampleMath::xorshift32(randomState);
    }

    double position_ = -1.0;
    std::int32_t direction_ = 1;
    bool ended_ = false;
    float side_ = 0.0f;
};

class VectorGrainPlayback
{
public:
    static constexpr int maxGrains = 64;

    struct Grain
    {
        double position = 0.0;
        double rate = 1.0;
        std::int32_t remaining = 0;
        std::int32_t length = 1;
        float pan = 0.0f;
    };

    // [audio] One sample (mid); side() holds the side value.
    float process(const SamplePlaybackData& data, const VectorGrainParameters& g, const VectorSampleParameters& p,
                  double frequencyHz, double sampleRate, float startPosition, double phaseOffsetCycles) noexcept;
    // [audio] Every grain idle, clock and scan back to the start; the random state runs on.
    void reset() noexcept
    {
        grains_.fill(Grain {});
        grainClock_ = scanPosition_ = 0.0;
        started_ = false;
        side_ = 0.0f;
    }
    float side() const noexcept { return side_; }
    const std::array<Grain, maxGrains>& grains() const noexcept { return grains_; }
    int soundingGrains() const noexcept;

    std::uint32_t randomState = 1u;

private:
    std::uint32_t next() noexcept
    {
        return sampleMath::xorshift32(randomState);
    }
    // [-1, 1)
    double drawSigned() noexcept { return static_cast<double>(next() >> 8) * 0x1.0p-23 - 1.0; }

    std::array<Grain, maxGrains> grains_ {};
    double grainClock_ = 0.0;
    double scanPosition_ = 0.0;
    bool started_ = false;
    float side_ = 0.0f;
};
} // namespace tembra
