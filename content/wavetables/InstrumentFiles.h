// Instrument reference files (".tembra3inst") and the custom group file
// "Groups.xml" of the library's Instruments folder.
//
// The library links SFZ instruments instead of copying them: a reference
// file records the canonical path of the SFZ and its instrument group. Both
// files come from disk the user controls, so the readers accept them only
// within 16,384 bytes and through the safe XML reader; anything else is not
// a reference / gives no custom groups. Writers replace a file atomically
// (temporary file, then rename), so a failed write leaves the old file.
// [any] (plain functions over files)
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tembra::instruments
{
constexpr std::int64_t maxFileBytes = 16384;
constexpr int maxGroupNameLength = 48;
constexpr int maxCustomGroups = 64;
constexpr int referenceVersion = 1;

inline constexpr const char* referenceTag = "Tembra3Instrument";
inline constexpr const char* groupsTag = "Tembra3InstrumentGroups";
inline constexpr const char* groupTag = "Group";
inline constexpr const char* referenceExtension = ".tembra3inst";
inline constexpr const char* groupsFileName = "Groups.xml";
inline constexpr const char* ungroupedName = "Ungrouped";

// The six built-in groups, in their listing order before sorting.
juce::StringArray builtInGroups();

// The Instruments folder beside the user wavetable folder.
juce::File instrumentsFolder(const juce::File& userWavetableFolder);

// The name trimmed of surrounding white space when it then has 1 to 48 code
// points and no character below U+0020 or U+007F; else the empty string.
juce::String instrumentGroupName(const juce::String& name);

// The root element of a valid reference file (1 to 16,384 bytes, root
// "Tembra3Instrument", version 1, an absolute "source" ending in ".sfz"),
// or null.
std::unique_ptr<juce::XmlElement> readInstrumentReference(const juce::File& file);

// The custom group names of a "Groups.xml" in file order: normalised, empty
// and duplicate names (ignoring case) dropped, at most 64. Empty for a
// missing, too long or unparsable file.
juce::StringArray readCustomInstrumentGroups(const juce::File& groupsFile);

// A reference element for an SFZ path and group.
std::unique_ptr<juce::XmlElement> makeInstrumentReference(const juce::String& sourcePath, const juce::String& group);

// Writes an element over a file through a temporary file and a rename;
// false (old file untouched) on failure. The folder must exist.
bool writeInstrumentXml(const juce::File& target, const juce::XmlElement& element);

// Writes the custom group list as "Groups.xml" (same atomic replace).
bool writeCustomInstrumentGroups(const juce::File& groupsFile, const juce::StringArray& names);
} // namespace tembra::instruments
