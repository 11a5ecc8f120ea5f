// Band vocoder (type 56): a filter bank of 4 to 40 bands. Each band-pass of
// the modulator drives the level of the matching band-pass of the carrier
// (the slot's input), whose own envelope is divided out first (per band, or
// broadband with carrier enhance off); a high-pass part of the modulator
// (sibilance) can be added back. The modulator is the carrier itself or one
// of the voices' two auxiliary stereo sends. Modes: 0 Modern, 1 Vintage
// (4 ms modulator attack), 2 Dirty (soft-clipped carrier bands).
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
class BandVocoder
{
public:
    static constexpr int maxBands = 40;
    using AuxInput = std::array<std::array<float, 2>, 2>; // [Aux 1, Aux 2][left, right]

    enum class Mode : std::int32_t
    {
        modern = 0,
        vintage = 1,
        dirty = 2,
    };

    // [message] Rate at least 8000; bands cleared, settings forgotten.
    void prepare(double newSampleRate) noexcept;
    // [audio] As prepare() without changing the rate: the next set() recomputes everything.
    void reset() noexcept;
    // [audio] Mapped controls 1 to 11 (bandwidth %, formant st, decay ms, tilt %,
    // gate %, sibilance %, bands, low bound Hz, high bound Hz, carrier enhance,
    // modulator) and the mode.
    void set(const std::array<float, 32>& controls, int newMode) noexcept;
    // [audio] Replaces the carrier pair by the vocoder output. Auxiliary samples
    // that are not finite count as 0 and the rest are clamped to +-32, like the
    // carrier, so one bad sample cannot poison the band states.
    void process(float& left, float& right, const AuxInput& aux) noexcept;

    int bandCount() const noexcept { return bands; }
    float bandLevel(int band) const noexcept { return bandStates[static_cast<std::size_t>(band)].level; }
    double bandCentreHz(int band) const noexcept;
    int modulatorSource() const noexcept { return source; }

private:
    struct Band
    {
        double ma1 = 0.0, ma2 = 0.0, ma3 = 0.0, mk = 0.0;
        double ca1 = 0.0, ca2 = 0.0, ca3 = 0.0, ck = 0.0;
        // [s1, s2][modulator left, modulator right, carrier left, carrier right]:
        // the left and right states of a filter side by side for two-lane steps.
        alignas(16) std::array<std::array<double, 4>, 2> states {};
        // modulator left, modulator right, carrier left, carrier right
        std::array<float, 4> envelopes {};
        float level = 1.0f;
    };

    void clearBands() noexcept;
    void computeBands(const std::array<float, 32>& c) noexcept;
    // Whether every band's modulator filters have the carrier filters' bits
    // (coefficients and states) while the carrier is the modulator.
    bool filtersAgreeNow() const noexcept;
    template <bool shared>
    void runBands(const float (&modulator)[2], const float (&carrier)[2], double (&sum)[2]) noexcept;

    // Settings
    double sampleRate = 48000.0;
    std::array<Band, maxBands> bandStates {};
    std::array<float, 32> cached {};
    std::array<float, 2> broadband {};
    std::array<float, 2> sibilanceState {};
    std::int32_t source = 0;
    std::int32_t bands = 20;
    std::int32_t mode = -1;
    float attack = 0.0f, release = 0.0f, carrierCoefficient = 0.0f, sibilanceCoefficient = 0.0f;
    float gateThreshold = 0.0f, sibilanceGain = 0.0f, makeup = 1.0f;
    bool carrierEnhance = true;
    // While true only the modulator filters run: the carrier filters would
    // compute the same bits. Their states are copied over when it ends.
    bool filtersAgree = false;
    // For inspection: lowest edge and span in octaves of the last band layout.
    double lowEdge = 20.0, spanOctaves = 1.0;
};
} // namespace tembra
