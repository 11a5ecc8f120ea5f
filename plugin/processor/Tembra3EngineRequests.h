// Tembra3EngineRequests: the two one-shot requests of the performance
// options, clear FX (drop every effect tail and freeze) and panic (silence
// everything), and the audio side that serves them.
//
// The message thread sets bits of one request word (bit 0 panic, bit 1 clear
// FX) with an atomic OR; the audio thread takes the word with one exchange at
// the start of a block, so requests between two blocks merge and panic wins.
// Both requests are safe at any time, also before the first prepare (which
// drops whatever is pending).
//
// A panic resets the whole engine, which stops its output at once. The
// output fade below keeps that from clicking: the block after the reset
// starts at the last sample the host heard and glides to the (silent) new
// signal along a raised-cosine over 1 ms, so every voice is silent 1 ms after
// the block that takes the panic begins.
#pragma once

#include "plugin/midi/Tembra3KeyboardLatch.h"
#include "plugin/midi/Tembra3MidiInputConverter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

class Tembra3EngineRequests
{
public:
    static constexpr std::uint32_t panicBit = 1u;
    static constexpr std::uint32_t clearFxBit = 2u;

    Tembra3EngineRequests(juce::AudioProcessorValueTreeState& parameters, Tembra3MidiControlState& midiControl,
                          Tembra3KeyboardLatch& latch, juce::MidiKeyboardState& keyboard,
                          std::atomic<std::uint8_t>& noteClipPanicMute);

    // [message] Freeze and hold controls of every FX slot back to 0, the MIDI
    // hold states of every slot cleared, then the clear-FX bit.
    void requestClearFx();
    // [message] Mutes the note clip, switches the keyboard latch off and ends
    // its notes, all notes off on the on-screen keyboard, clear FX, then the
    // panic bit.
    void requestPanic();

    // [audio] The pending requests, taken once per block.
    std::uint32_t take() noexcept { return word.exchange(0, std::memory_order_acq_rel); }
    // [message] prepareToPlay: a request made before it is dropped.
    void drop() noexcept { word.store(0, std::memory_order_release); }
    std::uint32_t pending() const noexcept { return word.load(std::memory_order_acquire); }

    // [audio] Output fade over an engine reset.
    class OutputFade
    {
    public:
        void prepare(double sampleRate) noexcept;
        // Holds the block's last frame as the start of a later fade.
        void remember(const juce::AudioBuffer<float>& buffer) noexcept;
        // The next apply() glides from the remembered frame to the signal.
        void start() noexcept { position = 0; }
        void apply(juce::AudioBuffer<float>& buffer) noexcept;
        bool active() const noexcept { return position < length; }
        int lengthSamples() const noexcept { return length; }

    private:
        int length = 48;
        int position = 48; // == length: no fade running
        float heldLeft = 0.0f, heldRight = 0.0f;
    };

private:
    juce::AudioProcessorValueTreeState& parameters;
    Tembra3MidiControlState& midi;
    Tembra3KeyboardLatch& keyboardLatch;
    juce::MidiKeyboardState& keyboardState;
    std::atomic<std::uint8_t>& clipPanicMute;
    std::atomic<std::uint32_t> word { 0 };

    JUCE_DECLARE_NON_COPYABLE(Tembra3EngineRequests)
};
