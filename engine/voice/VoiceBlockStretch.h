// What the block path's files share: the stretch sizes and the settled
// test of a smoother.
#pragma once

#include "engine/voice/Voice.h"

#include <array>

namespace tembra::voice_block
{
constexpr int maxChunk = 8 * 4;                       // one control block at the highest quality
constexpr int maxStretch = Voice::maxStretchSamples; // internal samples of a stretch across control blocks
static_assert(maxStretch == 8 * maxChunk);

// What the router reads for a sum no source reaches; compared by address.
inline constexpr std::array<float, maxStretch> leanSilence {};

inline bool settled(const LinearSmoother& s) noexcept
{
    return !s.isSmoothing();
}
} // namespace tembra::voice_block
