// Writing a parameter tree state's pending values into its tree without a
// copy of the tree (defined in the patched framework file, see README.md).
#pragma once

#include <functional>

namespace juce
{
class AudioProcessorValueTreeState;
class ValueTree;
} // namespace juce

namespace tembra
{
// [message] What copyState writes into the state's tree first, without
// copying the whole tree afterwards.
void flushParameterState(juce::AudioProcessorValueTreeState& parameterState);

// [any] The same flush, then `visit` reads the state's own tree under the lock
// copyState copies it under (the state's timer cannot write values or replace
// the tree meanwhile). What a copy would be used for, without the copy.
void visitFlushedParameterState(juce::AudioProcessorValueTreeState& parameterState,
                                const std::function<void(const juce::ValueTree&)>& visit);
} // namespace tembra
