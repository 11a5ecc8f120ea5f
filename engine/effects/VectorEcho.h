// Vector echo (FX type 45): two lines of up to 16 s with a band-pass in each
// line's read, three routings (stereo, bounce, serial) and free (ms) or
// clock-locked (quarter notes at the tempo, power-of-two beats) times with
// offset factors per side.
//
// The first part of each line is the slot's history memory (handed over in
// prepare); only the remainder is the echo's own heap memory. The slot calls
// prepare() again whenever it re-sizes its history, so the borrowed pointers
// never outlive the memory they point into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tembra
{
class VectorEcho
{
public:
    enum class Routing : int
    {
        stereo = 0,
        bounce = 1,
        serial = 2,
    };

    VectorEcho() = default;
    // The lines may borrow another object's memory: a copy would share it.
    VectorEcho(const VectorEcho&) = delete;
    VectorEcho& operator=(const VectorEcho&) = delete;
    VectorEcho(VectorEcho&&) noexcept = default;
    VectorEcho& operator=(VectorEcho&&) noexcept = default;

    // [message] Rate (non-finite -> 48000, 8000..384000), line length
    // ceil(16 x rate) + 8; the first min(length, externalLength) samples of each
    // line lie in the external memory (when both pointers are given). Clears
    // positions and filter states; the memory itself is hidden by the fill count.
    void prepare(double sampleRate, float* externalLeft, float* externalRight, int externalLength);
    // [audio] Write position, fill count and filter states to 0.
    void reset() noexcept;
    // [audio] Mapped controls, mode 0..5 (routing = mode / 2, odd = clock) and tempo.
    void set(const std::array<float, 32>& controls, int mode, double tempoBpm) noexcept;
    // [audio] One stereo sample in place; the pair becomes the wet echo.
    void process(float& left, float& right) noexcept;
    // [audio] The delayed sample of one line (0 before it was written).
    float read(int channel) const noexcept;

    // Inspection (tests).
    int lineLength() const noexcept { return length; }
    int externalSamples() const noexcept { return externalCount; }
    double delaySamples(int channel) const noexcept { return delay[static_cast<std::size_t>(channel & 1)]; }
    float feedbackGain() const noexcept { return feedback; }
    Routing routing() const noexcept { return route; }
    double bandpassB0() const noexcept { return b0; }
    std::size_t memoryBytes() const noexcept { return (own[0].capacity() + own[1].capacity()) * sizeof(float); }

private:
    float& sample(int channel, int index) noexcept;
    float sample(int channel, int index) const noexcept;
    float bandpass(int channel, float x) noexcept;

    std::array<float*, 2> external {nullptr, nullptr};
    int externalCount = 0;
    std::array<std::vector<float>, 2> own;
    std::int32_t length = 0;
    std::int32_t writePosition = 0;
    std::int32_t fill = 0;
    double sampleRate = 48000.0;
    std::array<double, 2> delay {1.0, 1.0};
    double b0 = 0.0, a1 = 0.0, a2 = 0.0;
    std::array<double, 2> s1 {}, s2 {};
    Routing route = Routing::stereo;
    float feedback = 0.0f;
};
} // namespace tembra
