// Pitch-following resonator every played sample passes through: a bank of
// resonant band-passes at the played frequency and its (optionally
// stretched) harmonics, blended with the dry sample by the mix.
//
// Two circuits: "Saved eight-band" (eight state-variable band-passes per
// channel at harmonics 1..8) and "Harmonic six-band" (six double-precision
// bands per channel at harmonics 1, 2, 3, 4, 6 and 8, weighted down with the
// harmonic number). At mix 0 the pair passes untouched and no state moves.
// Coefficients are recomputed only when the frequency, rate or a setting
// changes. Fixed size, no allocation.
#pragma once

#include <array>
#include <cstddef>

namespace tembra
{
class StateVariableFilter;

class ZadedSampleResonator
{
public:
    ZadedSampleResonator() noexcept;
    ZadedSampleResonator(const ZadedSampleResonator& other) noexcept;
    ZadedSampleResonator& operator=(const ZadedSampleResonator& other) noexcept;

    // [audio] Settings from the oscillator's record (percent and semitones;
    // non-finite values take the documented fallbacks). A model change resets.
    void setControls(float mixPercent, float coarseSemitones, float resonancePercent, float inharmonicityPercent,
                     bool sixBand) noexcept;
    // [audio] Clears the filter states; coefficients and settings stay.
    void reset() noexcept;
    // [audio] Filters one stereo pair in place.
    void process(float& left, float& right, double frequencyHz, double sampleRate) noexcept;

    float mix() const noexcept { return mix_; }
    bool sixBand() const noexcept { return sixBand_; }
    // [any] Band k (0..5 or 0..7) centre in Hz and its weight (1 for the eight-band circuit).
    double bandFrequency(int k) const noexcept { return bandHz_[static_cast<std::size_t>(k & 7)]; }
    double bandWeight(int k) const noexcept;

private:
    struct Band
    {
        double s1 = 0.0, s2 = 0.0, a1 = 1.0, a2 = 0.0, a3 = 0.0, weight = 0.0;
    };
    void recompute(double frequencyHz, double sampleRate) noexcept;
    float sixBandChannel(int channel, float x) noexcept;
    float eightBandChannel(int channel, float x) noexcept;

    std::array<std::array<Band, 6>, 2> bands_ {};
    // The eight-band circuit's 16 band-passes, built in place here so that the
    // many files that include this header do not compile the filter's; the
    // .cpp checks the size and alignment, and copies go through memcpy (the
    // filter is trivially copyable). Doubles rather than bytes, so that the
    // owners' code is not compiled as if this could alias anything.
    static constexpr std::size_t filterCount = 16, filterBytes = 48, filterAlignment = alignof(double);
    std::array<double, filterCount * filterBytes / sizeof(double)> filterStorage_;
    std::array<double, 8> bandHz_ {};
    bool sixBand_ = false;
    double lastSampleRate_ = 0.0;
    double lastFrequency_ = -1.0;
    float mix_ = 0.0f;
    float tuneSemitones_ = 0.0f;
    float resonance_ = 0.3f;
    float inharmonicity_ = 0.0f;
    float cachedTune_ = -100.0f, cachedResonance_ = -1.0f, cachedInharmonicity_ = -2.0f;
};
} // namespace tembra
