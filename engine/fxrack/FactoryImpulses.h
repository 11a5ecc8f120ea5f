// The convolution reverb's ten factory impulse responses. They are not stored
// as audio: each is a short description from which makeImpulse synthesises a
// stereo response at 48 kHz (pre-delay, filtered decaying noise, early
// reflections, normalised so that the louder channel has an energy of
// 0.72^2). The synthesis uses fixed seeds and no shared state, so one ID
// always gives the same response.
#pragma once

#include "engine/fxrack/ImpulseBuffer.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tembra::factoryIr
{
inline constexpr double sampleRate = 48000.0;
inline constexpr std::string_view idPrefix = "factory:ir:v1:";

struct Response
{
    const char* id;
    const char* name;
    float lengthSeconds; // length of the decaying part
    float preDelayMs;
    float tone;          // low-pass coefficient of the noise
    float width;         // 0 identical channels .. 1 independent; also spreads the reflections
    std::uint32_t seed;
    int kind;            // 0 room, 1 plate, 2 spring, 3 reverse
};

extern const std::array<Response, 10> responses;

// [any] The row with this ID, or null.
const Response* find(std::string_view id) noexcept;

// [message] Two channels at 48 kHz: pre-delay D = round(preDelayMs x 48)
// silent samples, then N = round(lengthSeconds x 48000) samples.
ImpulseBuffer makeImpulse(const Response& response);

// [any] Sample positions of the early reflections of one channel (0 left,
// 1 right) in the buffer makeImpulse returns; empty for the reverse kind.
std::vector<int> reflectionPositions(const Response& response, int channel);
} // namespace tembra::factoryIr
