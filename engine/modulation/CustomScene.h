// The CUSTOM scene bank: eight lanes that either move one scene target
// between their four corner values as the XY point moves (applyCustomScene),
// or, when they carry a modulation target, act as bipolar modulation sources
// 49..56 for the matrices (evaluateCustomModulationLanes). Pure functions on
// fixed-size records.
#pragma once

#include "engine/modulation/HomeScene.h"

#include <array>

namespace tembra
{
struct SynthParameters;

// [any] Moves the lanes' targets in `out` (its present values are the lanes'
// base values) at the moved point (x, y) and bank amount 0..1. Pitch lanes use
// `manualWeights` when given (the point without motion). Relative controls
// move each target by the lane's distance from corner A.
template <class Target>
void applyCustomScene(Target& out, const HomePerformanceParameters& perf, float x, float y, float amount,
                      const std::array<float, 4>* manualWeights) noexcept;
template <>
void applyCustomScene(HomeSceneAudioState& out, const HomePerformanceParameters& perf, float x, float y, float amount,
                      const std::array<float, 4>* manualWeights) noexcept;
template <>
void applyCustomScene(SynthParameters& out, const HomePerformanceParameters& perf, float x, float y, float amount,
                      const std::array<float, 4>* manualWeights) noexcept;

// [any] Lane k's value as a modulation source (sources 49..56), in
// -depth..depth; 0 for a lane without a modulation target.
void evaluateCustomModulationLanes(const HomeSceneAudioState& state, float motionX, float motionY,
                                   std::array<float, 8>& values) noexcept;
// [any] The same into eight plain floats.
void evaluateCustomModulationLanes(const HomeSceneAudioState& state, float motionX, float motionY,
                                   float* values) noexcept;
} // namespace tembra
