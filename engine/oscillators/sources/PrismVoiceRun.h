// Internal to the Prism block renderer (PrismVoices.cpp) and its lanes
// (PrismVoiceLanes.cpp): what a run's voices read, made in sample order,
// and the table rows they read.
#pragma once

#include "engine/oscillators/SourceShape.h"
#include "engine/oscillators/WavetableBank.h"

namespace tembra::prismVoices
{
constexpr int run = 64;
constexpr int voices = 3;
constexpr int levels = WavetableBank::mipLevelCount;

struct RunValues
{
    alignas(32) double phases[voices][run]; // each voice's phase before the cross modulation
    alignas(32) double steps[voices][run];  // each voice's increment, as the basic wave takes it
    alignas(32) double cross[run];
    alignas(32) double fades[run];
    alignas(32) float coefficients[run]; // the low pass's coefficient at the sample
    alignas(32) int levels[run];         // the frames' mip level at the sample
    alignas(32) float amounts[run];      // the basic wave's amount (the table position) at the sample
    // A position moving per sample: the frames' rows at the sample's pair
    // and level, their blend, and whether the two frames differ.
    const float* frameRowA[run];
    const float* frameRowB[run];
    alignas(32) float fractions[run];
    bool framePairs[run];
};

// The triangle's factory rows and the frame pair's rows at every level.
struct Rows
{
    const float* triangle[levels];
    const float* frameA[levels];
    const float* frameB[levels];
    float fraction = 0.0f;
    bool blend = false;  // the pair's two frames differ
    bool frames = false; // the frames sound (a bank with frames and a blend above 0)
    bool moving = false; // the frames' rows per sample (RunValues::frameRowA, B)
};

// The values of a run that wait on no sample before them, four samples at
// a time in lanes (AVX2): from each sample's clamped increment, third
// phase and the undivided steps of voices 1 and 2 (in steps[1], steps[2] on
// the way in), the fade, the cross modulation and the three voices' steps,
// each lane the scalar steps: the samples done (a multiple of four).
int valuesFour(RunValues& values, const double* increments, double P2, int m) noexcept;

// The voices of a run into mix, four samples at a time in lanes (AVX2),
// each lane the scalar steps at its sample's amount and frames: the samples
// done (a multiple of four, the rest for the scalar steps).
int voicesFour(const RunValues& values, const Rows& rows, SourceShape shape, double blend, double* mix,
               int m) noexcept;
} // namespace tembra::prismVoices
