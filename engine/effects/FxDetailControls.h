// Detail controls (up to 24 finer settings per effect type, shown on the
// FX page's detail view and declared as host parameters) and the validation
// tables of the record's circuit fields. Same control records as the catalogue;
// `interval` is the host parameter step. Immutable after first use; any thread.
#pragma once

#include "engine/effects/ExpandedFxParameters.h"
#include "engine/effects/FxCatalogue.h"

#include <array>
#include <cmath>

namespace tembra
{

constexpr int maxFxDetails = 24;

struct FxDetailSpec
{
    std::array<FxControlSpec, maxFxDetails> controls {};
    int controlCount = 0;
};

// Types 14, 15, 16, 23, 24, 25 and 53 have their own specs, 34-41 share the
// generic 16 normalised controls, every other number gets the empty spec. [any]
const FxDetailSpec& expandedFxDetailSpec(int type) noexcept;

// Validation tables of the record's circuit fields (label, unit, range, default). [any]
const std::array<FxControlSpec, 7>& fxStackUnisonControlSpecs() noexcept;
const std::array<FxControlSpec, 13>& fxTankControlSpecs() noexcept;
const std::array<FxControlSpec, 25>& fxBandsControlSpecs() noexcept;
const std::array<FxControlSpec, 7>& fxPeakControlSpecs() noexcept;

// Non-finite takes the default, then clamp to the range.
inline float validateFxControl(const FxControlSpec& spec, float value) noexcept
{
    const float v = std::isfinite(value) ? value : spec.defaultValue;
    return v < spec.minimum ? spec.minimum : (v > spec.maximum ? spec.maximum : v);
}

} // namespace tembra
