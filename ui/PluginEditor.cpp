#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"

Tembra3AudioProcessorEditor::Tembra3AudioProcessorEditor(Tembra3AudioProcessor& p)
    : juce::AudioProcessorEditor(p)
{
    setSize(canvasWidth, canvasHeight);
}

Tembra3AudioProcessorEditor::~Tembra3AudioProcessorEditor() = default;

void Tembra3AudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff15171c));
    g.setColour(juce::Colours::white);
    g.setFont(28.0f);
    g.drawFittedText("Tembra3", getLocalBounds(), juce::Justification::centred, 1);
}
