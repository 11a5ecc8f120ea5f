// Placeholder for the character filter's vector shelf kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class VectorShelf
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(float, float) noexcept {}
    float process(float input, float, float) noexcept { return input; }
};
} // namespace tembra
