// Spring late network of the space reverb: one to three spring lines, each a
// delay closed through 24 short all-passes (1 to 11 samples) that disperse the
// frequencies into the chirp of a spring, with three-band decay, an optional
// antialiased drive and a panned stereo output. Wet only.
//
// The 72 dispersion stages use whole-sample memories addressed by one shared
// index (running modulo 2310, the least common multiple of the stage lengths),
// so no stage needs a write pointer. exp/pow work runs every 32 samples.
//
// Panning of the sounding springs (count c = SPRINGS): position
// p = 0 for c = 1, else 2i / (c - 1) - 1; left gain (1 - 0.75 p) / sqrt c,
// right gain (1 + 0.75 p) / sqrt c.
#pragma once

#include "engine/effects/FxDelayLine.h"

#include <array>

namespace tembra
{
class DispersiveSpring
{
public:
    static constexpr int springCount = 3;
    static constexpr int stageCount = 24;

    // [message] Sizes the spring lines for the rate and clears everything.
    void prepare(double sampleRate);
    // [audio] Clears lines, stage memories, filter and drive states and the countdown.
    void clear() noexcept;
    // [audio] One stereo sample in place; the space type's controls and details.
    void process(float& left, float& right, const std::array<float, 16>& controls, const std::array<float, 24>& details) noexcept;

    std::size_t memoryBytes() const noexcept;
    // Whole-sample delay of spring i after the last recompute.
    float springDelay(int i) const noexcept { return delays[static_cast<std::size_t>(i % springCount)]; }

private:
    void recompute(const std::array<float, 16>& p, const std::array<float, 24>& d) noexcept;

    // Settings
    float sampleRate = 48000.0f;
    // Coefficients
    float lowCrossover = 0.0f, highCrossover = 0.0f, lowCut = 0.0f, dc = 0.0f, drive = 1.0f;
    std::array<float, stageCount> stageCoefficient {};
    std::array<float, springCount> delays {}, gainLow {}, gainMid {}, gainHigh {};
    // Audio state
    std::array<FxDelayLine, springCount> springLines;
    std::array<std::array<std::array<float, 12>, stageCount>, springCount> dispersionStages {};
    std::array<float, springCount> lowState {}, highState {};
    std::array<double, springCount> driveMemory {};
    std::array<float, 2> dcState {}, lowCutState {};
    std::int32_t countdown = 0;
    std::int32_t stageIndex = 0;
};
} // namespace tembra
