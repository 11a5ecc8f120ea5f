// A character filter for measuring its response off the audio thread: the
// engine's own filter (the same code and values a voice plays), behind a
// header that carries only the settings' types, so the editor's pictures do
// not compile the filter kernels. Message thread only (it allocates once,
// when made).
#pragma once

#include "engine/filters/FilterCircuitParameters.h"
#include "engine/filters/FilterMode.h"
#include "engine/filters/FilterModel.h"

#include <memory>

namespace tembra
{
class CharacterFilter;

class CharacterFilterPreview
{
public:
    static constexpr int maxAllpassStages = 128;

    CharacterFilterPreview();
    ~CharacterFilterPreview();
    CharacterFilterPreview(const CharacterFilterPreview&) = delete;
    CharacterFilterPreview& operator=(const CharacterFilterPreview&) = delete;

    // The filter's own calls (see CharacterFilter.h, which says their order).
    void prepare(double sampleRate, double referenceRate);
    void setVectorVowel(float position, float structure) noexcept;
    void setVectorKernel(int kernel) noexcept;
    void setResonanceCurve(bool flag) noexcept;
    void setCoupledLoop(bool enabled) noexcept;
    void setCoupledLoopDrive(float amount) noexcept;
    void setPhaseNetwork(bool enabled, int delaySamples) noexcept;
    void setCombFeedforward(bool flag) noexcept;
    void setPhaseFeedback(float value) noexcept;
    void setAllpassStages(int stages) noexcept;
    void setLowHighBalance(float value) noexcept;
    void setModel(FilterModel model) noexcept;
    void setCombLoopToneHz(float hz) noexcept;
    void setCircuitParameters(const FilterCircuitParameters& parameters) noexcept;
    void setMode(FilterMode mode) noexcept;
    void setSlope24(bool flag) noexcept;
    void setSpectrumVowelEnabled(bool flag) noexcept;
    void setSpectrumVowel(float vowel, float shift, float sharpness, float levelDb) noexcept;
    void setSpectrumComb(const float controls[6]) noexcept;
    void setZadedReverb(const float controls[3]) noexcept;
    void setSpectrumBiquad(bool enabled, float response) noexcept;
    void setZadedHighpass(bool flag) noexcept;
    void setLadderCircuit(bool flag) noexcept;
    void setTappedCascade(bool flag) noexcept;
    void setSteepSplit(bool enabled, float spread) noexcept;
    void setPhaseBlend(bool flag) noexcept;
    void setFormantParameters(int vowelA, int vowelB, float morph, float shiftSemitones) noexcept;
    void setCutoffAndResonance(float cutoff, float resonance) noexcept;
    float processSample(float input, float drive, DriveStyle style) noexcept;

private:
    std::unique_ptr<CharacterFilter> filter;
};
} // namespace tembra
