// Tembra3NoteClipPlayer: plays the sound's note clip in time with the host's
// transport, once per block, into the block's event list (after the host
// MIDI, the latch and the audition notes are merged, before the final sort).
//
// From the host's beat position t0 and the tempo it works out which clip
// notes start and end inside the block, emits their note-ons and note-offs
// at the right sample offsets, keeps track of the notes still sounding,
// releases them when playback stops or jumps, chases notes that a jump lands
// inside, and, with "Clip only", removes the live notes while the clip plays.
// Everything runs on the audio thread; nothing allocates.
#pragma once

#include "plugin/midi/Tembra3MidiInputConverter.h"
#include "plugin/state/NoteClipData.h"

#include <array>
#include <atomic>
#include <cstdint>

class Tembra3NoteClipPlayer
{
public:
    struct Block
    {
        const tembra::NoteClipData* clip = nullptr; // the published clip
        bool enabled = false;    // "noteClipEnabledV92"
        bool clipOnly = false;   // "noteClipInputV92": live notes removed while the clip plays
        bool hostPlaying = false;
        bool hasPosition = false;
        double beat = 0.0;       // host position, quarter notes
        double bpm = 120.0;      // the block's tempo, before any clamp
        double sampleRate = 44100.0;
        int numSamples = 0;
    };

    // [audio] Plays the clip into `events`; true when the list must be sorted
    // (the clip added events or is engaged). `panicMute` is the panic's mute
    // flag: the clip stays silent until the transport stops or the clip is
    // switched off, which clears it.
    bool process(const Block& block, std::atomic<std::uint8_t>& panicMute, Tembra3MidiInputConverter& events) noexcept;

    // [audio] Forgets everything played.
    void reset() noexcept;

    bool isActive() const noexcept { return active; }
    int soundingCount() const noexcept;

private:
    bool emit(const tembra::MidiEvent& e, Tembra3MidiInputConverter& events) noexcept;

    const tembra::NoteClipData* lastClip = nullptr;
    bool active = false;
    double expectedBeat = 0.0;
    std::array<bool, tembra::NoteClipData::capacity> sounding {};
    bool overflow = false;
};
