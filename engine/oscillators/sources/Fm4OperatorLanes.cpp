// Four FM operator banks in lanes (AVX2): the kernel of Fm4LaneKernel.h at
// four lanes, one to four groups interleaved.
#include "engine/oscillators/sources/Fm4OperatorBank.h"

#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Everything below runs only inside processFour, processEight and
// processSixteen, which are taken only where AVX2 is present: the kernel's
// helpers are compiled for it too, so that they may use its instructions.
// (Every header is included above, so that none of their inline functions
// is compiled for it.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#define TEMBRA_FM_LANES_CLANG_TARGET 1
#else
#pragma GCC target("avx2")
#endif
#define TEMBRA_FM_LANES_AVX2 1
#endif

#include "engine/oscillators/sources/Fm4LaneKernel.h"

namespace tembra
{
namespace
{
struct FourLaneIsa
{
};
} // namespace

// Compiled for AVX2 (four doubles a register); without it the lanes run
// slower than the banks' interleaved scalar steps, which then take them.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]]
#endif
void Fm4OperatorBank::processFour(const Lane* lane, float modulationAmount, int n, Fm4LaneStore& store,
                                  int quarter) noexcept
{
    runLanes<4, FourLaneIsa, 1>(lane, lane[0].bank->algorithm_, modulationAmount, n, store, quarter);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]]
#endif
void Fm4OperatorBank::processEight(const Lane* lane, float modulationAmount, int n, Fm4LaneStore& store,
                                   int quarter) noexcept
{
    runLanes<4, FourLaneIsa, 2>(lane, lane[0].bank->algorithm_, modulationAmount, n, store, quarter);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]]
#endif
void Fm4OperatorBank::processSixteen(const Lane* lane, float modulationAmount, int n, Fm4LaneStore& store,
                                     int quarter) noexcept
{
    runLanes<4, FourLaneIsa, 4>(lane, lane[0].bank->algorithm_, modulationAmount, n, store, quarter);
}
} // namespace tembra

#if TEMBRA_FM_LANES_CLANG_TARGET
#pragma clang attribute pop
#endif
