// Placeholder for the character filter's steep split network: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

#include "engine/filters/FilterMode.h"

namespace tembra
{
class SteepSplitFilter
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(FilterMode, float, float) noexcept {}
    float process(float input) noexcept { return input; }
};
} // namespace tembra
