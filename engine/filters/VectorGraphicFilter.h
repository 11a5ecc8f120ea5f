// Placeholder for the character filter's graphic filter: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class VectorGraphicFilter
{
public:
    void prepare(double, double) noexcept {}
    void reset() noexcept {}
    float process(float input) noexcept { return input; }
};
} // namespace tembra
