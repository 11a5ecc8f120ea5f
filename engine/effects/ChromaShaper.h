// Spectrum shaper (type 38): a waveshaper with eight curves (modes 0, 1, 3-6:
// characteristic drive curves mode + 1; 2 "Cubic Drive"; 7 "Phase Fold"),
// optional 4x oversampling, a resonant state-variable filter of one to three
// stages before or after the shaper (low-pass, all-pass, high-pass,
// band-pass or notch) whose level is compensated over its Q, and a fixed dark
// low-pass at 6 kHz. The output is the wet signal.
#pragma once

#include "engine/effects/ChromaDriveShaping.h"
#include "engine/filters/OversamplingLowpass.h"

#include <array>
#include <cstdint>

namespace tembra
{
// [any] Level compensation (dB) of the shaper's filter at a Q (0.5..15) for a
// slope of 1..3 stages and a low-/high-pass or band-pass response: the
// filters' resonance correction read on the warped Q axis.
double spectrumShaperFilterGainAtQ(double q, int slope, bool bandPass) noexcept;

class SpectrumShaper
{
public:
    enum class FilterType : std::int32_t
    {
        lowPass = 0,
        allPass = 1,
        highPass = 2,
        bandPass = 3,
        notch = 4,
    };

    // [message] Rate clamped 8000..384000, the oversamplers for 4x, the dark low-pass; states cleared.
    void prepare(double newSampleRate) noexcept;
    // [audio] States, oversamplers and the previous inputs cleared.
    void reset() noexcept;
    // [audio] The mapped core controls and the record's mode and quality switch.
    void set(int newMode, const std::array<float, 32>& values, bool newQuality) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;
    // [audio] The filter alone (its stages in series, times the filter gain).
    void processFilter(float& left, float& right) noexcept;

    double filterLevel() const noexcept { return filterGain; }
    float outputLevel() const noexcept { return outputGain; }

private:
    struct Stage
    {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0;
        double ic1 = 0.0, ic2 = 0.0;
        // One step; returns the output of the type.
        double step(double x, FilterType type) noexcept;
        void clear() noexcept { ic1 = ic2 = 0.0; }
        void tune(double sampleRate, double cutoffHz, double damping) noexcept;
    };

    float shapeOne(int channel, float input) noexcept;

    // Settings
    double sampleRate = 48000.0;
    double filterGain = 1.0;
    float driveDb = 0.0f, outputGain = 1.0f;
    float driveInputGain = 1.0f; // the drive curves' input gain at driveDb
    std::int32_t mode = 0;
    FilterType filterType = FilterType::lowPass;
    std::int32_t slope = 1;
    bool filterEnable = false, postFilter = false, dark = false, quality = false, triangle = false;
    float cubicScale = 0.1f;
    spectrumDrive::Fold fold;
    // Audio state: stages [channel][stage], dark low-pass per channel
    std::array<std::array<Stage, 3>, 2> stages {};
    std::array<Stage, 2> darkLowpass {};
    std::array<OversamplingLowpass, 2> oversamplers;
    std::array<float, 2> previousInput {};
};
} // namespace tembra
