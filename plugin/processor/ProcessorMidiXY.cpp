// The processor's MIDI XY operations: the audio-thread hook, the flush into
// the host parameters, the per-user settings file and the learn hand-over.
#include "plugin/processor/PluginProcessor.h"
#include "plugin/parameterstate/ParameterStateHistory.h"
#include "plugin/state/Tembra3MidiXYSettings.h"

void Tembra3AudioProcessor::processMidiXY(const juce::MidiMessage& message) noexcept
{
    if (midiXY.process(message, editBatch.sequence()))
    {
        // The block's record plays the new values; the message thread writes them.
        parametersDirty.store(true, std::memory_order_release);
        midiXYStored = true;
    }
}

void Tembra3AudioProcessor::flushMidiXYValues()
{
    // Controller values, not the editor's edits: kept out of the undo history.
    const tembra::ScopedParameterWritesOutsideHistory fromController;
    midiXY.flush([this](const juce::String& id, float value) { setParameterActualValueOnMessageThread(id, value); });
}

void Tembra3AudioProcessor::discardPendingMidiXY() noexcept
{
    midiXY.discardPending();
    parametersDirty.store(true, std::memory_order_release);
}

void Tembra3AudioProcessor::restoreMidiXYState(const juce::ValueTree& tree)
{
    if (midiXY.restore(tree))
        parametersDirty.store(true, std::memory_order_release);
}

bool Tembra3AudioProcessor::configureMidiXY(const tembra::MidiXYController::Config& config, bool save)
{
    midiXY.configure(config);
    parametersDirty.store(true, std::memory_order_release);
    return save ? saveMidiXYSettings() : true;
}

void Tembra3AudioProcessor::beginMidiXYLearn(int axis)
{
    midiMappings.cancelLearning();
    midiControl.learningMacro.store(-1, std::memory_order_release);
    midiControl.learningModCc.store(false, std::memory_order_release);
    midiXY.controller().cancelCalibration();
    midiXY.controller().beginLearn(axis);
}

bool Tembra3AudioProcessor::finishMidiXYCalibration()
{
    return midiXY.controller().applyCalibration() && saveMidiXYSettings();
}

juce::File Tembra3AudioProcessor::midiXYSettingsFile() const
{
    return tembra::midixy::settingsFile();
}

bool Tembra3AudioProcessor::saveMidiXYSettings()
{
    return tembra::midixy::writeSettingsFile(midiXYSettingsFile(), midiXYState());
}

void Tembra3AudioProcessor::loadMidiXYSettings()
{
    const auto tree = tembra::midixy::readSettingsFile(midiXYSettingsFile());
    if (tree.isValid())
        restoreMidiXYState(tree);
}
