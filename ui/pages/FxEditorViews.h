// What the FX page's effect editor shows of a type: the family word and accent
// role of a type in a mode, and which controls its DETAIL or TONE view uses.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tembra
{
// Dial k of a DETAIL or TONE view shows control index[k] of the type's main
// table (fromMain) or detail table; dials from `count` on are unused.
struct FxDetailView
{
    std::array<int, 16> index {};
    int count = 0;
    std::array<bool, 16> fromMain {};
};

FxDetailView fxDetailView(int type, int mode, bool toneView);

// One catalogue control of an effect type: an index into its main table, or
// into its detail table when `detail` is set.
struct FxControlBinding
{
    int index = 0;
    bool detail = false;
};

// The caption of that control on the effect editor.
juce::String fxControlCaption(int type, FxControlBinding binding);

// The control under dial index `dial` (0..15) in the MAIN view: the main
// control of that index, except Space's wet low-pass and shimmer HOLD.
FxControlBinding fxMainViewBinding(int type, int mode, int dial);
} // namespace tembra

namespace tembra::ui::style
{
// Family word of an effect type in a mode ("Delay", "Reverb", "Pitch", ...).
const char* fxFamilyWord(int type, int mode);
// Accent role 0..9 of an effect type in a mode.
int fxAccentRole(int type, int mode);
} // namespace tembra::ui::style
