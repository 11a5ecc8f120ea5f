/*
 * Keeps process-wide counts of living and ever-made instances, and asks glibc to return free heap
 * pages when the living count falls to zero and once after a lone instance's first prepare;
 * without glibc only the counting remains.
 */
#include "services/platform/InstanceMemory.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tembra::platform
{
namespace
{
std::atomic<int> instances {0};
std::atomic<int> madeSoFar {0};
std::atomic<bool> settled {false};
} // namespace

InstanceMemory::InstanceMemory() noexcept
{
    instances.fetch_add(1, std::memory_order_relaxed);
    madeSoFar.fetch_add(1, std::memory_order_relaxed);
}

InstanceMemory::~InstanceMemory()
{
    if (instances.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
#if defined(__GLIBC__)
        (void) ::malloc_trim(0);
#endif
    }
}

void InstanceMemory::firstPrepareDone() noexcept
{
    if (prepareSeen)
        return;
    prepareSeen = true;
    // The count is tested first, so a prepare beside other instances leaves settled false for a
    // later lone one.
    if (live() != 1 || settled.exchange(true, std::memory_order_acq_rel))
        return;
#if defined(__GLIBC__)
    (void) ::malloc_trim(0);
#endif
}

int InstanceMemory::live() noexcept
{
    return instances.load(std::memory_order_relaxed);
}

int InstanceMemory::made() noexcept
{
    return madeSoFar.load(std::memory_order_relaxed);
}
} // namespace tembra::platform
