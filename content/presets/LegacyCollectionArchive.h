// One-time archiving of an earlier factory collection that an older version
// installed as user presets: untouched copies (same SHA-256 as installed) move
// from "User/Tembra3 Collection<digits>" into "Archive-User-Collection-1.0.59",
// and the marker "Tembra3CollectionArchived-v1.txt" ends it for good.
#pragma once

#include <juce_core/juce_core.h>

#include <span>

namespace tembra::content
{
struct LegacyCollectionPreset
{
    const char* fileName; // a UUID + ".tembra3preset"
    const char* sha256;   // 64 lower-case hex digits of the file as installed
};

// The earlier collection's presets. This build ships without that collection,
// so the table is empty and the marker logic alone remains.
std::span<const LegacyCollectionPreset> legacyCollectionPresets();
} // namespace tembra::content

namespace tembra::preset
{
// Runs the archiving over a preset root with a given table. Returns true when
// the archived marker exists afterwards. [message]
bool archiveLegacyCollection(const juce::File& presetRoot, std::span<const content::LegacyCollectionPreset> table);
} // namespace tembra::preset
