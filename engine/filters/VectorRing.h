// Placeholder for the character filter's vector ring kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class VectorRing
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept { phase = 0.123; }
    void set(float) noexcept {}
    float process(float input, float) noexcept { return input; }

    double phase = 0.123;
};
} // namespace tembra
