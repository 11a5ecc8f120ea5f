// Spectrum vowel: four parallel band-pass resonators at vowel formants,
// interpolated with a raised-cosine fraction between five vowels, plus a dry
// path. Shift scales every formant frequency, sharpness narrows the bands
// (and raises their gain a little); the dry level is in dB (-120 removes it).
#pragma once

#include "engine/filters/ChromaFilterTables.h"

#include <array>
#include <complex>

namespace tembra
{
class SpectrumVowel
{
public:
    // The formant tables: [vowel][formant].
    static constexpr const auto& frequency_ = spectrumTables::vowelFrequency;
    static constexpr const auto& bandwidth_ = spectrumTables::vowelBandwidth;
    static constexpr const auto& levelDb_ = spectrumTables::vowelLevelDb;

    // Rate max(rate, 1000) (48000 when not finite); the next set recomputes; states cleared.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // [any] vowel 0..1 (non-finite: 0), shift 0.1..10 (1), sharpness 0.1..10 (1), level -120..0 dB (-120).
    void set(float vowel, float shift, float sharpness, float levelDb) noexcept;

    float process(float input) noexcept;

    // [any] Complex response at a frequency in Hz (no floor).
    std::complex<double> response(double frequencyHz) const noexcept;

    double dryLevel() const noexcept { return dry; }
    double formantFrequency(int k) const noexcept { return sections[static_cast<std::size_t>(k)].frequency; }

private:
    struct Section
    {
        double b0 = 0.0;
        double b2 = 0.0;
        double a1 = 0.0;
        double a2 = 0.0;
        double gain = 0.0;
        double s1 = 0.0;
        double s2 = 0.0;
        double frequency = 0.0;
    };

    std::array<Section, spectrumTables::formantCount> sections {};
    double sampleRate = 48000.0;
    double dry = 0.0;
    bool valid = false;
    double rememberedVowel = -1.0;
    double rememberedShift = -1.0;
    double rememberedSharpness = -1.0;
    double rememberedLevel = 1.0;
};
} // namespace tembra
