// Tembra3FxFactory: the curated starting points of the FX page. The voicing
// a new effect gets, factory presets for one slot, switching a core effect to
// another of its modes with that mode's own control defaults, and the three
// factory racks. Writes go through the processor's setter (unchanged values
// are skipped); each user operation is one named undo step. [message]
#pragma once

#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "plugin/fxmodel/Tembra3FxRackEditing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class Tembra3FxFactory
{
public:
    using Writer = std::function<void(juce::StringRef, float)>;

    Tembra3FxFactory(juce::AudioProcessorValueTreeState& parameters, Tembra3FxRackEditing& editing,
                     Tembra3FxImpulses& impulses, Writer write);

    // The voicing of type 14..56 in a variant (a mode index; clamped) written
    // to the slot without a transaction; `sendReturn` forces the mix to 100 %.
    // The convolution reverb only gets its mix (25 %). Other types: nothing.
    void applyNewFxVoicing(int slot, int type, int variant, bool sendReturn);
    void applyNewFxVoicing(int slot, int type, int variant, bool sendReturn, const Writer& to);

    // One undo step "Factory FX " + the effect's name: type, the unit preset
    // or voicing, and for core types with `withExtras` the two curated
    // control values of the variant. A convolution reverb also selects the
    // factory impulse of the variant (its own step).
    void loadFactoryFxPreset(int slot, int type, int variant, bool withExtras, bool sendReturn);

    // A core effect slot (34..56 holding exactly `type`) switches to another
    // mode with that mode's control defaults; "Select " + the mode's name.
    void selectIndependentFxMode(int slot, int type, int mode);

    // 0 "Ambient Send", 1 "Drive + POST Master", anything else "Parallel Texture".
    void loadFactoryFxRack(int rack);

    static juce::String factoryRackName(int rack);

private:
    float raw(const juce::String& id, float fallback) const;
    void writeModeControls(const juce::String& bank, int type, int mode);

    juce::AudioProcessorValueTreeState& parameters;
    Tembra3FxRackEditing& editing;
    Tembra3FxImpulses& impulses;
    Writer write;

    JUCE_DECLARE_NON_COPYABLE(Tembra3FxFactory)
};
