#include "plugin/processor/PluginProcessor.h"

#include "ui/PluginEditor.h"

Tembra3AudioProcessor::Tembra3AudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, &undoManager, juce::Identifier(stateType), createParameterLayout())
{
    undoManager.clearUndoHistory();
}

Tembra3AudioProcessor::~Tembra3AudioProcessor()
{
    cancelPendingUpdate();
}

const juce::String Tembra3AudioProcessor::getName() const
{
    return "Tembra3";
}

// A host must be able to list the one program: VST3 validators reject an
// empty program name, so it is called "Default".
const juce::String Tembra3AudioProcessor::getProgramName(int)
{
    return "Default";
}

double Tembra3AudioProcessor::getTailLengthSeconds() const
{
    return baseTailSeconds;
}

void Tembra3AudioProcessor::prepareToPlay(double sampleRate, int)
{
    preparedSampleRate.store(sampleRate, std::memory_order_release);
    prepared.store(true, std::memory_order_release);
}

void Tembra3AudioProcessor::releaseResources()
{
    prepared.store(false, std::memory_order_release);
    hostPlaying.store(false, std::memory_order_release);
}

bool Tembra3AudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Mono or stereo main output; a layout without an output bus is a disabled
    // main output and is refused. Input buses are not examined.
    if (layouts.outputBuses.isEmpty())
        return false;
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void Tembra3AudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* Tembra3AudioProcessor::createEditor()
{
    return new Tembra3AudioProcessorEditor(*this);
}

void Tembra3AudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void Tembra3AudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Unreadable or foreign chunks leave the current sound untouched.
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(parameters.state.getType()))
        return;
    parameters.replaceState(juce::ValueTree::fromXml(*xml));
}

void Tembra3AudioProcessor::handleAsyncUpdate()
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Tembra3AudioProcessor();
}
