// Reads a Standard MIDI File into the timed notes a melody import needs: the
// format, the ticks per quarter note and every note of every track, each
// note-on paired with the next note-off of its key and channel in its track,
// or ended where the same key starts again on that channel. Only musical time
// (ticks per quarter note) and the formats 0 and 1 are accepted, and the
// bytes are capped. The reader is linear in the file size. [any]
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tembra::melody
{
struct MidiNote
{
    std::uint64_t onTick = 0;
    std::uint64_t offTick = 0; // valid when hasEnd
    bool hasEnd = false;
    std::uint8_t pitch = 60;   // 0..127
    std::uint8_t channel = 1;  // 1..16
    std::uint8_t velocity = 1; // 1..127 (a note-on of velocity 0 ends a note)
    std::uint16_t track = 0;
};

struct MidiMelody
{
    int format = 0;   // 0 or 1
    int division = 0; // ticks per quarter note, > 0
    // Tracks in file order, notes in the order of their note-ons.
    std::vector<MidiNote> notes;

    // Bit c - 1 set when channel c has a note.
    std::uint16_t channelsWithNotes() const noexcept;
};

inline constexpr std::size_t maximumMidiFileBytes = 8u * 1024u * 1024u;

// The file's melody, or nothing when it is too large, not a Standard MIDI
// File, SMPTE-timed or of format 2.
std::optional<MidiMelody> readMidiBytes(const void* data, std::size_t size);
std::optional<MidiMelody> readMidiFile(const juce::File& file);
} // namespace tembra::melody
