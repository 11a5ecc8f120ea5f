// Placeholder for the character filter's tuned comb kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

#include <array>

namespace tembra
{
class SpectrumComb
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(int, float, float, float, float) noexcept {}
    float process(float input) noexcept { return input; }

    // Switch and the six controls as the owner last passed them.
    bool enabled = false;
    std::array<float, 6> controls {};
};
} // namespace tembra
