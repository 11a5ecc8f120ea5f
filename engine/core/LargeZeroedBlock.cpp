/*
 * Obtains, moves and frees one zero-filled block, taken from an anonymous mapping or, when mapping
 * fails or the platform is not Linux, from aligned operator new. A non-null `mapping` records
 * which source was used, and release() frees accordingly. Moving empties the source, so each block
 * keeps a single owner.
 */
#include "engine/core/LargeZeroedBlock.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tembra
{
namespace
{
constexpr std::size_t hugePage = LargeZeroedBlock::hugePageBytes;
constexpr std::align_val_t fallbackAlignment { 64 };
} // namespace

LargeZeroedBlock::LargeZeroedBlock(std::size_t bytes, Pages pages) : bytes_(bytes)
{
    // A zero-byte block keeps data() null, and release() then finds nothing to free.
    if (bytes == 0)
        return;
#if defined(__linux__)
    // Blocks of a huge page or more are mapped with a huge page of slack so
    // that the block can start on a huge-page boundary.
    const bool huge = pages == Pages::huge && bytes >= hugePage;
    const std::size_t length = huge ? bytes + hugePage : bytes;
    void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED)
    {
        mapping = m;
        mappedBytes = length;
        auto address = reinterpret_cast<std::uintptr_t>(m);
        if (huge)
        {
            // Rounds up to a 2 MiB boundary, for example 0x201000 to 0x400000; the extra huge page
            // keeps `bytes` inside the mapping.
            address = (address + hugePage - 1) & ~(hugePage - 1);
            (void) ::madvise(reinterpret_cast<void*>(address), bytes, MADV_HUGEPAGE); // advice only
        }
        else if (pages == Pages::small)
            (void) ::madvise(m, length, MADV_NOHUGEPAGE); // where the system would make them huge unasked
        start = reinterpret_cast<void*>(address);
        return;
    }
#endif
    start = ::operator new(bytes, fallbackAlignment);
    std::memset(start, 0, bytes);
}

LargeZeroedBlock::~LargeZeroedBlock()
{
    release();
}

LargeZeroedBlock::LargeZeroedBlock(LargeZeroedBlock&& other) noexcept
    : start(std::exchange(other.start, nullptr)), bytes_(std::exchange(other.bytes_, 0)),
      mapping(std::exchange(other.mapping, nullptr)), mappedBytes(std::exchange(other.mappedBytes, 0))
{
}

LargeZeroedBlock& LargeZeroedBlock::operator=(LargeZeroedBlock&& other) noexcept
{
    if (this != &other)
    {
        // The old block must go before its pointers are overwritten, or it would leak.
        release();
        start = std::exchange(other.start, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        mapping = std::exchange(other.mapping, nullptr);
        mappedBytes = std::exchange(other.mappedBytes, 0);
    }
    return *this;
}

void LargeZeroedBlock::release() noexcept
{
    // Unmapping takes the original address and length, because `start` may lie further in after
    // alignment.
    if (mapping != nullptr)
    {
#if defined(__linux__)
        ::munmap(mapping, mappedBytes);
#endif
    }
    else if (start != nullptr)
        ::operator delete(start, fallbackAlignment);
    start = mapping = nullptr;
    bytes_ = mappedBytes = 0;
}
} // namespace tembra
