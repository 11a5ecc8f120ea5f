// Loads and stores of GCC vector lanes from plain arrays, without the
// alignment a vector type asks for. [any]
#pragma once

#include <cstring>

namespace tembra::lanes
{
template <typename V, typename T>
[[gnu::always_inline]] inline V load(const T* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
[[gnu::always_inline]] inline void store(T* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}
} // namespace tembra::lanes
