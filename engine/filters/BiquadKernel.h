// Placeholder for the character filter's spectrum biquad kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

#include "engine/filters/FilterMode.h"

namespace tembra
{
class SpectrumBiquad
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    static int modeForResponse(FilterMode mode, int) noexcept { return static_cast<int>(mode); }
    void set(int, float, float) noexcept {}
    float process(float input) noexcept { return input; }
};
} // namespace tembra
