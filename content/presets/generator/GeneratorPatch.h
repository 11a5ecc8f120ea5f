#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

namespace tembra::preset::generator
{
// One sound made by the seeded generator: plain data, applied in order by the preset manager
// (one ID may be written more than once; the last write wins).
struct Patch
{
    juce::String name;     // empty means no patch
    juce::String category; // the kind's name
    juce::String summary;
    int kind = 2;
    std::vector<std::pair<juce::String, float>> values; // plain values in each parameter's own unit
    std::array<juce::String, 4> sourceIds;   // wavetable or instrument ID per oscillator
    std::array<juce::String, 16> impulseIds; // factory impulse ID per FX slot (convolution slots)
};
} // namespace tembra::preset::generator
