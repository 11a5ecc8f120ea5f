// The process-wide list of controls bound to host parameters, which the
// effective-parameter feedback walks on every visual tick to write the
// feedback properties the look-and-feel and the dial draw; plus the helpers
// that put a combo box on a value read from the state and read an effective
// value from the editor's frames.
//
// Component properties of the binding ("tembra..." keys):
//   "tembraParameterId" (text)          the parameter a control edits
//   "tembraChoiceUsesStableIds" (bool)  combo item IDs are stable numbers + 1
//   "tembraExtraSourceId", "tembraExpandedSourceId" (text)  extension parameters of such a combo
//   "tembraEffectiveValue" (double), "tembraEffectivePosition" (0..1),
//   "tembraModLivePosition" (0..1, only while it differs from the slider),
//   "tembraSceneLocked" (bool), "tembraEffectiveChoiceText" (text)
//                                        feedback, written on every tick
//   "tembraObservedChoice" (int), "tembraObservedChoiceText" (text)
//                                        last selection the state confirmed
// The editor stores "tembraStaticFrame" and "tembraEffectiveFrame" (objects
// mapping parameter IDs to values) on itself; effectiveParameterValue reads them.
//
// Message thread only; the list has no lock.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tembra::ui
{
struct ParameterDisplayBinding
{
    const void* owner = nullptr; // the attachment or page that registered it; the removal key
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::WeakReference<juce::Component> control; // may have died
};

// The list, in registration order, shared by every editor in the process.
std::vector<ParameterDisplayBinding>& parameterDisplayBindings();

void addParameterDisplayBinding(const void* owner, juce::AudioProcessorValueTreeState& state, juce::Component& control);

// Erases every entry of the owner, stripping the binding and feedback
// properties from its controls that are still alive.
void removeParameterDisplayBinding(const void* owner);

// Selects itemId without notification unless the combo already shows it, or
// the user's newer selection is still on its way through the parameter. A
// non-empty text replaces the displayed text.
void syncChoiceFromState(juce::ComboBox& combo, int itemId, const juce::String& text);

// The value of the parameter in the nearest frame on the component or its
// ancestors ("tembraStaticFrame" with staticOnly, else
// "tembraEffectiveFrame"), else the fallback.
double effectiveParameterValue(const juce::Component& from, const juce::String& parameterId, double fallback,
                               bool staticOnly);
// The same with the ID made once (no look-up in the string pool per call).
double effectiveParameterValueById(const juce::Component& from, const juce::Identifier& parameterId, double fallback,
                                   bool staticOnly);
} // namespace tembra::ui
