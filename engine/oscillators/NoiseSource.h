// The noise family of a voice: white, pink and brown noise from a 32-bit
// linear congruential generator, twelve textures shaped from the white noise,
// the independent stereo "side" generator and the noise-sample player.
//
// The voice noise, the noise side and each exciter own one NoiseState; the
// generator seed lives outside it because the voice noise steps the voice's
// unison random state itself (its unison and phase draws interleave with the
// noise in one sequence). Noise types:
//   0 White, 1 Pink, 2 Brown (generators)
//   3 Blue, 4 Violet, 5 Air, 6 Dark, 7 Crackle, 8 Geiger, 9 Rain, 10 Wind,
//   11 Ocean, 12 Digital, 13 Radio, 14 Steam (textures)
// Every output is clamped to -1..1. Audio thread only; nothing allocates.
#pragma once

#include "engine/oscillators/SamplePlaybackData.h"

#include <array>
#include <cstdint>

namespace tembra
{
inline constexpr int noiseTypeCount = 15;
inline constexpr int firstNoiseTexture = 3;

// [any] One step of the generator; returns the white value (seed >> 8) / 2^23 - 1.
inline float nextWhiteNoise(std::uint32_t& seed) noexcept
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
}

// n nextWhiteNoise calls whose values nobody reads: the generator's step
// composed with itself by squaring, so about log2(n) steps.
inline void skipWhiteNoise(std::uint32_t& seed, int n) noexcept
{
    std::uint32_t multiplier = 1664525u, increment = 1013904223u;
    std::uint32_t jumpMultiplier = 1u, jumpIncrement = 0u;
    for (auto left = static_cast<std::uint32_t>(n > 0 ? n : 0); left != 0u; left >>= 1)
    {
        if ((left & 1u) != 0u)
        {
            jumpMultiplier *= multiplier;
            jumpIncrement = jumpIncrement * multiplier + increment;
        }
        increment = (multiplier + 1u) * increment;
        multiplier *= multiplier;
    }
    seed = jumpMultiplier * seed + jumpIncrement;
}

// Pink rows and brown filter of one generator (the seed is kept by the owner).
struct NoiseState
{
    std::array<float, 16> pinkRows {};
    float pinkSum = 0.0f;
    std::int32_t pinkCounter = 0;
    bool pinkReady = false;
    float brownState = 0.0f;

    // [audio] Clears rows, sum, counter and brown state.
    void clear() noexcept { *this = NoiseState {}; }

    // [audio] One sample of type 0 (white), 1 (pink) or 2 (brown); any other
    // type gives the white value. Draws one white value (plus sixteen more for
    // the first pink sample after a clear).
    float next(int type, std::uint32_t& seed, float brownPole, float brownGain) noexcept;
};

// [any] Brown-noise coefficients of a rate: pole exp(-2 pi 20 / rate), gain sqrt(max(1 - pole^2, 0)).
void brownNoiseCoefficients(double rate, float& pole, float& gain) noexcept;

// Shapes white noise into the textures 3..14.
class NoiseTextures
{
public:
    // [audio] Coefficients at max(rate, 8000); clears the state and the ocean phase.
    void prepare(double rate) noexcept;
    // [audio] Clears filters, click, hold and previous-sample state and the ocean phase.
    void clear() noexcept;
    // [audio] One texture sample from one white input; types outside 3..14 pass x (clamped).
    float process(int type, float x) noexcept;

    // Settings and coefficients
    double sampleRate = 8000.0;
    float darkPole = 0.0f, airPole = 0.0f, swellPole = 0.0f, clickDecay = 0.0f;
    std::int32_t holdLength = 1;
    // State
    double oceanPhase = 0.0;
    float darkState = 0.0f, airState = 0.0f, swellState = 0.0f;
    float previous = 0.0f, previousDifference = 0.0f;
    float clickState = 0.0f;
    std::int32_t holdCounter = 0;
    float heldValue = 0.0f;
};

// The independent generator that widens the voice noise in stereo (types 0..2).
struct VectorNoiseSide
{
    std::uint32_t seed = 1;
    NoiseState state {};

    // [audio] One side sample; the caller passes the voice's brown coefficients.
    float next(int type, float brownPole, float brownGain) noexcept { return state.next(type, seed, brownPole, brownGain); }
    void clear() noexcept { state.clear(); }
};

// Plays the noise source from an imported sample: mid out, side kept.
struct VectorNoiseSampleClock
{
    double position = -1.0;   // negative: before the first sample
    double fixedStart = -1.0; // negative: draw a random start
    std::uint32_t rngState = 0x2545F491u;
    bool finished = false;
    float side = 0.0f;

    // [audio] Back before the first sample; the random state runs on.
    void reset() noexcept
    {
        position = -1.0;
        finished = false;
        side = 0.0f;
    }

    // [audio] rate: playback ratio; sampleRate: the voice's rate; start and
    // startRandom 0..1. Returns (left + right) / 2 and keeps (left - right) / 2.
    float process(const SamplePlaybackData& sample, double rate, double sampleRate, float start, float startRandom,
                  bool oneShot) noexcept;
};
} // namespace tembra
