// Placeholder for the character filter's vector discrete filter kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

#include "engine/filters/FilterMode.h"

namespace tembra
{
class VectorDiscreteFilter
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(FilterMode, bool, float, float) noexcept {}
    float process(float input, float, float) noexcept { return input; }
};
} // namespace tembra
