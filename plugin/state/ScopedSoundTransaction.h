// One named undo transaction around a message-thread sound edit. Parameter
// values reach the state tree lazily, so the tree is brought up to date
// before the transaction opens and again before it closes; the closing
// unnamed transaction keeps later edits from joining this one. A transaction
// opened while another is open on the same state joins the outer one, so an
// edit built from smaller edits stays one undo step. The per-parameter trees
// are built before the step opens: its undo actions name the tree's children.
#pragma once

#include "plugin/parameterstate/ParameterStateFlush.h"
#include "plugin/parameterstate/ParameterTreeOnDemand.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

class ScopedSoundTransaction
{
public:
    ScopedSoundTransaction(juce::AudioProcessorValueTreeState& state, const juce::String& name)
        : parameters(state), outermost(std::find(open().begin(), open().end(), &state) == open().end())
    {
        if (!outermost)
            return;
        open().push_back(&parameters);
        tembra::buildParameterTreeForHistory(parameters);
        tembra::flushParameterState(parameters);
        if (parameters.undoManager != nullptr)
            parameters.undoManager->beginNewTransaction(name);
    }
    ~ScopedSoundTransaction()
    {
        if (!outermost)
            return;
        tembra::flushParameterState(parameters);
        if (parameters.undoManager != nullptr)
            parameters.undoManager->beginNewTransaction();
        open().erase(std::find(open().begin(), open().end(), &parameters));
    }

private:
    // States with an open transaction (message thread only).
    static std::vector<const juce::AudioProcessorValueTreeState*>& open()
    {
        static std::vector<const juce::AudioProcessorValueTreeState*> states;
        return states;
    }

    juce::AudioProcessorValueTreeState& parameters;
    const bool outermost;
    JUCE_DECLARE_NON_COPYABLE(ScopedSoundTransaction)
};
