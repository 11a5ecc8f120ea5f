// A processor with the full parameter layout and nothing else: state
// migration, the FX rack model and the layout bench need parameters, not the
// engine.
#pragma once

#include "plugin/processor/HostParameterLayout.h"
#include "plugin/processor/PluginProcessor.h"

namespace tembra::test
{
// The value tree state adds the layout's parameters to this processor while it is being
// constructed. It uses the real processor's state type as its tree name and has no undo manager.
struct LayoutOnlyHost : juce::AudioProcessor
{
    LayoutOnlyHost()
        : state(*this, nullptr, juce::Identifier(Tembra3AudioProcessor::stateType),
                Tembra3AudioProcessor::createParameterLayout())
    {
    }
    // A host of an altered layout.
    explicit LayoutOnlyHost(const std::vector<tembra::parameters::ParameterDeclaration>& declarations)
        : LayoutOnlyHost(tembra::makeHostParameterLayout(declarations))
    {
    }
    // The constructor for altered declarations delegates here. The layout owns its parameters
    // until the state takes them, so it is passed by value and moved on.
    explicit LayoutOnlyHost(juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state(*this, nullptr, juce::Identifier(Tembra3AudioProcessor::stateType), std::move(layout))
    {
    }

    const juce::String getName() const override { return "LayoutOnlyHost"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // Leaves audio and MIDI untouched, so this host cannot be used to check sound.
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One program rather than none, because some hosts cope badly with a count of zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    // Saving and loading through the host calls does nothing here. Code that needs the state has
    // to work on the public state member directly.
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    // Reads the value in the parameter's own units, not as 0 to 1. The id must exist in the
    // layout, since the returned pointer is used unchecked; the same holds for the two methods
    // below.
    float plain(const juce::String& id) const { return state.getRawParameterValue(id)->load(); }
    // JUCE reports defaults normalised, so the value is converted to be comparable with what
    // plain() returns.
    float defaultOf(const juce::String& id) const
    {
        auto* p = state.getParameter(id);
        return p->convertFrom0to1(p->getDefaultValue());
    }
    // Takes a value in the parameter's own units and normalises it, because
    // setValueNotifyingHost() expects 0 to 1.
    void set(const juce::String& id, float plainValue)
    {
        auto* p = state.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
    }

    juce::AudioProcessorValueTreeState state;
};
} // namespace tembra::test
