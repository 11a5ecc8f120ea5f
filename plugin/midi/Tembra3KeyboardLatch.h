// Tembra3KeyboardLatch: the global note latch. While it is on, the first press
// of a key starts a note and keeps it sounding, the key's release is ignored
// and the next press of the same key stops it. It applies to host MIDI and to
// the editor's on-screen keyboard alike.
//
// The audio thread passes every note event through filter() and is the only
// code that changes the latched count; the message thread (latch switch,
// panic, on-screen toggles) works under the lock and leaves the stopping of
// latched notes to the next audio block through the release-requested flag.
#pragma once

#include "engine/core/MidiEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class Tembra3KeyboardLatch : public juce::MidiKeyboardState::Listener
{
public:
    explicit Tembra3KeyboardLatch(juce::MidiKeyboardState& keyboardState);
    ~Tembra3KeyboardLatch() override;

    static constexpr int channelCount = 16;
    static constexpr int noteCount = 128;
    static constexpr int maximumLatched = 128;

    // [audio] true = keep the (possibly rewritten) event, false = drop it.
    bool filter(tembra::MidiEvent& event) noexcept;

    // [message] On-screen key clicked while the latch is on.
    void toggleNote(int channel, int note, float velocity);
    // [message] Unlatch everything; the next block sends the note-offs.
    void release();
    // [message] The latch switch (and panic): switching off releases.
    void setLatchOn(bool shouldBeOn);

    // [any]
    int heldCount() const noexcept;
    bool isLatchOn() const noexcept { return latchOn.load(std::memory_order_acquire); }
    bool isLatched(int channel, int note) const noexcept;
    float latchedVelocity(int channel, int note) const noexcept;
    juce::CriticalSection& getLock() noexcept { return lock; }

    // [audio] Block-side helpers used by the processor's MIDI conversion.
    bool takeReleaseRequest() noexcept { return releaseRequested.exchange(0, std::memory_order_acq_rel) != 0; }
    int latchedCount() const noexcept { return latched; }
    // Clears one latched note (the processor emitted its note-off); true when it was latched.
    bool unlatch(int channel, int note) noexcept;

    void handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

private:
    static int cell(int channel, int note) noexcept { return (channel - 1) * noteCount + note; }

    juce::MidiKeyboardState& keyboard;
    juce::CriticalSection lock;
    std::atomic<bool> latchOn { false };
    std::array<std::atomic<int>, noteCount> heldChannel {};
    std::array<std::atomic<float>, channelCount * noteCount> velocity {};
    std::array<std::atomic<std::uint8_t>, channelCount * noteCount> passNoteOff {};
    std::array<std::atomic<std::uint8_t>, channelCount * noteCount> toggledOff {};
    std::atomic<std::uint8_t> releaseRequested { 0 };
    int latched = 0; // audio thread only

    JUCE_DECLARE_NON_COPYABLE(Tembra3KeyboardLatch)
};
