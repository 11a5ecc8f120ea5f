// A source sample with a side channel added to a pair of stereo buses: the
// one step that the voice's per-sample unison sum and the oscillator's block
// form (addStereoSamples) share, so both give the same bits.
#pragma once

namespace tembra
{
// left += (mid + side) * leftGain, right += (mid - side) * rightGain.
[[gnu::always_inline]] inline void addMidSide(float mid, float side, float leftGain, float rightGain, float& left,
                                              float& right) noexcept
{
    left += (mid + side) * leftGain;
    right += (mid - side) * rightGain;
}
} // namespace tembra
