// Tembra3ParameterMidiMappings: the CC-to-parameter table. Any host parameter
// can be learned to one controller 0-119 (except 64, sustain). The audio
// thread learns and records incoming values in 128 atomic 64-bit slots; the
// message thread applies them to the parameters with change gestures.
//
// A parameter is known by its processor index: the state finds it by ID and
// the processor's list by index, so the mappings keep no table of their own.
//
// Slot word: bits 32-63 = parameter index + 1 (0 = unmapped), bits 0-31 =
// last controller value + 1 (0 = nothing waiting). Every change is one atomic
// operation on the whole word, so a mapping and its value never tear.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class Tembra3ParameterMidiMappings
{
public:
    explicit Tembra3ParameterMidiMappings(juce::AudioProcessorValueTreeState& state);

    static constexpr int slotCount = 128;
    static constexpr int highestMappableController = 119;
    static constexpr int sustainController = 64;

    static bool isMappableController(int controller) noexcept
    {
        return controller >= 0 && controller <= highestMappableController && controller != sustainController;
    }

    static constexpr std::uint64_t packSlot(int parameterIndex, int value) noexcept
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(parameterIndex + 1)) << 32)
               | static_cast<std::uint32_t>(value + 1);
    }
    static constexpr std::uint32_t mappingHalf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word >> 32); }
    static constexpr std::uint32_t valueHalf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word); }

    // [message]
    int indexOf(const juce::String& parameterId) const;
    juce::String parameterIdAt(int index) const;
    int parameterCount() const noexcept { return state.processor.getParameters().size(); }
    juce::ValueTree projectState() const;
    void restore(const juce::ValueTree& tree);
    // Applies every controller value the audio thread stored since the last flush.
    void flush();
    void beginLearning(const juce::String& parameterId);
    void cancelLearning() noexcept { learnTarget.store(-1, std::memory_order_release); }
    void clearMappingsOf(const juce::String& parameterId);

    // [audio] Learn / record one controller change (controller n, value 0-127).
    // Returns true when the message thread has something to apply.
    bool handleController(int controller, int value) noexcept;

    // [any]
    int getLearnTarget() const noexcept { return learnTarget.load(std::memory_order_acquire); }
    std::uint64_t slot(int controller) const noexcept
    {
        return controller >= 0 && controller < slotCount ? slots[static_cast<size_t>(controller)].load(std::memory_order_acquire) : 0;
    }
    // The controller mapped to a parameter, or -1.
    int controllerFor(const juce::String& parameterId) const;

private:
    void unmapIndex(int index) noexcept;

    juce::AudioProcessorParameter* parameterAt(int index) const noexcept;

    juce::AudioProcessorValueTreeState& state;
    std::array<std::atomic<std::uint64_t>, slotCount> slots {};
    std::atomic<int> learnTarget { -1 };

    JUCE_DECLARE_NON_COPYABLE(Tembra3ParameterMidiMappings)
};
