// How the preset code reads a modulation route's destinations from the host
// parameters: the same layered fields the engine reads, with no FX-over-synth
// rule. Routes are counted from 0. [message]
#pragma once

#include "plugin/processor/snapshot/ModulatorSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <charconv>

namespace tembra::preset
{
inline float parameterValue(const juce::AudioProcessorValueTreeState& parameters, juce::StringRef id)
{
    auto* parameter = parameters.getParameter(id);
    return parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : 0.0f;
}

// A route field's parameter ID ("mod<route + 1><field>") in a buffer of its
// own: the derivations read thousands of them, and a text each was three
// allocations.
class RouteFieldName
{
public:
    RouteFieldName(int route, const char* field) noexcept
    {
        char* end = text + sizeof(text) - 1;
        char* at = std::copy_n("mod", 3, text);
        at = std::to_chars(at, end, route + 1).ptr;
        for (const char* c = field; c != nullptr && *c != 0 && at < end; ++c)
            *at++ = *c;
        *at = 0;
    }

    operator juce::StringRef() const noexcept { return juce::StringRef(text); }
    juce::String toString() const { return juce::String(text); }

private:
    char text[64];
};

inline RouteFieldName routeField(int route, const char* field) noexcept
{
    return RouteFieldName(route, field);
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
