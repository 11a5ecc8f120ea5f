// The first successful binding of the built-in bank, kept for the process.
// The binding's checks are a function of the bank's tables and of each live
// parameter's ID, class, range, defaults and choices; a later tree whose
// parameters all match the remembered ones field for field binds by list
// position, without the checks (every further instance of the processor).
#pragma once

#include "content/factory/CollectionTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tembra::factoryCollection
{
struct BindingMemo
{
    // Fills both lists and returns true when `bank` is the built-in bank and
    // `list` matches the remembered binding; otherwise changes nothing.
    static bool reuse(const Bank& bank, const juce::Array<juce::AudioProcessorParameter*>& list,
                      std::vector<juce::RangedAudioParameter*>& bound,
                      std::vector<juce::RangedAudioParameter*>& uncovered);

    // Remembers a binding that passed every check (only for the built-in bank;
    // the first one remembered stays).
    static void remember(const Bank& bank, const juce::Array<juce::AudioProcessorParameter*>& list,
                         const std::vector<juce::RangedAudioParameter*>& bound,
                         const std::vector<juce::RangedAudioParameter*>& uncovered);

    // True once a binding is remembered.
    static bool holdsBinding();

    // Forgets the remembered binding (tests).
    static void forget();
};
} // namespace tembra::factoryCollection
