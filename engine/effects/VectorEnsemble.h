// Vector ensemble (FX type 53): up to seven modulated taps per channel on a
// high-passed copy of the input, blended with the input by an equal-power
// law, then the dimension stage (a stereo spread that waits for signal). The
// voices' phases start from stored values (detail values of the slot when
// "STORED INITIAL PHASES" is on, else the built-in set), so every run after a
// clear starts with the same motion; phases stay still until sound arrives.
#pragma once

#include "engine/effects/VectorStereoSpread.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tembra
{
class VectorEnsemble
{
public:
    static constexpr int phaseCount = 14; // voices 1..7 left, then 1..7 right
    static const std::array<double, phaseCount> initialPhases_;
    static const std::array<double, phaseCount> clocks_;

    // [message] Rate (non-finite -> 48000, 8000..384000), lines of ceil(0.024 x
    // rate) + 8 samples, the input high-pass, the dimension stage; cleared.
    void prepare(double sampleRate);
    // [audio] Lines, filter states, dimension stage cleared; phases back to the initial ones.
    void reset() noexcept;
    // [audio] Initial phases: built-in, or frac(d[i + 1] + 0.5) for the finite
    // stored values when `stored`. Takes effect at the next clear.
    void setInitialPhaseState(bool stored, const std::array<float, 24>& details) noexcept;
    // [audio] The reference-dimension switch (the dimension waits for signal too).
    void setReferenceDimension(bool on) noexcept;
    // [audio] Mapped controls: voices, rate %, detune %, ensemble mix %, dimension size %, dimension mix %.
    void set(const std::array<float, 32>& controls) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // Inspection (tests).
    int voices() const noexcept { return voiceCount; }
    double currentPhase(int i) const noexcept { return phases[static_cast<std::size_t>(i) % phaseCount]; }
    double initialPhase(int i) const noexcept { return initial[static_cast<std::size_t>(i) % phaseCount]; }
    float ensembleMix() const noexcept { return mix; }
    float dimensionMix() const noexcept { return dimensionAmount; }
    double depthSeconds() const noexcept { return depth; }
    const VectorStereoSpread& dimensionStage() const noexcept { return dimension; }
    std::size_t memoryBytes() const noexcept
    {
        return (lines[0].capacity() + lines[1].capacity()) * sizeof(float) + dimension.memoryBytes();
    }

private:
    std::array<std::vector<float>, 2> lines;
    std::uint64_t writePosition = 0;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    std::array<float, 2> z1 {}, z2 {};
    VectorStereoSpread dimension;
    double sampleRate = 48000.0;
    std::array<double, phaseCount> initial = initialPhases_;
    std::array<double, phaseCount> phases = initialPhases_;
    double increment = 0.0, depth = 0.0;
    float mix = 0.0f, dimensionAmount = 0.0f;
    int voiceCount = 4;
    bool signalSeen = false;
    bool referenceDimension = false;
};
} // namespace tembra
