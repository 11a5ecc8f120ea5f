// Placeholder for the character filter's vector state-variable kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

#include "engine/filters/FilterMode.h"

namespace tembra
{
class VectorStateFilter
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(FilterMode, bool, float, float) noexcept {}
    float process(float input, float) noexcept { return input; }
};
} // namespace tembra
