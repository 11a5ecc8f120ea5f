// Chord memory, arpeggiator and step sequencer between the incoming MIDI and
// the synth engine's event handling.
//
// Every incoming event goes through processInputEvent, which passes it on,
// transforms it (chord memory) or swallows it into the held-note table. Once
// per sample tick() runs the generator (arpeggiator and/or sequencer), which
// is "on" while either is enabled; then keys no longer sound directly and the
// generator plays the held notes (their chord tones and octave copies) at the
// tempo, free-running or locked to the host transport.
//
// Chord memory reference-counts its output notes per channel, so a chord tone
// shared by two held keys keeps sounding until the last of them is released.
//
// Both calls write into a caller-supplied EventBuffer that the caller drains
// after every call. Ordinary events are dropped once 128 are queued; releases
// (note-offs, all-notes events, sustain releases) may also use a small reserve
// behind those 128, and a release that still finds no room is remembered and
// sent at the start of the next call, so a full buffer never hangs a note.
//
// Audio thread only. Every table is a fixed array inside the object; nothing
// allocates after construction.
#pragma once

#include "engine/core/MidiEvent.h"
#include "engine/records/PerformanceParameters.h"

#include <array>
#include <cstdint>
#include <limits>

namespace tembra
{
class PerformanceEngine
{
public:
    struct EventBuffer
    {
        static constexpr int capacity = 128;        // limit for ordinary events
        static constexpr int releaseReserve = 16;   // extra room for note-offs
        static constexpr int totalSlots = capacity + releaseReserve;

        std::array<MidiEvent, totalSlots> events {};
        int count = 0;

        void clear() noexcept { count = 0; }
        int room() const noexcept { return count < capacity ? capacity - count : 0; }

        // Ordinary event: dropped when 128 are queued.
        bool push(const MidiEvent& e) noexcept
        {
            if (count >= capacity)
                return false;
            events[static_cast<std::size_t>(count++)] = e;
            return true;
        }

        // Note-off or all-notes event: may use the reserve.
        bool pushRelease(const MidiEvent& e) noexcept
        {
            if (count >= totalSlots)
                return false;
            events[static_cast<std::size_t>(count++)] = e;
            return true;
        }
    };

    struct Candidate
    {
        int note = 60;
        float velocity = 1.0f;
        int channel = 1;
        std::uint64_t key = 0;      // sort key: arrival order (x 8 + chord tone with chord memory)
    };

    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;
    static constexpr int maxCandidates = 2048;
    static constexpr int maxReplay = numChannels * numNotes;
    static constexpr std::uint32_t randomSeed = 0xA341316Cu;

    PerformanceEngine() noexcept;

    void prepare(double sampleRate) noexcept;     // [audio] or [message] before processing
    void reset() noexcept;                        // [audio]
    void setParameters(const PerformanceParameters& parameters) noexcept; // [audio]

    bool generatorEnabled() const noexcept;       // arpeggiator or sequencer on
    bool arpHoldsSingleNote() const noexcept;

    void setTempoBpm(double bpm) noexcept;        // [audio] no host transport
    void setTransportState(double tempoBpm, double ppqPosition, bool playing) noexcept; // [audio]
    void clearTransportSync() noexcept;           // [audio]

    void processInputEvent(const MidiEvent& event, EventBuffer& out) noexcept; // [audio]
    void tick(EventBuffer& out) noexcept;                                      // [audio] once per sample

    // Puts the random generator back to its construction seed (audition starts).
    void reseedRandom() noexcept { randomState = randomSeed; }

    // The engine may skip tick() over whole spans while this is false.
    bool needsTick() const noexcept
    {
        return generatorEnabled() || resetRequested || replayPending || pendingReleaseCount > 0;
    }
    bool resetRequestPending() const noexcept { return resetRequested; }
    bool replayIsPending() const noexcept { return replayPending; }
    bool hasPendingReleases() const noexcept { return pendingReleaseCount > 0; }

    const PerformanceParameters& parameters() const noexcept { return params; }

private:
    struct HeldEntry
    {
        std::uint8_t held = 0;              // key down, or kept by the sustain pedal
        std::uint8_t keyDown = 0;
        std::uint8_t soundingDirectly = 0;
        float velocity = 0.0f;
        int channel = 1;
        std::uint64_t arrival = 0;
    };

    struct ChordOutputs
    {
        std::array<std::uint8_t, 4> notes {};
        std::uint8_t count = 0;
    };

    struct NoteRef
    {
        int note = 60;
        int channel = 1;
    };

    static constexpr long long noStep = std::numeric_limits<long long>::min();

    // Input handling
    void holdNote(int channelIdx, int note, float velocity) noexcept;
    void releaseHeldNote(int channelIdx, int note) noexcept;
    void directNoteOn(int channelIdx, int note, const MidiEvent& source, EventBuffer& out) noexcept;
    void directNoteOff(int channelIdx, int note, const MidiEvent& source, EventBuffer& out) noexcept;
    void releaseSustainedInputNotes(int channel) noexcept;
    void handleAllNotes(const MidiEvent& event, EventBuffer& out) noexcept;
    void handleSustain(const MidiEvent& event, EventBuffer& out) noexcept;
    void clearChordMap(int channelIdx) noexcept;

    // Generator
    void restart() noexcept;
    void emitReset(EventBuffer& out) noexcept;
    void runReplay(EventBuffer& out) noexcept;
    void stopGeneratedNote(EventBuffer& out) noexcept;
    void triggerCurrentRatchet(EventBuffer& out) noexcept;
    void rebuildCandidates() noexcept;
    void beginGeneratorStep(EventBuffer& out, long long step) noexcept;
    int selectCandidateIndex() noexcept;
    int selectMostRecentCandidateIndex() const noexcept;
    double randomUnit() noexcept;
    long long stepDurationSamplesForIndex(long long index) const noexcept;
    long long localStepDurationSamples() noexcept;
    long long transportStepNumberAtPpq(double ppq) const noexcept;
    int activeRate() const noexcept;

    // Event output
    void emitNoteOn(int note, int channel, float velocity, int sampleOffset, EventBuffer& out) noexcept;
    void emitNoteOff(int note, int channel, int sampleOffset, EventBuffer& out) noexcept;
    void emitRelease(const MidiEvent& noteOffEvent, EventBuffer& out) noexcept;
    void emitChannelRelease(const MidiEvent& e, EventBuffer& out) noexcept;
    void flushPendingReleases(EventBuffer& out) noexcept;

    bool arpOn() const noexcept { return (params.arpEnabled & 0xFF) != 0; }
    bool seqOn() const noexcept { return params.sequencer.seqEnabled != 0; }
    bool chordOn() const noexcept { return params.chordEnabled != 0; }

    static int channelIndex(int channel) noexcept
    {
        return channel < 1 ? 0 : (channel > numChannels ? numChannels - 1 : channel - 1);
    }
    static int positiveModulo(long long value, int divisor) noexcept
    {
        if (divisor <= 0)
            return 0;
        const long long r = value % divisor;
        return static_cast<int>(r < 0 ? r + divisor : r);
    }
    static int clampMidiNote(int note) noexcept { return note < 0 ? 0 : (note > 127 ? 127 : note); }
    static double quarterLengthForRate(SyncRate rate) noexcept
    {
        switch (rate)
        {
            case SyncRate::quarter: return 1.0;
            case SyncRate::eighth: return 0.5;
            case SyncRate::sixteenth: return 0.25;
            case SyncRate::thirtySecond: return 0.125;
            case SyncRate::eighthTriplet: return 1.0 / 3.0;
            case SyncRate::sixteenthTriplet: return 1.0 / 6.0;
        }
        return 0.25;
    }

    // Settings
    double sampleRate = 44100.0;
    double tempo = 120.0;
    PerformanceParameters params {};

    // Input state
    std::array<std::array<HeldEntry, numNotes>, numChannels> heldNotes {};
    std::uint64_t arrivalCounter = 0;
    std::array<std::uint8_t, numChannels> sustainDown {};
    std::array<std::array<ChordOutputs, numNotes>, numChannels> chordOutputs {};
    std::array<std::array<std::uint16_t, numNotes>, numChannels> chordRefCounts {};

    // Generator state
    std::array<Candidate, maxCandidates> candidates {};
    int candidateCount = 0;
    bool candidatesDirty = true;
    int arpPosition = 0;
    bool arpDirectionUp = true;
    int nextSequencerStep = 0;
    long long localStepCounter = 0;
    long long samplesUntilNextStep = 0;
    long long gateCountdown = 0;
    long long ratchetCountdown = 0;
    int ratchetsRemaining = 0;
    long long ratchetInterval = 1;
    bool generatedSounding = false;
    NoteRef currentNote {};
    NoteRef retriggerNote {};
    float generatedVelocity = 1.0f;
    long long gateLength = 1;
    std::uint32_t randomState = randomSeed;
    bool resetRequested = false;
    bool replayPending = false;
    std::array<std::uint16_t, maxReplay> replayList {};
    int replayCount = 0;
    int replayNoteOnCursor = 0;
    int replayReleaseCursor = 0;
    int replayChannelCursor = 1;

    // Releases that found no room, sent first thing in the next call: note-offs
    // per channel and note; per channel slot (0 = every channel, then 1..16)
    // the controller + 1 of an all-notes event and a sustain release.
    std::array<std::array<std::uint8_t, numNotes>, numChannels> pendingNoteOffs {};
    std::array<int, numChannels + 1> pendingAllNotes {};
    std::array<int, numChannels + 1> pendingSustainOff {};
    int pendingReleaseCount = 0;

    // Transport
    bool hasTransport = false;
    bool transportPlaying = false;
    double lastPpq = 0.0;
    double ppqPerSample = 0.0;
    long long lastStepNumber = noStep;
};

} // namespace tembra
