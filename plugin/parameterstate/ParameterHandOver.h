// Parameters handed to the next parameter tree state without a layout object
// for each (defined in the patched framework file, see README.md).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tembra
{
// [message] An empty layout; the state built next on this thread (at once, as
// the constructor's argument) adopts `parameters` in their order before its
// layout's, as it adopts a layout that holds them; a list no state took is
// dropped by the next hand-over. The framework's layout keeps a storage
// object on the heap for each parameter, made and freed once per state.
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout
withParametersHandedOver(std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters);
} // namespace tembra
