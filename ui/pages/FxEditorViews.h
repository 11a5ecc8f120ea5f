// What the FX page's effect editor shows of a type: the family word and accent
// role of a type in a mode, and which controls its DETAIL or TONE view uses.
#pragma once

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
} // namespace tembra

namespace tembra::ui::style
{
// Family word of an effect type in a mode ("Delay", "Reverb", "Pitch", ...).
const char* fxFamilyWord(int type, int mode);
// Accent role 0..9 of an effect type in a mode.
int fxAccentRole(int type, int mode);
} // namespace tembra::ui::style
