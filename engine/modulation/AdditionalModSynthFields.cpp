// Field bindings of the whole synth parameter record: the voice-level part's
// bindings, plus the FX slots' stack-unison controls.
#include "engine/modulation/AdditionalModFields.h"

#include "engine/records/SynthParameters.h"

namespace tembra
{
namespace
{
// "fxSlot" N "StackUnisonP" k "V218": seven rows per slot, in slot order.
constexpr std::int32_t stackUnisonFirstRow = 1782;
constexpr std::int32_t stackUnisonControlCount = 7;
} // namespace

float* additionalModParameter(SynthParameters& parameters, std::int32_t row) noexcept
{
    const std::int32_t i = row - stackUnisonFirstRow;
    if (i >= 0 && i < fxSlotCount * stackUnisonControlCount)
    {
        auto& slot = parameters.fx.slots[static_cast<std::size_t>(i / stackUnisonControlCount)];
        return &slot.bank(FxKind::ensemble).stackUnisonControls[static_cast<std::size_t>(i % stackUnisonControlCount)];
    }
    return additionalModParameter(parameters.voicePart(), row);
}

std::int32_t* additionalModIntegerParameter(SynthParameters& parameters, std::int32_t row) noexcept
{
    return additionalModIntegerParameter(parameters.voicePart(), row);
}

std::int32_t additionalModOscillatorEngine(const SynthParameters& parameters, int oscillator) noexcept
{
    return additionalModOscillatorEngine(parameters.voicePart(), oscillator);
}

MsegParameters* additionalModMsegParameters(SynthParameters& parameters, int mseg) noexcept
{
    return additionalModMsegParameters(parameters.voicePart(), mseg);
}
} // namespace tembra
