// Turns the host parameter declarations into the processor's parameter layout.
#include "plugin/processor/PluginProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout Tembra3AudioProcessor::createParameterLayout()
{
    return {};
}
