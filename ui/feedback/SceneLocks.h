// Which controls the active HOME scene owns, read from the parameter tree
// alone: bank depths, the parameters a full-depth absolute scene replaces
// (their controls show locked), and whether a scene drives, owns or locks a
// filter cutoff with the cutoff it produces now.
//
// Reading rules: raw (denormalised) values, a parameter the layout does not
// declare reads as 0, a switch is on at 0.5, integers truncate toward zero,
// depths are percentages (100 = full). Message thread; nothing is kept.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace tembra::ui
{
// Scene banks: 0 OSC MIX, 1 TONE, 2 FX, 3 CUSTOM.
enum class SceneBank
{
    oscMix = 0,
    tone = 1,
    fx = 2,
    custom = 3
};

// Percent depth at which bank 0..3 acts on the sound now.
float sceneBankDepth(const juce::AudioProcessorValueTreeState& tree, int bank);

// The scene facts one lock question needs, read once; a feedback pass builds
// one per tick and asks it for every bound control.
class SceneLockSet
{
public:
    explicit SceneLockSet(const juce::AudioProcessorValueTreeState& tree);
    SceneLockSet() = default; // locks nothing

    bool locks(const juce::String& parameterId) const;

private:
    bool locksDirect(const juce::String& id) const;

    bool customLocks = false, toneLocks = false, fxLocks = false;
    bool filter1Switch = false, filter2Switch = false;
    std::array<int, 8> customTargets {};
    std::array<int, 4> architecture {};   // "osc" + i + "ArchitectureV4", truncated
    std::array<int, 16> fxSlotTypes {};   // effective type of slot 1..16
};

// The active scene replaces this parameter's value.
bool sceneLocksParameter(const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

// Filter index 0..3 (filters 1..4).
bool sceneHasCutoff(const juce::AudioProcessorValueTreeState& tree, int filterIndex);
bool sceneOwnsCutoff(const juce::AudioProcessorValueTreeState& tree, int filterIndex);
bool sceneLocksCutoff(const juce::AudioProcessorValueTreeState& tree, int filterIndex);
// The cutoff (Hz) the scene produces now, (x, y) the vector-motion offset.
float sceneCutoffHz(const juce::AudioProcessorValueTreeState& tree, int filterIndex, float x, float y);

// The cutoff parameter of filter 0..3 and its scene switch.
juce::String sceneCutoffParameterId(int filterIndex);
juce::String sceneCutoffSwitchId(int filterIndex);

// Additional destinations a CUSTOM lane names for the cutoffs of filters 3 and 4.
inline constexpr int filter3CutoffDestination = 1735;
inline constexpr int filter4CutoffDestination = 1737;
} // namespace tembra::ui
