// Test helper: whether two character filter pairs that should hold the same
// state really do, judged by what a listener hears next: a per-sample stereo
// tail (a soft tone, its inverse on the right, driven through tanh) run on
// both pairs must give the same bits sample for sample.
#pragma once

#include "engine/filters/CharacterFilter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace tembra::test
{
inline testing::AssertionResult samePairTail(CharacterFilter& left, CharacterFilter& right,
                                             CharacterFilter& referenceLeft, CharacterFilter& referenceRight,
                                             int samples)
{
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (int j = 0; j < samples; ++j)
    {
        const float x = 0.3f * std::sin(0.05f * static_cast<float>(j));
        float a = 0.0f, b = 0.0f, l = 0.0f, r = 0.0f;
        CharacterFilter::processPair(left, right, x, -x, 2.0f, DriveStyle::tanh, a, b);
        CharacterFilter::processPair(referenceLeft, referenceRight, x, -x, 2.0f, DriveStyle::tanh, l, r);
        if (bits(a) != bits(l) || bits(b) != bits(r))
            return testing::AssertionFailure() << "tail sample " << j << ": " << a << " " << b << " against " << l
                                               << " " << r;
    }
    return testing::AssertionSuccess();
}
} // namespace tembra::test
