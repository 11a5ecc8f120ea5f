#include "ui/filters/FilterResponseOverrides.h"
#include "ui/foundation/StoredParameterValue.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterDisplayBindings.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
// The raw stored value, or `fallback` when no parameter has that ID.
float stored(Tembra3AudioProcessor& processor, const juce::String& id, float fallback)
{
    return tembra::ui::storedValueOr(processor.getParameterState(), id, fallback);
}

template <std::size_t N>
void readRow(Tembra3AudioProcessor& processor, const juce::String& prefix, const char* name, const char* version,
             std::array<float, N>& row)
{
    for (std::size_t k = 0; k < N; ++k)
        row[k] = stored(processor, prefix + name + juce::String(static_cast<int>(k) + 1) + version, row[k]);
}
} // namespace

FilterResponseExtras readFilterResponseExtras(Tembra3AudioProcessor& processor, const juce::String& prefix,
                                              float octaveOffset)
{
    FilterResponseExtras x;
    readRow(processor, prefix, "SpectrumP", "V54", x.spectrumVowel);
    readRow(processor, prefix, "CombP", "V56", x.spectrumComb);
    readRow(processor, prefix, "BiquadP", "V57", x.spectrumBiquad);
    readRow(processor, prefix, "ReverbP", "V226", x.zadedReverb);
    const double factor = std::isfinite(octaveOffset) ? std::exp2(std::clamp(octaveOffset, -8.0f, 8.0f)) : 1.0;
    x.spectrumVowel[2] = static_cast<float>(factor * x.spectrumVowel[2]);
    x.zadedHighpass = stored(processor, prefix + "ZadedCircuitV211", 0.0f) >= 0.5f;
    x.combFeedforward = stored(processor, prefix + "CombFeedforwardV22", 0.0f) >= 0.5f;
    x.loopToneHz = stored(processor, prefix + "LoopToneHz", 0.0f);
    return x;
}

FilterResponseCurve sampleResponse(Tembra3AudioProcessor& processor, const juce::String& prefix,
                                   const FilterResponseInputs& inputs, float octaveOffset)
{
    return sampleFilterResponse(inputs, readFilterResponseExtras(processor, prefix, octaveOffset));
}
float StoredValueReader::operator()(const char* parameterId) const
{
    return stored(processor, parameterId, 0.0f);
}

float EffectiveValueReader::operator()(const char* parameterId) const
{
    const juce::String id(parameterId);
    const float raw = stored(processor, id, 0.0f);
    return static_cast<float>(effectiveParameterValue(component, id, raw, false));
}
} // namespace tembra::ui
