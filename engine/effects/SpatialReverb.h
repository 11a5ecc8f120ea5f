// Late-reverb network of the space reverb: a feedback delay network of 8 lines
// (16 with the quality switch) with a DC blocker and low cut, lattice input
// diffusers, modulated and glided line delays, two extra output taps per line,
// three-band decay (60 dB in DECAY seconds over each line and its all-passes),
// a pair of lattice all-passes in every feedback path, an optional antialiased
// tanh drive and a Hadamard (or, for Plate, Householder) mixing matrix.
//
// Expensive work (exp, pow, sin per line) runs every 32 samples; the line
// delays glide linearly to their new targets in between. While frozen the
// loop is lossless (unity gains, no modulation, no drive, no new input) and
// the tail holds. Inputs are the space type's 16 main controls and 24 details;
// output is wet only.
#pragma once

#include "engine/effects/FxDelayLine.h"
#include "engine/effects/FxSampleRules.h"

#include <array>

namespace tembra
{
class SpatialReverb
{
public:
    static constexpr int maxLines = 16;

    // [message] Sizes every line for the rate (already clamped by the caller), then reset().
    void prepare(double sampleRate);
    // [audio] Clears every line and state; the next sample recomputes and jumps to its targets.
    void reset() noexcept;
    // [audio] One stereo sample in place. `mode` is the space mode index (0 Room,
    // 2 Plate, 4 Cave, 5 Cosmic, 11 Distorted; anything else behaves like Hall).
    void process(float& left, float& right, const std::array<float, 16>& controls, int mode, bool quality,
                 const std::array<float, 24>& details) noexcept;

    std::size_t memoryBytes() const noexcept;
    // Inspection for tests.
    float lineDelay(int i) const noexcept { return lines.delay[static_cast<std::size_t>(i & 15)]; }
    float lineGainMid(int i) const noexcept { return lines.gainMid[static_cast<std::size_t>(i & 15)]; }

private:
    struct ModeConstants
    {
        float lengthFactor, g1Factor;
        int inputStages;
        float diffuserDelayFactor, modulationFactor, decayFactor, driveFactor;
        bool householder;
    };
    static const ModeConstants& modeConstants(int mode) noexcept;

    // The lines' states side by side, one array a field, so that a sample's
    // arithmetic runs across the lines in vector lanes.
    struct LineStates
    {
        alignas(16) std::array<float, maxLines> delay {}, delayStep {};
        alignas(16) std::array<float, maxLines> gainLow {}, gainMid {}, gainHigh {};
        alignas(16) std::array<float, maxLines> lowBand {}, highSplit {};
        std::array<double, maxLines> lfoPhase {};
        std::array<std::array<AdaaTanhMemory, 3>, maxLines> driveMemory {}; // line read, tap 1, tap 2
        // The undriven reads of the last sample (three rows of `undrivenLines`)
        // that the drive memories have still to follow; 0: they have.
        alignas(16) std::array<float, 3 * maxLines> undriven {};
        int undrivenLines = 0;
    };
    // The drive memories follow the undriven reads they were left behind on.
    void settleDriveMemories() noexcept;

    void recompute(const std::array<float, 16>& controls, const std::array<float, 24>& details, const ModeConstants& mc,
                   int n, bool quality, bool frozen) noexcept;
    float diffuse(int channel, float x, const ModeConstants& mc, float buildup) noexcept;
    template <bool Full = false>
    float readLine(int i, double delay, bool quality) const noexcept
    {
        const FxDelayLine& line = mainLines[static_cast<std::size_t>(i)];
        return quality ? line.readCubic<Full>(delay) : line.readLinear<Full>(delay);
    }
    // Every active main line written full and every all-pass past its tap since the last clear.
    bool linesWritten(int n) const noexcept;
    void clearUpperLines() noexcept;
    // The sample's lines, diffusers, mixing and output for `Lines` lines (16 with the quality switch).
    template <int Lines, bool Quality, bool Full>
    void runLines(float& left, float& right, const ModeConstants& mc, bool frozen, bool recomputed,
                  const std::array<float, 24>& details) noexcept;
    // runLines with the lines' reads planned, filtered and written back in
    // lanes, each lane the arithmetic of the line-by-line loop. `Full`: every
    // line is written (linesWritten()), so no tap checks its range.
    template <int Lines, bool Quality, bool Full>
    void runLinesInLanes(float& left, float& right, const ModeConstants& mc, bool frozen, bool recomputed,
                  const std::array<float, 24>& details) noexcept;

    // Settings
    double sampleRate = 48000.0;
    std::array<std::array<float, 6>, 2> diffuserLengths {};
    std::array<std::array<std::int32_t, 2>, maxLines> allpassLengths {};
    // Coefficients
    float dcCoefficient = 0.0f, lowCutCoefficient = 0.0f, lowCrossover = 0.0f, highCrossover = 0.0f;
    float g1 = 0.0f, c1 = 1.0f, g2 = 0.0f, c2 = 1.0f, g3 = 0.0f, c3 = 1.0f, drive = 1.0f;
    // Audio state
    std::array<FxDelayLine, maxLines> mainLines;
    std::array<std::array<FxDelayLine, 6>, 2> diffuserLines;
    std::array<std::array<FxDelayLine, 2>, maxLines> allpassPairs;
    LineStates lines;
    std::array<float, 2> dcState {}, lowCutState {};
    // The diffusers' reads (whole delay, fraction) for `diffuserStretch`; valid while it rests.
    std::array<std::array<std::int32_t, 6>, 2> diffuserIndex {};
    std::array<std::array<float, 6>, 2> diffuserFraction {};
    std::array<bool, 2> diffuserPlanned {};
    std::array<std::uint32_t, 2> diffuserStretch {};
    std::int32_t recomputeCountdown = 0;
    int activeLines = 0;
    bool firstRun = true;
    bool written = false; // linesWritten() held; stays so until a clear
};
} // namespace tembra
