#include "content/factory/FactoryCollection.h"

#include <cstring>

namespace tembra::factoryCollection
{
namespace
{
constexpr const char* wavetableKeys[] = { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" };
constexpr int highestReaderLevel = 109;
constexpr int noteClipReaderLevel = 38;

bool isReserved(const juce::String& id)
{
    return id.startsWith(reservedPrefix);
}

// A collection asset ID: the prefix and a non-empty rest of printable ASCII
// without spaces.
bool isValidCollectionId(const juce::String& id)
{
    const auto rest = id.substring((int) std::strlen(reservedPrefix));
    if (!isReserved(id) || rest.isEmpty() || rest.length() > 200)
        return false;
    for (auto c : rest)
        if (c <= 32 || c >= 127)
            return false;
    return true;
}

// The reserved IDs the preset refers to, root attributes first.
juce::StringArray reservedIds(const juce::XmlElement& preset)
{
    juce::StringArray ids;
    for (auto* key : wavetableKeys)
        if (const auto id = preset.getStringAttribute(key); isReserved(id))
            ids.addIfNotAlreadyThere(id);
    if (auto* dependencies = preset.getChildByName("Dependencies"))
        for (auto* child : dependencies->getChildIterator())
            if (const auto id = child->getStringAttribute("id"); isReserved(id))
                ids.addIfNotAlreadyThere(id);
    return ids;
}
} // namespace

const char* const reservedPrefix = "factory:collection:v1:";

bool containsReservedReferences(const juce::XmlElement& preset)
{
    return !reservedIds(preset).isEmpty();
}

bool validateDependencyRequirements(const juce::XmlElement& preset, juce::String& error)
{
    if (!containsReservedReferences(preset))
        return true;
    const int reader = preset.getIntAttribute("minimumReaderVersion", 1);
    auto* dependencies = preset.getChildByName("Dependencies");
    if (reader < 3 || reader > highestReaderLevel || preset.getIntAttribute("dependencySchemaVersion", 1) != 2
        || dependencies == nullptr || dependencies->getIntAttribute("schemaVersion", 1) != 2
        || dependencies->getNumChildElements() != 4)
    {
        error = "Compiled Factory dependencies require reader 3 or newer and dependency schema 2.";
        return false;
    }
    for (int k = 0; k < 4; ++k)
    {
        const auto rootId = preset.getStringAttribute(wavetableKeys[k]);
        if (isReserved(rootId) && !isValidCollectionId(rootId))
        {
            error = "Invalid compiled Factory dependency ID.";
            return false;
        }
        const auto letter = juce::String::charToString((juce::juce_wchar) ('A' + k));
        int found = 0;
        for (auto* child : dependencies->getChildIterator())
        {
            if (child->getStringAttribute("oscillator") != letter)
                continue;
            if (!child->hasTagName("Wavetable") || child->getStringAttribute("id") != rootId
                || child->getStringAttribute("policy", "reference") != "reference")
            {
                error = "Conflicting compiled Factory dependency references.";
                return false;
            }
            ++found;
        }
        if (found != 1)
        {
            error = "Missing or duplicate compiled Factory dependency.";
            return false;
        }
    }
    return true;
}

bool validateReferencedAssets(const juce::XmlElement& preset, bool, juce::String& error)
{
    if (!validateDependencyRequirements(preset, error))
        return false;
    const auto ids = reservedIds(preset);
    if (ids.isEmpty())
        return true;
    // No asset store ships in this build.
    error = "Compiled Factory dependency is unavailable: " + ids[0];
    return false;
}

void stampDependencyRequirements(juce::XmlElement& preset)
{
    const bool reserved = containsReservedReferences(preset);
    int level = reserved ? 3 : 1;
    if (preset.getChildByName("NoteClipV92") != nullptr)
        level = juce::jmax(level, noteClipReaderLevel);
    level = juce::jmin(level, highestReaderLevel);
    preset.setAttribute("minimumReaderVersion", juce::jmax(preset.getIntAttribute("minimumReaderVersion", 1), level));
    const int schema = reserved ? 2 : 1;
    preset.setAttribute("dependencySchemaVersion", schema);
    if (auto* dependencies = preset.getChildByName("Dependencies"))
        dependencies->setAttribute("schemaVersion", schema);
}
} // namespace tembra::factoryCollection
