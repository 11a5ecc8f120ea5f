// The 15 skins. Every call builds the palette afresh from constants; nothing
// is cached or stored (the editor keeps the skin index in the host state).
#pragma once

#include "ui/foundation/Tembra3Palette.h"

class Tembra3SkinRegistry
{
public:
    static constexpr int skinCount = 15;

    // Any id outside 0..14 gives skin 0.
    static Tembra3Palette palette(Tembra3SkinId id);

    // The index itself in 0..14, else skin 0.
    static Tembra3SkinId fromIndex(int index) noexcept;

    // The 15 display names in id order (the skin menu).
    static juce::StringArray names();
};
