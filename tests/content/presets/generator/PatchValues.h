// Reading a generated patch's value list in tests.
#pragma once

#include "content/presets/generator/GeneratorPatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tembra::test
{
// The last value written to `id`; NaN when there is none.
inline float valueOf(const preset::generator::Patch& patch, const juce::String& id)
{
    float v = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [key, value] : patch.values)
        if (key == id)
            v = value;
    return v;
}

inline int countOf(const preset::generator::Patch& patch, const juce::String& id)
{
    return static_cast<int>(std::count_if(patch.values.begin(), patch.values.end(), [&](const auto& p) { return p.first == id; }));
}
} // namespace tembra::test
