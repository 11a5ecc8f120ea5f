// The texture list of the voice's NOISE source: fifteen entries over two
// host parameters, the three-way colour "noiseType" and the later
// "noiseExtension" (0 defers to the colour, 1..12 name further textures).
// The list follows both parameters whatever changes them and writes them
// back as one undo step when the user picks an entry. Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class Tembra3NoiseSelector : public juce::ComboBox
{
public:
    Tembra3NoiseSelector() = default;
    ~Tembra3NoiseSelector() override;

    static constexpr int textureCount = 15;
    static constexpr int colourCount = 3; // White, Pink, Brown

    // Items, parameter listeners, selection handler and tooltip; once per selector.
    void bind(juce::AudioProcessorValueTreeState& state);

    // Texture index (0..14) that a stored pair means.
    static int textureIndex(int type, int extension) noexcept;

private:
    void parameterChanged(bool isType, float value);
    void selectionChanged();
    void write(const char* parameterId, float value);

    juce::AudioProcessorValueTreeState* state = nullptr;
    std::unique_ptr<juce::ParameterAttachment> typeAttachment;
    std::unique_ptr<juce::ParameterAttachment> extensionAttachment;
    int currentType = 0;
    int currentExtension = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3NoiseSelector)
};
