// Spectrum effect set (type 35): nine processors in one object, one of which
// runs per sample as the mode selects: 0 characteristic drive, 1 five-band
// contour equalizer, 2 diffusion tank, 3 up/down bands, 4 peak dynamics,
// 5 vowel network, 6 contour mixer (level only), 7 cycle folder, 8 bucket
// chorus. Every member is sized in prepare(), so a mode change never
// allocates. The output is the wet signal; the rack applies the slot's mix.
#pragma once

#include "engine/effects/BucketChorus.h"
#include "engine/effects/ContourEqualizer.h"
#include "engine/effects/DiffusionTank.h"
#include "engine/effects/PeakDynamics.h"
#include "engine/effects/ChromaDriveShaping.h"
#include "engine/effects/UpDownDynamics.h"
#include "engine/filters/OversamplingLowpass.h"
#include "engine/filters/VowelBankKernel.h"

#include <array>
#include <cstdint>

namespace tembra
{
class SpectrumEffectSet
{
public:
    enum class Mode : std::int32_t
    {
        characteristicDrive = 0,
        fiveBandEqualizer = 1,
        diffusionTank = 2,
        upDownBands = 3,
        peakDynamics = 4,
        vowelNetwork = 5,
        contourMixer = 6,
        cycleFolder = 7,
        bucketChorus = 8,
    };

    // [message] Sizes every member for the rate, then reset().
    void prepare(double newSampleRate);
    // [audio] Clears every member's state; settings stay.
    void reset() noexcept;
    // [audio] The mapped core controls of the mode; amountScale is the slot's
    // mix (it scales the bands' amount).
    void set(int newMode, const std::array<float, 32>& values, float amountScale, bool newQuality, bool topology,
             bool widthLaw) noexcept;
    // [audio] One stereo sample in place (sanitised input).
    void process(float& left, float& right) noexcept;

    // Gain reduction (dB) of the bands (mode 3) or the peak compressor (mode 4); 0 otherwise.
    float reductionDb() const noexcept;

    int currentMode() const noexcept { return mode; }
    float outputLevel() const noexcept { return outputGain; }
    const PeakDynamics& peak() const noexcept { return peakBlock; }
    const UpDownDynamics& bands() const noexcept { return upDownBands; }
    const BucketChorus& bucketChorus() const noexcept { return chorus; }
    std::size_t memoryBytes() const noexcept { return diffusionTank.memoryBytes() + chorus.memoryBytes(); }

private:
    float drive(int channel, float x) noexcept;

    // Settings
    double sampleRate = 48000.0;
    std::int32_t mode = 0;
    std::int32_t circuit = 3;
    float driveDb = 0.0f;
    float driveInputGain = 1.0f; // the characteristic drive's input gain at driveDb
    float outputGain = 1.0f;
    bool quality = false;
    spectrumDrive::Fold fold;
    // Members
    std::array<OversamplingLowpass, 2> oversamplers;
    std::array<float, 2> previousInput {};
    DiffusionTank diffusionTank;
    UpDownDynamics upDownBands;
    PeakDynamics peakBlock;
    ContourEqualizer equalizer;
    std::array<SpectrumVowel, 2> vowels;
    BucketChorus chorus;
};
} // namespace tembra
