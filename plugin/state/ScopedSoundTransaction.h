// One named undo transaction around a message-thread sound edit. Parameter
// values reach the state tree lazily, so the tree is brought up to date
// before the transaction opens and again before it closes; the closing
// unnamed transaction keeps later edits from joining this one.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ScopedSoundTransaction
{
public:
    ScopedSoundTransaction(juce::AudioProcessorValueTreeState& state, const juce::String& name) : parameters(state)
    {
        parameters.copyState();
        if (parameters.undoManager != nullptr)
            parameters.undoManager->beginNewTransaction(name);
    }
    ~ScopedSoundTransaction()
    {
        parameters.copyState();
        if (parameters.undoManager != nullptr)
            parameters.undoManager->beginNewTransaction();
    }

private:
    juce::AudioProcessorValueTreeState& parameters;
    JUCE_DECLARE_NON_COPYABLE(ScopedSoundTransaction)
};
