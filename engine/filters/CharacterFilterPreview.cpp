/*
 * Passes each setting and each sample unchanged to one CharacterFilter held by pointer. Nothing is
 * stored, clamped or reordered on the way, so the order of prepare, the setters and processSample
 * is the caller's to keep. The filter's full definition is needed in this translation unit for
 * making it, destroying it and calling it.
 */
#include "engine/filters/CharacterFilterPreview.h"

#include "engine/filters/CharacterFilter.h"

namespace tembra
{
// The header writes the constant as a literal because it sees CharacterFilter only as a forward
// declaration. This check ties the two, so changing one alone stops the build.
static_assert(CharacterFilterPreview::maxAllpassStages == CharacterFilter::maxAllpassStages);

// The filter is made with the object and the pointer is not replaced afterwards, so the forwarding
// calls use it without a null test.
CharacterFilterPreview::CharacterFilterPreview() : filter(std::make_unique<CharacterFilter>()) {}
// Defaulted here because unique_ptr's deleter needs the complete CharacterFilter; in the header,
// where the type is incomplete, it would not compile.
CharacterFilterPreview::~CharacterFilterPreview() = default;

// The one forwarding call that is not noexcept: an exception from the filter's prepare reaches the
// caller, while one escaping a setter would end in std::terminate.
void CharacterFilterPreview::prepare(double sampleRate, double referenceRate) { filter->prepare(sampleRate, referenceRate); }
void CharacterFilterPreview::setVectorVowel(float position, float structure) noexcept { filter->setVectorVowel(position, structure); }
void CharacterFilterPreview::setVectorKernel(int kernel) noexcept { filter->setVectorKernel(kernel); }
void CharacterFilterPreview::setResonanceCurve(bool flag) noexcept { filter->setResonanceCurve(flag); }
void CharacterFilterPreview::setCoupledLoop(bool enabled) noexcept { filter->setCoupledLoop(enabled); }
void CharacterFilterPreview::setCoupledLoopDrive(float amount) noexcept { filter->setCoupledLoopDrive(amount); }
void CharacterFilterPreview::setPhaseNetwork(bool enabled, int delaySamples) noexcept { filter->setPhaseNetwork(enabled, delaySamples); }
void CharacterFilterPreview::setCombFeedforward(bool flag) noexcept { filter->setCombFeedforward(flag); }
void CharacterFilterPreview::setPhaseFeedback(float value) noexcept { filter->setPhaseFeedback(value); }
void CharacterFilterPreview::setAllpassStages(int stages) noexcept { filter->setAllpassStages(stages); }
void CharacterFilterPreview::setLowHighBalance(float value) noexcept { filter->setLowHighBalance(value); }
void CharacterFilterPreview::setModel(FilterModel model) noexcept { filter->setModel(model); }
void CharacterFilterPreview::setCombLoopToneHz(float hz) noexcept { filter->setCombLoopToneHz(hz); }
void CharacterFilterPreview::setCircuitParameters(const FilterCircuitParameters& parameters) noexcept
{
    filter->setCircuitParameters(parameters);
}
void CharacterFilterPreview::setMode(FilterMode mode) noexcept { filter->setMode(mode); }
void CharacterFilterPreview::setSlope24(bool flag) noexcept { filter->setSlope24(flag); }
void CharacterFilterPreview::setSpectrumVowelEnabled(bool flag) noexcept { filter->setSpectrumVowelEnabled(flag); }
void CharacterFilterPreview::setSpectrumVowel(float vowel, float shift, float sharpness, float levelDb) noexcept
{
    filter->setSpectrumVowel(vowel, shift, sharpness, levelDb);
}
// An array parameter is a plain pointer in C++, so the compiler does not check the size six; the
// caller must pass that many values.
void CharacterFilterPreview::setSpectrumComb(const float controls[6]) noexcept { filter->setSpectrumComb(controls); }
void CharacterFilterPreview::setZadedReverb(const float controls[3]) noexcept { filter->setZadedReverb(controls); }
void CharacterFilterPreview::setSpectrumBiquad(bool enabled, float response) noexcept { filter->setSpectrumBiquad(enabled, response); }
void CharacterFilterPreview::setZadedHighpass(bool flag) noexcept { filter->setZadedHighpass(flag); }
void CharacterFilterPreview::setLadderCircuit(bool flag) noexcept { filter->setLadderCircuit(flag); }
void CharacterFilterPreview::setTappedCascade(bool flag) noexcept { filter->setTappedCascade(flag); }
void CharacterFilterPreview::setSteepSplit(bool enabled, float spread) noexcept { filter->setSteepSplit(enabled, spread); }
void CharacterFilterPreview::setPhaseBlend(bool flag) noexcept { filter->setPhaseBlend(flag); }
void CharacterFilterPreview::setFormantParameters(int vowelA, int vowelB, float morph, float shiftSemitones) noexcept
{
    filter->setFormantParameters(vowelA, vowelB, morph, shiftSemitones);
}
void CharacterFilterPreview::setCutoffAndResonance(float cutoff, float resonance) noexcept
{
    filter->setCutoffAndResonance(cutoff, resonance);
}
float CharacterFilterPreview::processSample(float input, float drive, DriveStyle style) noexcept
{
    return filter->processSample(input, drive, style);
}
} // namespace tembra
