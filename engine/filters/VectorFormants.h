// Vector formants: a vocal-tract filter over three controls (vowel,
// structure, resonance). At each point of a 9 x 3 x 4 grid its 48 kHz impulse
// response is stored as 24 early samples plus up to sixteen decaying modes
// (pole pairs, real poles or empty sections). Set interpolates the grid,
// resamples the early part into an FIR and turns the modes into two-pole
// sections at the running rate; process runs FIR and sections in parallel.
// One object holds the states of two channels with the same settings:
// processStereo runs both as the two lanes of a vector, each lane the
// arithmetic of process on its channel alone.
#pragma once

#include <array>
#include <complex>
#include <cstdint>

namespace tembra
{
class VectorFormants
{
public:
    static constexpr int vowelKnots = 9;
    static constexpr int structureKnots = 3;
    static constexpr int resonanceKnots = 4;
    static constexpr int earlyLength = 24;
    static constexpr int numSections = 16;
    static constexpr int maxTaps = 128;
    static constexpr double designRate = 48000.0;

    // Fields of a mode: frequency Hz, decay 1/s, residue A and B, weight
    // (2 pole pair, 1 real pole, 0 empty).
    enum Field
    {
        frequency = 0,
        decay = 1,
        residueA = 2,
        residueB = 3,
        weight = 4
    };
    using EarlyTable = std::array<std::array<std::array<std::array<double, earlyLength>, resonanceKnots>,
                                             structureKnots>, vowelKnots>;
    using PoleTable = std::array<std::array<std::array<std::array<std::array<double, 5>, numSections>,
                                                       resonanceKnots>, structureKnots>, vowelKnots>;
    static const EarlyTable early_;
    static const PoleTable poles_;

    // [any] Rate max(rate, 8000); clears states and delay line and forgets
    // the controls (the next set rebuilds for the new rate).
    void prepare(double newSampleRate) noexcept;
    void reset() noexcept;
    // [audio] Vowel and structure 0..1 (non-finite: 0.5), resonance 0..0.9
    // and drive 0..1 (non-finite: 0); rebuilds taps and sections when a
    // clamped control changed.
    void set(float vowel, float structure, float resonance, float drive) noexcept;
    // [audio] One sample of the first channel.
    float process(float input) noexcept;
    // [audio] One sample of each channel, bit for bit process on each alone.
    void processStereo(float& left, float& right) noexcept;
    // [any] Linear magnitude at the prepared rate (drive not included).
    double magnitude(double frequencyHz) const noexcept;

    int tapCount() const noexcept { return taps; }
    double tap(int i) const noexcept { return fir[static_cast<std::size_t>(i)][0]; }
    float driveGainValue() const noexcept { return driveGain; }

private:
    // A value per channel, side by side for the vector lanes.
    using Lanes = std::array<double, 2>;
    // A section's coefficients, each twice (-a2 as it multiplies), and its
    // states per channel.
    struct alignas(16) Section
    {
        Lanes b0 {}, b1 {}, a1 {}, negA2 {};
        Lanes s1 {}, s2 {};
    };

    float processChannel(std::size_t channel, float input) noexcept;

    double sampleRate = 48000.0;
    float lastVowel = -1.0f, lastStructure = -1.0f, lastResonance = -1.0f, lastDrive = -1.0f;
    float driveGain = 1.0f;
    // The taps, each twice.
    alignas(16) std::array<Lanes, maxTaps> fir {};
    std::int32_t taps = 0;
    // Each input is written twice, at writeIndex and maxTaps on, so that the
    // taps read one stretch without a wrap.
    alignas(16) std::array<Lanes, 2 * maxTaps> line {};
    std::int32_t writeIndex = 0;
    std::array<Section, numSections> sections {};
};
} // namespace tembra
