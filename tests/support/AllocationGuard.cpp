/*
 * Replaces the global new and delete operators with versions that bump per-thread counters before
 * passing the work to the C heap. A guard stores both counters when it is built and later reports
 * the difference, so guards can nest without resetting each other. Memory freed on another thread
 * counts there, not where it was allocated.
 */
#include "tests/support/AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;

void* countedAllocate(std::size_t size)
{
    ++allocationCount;
    // malloc(0) may return null, which would be taken for exhausted memory below, while operator
    // new must return a usable pointer even for zero bytes.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAllocate(std::size_t size, std::align_val_t alignment)
{
    ++allocationCount;
    auto align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*))
        align = sizeof(void*);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at 16 become
    // (20 + 15) / 16 * 16 = 32. Zero stays zero here and is raised to one full unit next.
    size = (size + align - 1) / align * align;
    if (size == 0)
        size = align;
    if (void* p = std::aligned_alloc(align, size))
        return p;
    throw std::bad_alloc();
}

void countedFree(void* p) noexcept
{
    // Deleting null is legal and releases nothing, so it is not counted.
    if (p != nullptr)
        ++deallocationCount;
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAllocate(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAllocate(size, a); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }

namespace tembra::test
{
AllocationGuard::AllocationGuard() noexcept
    : startAllocations(allocationCount), startDeallocations(deallocationCount)
{
}

AllocationGuard::~AllocationGuard() = default;

// Read this on the thread that built the guard; elsewhere the subtraction would mix two threads'
// counters.
std::size_t AllocationGuard::allocations() const noexcept { return allocationCount - startAllocations; }
std::size_t AllocationGuard::deallocations() const noexcept { return deallocationCount - startDeallocations; }

std::size_t threadAllocationCount() noexcept { return allocationCount; }
std::size_t threadDeallocationCount() noexcept { return deallocationCount; }

bool countingOperatorNewInstalled() noexcept
{
    const auto before = allocationCount;
    auto* probe = new int(7);
    const auto after = allocationCount;
    // The probe itself adds one allocation and one deallocation to this thread's counters, so call
    // this outside a guarded stretch.
    delete probe;
    return after == before + 1;
}
} // namespace tembra::test
