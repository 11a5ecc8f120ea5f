// A block run of a source with a side channel (the Overtone engine's stereo
// renderers: the partial structure, the struck body, the independent
// partials) for the voice's block path.
#pragma once

#include "engine/oscillators/Oscillator.h"

namespace tembra
{
// [audio] n samples of osc.processSample(position, phaseModulation, warpMode, warpAmount, 0, OscWarpMode::off,
// 0, false), equal bit for bit in output and state: the mid samples into mid, each sample's secondOutput
// into side. The Spectrum core's struck body and independent partials go straight to their renderer;
// other sources sample by sample. n <= 0 renders nothing.
void renderStereoOvertone(Oscillator& osc, float position, double phaseModulation, OscWarpMode warpMode,
                          float warpAmount, float* mid, float* side, int n) noexcept;

// [audio] The voice's sum of a run of one copy: left[j] += (mid + side) * leftGain and right[j] +=
// (mid - side) * rightGain, leaving both as they are at the samples where mid and side are both 0.
void addMidSideRun(const float* mid, const float* side, float leftGain, float rightGain, float* left, float* right,
                   int n) noexcept;
} // namespace tembra
