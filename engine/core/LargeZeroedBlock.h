// Large, long-lived memory that starts zeroed: the voice pool, per-copy
// engine state.
//
// Where the system allows (Linux), the block is mapped directly and advised
// for transparent huge pages. The first touch of each 4 KiB page is a page
// fault, which under virtualisation costs microseconds: the tens of MiB an
// engine fills when it is built took most of an instance's load time in
// faults alone. In 2 MiB pages the same memory takes a few dozen. The memory
// is fresh from the system, so it is zero without a pass over it. Elsewhere
// the block comes from operator new and is cleared.
#pragma once

#include <cstddef>

namespace tembra
{
class LargeZeroedBlock
{
public:
    LargeZeroedBlock() noexcept = default;
    // Memory touched here and there (work areas used only by some settings)
    // is better left in small pages: a huge page makes a whole 2 MiB resident.
    enum class Pages
    {
        huge,
        small
    };
    // [message] `bytes` zeroed bytes, aligned to at least 64 (throws std::bad_alloc).
    explicit LargeZeroedBlock(std::size_t bytes, Pages pages = Pages::huge);
    ~LargeZeroedBlock();
    LargeZeroedBlock(LargeZeroedBlock&& other) noexcept;
    LargeZeroedBlock& operator=(LargeZeroedBlock&& other) noexcept;
    LargeZeroedBlock(const LargeZeroedBlock&) = delete;
    LargeZeroedBlock& operator=(const LargeZeroedBlock&) = delete;

    // The huge page size the block is aligned to and advised for.
    static constexpr std::size_t hugePageBytes = std::size_t { 2 } << 20;

    void* data() const noexcept { return start; }
    std::size_t size() const noexcept { return bytes_; }

private:
    void release() noexcept;
    void* start = nullptr;
    std::size_t bytes_ = 0;
    void* mapping = nullptr; // the whole mapping (null: from operator new)
    std::size_t mappedBytes = 0;
};
} // namespace tembra
