// Processor check for the 256-bit kernels, made once at start-up so that
// no block ever asks.
#include "engine/oscillators/sources/WideLanes.h"

namespace tembra
{
namespace
{
bool detectWideLanes() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

const bool wideLanes = detectWideLanes();
} // namespace

bool wideLanesAvailable() noexcept
{
    return wideLanes;
}
} // namespace tembra
