// The binder's checks of the controls added to the layout after the one the
// collection was compiled against: 60 steps, each verifying its parameters at
// fixed list positions (one by one, or as a block by one digest).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

namespace tembra::factoryCollection
{
// The parameter count after each step, in step order.
extern const std::array<int, 60> knownLayoutSizes;

bool isKnownLayoutSize(int count) noexcept;

struct AppendedCheckContext
{
    juce::AudioProcessorValueTreeState& tree;
    const juce::Array<juce::AudioProcessorParameter*>& list;
    std::unordered_set<std::string>& covered;
    std::vector<juce::RangedAudioParameter*>& uncovered;
    juce::String& error;
};

// Runs every step whose size is not above the live count, in order; false
// with the failing step's message.
bool runAppendedControlChecks(AppendedCheckContext& context);
} // namespace tembra::factoryCollection
