// Placeholder for the character filter's tapped cascade network: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

#include "engine/filters/FilterMode.h"

namespace tembra
{
class TappedCascadeFilter
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(FilterMode, bool, float, float) noexcept {}
    float process(float input) noexcept { return input; }
};
} // namespace tembra
