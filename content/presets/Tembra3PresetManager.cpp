#include "content/presets/Tembra3PresetManager.h"

Tembra3PresetManager::Tembra3PresetManager(Tembra3AudioProcessor& p, juce::AudioProcessorValueTreeState& s,
                                           juce::UndoManager& u, std::function<void()> applied)
    : processor(p), state(s), undo(u), soundApplied(std::move(applied))
{
}

Tembra3PresetManager::~Tembra3PresetManager() = default;

void Tembra3PresetManager::preparePerformanceControls(const juce::String&, const juce::String&) {}

void Tembra3PresetManager::completePerformanceMacros(const juce::String&, const juce::String&) {}

void Tembra3PresetManager::refreshPresetIdentityAfterHistoryChange() {}

bool Tembra3PresetManager::isParameterLocked(const juce::String&) const
{
    return false;
}

void Tembra3PresetManager::notifyExternalStateLoaded()
{
    if (soundApplied)
        soundApplied();
}

void Tembra3PresetManager::applySound(const std::function<void()>& writeSound)
{
    loadSequence.fetch_add(1, std::memory_order_acq_rel);
    if (writeSound)
        writeSound();
    if (soundApplied)
        soundApplied();
    loadSequence.fetch_add(1, std::memory_order_acq_rel);
}
