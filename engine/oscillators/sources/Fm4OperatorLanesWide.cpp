// Eight FM operator banks to a register (AVX-512): the kernel of
// Fm4LaneKernel.h at eight lanes, one group or two interleaved.
// (GCC 12 takes the intrinsics' undefined registers for uninitialised values.)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "engine/oscillators/sources/Fm4OperatorBank.h"

#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
// Everything below runs only inside processEightWide and processSixteenWide,
// which are taken only where AVX-512 is present (laneWidth): the kernel's
// helpers are compiled for it too. (Every header is included above, so that
// none of their inline functions is compiled for it.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f"))), apply_to = function)
#define TEMBRA_FM_LANES_CLANG_TARGET 1
#else
#pragma GCC target("avx2,avx512f")
#endif
#define TEMBRA_FM_LANES_AVX2 1
#define TEMBRA_FM_LANES_EIGHT 1

#include "engine/oscillators/sources/Fm4LaneKernel.h"

namespace tembra
{
namespace
{
struct EightLaneIsa
{
};
} // namespace

[[gnu::target("avx2,avx512f")]] void Fm4OperatorBank::processEightWide(const Lane* lane, float modulationAmount,
                                                                       int n, Fm4LaneStore& store, int quarter) noexcept
{
    runLanes<8, EightLaneIsa, 1>(lane, lane[0].bank->algorithm_, modulationAmount, n, store, quarter);
}

[[gnu::target("avx2,avx512f")]] void Fm4OperatorBank::processSixteenWide(const Lane* lane, float modulationAmount,
                                                                         int n, Fm4LaneStore& store,
                                                                         int quarter) noexcept
{
    runLanes<8, EightLaneIsa, 2>(lane, lane[0].bank->algorithm_, modulationAmount, n, store, quarter);
}
} // namespace tembra

#if TEMBRA_FM_LANES_CLANG_TARGET
#pragma clang attribute pop
#endif

#else
namespace tembra
{
// No eight-lane kernel here (laneWidth never reports it): the four-lane one.
void Fm4OperatorBank::processEightWide(const Lane* lane, float modulationAmount, int n, Fm4LaneStore& store,
                                       int quarter) noexcept
{
    processEight(lane, modulationAmount, n, store, quarter);
}

void Fm4OperatorBank::processSixteenWide(const Lane* lane, float modulationAmount, int n, Fm4LaneStore& store,
                                         int quarter) noexcept
{
    processSixteen(lane, modulationAmount, n, store, quarter);
}
} // namespace tembra
#endif
