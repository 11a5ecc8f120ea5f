// Placeholder for the character filter's vector distortion comb: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class VectorDistCombFilter
{
public:
    void prepare(double, double) noexcept {}
    void reset() noexcept {}
    void set(float, float, float, float, bool) noexcept {}
    float process(float input) noexcept { return input; }
};
} // namespace tembra
