// What a preset document must satisfy to travel in a portable pack, shared by
// the pack reader and the exporter, and the lock that serialises pack work on
// one library across plug-in instances and processes.
#include "content/presets/PortablePack.h"

#include "content/factory/FactoryCollection.h"
#include "content/presets/PresetLoadRules.h"
#include "engine/fxrack/FactoryImpulses.h"
#include "services/platform/XmlTreeAccess.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace tembra::portable
{
namespace
{
constexpr int maxParameters = 24576;
constexpr int maxParameterIdLength = 100;
// Longest accepted "factory:" id, counted with its prefix.
constexpr int maxFactoryIdLength = 256;

// A whole-text number (no trailing rest), finite.
bool numberIn01(const juce::String& value)
{
    const auto utf8 = value.toStdString();
    // Needed because strtod on empty text consumes nothing and returns 0, so end would equal the
    // end of the text and an empty value would pass as 0.
    if (utf8.empty())
        return false;
    char* end = nullptr;
    // strtod leaves end at the first character it could not use. "0.5x" stops at the x and is
    // refused, as is "1.01" by range; strtod also reads "inf" and "nan", which isfinite turns
    // away.
    const double v = std::strtod(utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

// Requires at least one parameter and tests the count before the loop, so the set of ids never
// grows past maxParameters.
void checkParameters(const juce::XmlElement& preset)
{
    const auto* parameters = tembra::platform::childElement(preset, "Parameters");
    const int count = parameters == nullptr ? 0 : parameters->getNumChildElements();
    if (count == 0)
        throw Failure("The portable preset has no valid parameter data.");
    if (count > maxParameters)
        throw Failure("The portable preset exceeds the supported parameter count.");
    std::set<juce::String> ids;
    for (const auto* parameter : parameters->getChildIterator())
    {
        const auto id = parameter->getStringAttribute("id");
        // The tests short-circuit, so an id enters the set only after its tag and length have
        // passed. insert().second is false for an id already seen, which is how a repeat is
        // caught. An id of 100 characters passes, one of 101 fails.
        if (!tembra::platform::hasTag(*parameter, "Parameter") || id.isEmpty() || id.length() > maxParameterIdLength
            || !ids.insert(id).second || !parameter->hasAttribute("value")
            || !numberIn01(parameter->getStringAttribute("value")))
            throw Failure("Invalid or duplicated preset parameter.");
    }
}

// Lets each listed tag appear at most once but requires none of them, so a lookup by tag has a
// single candidate. Tags that must be present are enforced by the checks that read them.
void checkChildren(const juce::XmlElement& preset)
{
    static const juce::StringArray allowed { "Parameters",    "Metadata",       "Dependencies", "PatternBanks",
                                             "Macro2State",   "SceneMetadata",  "FxRackState",  "NoteClipV92" };
    std::set<juce::String> seen;
    for (const auto* child : preset.getChildIterator())
        if (!allowed.contains(child->getTagName()) || !seen.insert(child->getTagName()).second)
            throw Failure("Unexpected or duplicated data in portable preset.");
}

// A preset without a rack passes, and so does a slot with an empty id. Any other id has to be one
// that factoryIr::find knows.
void checkImpulses(const juce::XmlElement& preset)
{
    const auto* rack = tembra::platform::childElement(preset, "FxRackState");
    if (rack == nullptr)
        return;
    for (int slot = 1; slot <= 16; ++slot)
    {
        const auto id = rack->getStringAttribute("impulseId" + juce::String(slot));
        if (id.isNotEmpty() && factoryIr::find(id.toStdString()) == nullptr)
            throw Failure("Imported impulse responses are local library assets. Keep the impulse file with the native preset.");
    }
}
} // namespace

// Returns the wavetable ids of oscillators A to D in that order, or throws Failure at the first
// rule broken. Two oscillators on the same table give the same id twice, so the result always has
// four entries and callers must not take them as unique.
std::vector<juce::String> dependencies(const juce::XmlElement& preset, bool allowCollectionReferences)
{
    // A missing formatVersion reads as 0 and is refused, while the other three default to 1 and
    // pass. Up to 109 is accepted for minimumReaderVersion, and 1 or 2 for
    // dependencySchemaVersion.
    if (!tembra::platform::hasTag(preset, "Tembra3Preset") || preset.getIntAttribute("formatVersion", 0) != 2
        || preset.getIntAttribute("minimumReaderVersion", 1) > 109 || preset.getIntAttribute("stateSchemaVersion", 1) > 1
        || preset.getIntAttribute("dependencySchemaVersion", 1) >= 3)
        throw Failure("Unsupported portable preset format.");
    juce::String error;
    if (!factoryCollection::validateDependencyRequirements(preset, error))
        throw Failure(error);
    // The flag lifts this check alone; the dependency requirements above and the wavetable rules
    // below hold either way.
    if (!allowCollectionReferences && factoryCollection::containsReservedReferences(preset))
        throw Failure("Portable presets must bundle private Factory tables as User assets.");
    checkParameters(preset);
    if (!preset::validateNoteClipPreset(preset, error))
        throw Failure(error);
    checkChildren(preset);
    checkImpulses(preset);

    // Exactly four children here, plus exactly one match per letter in the loop below, leaves no
    // room for an entry that names some other oscillator.
    const auto* dependencyList = tembra::platform::childElement(preset, "Dependencies");
    if (dependencyList == nullptr || dependencyList->getNumChildElements() != 4)
        throw Failure("The portable preset must declare all four oscillator dependencies.");

    std::vector<juce::String> ids;
    for (const char letter : { 'A', 'B', 'C', 'D' })
    {
        const juce::String oscillator = juce::String::charToString(letter);
        const auto id = preset.getStringAttribute("osc" + oscillator + "WavetableId");
        // Tested ahead of the general rule so that a linked instrument gets its own message; it
        // would otherwise fail the .wav test below.
        if (id.startsWith("user:") && id.endsWithIgnoreCase(".tembra3inst"))
            throw Failure("Linked SFZ instruments are local references. Keep the original SFZ and sample folder with this preset.");
        const bool factory = id.startsWith("factory:") && id.length() <= maxFactoryIdLength;
        // substring(5) drops "user:", so "user:Pad.wav" hands "Pad.wav" to safeName. A missing
        // attribute gives an empty id, which is neither kind and is refused.
        const bool user = id.startsWith("user:") && safeName(id.substring(5)) && id.endsWithIgnoreCase(".wav");
        if (!factory && !user)
            throw Failure("Unsafe or unsupported wavetable dependency.");
        const juce::XmlElement* match = nullptr;
        int matches = 0;
        // Goes through the whole list instead of stopping at the first hit, so a second entry for
        // the same letter is counted and refused.
        for (const auto* child : dependencyList->getChildIterator())
            if (child->getStringAttribute("oscillator") == oscillator)
            {
                match = child;
                ++matches;
            }
        if (matches != 1)
            throw Failure("Duplicated or missing oscillator dependency.");
        // The entry must repeat the oscillator's id exactly, case included. A missing policy
        // counts as "reference".
        if (!tembra::platform::hasTag(*match, "Wavetable") || match->getStringAttribute("id") != id
            || match->getStringAttribute("policy", "reference") != "reference")
            throw Failure("Conflicting wavetable dependency references.");
        ids.push_back(id);
    }
    return ids;
}

// The path is made canonical before hashing, since instances exclude each other only if they
// arrive at the same name for the library. The cut to 24 characters bounds the name however long
// the path is.
juce::String lockName(const juce::File& folder)
{
    const auto path = canonical(folder).getFullPathName();
    return "Tembra3Portable-" + sha(path.toRawUTF8(), path.getNumBytesAsUTF8()).substring(0, 24);
}

// Waits up to lockTimeoutMs and then throws, so a Lock that exists is one that was entered.
Lock::Lock(const juce::File& folder) : lock(platform::InterProcessFileLock::fileForName(lockName(folder)))
{
    if (!lock.enter(lockTimeoutMs))
        throw Failure("Another portable-preset operation is still running.");
}
} // namespace tembra::portable
