// Tembra3ParameterWrites: the parameter reads and writes the processor's
// editing operations share. Every write is one begin / set / end change
// gesture so hosts record it as automation; missing parameters are skipped.
// [message]
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class Tembra3ParameterWrites
{
public:
    using PlainWrite = std::function<void(juce::StringRef, float)>;

    Tembra3ParameterWrites(juce::AudioProcessorValueTreeState& state, PlainWrite plainValueWrite)
        : parameters(state), plainWrite(std::move(plainValueWrite))
    {
    }

    // Plain value of a parameter; `fallback` when it does not exist.
    float value(const juce::String& id, float fallback = 0.0f) const;
    bool exists(const juce::String& id) const { return parameters.getParameter(id) != nullptr; }
    juce::RangedAudioParameter* parameter(const juce::String& id) const { return parameters.getParameter(id); }

    // Written when the plain value differs from the target by more than 0.001.
    void writeIfApart(const juce::String& id, float target) const;
    // The processor's plain-value write (normalised tolerance 1e-6).
    void writePlain(const juce::String& id, float target) const { plainWrite(id, target); }
    // A normalised value, written unless the parameter already holds exactly it.
    static void writeNormalised(juce::RangedAudioParameter* parameter, float normalised);

    juce::AudioProcessorValueTreeState& state() const noexcept { return parameters; }

private:
    juce::AudioProcessorValueTreeState& parameters;
    PlainWrite plainWrite;
};
