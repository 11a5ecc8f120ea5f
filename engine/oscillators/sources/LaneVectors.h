// The lane vectors the lane kernels step in: four lanes (AVX2) or eight
// (AVX-512) of doubles, floats, double masks and float masks / indices.
// Types only, internal to each kernel's file (each chooses its own
// instruction set before including it).
#pragma once

#include <cstdint>

namespace tembra
{
namespace
{
using D4 = double __attribute__((vector_size(32)));
using F4 = float __attribute__((vector_size(16)));
using M4 = std::int64_t __attribute__((vector_size(32))); // double lane masks, 64-bit offsets
using N4 = std::int32_t __attribute__((vector_size(16))); // float lane masks, table indices
using D8 = double __attribute__((vector_size(64)));
using F8 = float __attribute__((vector_size(32)));
using M8 = std::int64_t __attribute__((vector_size(64)));
using N8 = std::int32_t __attribute__((vector_size(32)));

template <int W>
struct LaneTypes;
template <>
struct LaneTypes<4>
{
    using D = D4;
    using F = F4;
    using M = M4;
    using N = N4;
};
template <>
struct LaneTypes<8>
{
    using D = D8;
    using F = F8;
    using M = M8;
    using N = N8;
};
} // namespace
} // namespace tembra
