// Character filter: model 0, the clean state-variable pair and the kernels
// and switches that may take its place.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

// Renders one sample of model 0 by trying its alternatives in a fixed order, with the clean
// state-variable sections as the last resort. The setters store a switch, refresh the cached route
// that block processing relies on, and clear the state of the path concerned, so that it does not
// resume with old contents. A vector kernel is used only for modes it can render; in other modes
// the later alternatives get their turn.
bool CharacterFilter::vectorKernelRendersMode() const noexcept
{
    const int md = static_cast<int>(mode);
    using K = VectorFilterKernel;
    switch (vectorKernel)
    {
        case K::stateVariable:
        case K::discrete: return md >= 0 && md <= 2;
        case K::ladder1:
        case K::ladder2:
        case K::ladder3:
        case K::ladder4:
        case K::circuitA:
        case K::circuitB:
        case K::circuitC: return md == 0;
        case K::ring:
        case K::formants:
        case K::morph24:
        case K::shelf: return true;
        case K::onePole: return md == 0 || md == 1;
        case K::off: return false;
    }
    // Reached only by a value outside the listed kernels, which then counts as rendering nothing.
    return false;
}

void CharacterFilter::setTappedCascade(bool flag) noexcept
{
    if (flag == tappedCascadeEnabled)
        return;
    tappedCascadeEnabled = flag;
    // Must follow the assignment, because the route is worked out from the stored switches.
    refreshRoute();
    tappedCascade.reset();
    raiseDeclick();
}

void CharacterFilter::setSteepSplit(bool enabled, float spread) noexcept
{
    // A NaN fails this comparison and keeps the previous spread. The spread is stored even when
    // the switch is unchanged, without a reset.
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
    vectorKernel = vectorFilterKernel(kernel);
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
    // Compared before the new values are stored, so repeated identical calls do not disturb the
    // running state.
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
    // These modes have no state-variable response here. refreshRoute excludes the same three, and
    // the two lists must agree.
    if (mode == FilterMode::vowelMorph || mode == FilterMode::combPositive || mode == FilterMode::combNegative)
        return d;
    return cleanSections(d);
}

float CharacterFilter::runVectorKernel(float x, float drive) noexcept
{
    using K = VectorFilterKernel;
    switch (vectorKernel)
    {
        case K::stateVariable: return vectorState.process(x, drive);
        case K::ladder1:
        case K::ladder2:
        case K::ladder3:
        case K::ladder4: return vectorLadder.process(x, drive);
        case K::circuitA:
        case K::circuitB:
        case K::circuitC: return vectorCircuit.process(x, drive);
        case K::ring: return vectorRing.process(x, drive);
        case K::formants:
            // The logarithm is recomputed only when the drive changes. The amount rises from 0 at
            // drive 1 to 1 at 18 dB: drive 2 is about 6.02 dB and gives 0.33.
            if (drive != vectorFormantDrive)
            {
                vectorFormantDrive = drive;
                vectorFormantAmount = clampFloat(20.0f * std::log10(std::max(drive, 1.0f)) / 18.0f, 0.0f, 1.0f);
            }
            vectorFormants.set(vectorVowelPosition, vectorVowelStructure, resonance, vectorFormantAmount);
            return vectorFormants.process(x);
        case K::morph24: return vectorMorph24.process(x, drive, lowHighBalance);
        case K::shelf: return vectorShelf.process(x, drive, lowHighBalance);
        case K::discrete: return vectorDiscrete.process(x, drive, lowHighBalance);
        case K::off:
        case K::onePole: break;
    }
    return vectorOnePole.process(x, drive);
}

float CharacterFilter::runModelZero(float x, float d, float drive) noexcept
{
    // The order of these tests is the priority when several switches are on. This one applies in
    // high-pass mode alone.
    if (zadedHighpassEnabled && mode == FilterMode::highPass)
        return zadedHighpass.process(d);
    // Kernels receive the undriven x and the drive separately; the alternatives below take d, to
    // which the drive is already applied.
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
