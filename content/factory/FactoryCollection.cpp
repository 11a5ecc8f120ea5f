// The reserved collection references of a preset document: recognising them,
// checking their form, and proving that the store holds what they name.
#include "content/factory/FactoryCollection.h"

#include "content/factory/CollectionAssetStore.h"
#include "services/platform/XmlTreeAccess.h"

#include <cstring>

namespace tembra::factoryCollection
{
namespace
{
// The order must stay A to D: validateDependencyRequirements pairs index k with the oscillator
// letter 'A' + k.
constexpr const char* wavetableKeys[] = { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" };
constexpr int lowestCollectionReader = 3;
// Equals the highest level in the rule table behind requiredReaderLevel. A rule above 109 needs
// this raised too, or presets with reserved references that are stamped with the new level fail
// validation.
constexpr int highestReaderLevel = 109;
constexpr int collectionDependencySchema = 2;
constexpr int tableIdDigits = 64;

bool isReserved(const juce::String& id)
{
    return id.startsWith(reservedPrefix);
}

bool fail(juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}
} // namespace

const char* const reservedPrefix = "factory:collection:v1:";

const Bank* selectedBank() noexcept
{
    return &generated::bank;
}

bool validTableId(juce::StringRef id)
{
    // The prefix has 22 characters, so a valid ID has exactly 86. Upper-case digits are refused,
    // which leaves one spelling per digest and lets IDs be compared as plain text.
    const auto prefixLength = std::strlen(reservedPrefix);
    const char* text = id.text.getAddress();
    if (std::strlen(text) != prefixLength + tableIdDigits || std::strncmp(text, reservedPrefix, prefixLength) != 0)
        return false;
    for (const char* c = text + prefixLength; *c != 0; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')))
            return false;
    return true;
}

// Tests the prefix alone, so a malformed reserved ID still counts and is then refused by the
// validation instead of passing as an ordinary one.
bool containsReservedReferences(const juce::XmlElement& preset)
{
    for (auto* key : wavetableKeys)
        if (isReserved(preset.getStringAttribute(key)))
            return true;
    if (auto* dependencies = tembra::platform::childElement(preset, "Dependencies"))
        for (auto* child : dependencies->getChildIterator())
            if (isReserved(child->getStringAttribute("id")))
                return true;
    return false;
}

bool validateDependencyRequirements(const juce::XmlElement& preset, juce::String& error)
{
    if (!containsReservedReferences(preset))
        return true;
    // A missing attribute reads as 1, which is below reader 3 and is not schema 2, so a preset
    // that was never stamped is refused.
    const int reader = preset.getIntAttribute("minimumReaderVersion", 1);
    auto* dependencies = tembra::platform::childElement(preset, "Dependencies");
    if (reader < lowestCollectionReader || reader > highestReaderLevel
        || preset.getIntAttribute("dependencySchemaVersion", 1) != collectionDependencySchema || dependencies == nullptr
        || dependencies->getIntAttribute("schemaVersion", 1) != collectionDependencySchema
        || dependencies->getNumChildElements() != 4)
        return fail(error, "Compiled Factory dependencies require reader 3 or newer and dependency schema 2.");

    // Four children in total and one match per letter leave no room for an extra entry. For k = 2
    // the letter is "C", and its entry must repeat oscCWavetableId. Once one reference is
    // reserved, oscillators with ordinary IDs need their entry as well.
    for (int k = 0; k < 4; ++k)
    {
        const auto id = preset.getStringAttribute(wavetableKeys[k]);
        if (isReserved(id) && !validTableId(id))
            return fail(error, "Invalid compiled Factory dependency ID.");
        const auto letter = juce::String::charToString(static_cast<juce::juce_wchar>('A' + k));
        int found = 0;
        for (auto* child : dependencies->getChildIterator())
        {
            if (child->getStringAttribute("oscillator") != letter)
                continue;
            // An entry without a policy counts as "reference".
            if (!tembra::platform::hasTag(*child, "Wavetable") || child->getStringAttribute("id") != id
                || child->getStringAttribute("policy", "reference") != "reference")
                return fail(error, "Conflicting compiled Factory dependency references.");
            ++found;
        }
        if (found != 1)
            return fail(error, "Missing or duplicate compiled Factory dependency.");
    }
    return true;
}

bool validateReferencedAssets(const juce::XmlElement& preset, bool loadBanks, juce::String& error)
{
    if (!validateDependencyRequirements(preset, error))
        return false;
    // The validation also passes when nothing is reserved; leaving here means such a preset does
    // not depend on the store.
    if (!containsReservedReferences(preset))
        return true;
    const auto store = sharedAssetStore(error);
    if (store == nullptr)
        return false;
    for (auto* key : wavetableKeys)
    {
        const auto id = preset.getStringAttribute(key);
        if (!isReserved(id))
            continue;
        if (!store->contains(id))
            return fail(error, "Compiled Factory dependency is unavailable: " + id);
        // Presence in the store is checked in both modes, but a bank is loaded only on request, so
        // a plain check avoids that work.
        if (loadBanks && store->load(id, error) == nullptr)
            return false;
    }
    return true;
}
} // namespace tembra::factoryCollection
