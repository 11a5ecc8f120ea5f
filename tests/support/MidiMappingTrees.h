// A "ParameterMidiMappings" state tree of (CC, parameter ID) pairs, as a
// saved project holds them.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

namespace tembra::test
{
inline juce::ValueTree mappingsTree(std::initializer_list<std::pair<int, const char*>> mappings)
{
    juce::ValueTree tree("ParameterMidiMappings");
    for (const auto& [cc, id] : mappings)
    {
        juce::ValueTree mapping("Mapping");
        mapping.setProperty("cc", cc, nullptr);
        mapping.setProperty("parameter", id, nullptr);
        tree.appendChild(mapping, nullptr);
    }
    return tree;
}
} // namespace tembra::test
