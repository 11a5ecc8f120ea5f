// Vector comb bank: eight comb lines tuned to inharmonic multiples of one
// period (0.81 to 1.17 x rate / frequency), each with a coloured loop filter
// and a feedback gain fitted so that the resonance rings alike at every
// length; the lines' outputs are summed with length-dependent gains.
// Lines are powers of two long (index masks), sized in prepare() for the
// lowest note (8.1758 Hz) with 18 % headroom.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tembra
{
class VectorCombBank
{
public:
    static constexpr int lineCount = 8;

    // [message] Rate (clamped 8000..384000), lines allocated and zeroed,
    // cached settings forgotten, states cleared.
    void prepare(double sampleRate);
    // [audio] Loop states, write index and fill count to 0 (old memory hidden).
    void reset() noexcept;
    // [audio] Frequency (8.1758 Hz..0.44 fs), resonance, colour and drive (0..1);
    // nothing is recomputed when all four repeat.
    void set(float frequencyHz, float resonance, float colour, float drive) noexcept;
    // [audio] One sample; 0 before prepare.
    float process(float x) noexcept;

    // Inspection (tests).
    int lineStorage() const noexcept { return mask + 1; }
    int lineLength(int line) const noexcept { return lines[static_cast<std::size_t>(line) % lineCount].length; }
    float feedbackGain(int line) const noexcept { return lines[static_cast<std::size_t>(line) % lineCount].feedback; }
    float outputGain(int line) const noexcept { return lines[static_cast<std::size_t>(line) % lineCount].output; }
    std::size_t memoryBytes() const noexcept;

private:
    struct Line
    {
        std::vector<float> memory;
        std::int32_t length = 2;
        float output = 0.0f, feedback = 0.0f;
        float e1 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    std::array<Line, lineCount> lines;
    double rate = 48000.0;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0, fill = 0;
    float cachedFrequency = -1.0f, cachedResonance = -1.0f, cachedColour = -1.0f, cachedDrive = -1.0f;
    float driveGain = 1.0f;
    float c0 = 1.0f, c1 = -0.99f, c2 = 0.99f, c3 = 0.0f;
};
} // namespace tembra
