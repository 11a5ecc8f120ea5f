// Tembra3FxPresetTree: FX presets as one value tree "Tembra3FxPreset" ("schema"
// 1, "kind" "effect" or "rack", one "Value" child per captured parameter). An
// effect preset stores slot-relative IDs plus the slot's branch and impulse
// fields and applies to any slot; a rack preset stores full IDs and a copy of
// "FxRackState". Applying checks every entry first and writes nothing unless
// all are acceptable; fields a preset lacks (added to the slot set later) get
// their defaults. MIDI hold assignments are never captured nor applied (a
// preset that holds one is applied without it). [message]
#pragma once

#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "plugin/fxmodel/Tembra3FxRackEditing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class Tembra3FxPresetTree
{
public:
    Tembra3FxPresetTree(juce::AudioProcessorValueTreeState& parameters, Tembra3FxRackEditing& editing,
                        Tembra3FxImpulses& impulses, std::function<void(juce::StringRef, float)> write,
                        std::function<void()> restoreRack);

    juce::ValueTree captureFxPreset(int slot, bool wholeRack) const;
    // False, with nothing changed, when any part of the preset is refused.
    bool applyFxPreset(const juce::ValueTree& preset, int slot);

    // The tree of a ".tbfx" text (capped, no document type, shallow), or an
    // invalid tree. The text form is the tree's XML.
    static juce::ValueTree fromText(const juce::String& text);
    static juce::String toText(const juce::ValueTree& preset);

private:
    void writeImpulseFields(const juce::ValueTree& preset, int slot);

    juce::AudioProcessorValueTreeState& parameters;
    Tembra3FxRackEditing& editing;
    Tembra3FxImpulses& impulses;
    std::function<void(juce::StringRef, float)> write;
    std::function<void()> restoreRack;

    JUCE_DECLARE_NON_COPYABLE(Tembra3FxPresetTree)
};
