// Processor checks for the 256- and 512-bit kernels, made once at start-up so that
// no block ever asks.
#include "engine/oscillators/sources/WideLanes.h"

#include <algorithm>
#include <atomic>

namespace tembra
{
namespace
{
bool detectWideLanes() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // This runs during static initialisation, so the processor data is filled in first; the query
    // after it reads that data.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

const bool wideLanes = detectWideLanes();

LaneWidth detectLaneWidth() noexcept
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") != 0 && wideLanes)
        return LaneWidth::eight;
#endif
    return wideLanes ? LaneWidth::four : LaneWidth::one;
}

const LaneWidth processorLaneWidth = detectLaneWidth();
// Defined last: the three constants initialise in the order they stand here, and each reads the
// one before.
std::atomic<LaneWidth> limitedLaneWidth {processorLaneWidth};
} // namespace

bool wideLanesAvailable() noexcept
{
    return wideLanes;
}

LaneWidth laneWidth() noexcept
{
    return limitedLaneWidth.load(std::memory_order_relaxed);
}

void limitLaneWidth(LaneWidth widest) noexcept
{
    // std::min relies on the enumerators rising from one to eight: eight asked on a four-lane
    // processor stores four. A later call can raise the cap again.
    limitedLaneWidth.store(std::min(widest, processorLaneWidth), std::memory_order_relaxed);
}
} // namespace tembra
