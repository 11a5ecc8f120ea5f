// Tembra3PresetAudition: the preset browser's audition, lock-free between
// the editor and the audio thread.
//
// The browser asks for silence (state 1), waits for the audio thread to fade
// the output out (state 2), loads the preset, writes a request word and sets
// state 3. The audio thread then plays the request's phrase (a chord, a note,
// a motif or a melody) as note events on channel 16 and reports the request's
// generation as started or refused. The wavetable browser's single-note patch
// audition uses the same request word (bit 17).
//
// Request word (64 bits): high half a generation raised by every request,
// low half the request (0 = none): bits 0-3 the table entry (1-based), 4-7
// the pattern, 8-11 the starting octave, 12-15 the pass length in seconds,
// 16 the "Vector" voicing; with bit 17 set, bits 0-6 a note and 7-13 its
// velocity replace bits 0-15.
#pragma once

#include "engine/core/MidiEvent.h"
#include "engine/records/SynthParameters.h"

#include <array>
#include <atomic>
#include <cstdint>

// What the preset audition's block knows about live playing.
struct Tembra3PresetAuditionConditions
{
    bool prepared = false;
    bool hostPlaying = false;
    bool offline = false;
    bool sustainDown = false;
    bool latchHolds = false;
    bool keyDown = false;
    // A note-on or pedal in this block's buffer; an all-notes-off controller.
    bool noteOrPedalArrives = false;
    bool allNotesOff = false;

    bool quiet() const noexcept { return prepared && !hostPlaying && !offline && !sustainDown && !latchHolds && !keyDown; }
};

class Tembra3PresetAudition
{
public:
    // Audition states.
    static constexpr int idle = 0, prepare = 1, ready = 2, play = 3;
    static constexpr std::uint32_t vectorBit = 1u << 16;
    static constexpr std::uint32_t singleNoteBit = 1u << 17;
    static constexpr int auditionChannel = 16;
    static constexpr float phraseVelocity = 0.62f;
    static constexpr int maxEvents = 32;

    struct Pattern
    {
        const char* name;
        int count;
        std::array<int, 9> notes;
        std::array<int, 10> steps;
    };
    static const std::array<Pattern, 12> chords;
    static const std::array<Pattern, 12> singleNotes;
    static const std::array<Pattern, 8> sequences;
    static const std::array<Pattern, 4> octaveMotifs;
    static const std::array<Pattern, 4> melodies;

    // Low halves of requests. [any]
    static std::uint32_t phraseRequest(int pattern, int entry, int octave, int seconds, bool vector) noexcept;
    static std::uint32_t singleNoteRequest(int note, int velocity) noexcept;
    static std::uint32_t generationOf(std::uint64_t word) noexcept { return (std::uint32_t) (word >> 32); }

    // [message] A new request: generation + 1 and the low half replaced in
    // one compare-and-swap loop. Returns the new generation.
    std::uint32_t request(std::uint32_t low) noexcept;
    // [message] Clears the low half (the generation stays).
    void cancel() noexcept { word.fetch_and(0xffffffff00000000ull, std::memory_order_acq_rel); }
    // [message] Clears the low half only while it is a single-note request.
    void cancelSingleNote() noexcept;

    std::atomic<std::uint64_t> word { 0 };
    std::atomic<int> state { idle };
    std::atomic<std::uint64_t> refusedGeneration { 0 };
    std::atomic<std::uint64_t> startedGeneration { 0 };

    bool requestPending() const noexcept { return (word.load(std::memory_order_acquire) & 0xffffffffull) != 0; }

    using Conditions = Tembra3PresetAuditionConditions;

    // The gate's block flags.
    struct Flags
    {
        bool allowed = false;
        int effectiveState = idle;
        bool startsNow = false;
        bool preparing = false;
    };

    // [audio] Flags of the block (may move state 3 to 0).
    Flags beginBlock(const Conditions& c) noexcept;
    // [audio] The phrase step: fills events() for this block of n samples.
    void phraseStep(int n, double sampleRate, const Flags& f, const Conditions& c) noexcept;
    // [audio] A reset: the audition stops, the generation counts as refused.
    void cancelForReset() noexcept;
    // [message] prepareToPlay: nothing sounds, a pending request starts afresh.
    void resetPlayer() noexcept;

    const tembra::MidiEvent* events() const noexcept { return blockEvents.data(); }
    int eventCount() const noexcept { return eventTotal; }
    // The "Vector" voicing: pass length in seconds (0 none) and progress 0..1.
    int vectorPassSeconds() const noexcept { return passLength; }
    float passProgress() const noexcept { return progress; }
    bool anySounding() const noexcept;

    // [audio] The "Vector" voicing's override of the vector and scene fields.
    static void applyVectorVoicing(tembra::SynthParameters& p, int passSeconds, float progress) noexcept;

private:
    void add(std::int32_t type, int note, float velocity, int offset) noexcept;
    void release() noexcept;
    // Nothing sounds or is scheduled; `r` without its request counts as seen.
    void forget(std::uint64_t r) noexcept;
    void start(std::uint64_t r, double sampleRate) noexcept;
    void carryOn(bool changed, int n, double sampleRate) noexcept;
    void updateProgress(int n, double sampleRate) noexcept;
    void playSchedule(int n) noexcept;

    struct Timed
    {
        int note = 0;
        std::int64_t start = 0, end = 0;
    };

    std::uint64_t last = 0;
    std::array<int, 4> sounding { -1, -1, -1, -1 };
    std::array<Timed, 9> schedule {};
    int scheduleCount = 0;
    std::int64_t position = 0;
    int nextEvent = 0;
    std::int64_t remaining = 0;
    int passLength = 0;
    float progress = 0.0f;
    std::array<tembra::MidiEvent, maxEvents> blockEvents {};
    int eventTotal = 0;
};
