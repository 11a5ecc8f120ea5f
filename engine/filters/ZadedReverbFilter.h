// Placeholder for the character filter's Zaded reverb filter: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class ZadedReverbFilter
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(double, double, double, double) noexcept {}
    float process(float input) noexcept { return input; }
};
} // namespace tembra
