// User melody files (".tb3melody"): one value tree as UTF-8 XML, either a
// step pattern ("PatternSnapshot", normalised sequencer parameter values) or
// a note clip ("NoteClipV92" with 1..256 "Note" children). Files come from
// outside: the bytes are capped, a DOCTYPE is refused, nesting is checked
// before parsing and every clip note must be playable before it is used.
// Files are written through a temporary file and an atomic replace, under a
// free name inside the melody folder.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace tembra::melody
{
inline constexpr std::size_t maximumMelodyFileBytes = 524288;
inline constexpr const char* melodyExtension = ".tb3melody";
inline constexpr int maximumMelodyNameLength = 64;
inline constexpr int maximumClipNotes = 256;
inline constexpr double maximumClipBeats = 1024.0;

namespace text
{
inline constexpr const char* tooLarge = "Melody exceeds the file size limit.";
inline constexpr const char* unreadable = "Could not read the melody.";
inline constexpr const char* unsupported = "Unsupported melody file.";
inline constexpr const char* incompleteSteps = "Incomplete step melody.";
} // namespace text

// A parsed melody file: a "PatternSnapshot" tree or a checked "NoteClipV92"
// tree, or an invalid tree and the status text of the refusal.
struct MelodyRead
{
    juce::ValueTree tree;
    juce::String error;
};

MelodyRead readMelodyBytes(const void* data, std::size_t size);
MelodyRead readMelodyFile(const juce::File& file);

// True when a "Note" child could have come from an import: a finite beat
// from 0, a length above 0, an end at most 1,024 beats, pitch 0..127,
// velocity 0..1 and channel 1..16. A missing field reads as the player's
// default; a present one must be a number.
bool isPlayableClipNote(const juce::ValueTree& note);
// A "NoteClipV92" tree of 1..256 playable notes (and a finite, positive
// length when it has one).
bool isPlayableClip(const juce::ValueTree& clip);

// Overwrites each value of `pattern` (a captured snapshot) with the file's
// value of the same name; false, leaving `pattern` unchanged, when one is
// missing, not a number or outside 0..1.
bool mergeStepMelody(juce::ValueTree& pattern, const juce::ValueTree& file);

// The user's text as a file name stem: trimmed, file-system legal, at most
// 64 characters; empty when nothing usable is left.
juce::String melodyFileStem(const juce::String& typed);

// Writes the tree to the folder's first free "stem.tb3melody" (then
// "stem (2).tb3melody", ...). The folder must exist. Returns the file, or a
// file that does not exist on failure.
juce::File writeMelodyFile(const juce::File& folder, const juce::String& stem, const juce::ValueTree& tree);

// The folder's melody files, sorted by full path without regard to case.
juce::Array<juce::File> listMelodyFiles(const juce::File& folder);
} // namespace tembra::melody
