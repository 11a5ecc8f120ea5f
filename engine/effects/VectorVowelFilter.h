// Vector vowel filter: a short FIR "early" part and five resonators whose
// coefficients are interpolated trilinearly over a grid of 9 vowel points x
// 3 structure points x 4 resonance points. The grid tables are described at
// 48 kHz (FIR taps and formant frequency / decay / numerator terms) and
// rescaled to the running rate when set() designs.
#pragma once

#include <array>
#include <cstddef>

namespace tembra
{
class VectorVowelFilter
{
public:
    static constexpr int vowelPoints = 9;
    static constexpr int structurePoints = 3;
    static constexpr int resonancePoints = 4;
    static constexpr int gridPoints = vowelPoints * structurePoints * resonancePoints;
    static constexpr int earlyTaps = 24;
    static constexpr int resonators = 5;
    static constexpr int maxTaps = 128;

    using EarlyTable = std::array<float, static_cast<std::size_t>(gridPoints) * earlyTaps>;
    using PoleTable = std::array<float, static_cast<std::size_t>(gridPoints) * resonators * 4>;

    // [any] The grid tables (built once, thread-safe; read-only afterwards).
    // Index of a grid point: (vowel x 3 + structure) x 4 + resonance.
    static const EarlyTable& earlyZeros() noexcept;
    // Per grid point and resonator: frequency Hz, decay, g, h.
    static const PoleTable& poles() noexcept;

    // [any] Rate (non-finite -> 48000, at least 8000); settings forgotten, states cleared.
    void prepare(double sampleRate) noexcept;
    // [audio] Resonator states, FIR history and ring position to 0.
    void reset() noexcept;
    // [audio] Vowel, structure, drive 0..1, resonance 0..0.9; designs only on change.
    void set(float vowel, float structure, float resonance, float drive) noexcept;
    // [audio] One sample.
    float process(float x) noexcept;

    // Inspection (tests).
    int tapCount() const noexcept { return taps; }
    double tap(int i) const noexcept { return fir[static_cast<std::size_t>(i) % maxTaps]; }
    double resonatorB0(int k) const noexcept { return sections[static_cast<std::size_t>(k) % resonators].b0; }
    double resonatorA2(int k) const noexcept { return sections[static_cast<std::size_t>(k) % resonators].a2; }

private:
    struct Resonator
    {
        double b0 = 0.0, b1 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    std::array<Resonator, resonators> sections {};
    std::array<double, maxTaps> fir {};
    std::array<double, maxTaps> history {};
    int position = 0;
    int taps = 24;
    double rate = 48000.0;
    float cachedVowel = -1.0f, cachedStructure = -1.0f, cachedResonance = -1.0f, cachedDrive = -1.0f;
    float driveGain = 1.0f;
};
} // namespace tembra
