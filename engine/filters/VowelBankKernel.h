// Placeholder for the character filter's vowel bank kernel: keeps the interface the
// character filter drives and passes audio through unchanged until the real
// kernel is built.
#pragma once

namespace tembra
{
class SpectrumVowel
{
public:
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void set(float, float, float, float) noexcept {}
    float process(float input) noexcept { return input; }
};
} // namespace tembra
