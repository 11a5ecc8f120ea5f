#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

Tembra3AudioProcessorEditor::Tembra3AudioProcessorEditor(Tembra3AudioProcessor& p)
    : juce::AudioProcessorEditor((tembra::ui::i18n::initialize(), p)) // translation first, before any page
{
    setSize(canvasWidth, canvasHeight);
    tembra::ui::typography::refreshTextEditors(*this);
    tembra::ui::i18n::refreshAccessibility(*this);
}

Tembra3AudioProcessorEditor::~Tembra3AudioProcessorEditor() = default;

void Tembra3AudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff15171c));
    g.setColour(juce::Colours::white);
    g.setFont(28.0f);
    g.drawFittedText("Tembra3", getLocalBounds(), juce::Justification::centred, 1);
}
