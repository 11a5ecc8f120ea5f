// Character filter: the circuit models run by the filter circuit kernels.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <algorithm>

namespace tembra
{
using namespace characterFilterDetail;

// Copies the settings into the kernels in bounded form, then has the coefficients updated from
// them, handing along the twin's kernels when there is a twin.
void CharacterFilter::updateCircuitParameters(const CharacterFilter* twin) noexcept
{
    if (!isCircuitModel(model))
        return;
    auto& k = circuitKernels;
    k.model = static_cast<int>(model);
    k.mode = mode;
    k.slope24 = slope24;
    // The finite test comes first because clampFloat's comparisons would let a NaN through.
    auto unit = [](float v) { return isFiniteValue(v) ? clampFloat(v, 0.0f, 1.0f) : 0.0f; };
    k.circuitP1 = unit(circuitParameters.circuitP1);
    k.circuitP2 = unit(circuitParameters.circuitP2);
    k.duoRevision = std::clamp(circuitParameters.duoRevision, 0, 2);
    k.dcoHpf = std::clamp(circuitParameters.dcoHpf, 0, 3);
    // The limit follows the internal rate divided by the oversampling: 96000 Hz at factor 2 gives
    // 21600 Hz.
    const float upper = static_cast<float>(0.45 * k.internalSampleRate() / k.oversamplingFactor());
    k.cutoffHz = isFiniteValue(cutoffHz) ? clampFloat(cutoffHz, 10.0f, upper) : 1000.0f;
    k.resonance = unit(resonance);
    k.updateCoefficients(twin != nullptr ? &twin->circuitKernels : nullptr);
}

void CharacterFilter::setCircuitParameters(const FilterCircuitParameters& p) noexcept
{
    // Must run before the assignment below, which overwrites the old values compared here. Without
    // output so far, or with bypass requested, no switch is flagged.
    if (hasOutput && requestedMode != FilterMode::bypass)
    {
        if ((model == FilterModel::palisade && p.dcoHpf != circuitParameters.dcoHpf)
            || (model == FilterModel::compass && p.duoRevision != circuitParameters.duoRevision))
            switchPending = true;
    }
    circuitParameters = p;
    refreshSettled();
    updateCircuitParameters();
}

float CharacterFilter::processStateVariable(float d) noexcept
{
    // Modes 5 to 8 return the input without stepping the kernels, so this call leaves their state
    // as it was.
    const int md = static_cast<int>(mode);
    if (md >= 5 && md <= 8)
        return d;
    return circuitKernels.process(d);
}
} // namespace tembra
