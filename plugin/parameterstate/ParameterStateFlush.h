// Writing a parameter tree state's pending values into its tree without a
// copy of the tree (defined in the patched framework file, see README.md).
#pragma once

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace tembra
{
// [message] What copyState writes into the state's tree first, without
// copying the whole tree afterwards.
void flushParameterState(juce::AudioProcessorValueTreeState& parameterState);
} // namespace tembra
