// Placeholder for the character filter's Zaded resonant high-pass: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class ZadedResonantHighpass
{
public:
    void prepare(double) noexcept {}
    void setCutoffAndResonance(double, double) noexcept {}
    float process(float input) noexcept { return input; }

    double state1 = 0.0;
    double state2 = 0.0;
};
} // namespace tembra
