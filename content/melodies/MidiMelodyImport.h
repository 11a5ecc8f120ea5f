// Turns the notes of a read MIDI file on the chosen channels into a step
// melody for the 32-step sequencer (monophonic, sixteenths, pitches relative
// to the note on the earliest step) or into a polyphonic note clip tree
// ("NoteClipV92") that keeps chords, timing and channels. All or nothing:
// a refusal gives its status text and no result. [any]
#pragma once

#include "content/melodies/MidiMelodyReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace tembra::melody
{
inline constexpr int stepCount = 32;
inline constexpr int restPitch = 99;

// Semitones from the held note (99 = rest), velocities and gates in percent.
struct StepMelody
{
    std::array<int, stepCount> pitches {};
    std::array<float, stepCount> velocities {};
    std::array<float, stepCount> gates {};
    int length = 0;
};

struct MidiImport
{
    juce::String error;    // empty on success
    juce::ValueTree clip;  // both modes: the accepted notes (with "length" and "loop" for a clip)
    StepMelody steps;      // steps mode
};

namespace text
{
inline constexpr const char* fileRefused = "Choose a type 0 or 1 MIDI file with musical time division (up to 8 MB).";
inline constexpr const char* chooseChannels
    = "Select channels. Steps quantize to sixteenths. A clip keeps chords, timing and channels.";
inline constexpr const char* noNotes = "The file contains no notes.";
inline constexpr const char* noEnd = "A selected note has no end. Check the MIDI file.";
inline constexpr const char* tooMany = "Select fewer channels or a shorter passage (256 notes, 1024 beats).";
inline constexpr const char* notSteps
    = "This passage needs chords, longer notes or more than 32 steps. Use Polyphonic Clip.";
inline constexpr const char* noChannel = "Select at least one channel containing notes.";
inline constexpr const char* pitchRange = "Pitch exceeds the step range. Use Polyphonic Clip.";
} // namespace text

// channelMask: bit c - 1 takes channel c.
MidiImport importMidiMelody(const MidiMelody& melody, std::uint16_t channelMask, bool asSteps);
} // namespace tembra::melody
