// Placeholder for the character filter's vector one-pole kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

#include "engine/filters/FilterMode.h"

namespace tembra
{
class VectorOnePole
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(FilterMode, float) noexcept {}
    float process(float input, float) noexcept { return input; }
};
} // namespace tembra
