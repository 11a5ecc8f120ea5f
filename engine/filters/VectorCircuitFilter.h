// Placeholder for the character filter's vector resonant circuit kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class VectorCircuitFilter
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(int, float, float) noexcept {}
    float process(float input, float) noexcept { return input; }
};
} // namespace tembra
