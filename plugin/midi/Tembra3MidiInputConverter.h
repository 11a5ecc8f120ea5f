// Turns one block of host MIDI (with the on-screen keyboard already injected),
// the keyboard latch's notes and the preset-audition notes into the engine's
// event list: at most 1,024 tembra::MidiEvent records in sample-offset order.
//
// On the way it applies the MIDI input mode (omni, one channel, MPE lower or
// upper zone), learns and records controller mappings, drives the FX hold
// switches and the eight macros from controllers and tracks the sustain pedal
// per channel. Whatever the message thread must apply is left in atomics of
// Tembra3MidiControlState; convert() returns true when it stored something.
//
// [audio] only: no allocation, no lock, no string work.
#pragma once

#include "engine/core/MidiEvent.h"
#include "plugin/midi/Tembra3KeyboardLatch.h"
#include "plugin/midi/Tembra3ParameterMidiMappings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// State shared between the MIDI conversion (audio thread) and the processor's
// asynchronous update (message thread). All members are lock-free atomics.
struct Tembra3MidiControlState
{
    static constexpr int macroCount = 8;
    static constexpr int fxSlotCount = 16;

    Tembra3MidiControlState() noexcept;

    // Live macro values 0..1 and the mask of macros whose value came from MIDI
    // and still waits to be written to the host parameter (bit i = macro i + 1).
    std::array<std::atomic<float>, macroCount> macroValues;
    std::atomic<std::uint32_t> changedMacros { 0 };
    // Bit c - 1 set while the sustain pedal of channel c is down.
    std::atomic<std::uint32_t> sustainMask { 0 };
    // Macro learn: the macro being learned (-1 none) and the learn result. The
    // macro index and its controller travel in one word so that one learn's
    // index can never be paired with another learn's controller.
    std::atomic<int> learningMacro { -1 };
    std::atomic<std::int32_t> learnedMacro { -1 };
    // Learn of the generic MIDI CC modulation source.
    std::atomic<bool> learningModCc { false };
    std::atomic<int> learnedModController { -1 };
    // Per FX slot: type << 1 | hold (0 = nothing pending), and the last pressed
    // state of its hold controller.
    std::array<std::atomic<int>, fxSlotCount> fxHoldWords;
    std::array<std::atomic<std::uint8_t>, fxSlotCount> fxHoldPressed;

    static constexpr std::int32_t packLearnedMacro(int macro, int controller) noexcept
    {
        return static_cast<std::int32_t>((macro << 8) | (controller & 0xff));
    }
    static constexpr int learnedMacroIndex(std::int32_t word) noexcept { return word < 0 ? -1 : (word >> 8); }
    static constexpr int learnedMacroController(std::int32_t word) noexcept { return word < 0 ? -1 : (word & 0xff); }
};

// Parameter values the conversion reads once per block, raw as the host holds them.
struct Tembra3MidiInputSettings
{
    float inputMode = 0.0f;      // "midiInputMode": 0 Omni, 1 Channel, 2 MPE Lower, 3 MPE Upper
    float inputChannel = 0.0f;   // "midiInputChannel": index 0..15 for channel 1..16
    float memberChannels = 14.0f; // "mpeMemberChannels": index 0..14 for 1..15 members
    std::array<float, 8> macroParameters {};  // "macro1".."macro8", 0..100
    std::array<float, 8> macroControllers {}; // "macro<N>CC": controller + 1, 0 = none
    std::array<float, 16> fxHoldController {}; // "fxSlot<N>HoldCc": controller + 1, 0 = off
    std::array<float, 16> fxHoldLatch {};      // "fxSlot<N>HoldLatch"
    std::array<float, 16> fxTypeCode {};       // "fxSlot<N>TypeCode": FX type + 1
    std::array<float, 16> fxSpaceHold {};      // "fxSlot<N>SpaceP7"
    std::array<float, 16> fxBufferHold {};     // "fxSlot<N>BufferP6"
    std::array<float, 16> fxSpectralHold {};   // "fxSlot<N>SpectralP1"
};

// What the block road tells the conversion about this block.
struct Tembra3MidiBlockContext
{
    int numSamples = 0;
    bool soundApplied = false;                 // a new sound was handed over this block
    std::uint64_t instrumentChangeCounter = 0; // the engine's counter
    const tembra::MidiEvent* auditionEvents = nullptr; // in offset order
    int auditionCount = 0;
    bool sortByOffset = false;                 // the note clip added events or is engaged
    // The note clip's phase, run after the merge and before the final sort;
    // it returns true when the events must be sorted.
    bool (*notePhase)(void* context, class Tembra3MidiInputConverter& events) = nullptr;
    void* notePhaseContext = nullptr;
    // Every message is shown to the MIDI XY controller before any filtering.
    void (*midiXY)(void* context, const juce::MidiMessage&) = nullptr;
    void* midiXYContext = nullptr;
};

class Tembra3MidiInputConverter
{
public:
    static constexpr int capacity = 1024;

    struct PreScan
    {
        bool noteOrPedalArrives = false; // note-on with velocity > 0, or CC 64 >= 64
        bool allNotesOff = false;        // CC 120 or 123
    };

    static PreScan preScan(const juce::MidiBuffer& midi) noexcept;

    // Builds the event list; returns true when the message thread has work.
    bool convert(const juce::MidiBuffer& midi, const Tembra3MidiInputSettings& settings, const Tembra3MidiBlockContext& context,
                 Tembra3MidiControlState& state, Tembra3ParameterMidiMappings& mappings, Tembra3KeyboardLatch& latch) noexcept;

    const tembra::MidiEvent* data() const noexcept { return events.data(); }
    int size() const noexcept { return count; }
    const tembra::MidiEvent& operator[](int i) const noexcept { return events[static_cast<size_t>(i)]; }

    // Drops the block's events (a panic cancels everything of the block). [audio]
    void clearEvents() noexcept { count = 0; }

    // What the note clip's phase does to the block's list. [audio]
    // Appends within the block's room (capacity less the audition's events).
    bool appendEvent(const tembra::MidiEvent& e) noexcept { return append(e); }
    // Removes every note-on and note-off, keeping the order of the rest.
    void removeNoteEvents() noexcept;
    void replaceLastEvent(const tembra::MidiEvent& e) noexcept
    {
        if (count > 0)
            events[static_cast<size_t>(count - 1)] = e;
    }

    void resetRememberedInstrumentChanges(std::uint64_t counter) noexcept { rememberedInstrumentChanges = counter; }

private:
    struct Zone
    {
        int mode = 0;
        int selectedChannel = 1;
        int master = 0; // 0 = none
        int lowestMember = 1;
        int highestMember = 16;
    };

    static Zone zoneFor(const Tembra3MidiInputSettings& settings) noexcept;
    bool append(const tembra::MidiEvent& e) noexcept;
    void releaseLatched(Tembra3KeyboardLatch& latch) noexcept;
    void handleController(int controller, int value, int channel, bool master, int offset, const Zone& zone,
                          const Tembra3MidiInputSettings& settings, Tembra3MidiControlState& state,
                          Tembra3ParameterMidiMappings& mappings, bool& notify) noexcept;
    void mergeAudition(const tembra::MidiEvent* audition, int auditionCount) noexcept;
    void sortForClip() noexcept;

    std::array<tembra::MidiEvent, capacity> events {};
    int count = 0;
    int limit = capacity;
    std::uint64_t rememberedInstrumentChanges = 0;
};
