// Which oscillators follow the shared unison bank and which use their own:
// one effective mask (bit k set = oscillator k on Own) from the per-oscillator
// mask "oscillatorOwnUnisonMaskV16" (-1 = unset) and, while that is unset, the
// older all-or-nothing switch "independentUnison". Kept current from both
// parameters; the owner hears only real changes of the effective mask.
// Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class Tembra3UnisonBankState
{
public:
    Tembra3UnisonBankState() = default;
    ~Tembra3UnisonBankState();

    // (Re)binds to the tree and reports the current mask once before returning.
    void bind(juce::AudioProcessorValueTreeState& state, std::function<void(int)> callback);

    // The mask the two stored values mean (0..15).
    static int effectiveMaskOf(int maskValue, bool independent) noexcept;
    int currentMask() const noexcept { return effectiveMaskOf(maskValue, independent); }

    // "NO SHARED OSC", "OSC A-D" or the letters still on the shared bank ("OSC B + C").
    static juce::String sharedSources(int mask);

    int effectiveMask = -2; // last reported; -2 before the first report
    int maskValue = -1;
    bool independent = false;
    std::function<void(int)> onChange;
    // Owners write a new mask through it (setValueAsCompleteGesture, with undo).
    std::unique_ptr<juce::ParameterAttachment> maskAttachment;
    std::unique_ptr<juce::ParameterAttachment> independentAttachment;

    static constexpr const char* maskParameterId = "oscillatorOwnUnisonMaskV16";
    static constexpr const char* independentParameterId = "independentUnison";

private:
    void report();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3UnisonBankState)
};
