// Counts global operator new/delete calls made by the current thread while a
// guard is alive, so tests can prove that audio-thread code does not allocate.
//
//   tembra::test::AllocationGuard guard;
//   engine.process(...);
//   EXPECT_EQ(guard.allocations(), 0);
//
// The counting operators live in AllocationGuard.cpp and replace the global
// ones in any executable that links tembra_test_support.
#pragma once

#include <cstddef>

namespace tembra::test
{
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

private:
    std::size_t startAllocations;
    std::size_t startDeallocations;
};

// Total counts of the calling thread since it started (for diagnostics).
std::size_t threadAllocationCount() noexcept;
std::size_t threadDeallocationCount() noexcept;

// True when the global operator new of this process is the counting one.
// In a host process the hosted plug-in only routes through it if it resolves
// operator new from the executable (exported with -rdynamic).
bool countingOperatorNewInstalled() noexcept;
} // namespace tembra::test
