// Reading trees of outside XML without tripping the framework's checks: a
// ValueTree has no text nodes (the framework asserts when given one), and the
// framework's tag lookups match any case but assert when the case differs.
// Readers of outside XML build trees and look up tags through here.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace tembra::platform
{
// True when the element and every element below it are element nodes: no
// text or CDATA anywhere in the tree. [any]
bool holdsOnlyElements(const juce::XmlElement& root);

// The tree of the element, or an invalid tree when it holds text. [any]
juce::ValueTree valueTreeFromXml(const juce::XmlElement& root);

// The element's tag is exactly `tag` (XML names are case-sensitive). [any]
bool hasTag(const juce::XmlElement& element, juce::StringRef tag) noexcept;

// The first child element whose tag is exactly `tag`, or null. [any]
juce::XmlElement* childElement(const juce::XmlElement& parent, juce::StringRef tag) noexcept;
} // namespace tembra::platform
