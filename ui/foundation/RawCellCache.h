// Value cells and parameters of a parameter state by ID, each looked up once. The state's
// own lookup walks an ordered map comparing whole IDs over long shared
// prefixes; a pass that reads the same IDs every tick asks this instead.
// [message]
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <unordered_map>

namespace tembra::ui
{
class RawCellCache
{
public:
    explicit RawCellCache(const juce::AudioProcessorValueTreeState& s) : state(s) {}

    // The parameter's value cell, nullptr when the state has no such ID.
    std::atomic<float>* cell(const juce::String& id) const
    {
        auto it = cells.find(id);
        if (it == cells.end())
            it = cells.emplace(id, state.getRawParameterValue(id)).first;
        return it->second;
    }

    // The parameter, nullptr when the state has no such ID.
    const juce::RangedAudioParameter* parameter(const juce::String& id) const
    {
        auto it = parameters.find(id);
        if (it == parameters.end())
            it = parameters.emplace(id, state.getParameter(id)).first;
        return it->second;
    }

private:
    struct IdHash
    {
        std::size_t operator()(const juce::String& id) const noexcept { return static_cast<std::size_t>(id.hashCode64()); }
    };
    const juce::AudioProcessorValueTreeState& state;
    mutable std::unordered_map<juce::String, std::atomic<float>*, IdHash> cells;
    mutable std::unordered_map<juce::String, const juce::RangedAudioParameter*, IdHash> parameters;
};
} // namespace tembra::ui
