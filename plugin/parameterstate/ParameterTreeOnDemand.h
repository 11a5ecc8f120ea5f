// A parameter tree state's per-parameter trees, built when something needs
// them (defined in the patched framework file, see README.md). Until then the
// values live in the state's adapters; the state's own tree holds its other
// properties and children meanwhile.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>
#include <vector>

namespace tembra
{
// [message] The layout, marked so that the state built from it next on this
// thread (at once, as the constructor's argument) leaves its per-parameter
// trees to the first that needs them. Other states build them at once.
juce::AudioProcessorValueTreeState::ParameterLayout
withParameterTreeDeferred(juce::AudioProcessorValueTreeState::ParameterLayout layout);

// [message] Builds the per-parameter trees if they are not built yet: in front
// of the root's other children, with the current values. Anything that reads
// "PARAM" children, listens to their values or records undo steps on the root
// asks for them first (copyState and getParameterAsValue do it themselves).
void buildParameterTree(juce::AudioProcessorValueTreeState& parameterState);

// [any] While the per-parameter trees wait: writes the pending values as a
// flush does, then `visit` reads the state's own tree and every parameter's
// ID (where the parameter keeps it) and value in the order its tree would
// have (under the lock copyState copies under), and returns true. Once they are built: returns false and
// does nothing.
bool visitDeferredParameterState(
    juce::AudioProcessorValueTreeState& parameterState,
    const std::function<void(const juce::ValueTree&, const std::vector<std::pair<const juce::String*, float>>&)>& visit);

// [message] Whether the per-parameter trees are built.
bool parameterTreeBuilt(juce::AudioProcessorValueTreeState& parameterState);

// [message] Builds them before an undo step, unless a ScopedParameterTreeDeferred
// is alive on this thread.
void buildParameterTreeForHistory(juce::AudioProcessorValueTreeState& parameterState);

// [message] Defined in the patched framework file; use the scope below.
void beginParameterTreeDeferred() noexcept;
void endParameterTreeDeferred() noexcept;

// [message] For changes whose undo history is cleared when the scope ends (the
// processor's start-up sound): their undo steps and gestures leave the
// per-parameter trees unbuilt.
class ScopedParameterTreeDeferred
{
public:
    ScopedParameterTreeDeferred() noexcept { beginParameterTreeDeferred(); }
    ~ScopedParameterTreeDeferred() { endParameterTreeDeferred(); }
    ScopedParameterTreeDeferred(const ScopedParameterTreeDeferred&) = delete;
    ScopedParameterTreeDeferred& operator=(const ScopedParameterTreeDeferred&) = delete;
};
} // namespace tembra
