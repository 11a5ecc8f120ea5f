// The FX page's effect names, menus and variant rules: the display name of a
// type and of a slot, the family word of a slot, its selected variant, the
// effect-type menu (ADD EFFECT, REPLACE and HOME's add menu), the factory
// preset menus (ADD PRESET, PRESETS) and the decoding of their item IDs.
//
// Item IDs: types 11, 12, 13 and 32 use their type code; variant v of type t
// is 1000 + 32 t + v ("Stack Unison" is 1742); a factory preset item adds
// 10000 when the variant's named voicing is applied too. Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tembra::ui
{
// Display name of an effect type on the FX page ("Empty" above 56).
juce::String fxTypeDisplayName(int type);
// Name of a slot's effect: variant-named circuits and the contour EQ included.
juce::String fxSlotName(const juce::AudioProcessorValueTreeState& state, int slot, int type);
// The selected variant of a slot's effect, or -1.
int selectedFxMode(const juce::AudioProcessorValueTreeState& state, int slot, int type);

// The twelve menu categories in menu order.
const juce::StringArray& fxMenuCategories();

struct FxMenuChoice
{
    int type = 0;     // 0: nothing chosen
    int variant = -1; // -1: the type itself
    // The parameter that stores this variant in a slot.
    juce::String modeParameter(int slot) const;
};

// The effect-type menu; the current type and variant are ticked (0, -1: none).
juce::PopupMenu makeFxMenu(const juce::String& title, int currentType, int currentVariant);
// The effect-type menu's result; IDs outside the scheme give type 0.
FxMenuChoice decodeFxMenuResult(int result);

// Factory presets of a type: every variant (mode < 0) or only variant `mode`.
juce::PopupMenu fxFactoryPresets(int type, int mode);
// Every factory preset, grouped by category (the ADD PRESET menu).
juce::PopupMenu fxGroupedFactoryPresets();

struct FxPresetChoice
{
    int type = 0;
    int variant = 0;
    bool withVoicing = false;
};
// A factory preset item's meaning (result 1000 or more).
FxPresetChoice decodeFxPresetResult(int result);
} // namespace tembra::ui

namespace tembra::ui::style
{
// Family word of a slot's effect in its current circuit mode.
juce::String fxFamily(const juce::AudioProcessorValueTreeState& state, int slot, int type);
} // namespace tembra::ui::style
