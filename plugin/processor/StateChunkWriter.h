// The processor's state chunk written straight from its value tree: the same
// bytes juce::AudioProcessor::copyXmlToBinary makes from tree.createXml()
// (magic number, text length, the single-line XML text with its header, a
// closing zero), without building the XmlElement tree on the way. With every
// parameter of the layout in the tree, skipping that intermediate tree halves
// the cost of a host's save.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace tembra
{
// Replaces destData's content with the chunk of `tree`. [any]
void writeStateChunk(const juce::ValueTree& tree, juce::MemoryBlock& destData);

// The chunk `tree` would make with the valid ones of `trailingChildren`
// appended to its own children, written without changing or copying the
// tree. [any]
void writeStateChunk(const juce::ValueTree& tree, std::initializer_list<const juce::ValueTree*> trailingChildren,
                     juce::MemoryBlock& destData);

// The same, with a "PARAM" child (its "id", then its "value") for each of
// `leadingParameters` written before the tree's own children: the chunk of a
// parameter state whose per-parameter trees are not built. [any]
void writeStateChunk(const juce::ValueTree& tree, const std::vector<std::pair<const juce::String*, float>>& leadingParameters,
                     std::initializer_list<const juce::ValueTree*> trailingChildren, juce::MemoryBlock& destData);

} // namespace tembra
