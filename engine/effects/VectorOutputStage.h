// Vector output stage (FX type 36, mode "Output Stage"): gain, mid/side width
// (times the record's width scale), mono bass (side high-passed at 24 dB per
// octave at the crossover) and a switchable 24 dB low cut.
#pragma once

#include <array>

namespace tembra
{
class VectorOutputStage
{
public:
    // [message] Rate and cleared states.
    void prepare(double sampleRate) noexcept;
    // [audio] All filter states to 0.
    void reset() noexcept;
    // [audio] Mapped controls: level dB, width %, mono bass, crossover Hz, low cut Hz, cut enable.
    void set(const std::array<float, 32>& controls) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // Written by the slot before set(): the record's width scale (0..4).
    float widthFactor = 1.0f;

    float gainValue() const noexcept { return gain; }
    float widthValue() const noexcept { return width; }

private:
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        std::array<float, 2> z1 {}, z2 {};
        void highPass(double rate, float frequencyHz) noexcept;
        float run(float x, int channel) noexcept;
    };

    double sampleRate = 48000.0;
    std::array<Section, 2> lowCut, side;
    float gain = 1.0f, width = 1.0f;
    bool monoBass = false, cutEnable = false;
};
} // namespace tembra
