// Tembra3PresetManager: loads and saves sounds on the message thread and tells
// the processor when a sound was applied. This build holds what the processor
// relies on — the load-sequence counter the audio thread watches, the
// sound-applied hand-over, the completion steps and the parameter locks —
// while the browser, files and factory content come later behind the same calls.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

class Tembra3AudioProcessor;

class Tembra3PresetManager
{
public:
    using WavetableRepick = std::function<int(std::uint32_t seed, float amount, bool enabled)>;

    Tembra3PresetManager(Tembra3AudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
                         juce::UndoManager& undoManager, std::function<void()> soundApplied);
    ~Tembra3PresetManager();

    // +1 when a load starts and +1 when it ends: odd while a load runs. [any]
    int getLoadSequence() const noexcept { return loadSequence.load(std::memory_order_acquire); }

    // [message]
    void preparePerformanceControls(const juce::String& category, const juce::String& presetId);
    void completePerformanceMacros(const juce::String& category, const juce::String& presetId);
    void notifyExternalStateLoaded();
    void refreshPresetIdentityAfterHistoryChange();
    bool isParameterLocked(const juce::String& parameterId) const;
    void setWavetableRepickHook(WavetableRepick hook) { wavetableRepick = std::move(hook); }
    // What the controlled randomise runs per sound: 1 when an oscillator got a new wavetable.
    int repickWavetable(std::uint32_t seed, float amount, bool enabled)
    {
        return wavetableRepick ? wavetableRepick(seed, amount, enabled) : 0;
    }

    // Runs a sound change inside the load-sequence bracket and hands it over. [message]
    void applySound(const std::function<void()>& writeSound);

private:
    Tembra3AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    juce::UndoManager& undo;
    std::function<void()> soundApplied;
    WavetableRepick wavetableRepick;
    std::atomic<int> loadSequence { 0 };

    JUCE_DECLARE_NON_COPYABLE(Tembra3PresetManager)
};
