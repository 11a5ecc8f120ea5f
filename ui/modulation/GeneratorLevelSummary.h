// The output level range of a modulation generator (an LFO, envelope or MSEG
// source) as its level, polarity, velocity and point settings allow, with a
// sentence that explains it; the route validation and the envelope editor
// print it. Message thread.
#pragma once

#include "engine/modulation/ModSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tembra::ui
{
struct GeneratorLevelSummary
{
    bool levelKnown = false;
    float minimum = 0.0f; // output level as a fraction, -1..1
    float maximum = 0.0f;
    juce::String explanation;

    // "40%" when both ends meet, else "-40..40%".
    juce::String rangeText() const;
};

// With a component, every value is read through the effective frame it sits
// in (scene and modulation frames show); with none, the stored values.
GeneratorLevelSummary generatorLevelSummary(juce::AudioProcessorValueTreeState& state, ModSource source,
                                            const juce::Component* component);
} // namespace tembra::ui
