// How the preset code reads a modulation route's destinations from the host
// parameters: the same layered fields the engine reads, with no FX-over-synth
// rule. Routes are counted from 0. [message]
#pragma once

#include "plugin/processor/snapshot/ModulatorSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tembra::preset
{
inline float parameterValue(const juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    auto* parameter = parameters.getParameter(id);
    return parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : 0.0f;
}

inline juce::String routeField(int route, const char* field)
{
    return "mod" + juce::String(route + 1) + field;
}

// Synth destination code 0..2026; 0 for a route outside 0..63.
inline int routeSynthTarget(const juce::AudioProcessorValueTreeState& parameters, int route)
{
    if (route < 0 || route >= snapshot::ModulatorSnapshot::routeCount)
        return 0;
    auto read = [&](const char* field) { return parameterValue(parameters, routeField(route, field)); };
    return snapshot::modulation::synthDestination(read("SynthTargetV2"), read("SynthTargetWide"), read("SynthTargetCode"),
                                                  read("Destination"));
}

// FX destination code 0..496; the route is clamped to 0..63.
inline int routeFxTarget(const juce::AudioProcessorValueTreeState& parameters, int route)
{
    route = juce::jlimit(0, snapshot::ModulatorSnapshot::routeCount - 1, route);
    auto read = [&](const char* field) { return parameterValue(parameters, routeField(route, field)); };
    return snapshot::modulation::fxDestination(read("FxTargetWide"), read("FxTargetCode"), read("FxTarget"));
}

// Any of the four later source fields set.
inline bool routeHasExtendedSource(const juce::AudioProcessorValueTreeState& parameters, int route)
{
    for (auto* field : { "SourceV6", "SourceV47", "SourceNoteEventV151", "SourceLorenzZV167" })
        if (parameterValue(parameters, routeField(route, field)) != 0.0f)
            return true;
    return false;
}
} // namespace tembra::preset
