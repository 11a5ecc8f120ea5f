/*
 * Guards the step from parsed XML to a juce::ValueTree and finds children by exact tag.
 * valueTreeFromXml converts after holdsOnlyElements has walked the whole tree, and childElement
 * compares through hasTag.
 */
#include "services/platform/XmlTreeAccess.h"

#include <vector>

namespace tembra::platform
{
bool holdsOnlyElements(const juce::XmlElement& root)
{
    // A list instead of recursion: the depth is whatever the caller let in.
    std::vector<const juce::XmlElement*> pending { &root };
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        // One text node anywhere rejects the whole tree; nothing is dropped to make it fit.
        if (element->isTextElement())
            return false;
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return true;
}

juce::ValueTree valueTreeFromXml(const juce::XmlElement& root)
{
    return holdsOnlyElements(root) ? juce::ValueTree::fromXml(root) : juce::ValueTree();
}

bool hasTag(const juce::XmlElement& element, juce::StringRef tag) noexcept
{
    return element.getTagName() == tag;
}

juce::XmlElement* childElement(const juce::XmlElement& parent, juce::StringRef tag) noexcept
{
    // Looks at direct children only, in document order, so the first of several equal tags wins.
    for (auto* child : parent.getChildIterator())
        if (hasTag(*child, tag))
            return child;
    return nullptr;
}
} // namespace tembra::platform
