// The compiled factory collection as the preset code sees it: the reserved
// "factory:collection:v1:" wavetable references a preset may carry, the checks
// of those references, the reader-level stamp, and the compiled bank a
// browser program loads from.
//
// This build ships no compiled collection: no bank is bound and no asset store
// exists, so every reserved reference is reported unavailable and the stamp
// knows only the reader levels that the references and a note clip require.
#pragma once

#include "content/factory/CollectionTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tembra::factoryCollection
{
// "factory:collection:v1:"
extern const char* const reservedPrefix;

// True when a root "osc?WavetableId" or any "id" of a "Dependencies" child
// begins with the reserved prefix.
bool containsReservedReferences(const juce::XmlElement& preset);

// The form the reserved references must have (reader 3 to 109, dependency
// schema 2, exactly one reference per oscillator). True without references.
bool validateDependencyRequirements(const juce::XmlElement& preset, juce::String& error);

// validateDependencyRequirements, then every reserved ID must be available
// from the asset store (none in this build). True without references.
bool validateReferencedAssets(const juce::XmlElement& preset, bool load, juce::String& error);

// Raises "minimumReaderVersion" to what the content needs and sets
// "dependencySchemaVersion" (and the "Dependencies" schema) to match. Never fails.
void stampDependencyRequirements(juce::XmlElement& preset);

// A compiled bank bound to the live parameters.
class ResolvedBank
{
public:
    using IsLocked = std::function<bool(const juce::String&)>;
    using IsWavetableAvailable = std::function<bool(const juce::String&)>;

    virtual ~ResolvedBank() = default;

    // Reads a program's auxiliary document into trees appended in document
    // order; false with the message when the document breaks its rules (trees
    // appended before the failure stay in the vector).
    static bool parseAux(const Program& program, std::vector<juce::ValueTree>& trees, juce::String& error);

    virtual int programCount() const = 0;
    // Opens "Load Factory preset " + name, resets, writes the program, runs
    // the callback and closes the transaction; false with `error` otherwise.
    virtual bool apply(int program, juce::AudioProcessorValueTreeState& parameters, juce::UndoManager& undoManager,
                       const IsLocked& isLocked, const IsWavetableAvailable& isWavetableAvailable,
                       const std::function<void()>& soundApplied, juce::String& error) const = 0;
};
} // namespace tembra::factoryCollection
