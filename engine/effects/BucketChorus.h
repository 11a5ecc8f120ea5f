// Bucket chorus: a stereo chorus after a bucket-brigade delay. Each channel is
// high-passed twice (about 7 and 14 Hz), written into a 50 ms line, read back
// at a triangle-modulated delay around 3.28 ms through a 12-point Lagrange
// interpolator and low-passed by five sections that stand for the circuit's
// anti-imaging filters. The owner writes the four modulation settings before
// processing. Filters run in double precision.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tembra
{
class BucketChorus
{
public:
    static constexpr int interpolationRows = 512;
    static constexpr int interpolationPoints = 12;
    static constexpr double centreDelayMs = 3.2805872372880405;

    // [message] Rate clamped 8000..384000; lines of ceil(0.05 rate) + 32 zeros;
    // coefficients and the interpolation table; every state 0.
    void prepare(double sampleRate);
    // [audio] Lines and states cleared; settings stay.
    void reset() noexcept;
    // [audio] One stereo sample in place; a no-op before prepare().
    void process(float& left, float& right) noexcept;
    // [audio] Interpolated read of line `channel` delaySamples behind the newest
    // sample (clamped to 6..length - 8).
    double read(int channel, double delaySamples) const noexcept;

    int lineLength() const noexcept { return static_cast<int>(lines[0].size()); }
    const std::array<double, interpolationPoints>& tableRow(int row) const noexcept
    {
        return table[static_cast<std::size_t>(row)];
    }
    std::size_t memoryBytes() const noexcept { return (lines[0].capacity() + lines[1].capacity()) * sizeof(float); }

    // Modulation settings, written by the owner.
    double rateHz = 0.452;
    double depthMs = 0.3165;
    double rightOffset = 23.3 / 360.0;
    double phaseOffset = 0.0;

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        std::array<double, 2> s1 {}, s2 {};
    };
    struct HighPass
    {
        double previousInput = 0.0, previousFirst = 0.0, first = 0.0, second = 0.0;
    };

    // Settings
    double sampleRate = 48000.0;
    // Coefficients
    std::array<std::array<double, interpolationPoints>, interpolationRows + 1> table {};
    std::array<Section, 5> sections {};
    double hp1 = 0.0, hp2 = 0.0;
    // Audio state
    std::array<std::vector<float>, 2> lines;
    std::array<HighPass, 2> highPass {};
    double bucketPhase = 0.0;
    std::int32_t writeIndex = 0;
};
} // namespace tembra
