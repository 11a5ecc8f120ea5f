// Tembra3ParameterMetadataRegistry: a user-facing group and a one-sentence
// help text for every host parameter, one record per parameter sorted by group
// and then display name. The preset manager owns one; its record order is the
// order in which default resets, preset files and snapshots walk parameters.
// Groups and texts come from two fixed rule chains over the parameter ID.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

struct Tembra3ParameterMetadata
{
    juce::String id;
    juce::String name;        // display name, at most 128 characters
    juce::String group;
    juce::String label;       // unit label
    juce::String description;
    float defaultValue = 0.0f; // normalised 0..1
    int steps = 0;
    bool discrete = false;
};

class Tembra3ParameterMetadataRegistry
{
public:
    // Replaces every record from the processor's parameter list. [message]
    void rebuild(const juce::AudioProcessor& processor) { rebuild(processor.getParameters()); }
    void rebuild(const juce::Array<juce::AudioProcessorParameter*>& parameters);

    static juce::String groupForId(const juce::String& id);
    // `name` is used only by the last rule ("Tembra3 parameter: " + name).
    static juce::String descriptionForId(const juce::String& id, const juce::String& name);

    // The first record with this ID (linear search), or null.
    const Tembra3ParameterMetadata* find(const juce::String& id) const noexcept;

    const std::vector<Tembra3ParameterMetadata>& records() const noexcept
    {
        static const std::vector<Tembra3ParameterMetadata> none;
        return shared != nullptr ? *shared : none;
    }
    auto begin() const noexcept { return records().begin(); }
    auto end() const noexcept { return records().end(); }
    std::size_t size() const noexcept { return records().size(); }

private:
    // Every registry built from the same parameters shares one list.
    std::shared_ptr<const std::vector<Tembra3ParameterMetadata>> shared;
};
