// Whether this processor runs the oscillator's 256-bit kernels (AVX2),
// decided once before main. Internal to the oscillator's source files.
#pragma once

namespace tembra
{
bool wideLanesAvailable() noexcept;

// The widest lanes the FM banks' and the source architectures' kernels take:
// eight (AVX-512), four (AVX2) or one bank or copy at a time, the
// processor's widest unless limited (tests run the narrower paths on any
// processor through limitLaneWidth).
enum class LaneWidth
{
    one,
    four,
    eight
};
LaneWidth laneWidth() noexcept;
// Caps laneWidth at `widest` (never above the processor's); not while blocks render.
void limitLaneWidth(LaneWidth widest) noexcept;
} // namespace tembra
