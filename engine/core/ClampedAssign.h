// Setter helper for the engine's parameter rule: a non-finite value is
// ignored, a finite one is clamped to its fixed range and stored only when it
// differs, so a caller recomputes what depends on it only on a real change.
#pragma once

#include <algorithm>
#include <cmath>

namespace tembra
{
// [any] True when `field` took a new value.
template <typename T>
bool assignClamped(T& field, T value, T lo, T hi) noexcept
{
    if (!std::isfinite(value))
        return false;
    value = std::clamp(value, lo, hi);
    if (value == field)
        return false;
    field = value;
    return true;
}
} // namespace tembra
