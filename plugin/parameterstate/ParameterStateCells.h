// Every parameter's value cell in a parameter tree state by the parameter's
// list position, in one walk (defined in the patched framework file, see
// README.md).
#pragma once

#include <atomic>
#include <vector>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace tembra
{
// [message] Resizes the vector to the processor's parameter count; a position
// whose parameter has no adapter in this state stays nullptr.
void collectRawParameterCells(const juce::AudioProcessorValueTreeState& parameterState,
                              std::vector<std::atomic<float>*>& cellsByListPosition);
} // namespace tembra
