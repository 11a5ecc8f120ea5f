// A core control array (display units) from a short list; the rest 0.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

namespace tembra::test
{
inline std::array<float, 32> coreValues(std::initializer_list<float> v)
{
    std::array<float, 32> a {};
    std::size_t i = 0;
    for (const float x : v)
        a[i++] = x;
    return a;
}
} // namespace tembra::test
