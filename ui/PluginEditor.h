// Tembra3AudioProcessorEditor: the editor window. For now a plain placeholder
// on the fixed 1600 x 1000 canvas.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class Tembra3AudioProcessor;

class Tembra3AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit Tembra3AudioProcessorEditor(Tembra3AudioProcessor& processor);
    ~Tembra3AudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;

    static constexpr int canvasWidth = 1600;
    static constexpr int canvasHeight = 1000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3AudioProcessorEditor)
};
