// What the block path's two files share: the stretch sizes and the settled
// test of a smoother.
#pragma once

#include "engine/voice/Voice.h"

namespace tembra::voice_block
{
constexpr int maxChunk = 8 * 4;                       // one control block at the highest quality
constexpr int maxStretch = Voice::maxStretchSamples; // internal samples of a stretch across control blocks
static_assert(maxStretch == 8 * maxChunk);

inline bool settled(const LinearSmoother& s) noexcept
{
    return !s.isSmoothing();
}
} // namespace tembra::voice_block
