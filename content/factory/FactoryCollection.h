// The compiled factory collection as the preset code sees it: the reserved
// "factory:collection:v1:" wavetable references a preset may carry, the checks
// of those references, the reader-level stamp, and the compiled bank bound to
// the live parameter tree, from which a browser program loads.
#pragma once

#include "content/factory/CollectionTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <future>
#include <vector>

namespace tembra::factoryCollection
{
// "factory:collection:v1:"
extern const char* const reservedPrefix;

// The built-in bank record; never null.
const Bank* selectedBank() noexcept;

// The prefix followed by exactly 64 lower-case hexadecimal digits.
bool validTableId(juce::StringRef id);

// True when a root "osc?WavetableId" or any "id" of a child of the first
// "Dependencies" child begins with the reserved prefix.
bool containsReservedReferences(const juce::XmlElement& preset);

// The form the reserved references must have (reader 3 to 109, dependency
// schema 2, exactly one reference per oscillator). True without references.
bool validateDependencyRequirements(const juce::XmlElement& preset, juce::String& error);

// validateDependencyRequirements, then every oscillator's reserved ID must be
// an asset of the validated store; with loadBanks its bank is also built.
bool validateReferencedAssets(const juce::XmlElement& preset, bool loadBanks, juce::String& error);

// Raises "minimumReaderVersion" to what the content needs (never lowers it)
// and sets "dependencySchemaVersion" (and the "Dependencies" schema) to match.
void stampDependencyRequirements(juce::XmlElement& preset);

// The reader level the content of a preset needs, before the existing
// attribute is taken into account.
int requiredReaderLevel(const juce::XmlElement& preset);

// The built-in bank's first binding in the process, started on a thread of its
// own once `tree` is complete, so that the preset manager's binding reuses what
// it remembers. It only reads the tree's parameters, which must stay in place
// until the returned future has been waited for; its outcome is not reported
// (the preset manager's own binding reports a failure). An empty future when
// the process already remembers a binding or no thread could be started.
std::future<void> beginFirstBinding(juce::AudioProcessorValueTreeState& tree);

// The compiled bank bound to the live parameters. Message thread only (the
// binding itself also runs on the thread beginFirstBinding starts).
class ResolvedBank
{
public:
    using IsLocked = std::function<bool(juce::StringRef)>;
    using IsAvailable = std::function<bool(juce::StringRef)>;

    explicit ResolvedBank(const Bank& source = *selectedBank()) : bank(source) {}
    virtual ~ResolvedBank() = default;

    // Reads a program's auxiliary document into trees appended in document
    // order; false with the message when the document breaks its rules (trees
    // appended before the failure stay in the vector).
    static bool parseAux(const Program& program, std::vector<juce::ValueTree>& trees, juce::String& error);

    // Binds the built-in bank after checking its identity against the
    // digest this build was made with.
    bool bindTaskReplacement(juce::AudioProcessorValueTreeState& tree, juce::String& error);
    // The binder; either flag lets the bank past the identity gate.
    bool bindImpl(juce::AudioProcessorValueTreeState& tree, juce::String& error, bool trustIdentity, bool taskReplacement);

    // One program becomes the sound inside the undo transaction
    // "Load Factory preset " + name. False with `error`, and nothing changed,
    // for an unbound bank, an index out of range, an unavailable wavetable or
    // an unreadable auxiliary document.
    virtual bool apply(std::uint64_t program, juce::AudioProcessorValueTreeState& tree, juce::UndoManager& undoManager,
                       const IsLocked& isLocked, const IsAvailable& isAvailable, const std::function<void()>& onApplied,
                       juce::String& error) const;

    std::vector<juce::RangedAudioParameter*> uncoveredParameters; // appended controls, in checked order
    Bank bank;
    std::vector<juce::RangedAudioParameter*> boundParameters; // one per descriptor
    bool bound = false;
};
} // namespace tembra::factoryCollection
