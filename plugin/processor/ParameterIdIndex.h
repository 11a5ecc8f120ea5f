// ParameterIdIndex: where each parameter ID sits in the processor's parameter
// list, learnt once per process.
//
// The tree state finds an ID through an ordered map of strings: about sixteen
// whole-string comparisons over long shared prefixes ("fxSlot3Space...") for
// each of the ~25,700 IDs an instance binds while it is built. Every instance
// lists the same parameters in the same order, so the first processor teaches
// the index the list and every later lookup is one hash and one comparison.
// An answer is always checked against the asking instance's own parameter; an
// ID the index does not know, a tree with another list, or a process that has
// built no processor yet is answered by the tree state as before.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tembra
{
// [message] Called by the processor once its tree state is complete; only the
// first call in a process builds anything.
void learnParameterIds(const juce::AudioProcessorValueTreeState& state);

// [message] The parameter with this ID, or nullptr (as the tree state answers).
juce::RangedAudioParameter* findParameter(const juce::AudioProcessorValueTreeState& state, juce::StringRef id);
} // namespace tembra
