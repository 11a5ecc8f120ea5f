// Per-variant control descriptions of the core effect types 34-56. A core
// slot keeps its controls normalised 0..1; coreFxSpec(type, variant) says what
// each one means (label, unit, range, default) and how it maps: its `curve`,
// 0 linear, negative logarithmic (when the minimum is above 0), positive an
// exponential skew of that strength.
//
// Controls 1-16 are the slot's main controls, 17-32 its detail values.
// Built by value from constant data on every call; never allocates.
#pragma once

#include "engine/effects/FxCatalogue.h"

#include <array>

namespace tembra
{

constexpr int maxCoreFxControls = 32;

struct CoreFxSpec
{
    CoreFxSpec() noexcept;

    const char* name = "";  // module name of the variant
    std::array<FxControlSpec, maxCoreFxControls> controls;
    int controlCount = 0;
};

// Controls of a core type and variant; a type outside 34..56 gives type 35's
// variant, a variant outside the type's modes is clamped to them. [any]
CoreFxSpec coreFxSpec(int type, int variant) noexcept;

// Normalised 0..1 -> value by the control's curve (non-finite n counts as 0). [any]
float coreFxMapNormalized(const FxControlSpec& control, float normalized) noexcept;

// Value -> normalised 0..1, the inverse law (0 when the range is empty). [any]
float coreFxNormalizeValue(const FxControlSpec& control, float value) noexcept;

} // namespace tembra
