// Character filter: model 0, the clean state-variable pair and the kernels
// and switches that may take its place.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

bool CharacterFilter::vectorKernelRendersMode() const noexcept
{
    const int md = static_cast<int>(mode);
    switch (vectorKernel)
    {
        case 1:
        case 13: return md >= 0 && md <= 2;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: return md == 0;
        case 9:
        case 10:
        case 11:
        case 12: return true;
        case 14: return md == 0 || md == 1;
        default: return false;
    }
}

void CharacterFilter::setTappedCascade(bool flag) noexcept
{
    if (flag == tappedCascadeEnabled)
        return;
    tappedCascadeEnabled = flag;
    refreshRoute();
    tappedCascade.reset();
    raiseDeclick();
}

void CharacterFilter::setSteepSplit(bool enabled, float spread) noexcept
{
    if (spread == spread)
        steepSpread = spread;
    if (enabled == steepSplitEnabled)
        return;
    steepSplitEnabled = enabled;
    refreshRoute();
    steepSplit.reset();
    raiseDeclick();
}

void CharacterFilter::setPhaseBlend(bool flag) noexcept
{
    if (flag == phaseBlendEnabled)
        return;
    phaseBlendEnabled = flag;
    refreshRoute();
    phaseBlend.reset();
    raiseDeclick();
}

void CharacterFilter::setVectorKernel(int kernel) noexcept
{
    if (kernel == vectorKernel)
        return;
    vectorKernel = std::clamp(kernel, 0, 14);
    refreshRoute();
    clearVectorKernels();
}

void CharacterFilter::setVectorVowel(float position, float structure) noexcept
{
    if (position == position)
        vectorVowelPosition = clampFloat(position, 0.0f, 1.0f);
    if (structure == structure)
        vectorVowelStructure = clampFloat(structure, 0.0f, 1.0f);
}

void CharacterFilter::setSpectrumBiquad(bool enabled, float response) noexcept
{
    std::int32_t r = biquadResponse;
    if (isFiniteValue(response))
        r = static_cast<std::int32_t>(std::clamp(std::round(response), 0.0f, 3.0f));
    if (enabled != spectrumBiquadEnabled || r != biquadResponse)
        spectrumBiquad.reset();
    spectrumBiquadEnabled = enabled;
    biquadResponse = r;
    refreshRoute();
}

void CharacterFilter::setZadedHighpass(bool flag) noexcept
{
    if (flag == zadedHighpassEnabled)
        return;
    zadedHighpassEnabled = flag;
    refreshRoute();
    zadedHighpass.state1 = 0.0;
    zadedHighpass.state2 = 0.0;
    raiseDeclick();
}

float CharacterFilter::processClean(float d) noexcept
{
    if (mode == FilterMode::vowelMorph || mode == FilterMode::combPositive || mode == FilterMode::combNegative)
        return d;
    return cleanSections(d);
}

float CharacterFilter::runVectorKernel(float x, float drive) noexcept
{
    switch (vectorKernel)
    {
        case 1: return vectorState.process(x, drive);
        case 2:
        case 3:
        case 4:
        case 5: return vectorLadder.process(x, drive);
        case 6:
        case 7:
        case 8: return vectorCircuit.process(x, drive);
        case 9: return vectorRing.process(x, drive);
        case 10:
            if (drive != vectorFormantDrive)
            {
                vectorFormantDrive = drive;
                vectorFormantAmount = clampFloat(20.0f * std::log10(std::max(drive, 1.0f)) / 18.0f, 0.0f, 1.0f);
            }
            vectorFormants.set(vectorVowelPosition, vectorVowelStructure, resonance, vectorFormantAmount);
            return vectorFormants.process(x);
        case 11: return vectorMorph24.process(x, drive, lowHighBalance);
        case 12: return vectorShelf.process(x, drive, lowHighBalance);
        case 13: return vectorDiscrete.process(x, drive, lowHighBalance);
        default: return vectorOnePole.process(x, drive);
    }
}

float CharacterFilter::runModelZero(float x, float d, float drive) noexcept
{
    if (zadedHighpassEnabled && mode == FilterMode::highPass)
        return zadedHighpass.process(d);
    if (vectorKernel > 0 && vectorKernelRendersMode())
        return runVectorKernel(x, drive);
    if (steepSplitEnabled)
        return steepSplit.process(d);
    if (phaseBlendEnabled)
        return phaseBlend.process(d);
    if (tappedCascadeEnabled)
        return tappedCascade.process(d);
    if (spectrumBiquadEnabled)
        return spectrumBiquad.process(d);
    const float y = processClean(d);
    return resonanceCurve ? contourOutput(y) : y;
}
} // namespace tembra
