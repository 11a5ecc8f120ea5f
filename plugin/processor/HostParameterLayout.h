// The processor's parameter layout made from a list of declarations: one JUCE
// parameter per declaration, in list order. The processor passes the full
// layout; tests pass altered copies to see how the layout's users react.
#pragma once

#include "plugin/parameters/ParameterDeclaration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tembra
{
// The JUCE parameter of one declaration.
std::unique_ptr<juce::RangedAudioParameter> makeHostParameter(const parameters::ParameterDeclaration& declaration);

juce::AudioProcessorValueTreeState::ParameterLayout makeHostParameterLayout(
    const std::vector<parameters::ParameterDeclaration>& declarations);
} // namespace tembra
