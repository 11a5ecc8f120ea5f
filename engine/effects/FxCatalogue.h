// FX type catalogue: the numbering of effect types and, for types 14 to 56,
// their identifier, display name, category, description, modes and main
// controls. The parameter layout, the FX rack, presets and the FX page all
// read it; the effect slot clamps and maps its controls through it.
//
// Light header: plain records and lookup functions only. The table is built
// once (thread-safe static; the FX rack and the expanded units build it in
// their constructors, see FxTables.h) and is immutable afterwards, so any
// thread may read it without locks.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{

// Effect type of an FX slot. 0 empty, 1-10 legacy names, 11-13 rack character
// units, 14-31 expanded algorithms, 32 convolution reverb, 33 tone filter,
// 34-56 Vector / Spectrum core effects. Stored states depend on this numbering.
using FxType = std::int32_t;

constexpr FxType firstExpandedFxType = 14;
constexpr FxType lastExpandedFxType = 56;
constexpr int expandedFxSpecCount = 43;
constexpr int maxFxModes = 16;
constexpr int maxFxMainControls = 16;

// One control's description. Texts point at static strings. In the catalogue
// and detail specs `interval` is the host parameter's step; core specs store
// the mapping curve in the same field (see CoreFxControls.h).
struct FxControlSpec
{
    const char* label = "";
    const char* unit = "";
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float interval = 0.001f;
};

struct ExpandedFxSpec
{
    const char* id = "";          // stable camel-case word, part of every slot parameter ID
    const char* displayName = "";
    const char* category = "";
    const char* description = "";
    std::array<const char*, maxFxModes> modeNames {};  // null from modeCount on
    int modeCount = 1;
    std::array<FxControlSpec, maxFxMainControls> controls {};
    int controlCount = 0;
    bool syncable = false;        // honours the slot's tempo sync switch and division
};

// Entry of `type`; below 14 gives type 14, above 56 gives type 56. [any]
const ExpandedFxSpec& expandedFxSpec(int type) noexcept;

// Display name of any type number, legacy ones included; "Empty" outside 0..56. [any]
const char* fxTypeDisplayName(int type) noexcept;

// The 16 generic normalised controls the core types 34-56 show in the catalogue. [any]
std::array<FxControlSpec, maxFxMainControls> coreFxNormalizedControls(bool spectrum) noexcept;

// Catalogue index of a type (0 for type 14 and below, 42 for 56 and above).
constexpr int expandedFxSpecIndex(int type) noexcept
{
    return type < firstExpandedFxType ? 0 : (type - firstExpandedFxType < expandedFxSpecCount - 1 ? type - firstExpandedFxType : expandedFxSpecCount - 1);
}

} // namespace tembra
