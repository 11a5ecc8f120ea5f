// Core effect controls: the lookup into the generated tables
// (CoreFxControlTables.h) and the normalised-value laws.
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/CoreFxControlTables.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
CoreFxSpec::CoreFxSpec() noexcept
{
    // Fills the whole array because coreFxSpec() overwrites just the first controlCount entries.
    controls.fill(FxControlSpec {"", "", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
}

CoreFxSpec coreFxSpec(int type, int variant) noexcept
{
    // Must precede the table lookup, whose index is the distance from the first type.
    if (type < FxKind::vectorSet || type > lastExpandedFxType)
        type = fxType(FxKind::spectrumSet);
    const coreFxTables::TypeRow& row = coreFxTables::typeRows[type - fxType(FxKind::vectorSet)];
    const int v = std::clamp(variant, 0, row.variantCount - 1);
    const coreFxTables::VariantRow& list = row.variants[v];

    CoreFxSpec spec;
    spec.name = row.names[v];
    for (int i = 0; i < list.count; ++i)
        spec.controls[static_cast<std::size_t>(i)] = list.controls[i];
    spec.controlCount = list.count;
    return spec;
}

float coreFxMapNormalized(const FxControlSpec& control, float normalized) noexcept
{
    double n = std::isfinite(normalized) ? std::clamp(static_cast<double>(normalized), 0.0, 1.0) : 0.0;
    const double lo = control.minimum;
    const double hi = control.maximum;
    const double curve = control.curve;
    // Equal steps of n multiply the value by equal ratios: 20 to 20000 at n = 0.5 gives about 632.
    // A negative curve with a minimum of 0 or less falls through to the linear law.
    if (curve < 0.0 && lo > 0.0)
        return static_cast<float>(lo * std::pow(hi / lo, n));
    // Bends n while keeping 0 and 1 fixed: curve 3 turns 0.5 into about 0.182.
    if (curve > 0.0)
        n = std::expm1(n * curve) / std::expm1(curve);
    return static_cast<float>(lo + (hi - lo) * n);
}

float coreFxNormalizeValue(const FxControlSpec& control, float value) noexcept
{
    const double lo = control.minimum;
    const double hi = control.maximum;
    // Written as a negation so that NaN limits also return 0; it also keeps the divisions below
    // from a zero range.
    if (!(hi > lo))
        return 0.0f;
    const double v = std::isfinite(value) ? std::clamp(static_cast<double>(value), lo, hi) : lo;
    const double curve = control.curve;
    if (curve < 0.0 && lo > 0.0)
        return static_cast<float>(std::log(v / lo) / std::log(hi / lo));
    double n = (v - lo) / (hi - lo);
    // Undoes the expm1 skew: with curve 3, 0.182 returns to 0.5.
    if (curve > 0.0)
        n = std::log1p(n * std::expm1(curve)) / curve;
    return static_cast<float>(n);
}

} // namespace tembra
