// Placeholder for the character filter's matched ladder kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class SpectrumLadderFilter
{
public:
    void prepare(double, int) noexcept {}
    void setBandLimitedProfile(int) noexcept {}
    void reset() noexcept {}
    void setMatched(float, float, float) noexcept {}
    float processChannel(float input, int) noexcept { return input; }
};
} // namespace tembra
