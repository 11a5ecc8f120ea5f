// Vector phase (FX type 39): eight first-order allpass stages per channel in
// four pairs spread around one frequency, with feedback of the last output;
// "Inverse Phase" negates the output. Mixed with the dry signal by the rack
// it gives the notches of a phaser (or peaks where they were, inverted).
#pragma once

#include <array>

namespace tembra
{
class VectorPhase
{
public:
    static constexpr int stageCount = 8;

    // [message] Rate (8000..384000) and cleared states.
    void prepare(double sampleRate) noexcept;
    // [audio] Stage states and previous outputs to 0.
    void reset() noexcept;
    // [audio] Frequency Hz, spread %, feedback %, invert.
    void set(float frequencyHz, float spreadPercent, float feedbackPercent, bool invert) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // [any] The centre frequency law: 1.0534 f^0.98268, 20 Hz to 10001.146 Hz.
    static double centreHz(float frequencyHz) noexcept;

    double coefficient(int stage) const noexcept { return coefficients[static_cast<std::size_t>(stage) % stageCount]; }
    double feedbackGain() const noexcept { return feedback; }
    double polarityValue() const noexcept { return polarity; }

private:
    double sampleRate = 48000.0, feedback = 0.0, polarity = 1.0;
    std::array<double, stageCount> coefficients {};
    std::array<std::array<double, stageCount>, 2> states {};
    std::array<double, 2> previous {};
};
} // namespace tembra
