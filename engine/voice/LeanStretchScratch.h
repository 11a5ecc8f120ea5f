// A lean stretch's work rows (Voice::renderLeanStretch) and two voices'
// serial router blocks, kept off the audio thread's stack, which hosts may
// make small. The engine owns one that its voices share (they render one at
// a time and a stretch leaves nothing here that another reads); a voice built
// alone owns its own. Written before read.
#pragma once

#include "engine/voice/Voice.h"

#include <array>

namespace tembra
{
struct LeanStretchScratch
{
    static constexpr int length = Voice::maxStretchSamples;
    static constexpr int slots = Voice::oscillatorCount;
    // Frame floats a stretch's routes evaluated ahead may reach.
    static constexpr int maxRunFields = 10;
    using Row = std::array<float, length>;

    Row envelope, noise, sub, outputLevels, cloudAmounts;
    std::array<Row, slots> glidingScales, samplePositions;
    Row subLevels, subFactors, noiseLevels, noiseFactors, fmAmounts, ringScales;
    std::array<bool, length> subHeardAt;
    std::array<Row, 6> routeGainRuns, sums;
    std::array<std::array<Row, 2>, slots> buses; // rendering slots only
    Row filteredLeft, filteredRight;
    float modulators[Voice::maxUnisonVoices][length]; // OSC 2's copies, one row each
    float carriers[Voice::maxUnisonVoices][length];   // OSC 1's copies, one row each
    float shaped[length];                             // a copy of a sculpted slot outside the pair
    float overtoneSides[length];                      // a stereo Overtone copy's side samples
    std::array<Row, maxRunFields> fieldRows;
    // Two voices' serial router blocks (Voice::processFilterRouterPair).
    std::array<FilterGroupScratch::RouterBlockRoom, 2> routerBlocks;
};
} // namespace tembra
