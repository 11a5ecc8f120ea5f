// Tembra3MidiXY: the processor's MIDI XY controller with its value slots.
//
// On the audio thread every incoming message goes through process(), which
// picks the XY target the controller drives now (a factory scene, a scene
// layer's own position or the vector) and leaves the values in the pending
// slots; the block's parameter record already plays them. On the message
// thread flush() writes them into the host parameters as value x 100.
// Values that arrive while a guarded edit rewrites parameters (the
// processor's parameter edit batch: its sequence is odd) are dropped.
//
// Targets: 0-3 scene layer N ("scenePosition" + N + "X"/"Y", depth
// "vectorAmount" for the current bank else "sceneLayerDepth" + N), 4 the
// vector ("vectorX"/"vectorY", no depth), 5-8 factory scene K = target - 4
// ("sceneFactory" + K + "X"/"Y"/"Depth").
#pragma once

#include "plugin/midi/MidiXYController.h"
#include "plugin/midi/Tembra3MidiXYValueSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class Tembra3MidiXY
{
public:
    using Controller = tembra::MidiXYController;

    explicit Tembra3MidiXY(juce::AudioProcessorValueTreeState& parameters);

    Controller& controller() noexcept { return xy; }
    const Controller& controller() const noexcept { return xy; }
    const Tembra3MidiXYValueSlots& slots() const noexcept { return values; }

    // Scene mode m (3 = custom, else the home scene bank 0..2) and the targets
    // the controller drives. [any]
    struct Targets
    {
        int xy = Tembra3MidiXYValueSlots::vectorTarget;
        int depth = 0;
        float depthParameter = 0.0f; // the depth parameter's value, percent
    };
    int sceneMode() const noexcept;
    Targets selectTargets() const noexcept;

    // [audio] One incoming message. True when values were stored or an axis
    // was learned: the message thread has work.
    bool process(const juce::MidiMessage& message, const std::atomic<std::uint64_t>& guardedEditSequence) noexcept;

    // [message] Writes every pending slot into its parameter (value x 100);
    // `write` sets a parameter by ID from its plain value.
    void flush(const std::function<void(const juce::String&, float)>& write);
    // [message] Puts pending values into the "value" of the matching "PARAM"
    // children; the slots stay pending.
    void copyPending(juce::ValueTree& state) const;
    // [any] True while any slot holds a value not yet written to its parameter.
    bool hasPending() const noexcept;
    // [message]
    void discardPending() noexcept { values.discard(); }
    // [message] True once after the audio thread learned an axis.
    bool takeLearned() noexcept { return learnedFlag.exchange(0, std::memory_order_acq_rel) != 0; }

    // [message] The "HardwareXY" tree of the live set-up.
    juce::ValueTree state() const;
    // [message] Applies a "HardwareXY" tree of version 1; anything else changes nothing.
    bool restore(const juce::ValueTree& tree);
    // [message] Learn off, calibration off, pending values dropped, then the configuration.
    void configure(const Controller::Config& config);

    // The parameter of slot (target, component) under scene mode `mode`. [any]
    static juce::String parameterId(int target, int component, int mode);

private:
    // Calls visit(slot, pending word, parameter ID) for every pending slot. [message]
    template <typename Visit>
    void forEachPending(Visit&& visit) const;

    static float raw(const std::atomic<float>* p, float fallback) noexcept
    {
        return p != nullptr ? p->load(std::memory_order_relaxed) : fallback;
    }

    Controller xy;
    Tembra3MidiXYValueSlots values;
    std::uint32_t valueSequence = 0; // audio thread only; 0 is never used
    std::atomic<std::uint8_t> learnedFlag { 0 };

    // Raw parameter values the target choice reads.
    const std::atomic<float>* customEnabled = nullptr;
    const std::atomic<float>* homeSceneBank = nullptr;
    const std::atomic<float>* factoryMap = nullptr;
    const std::atomic<float>* ownXY = nullptr;
    const std::atomic<float>* vectorAmount = nullptr;
    std::array<const std::atomic<float>*, 4> factoryDepth {};
};
