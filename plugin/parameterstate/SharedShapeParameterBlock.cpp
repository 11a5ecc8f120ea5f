#include "plugin/parameterstate/SharedShapeParameterBlock.h"

#include <atomic>
#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace tembra
{
namespace
{
// Every parameter's storage starts with its mapping (null: a heap block).
constexpr std::size_t blockOwnerBytes = sizeof(void*);
// A heap block keeps the allocator's alignment for the parameter after the owner.
constexpr std::size_t blockHeapPrefix = alignof(std::max_align_t);
// Each 4 KiB page touched first is a page fault: the whole huge pages a
// layout's slots fill (one of its 3.8 MiB) take one each. The rest stays in
// small pages, so the block is no larger than its slots.
constexpr std::size_t blockHugePage = std::size_t { 2 } << 20;

std::size_t blockRoundUp(std::size_t bytes, std::size_t step) noexcept { return (bytes + step - 1) / step * step; }

struct ParameterBlockMapping
{
    std::atomic<std::size_t> holds { 1 }; // the block's own, and one per parameter in it
    std::size_t bytes = 0;
    std::size_t slotBytes = 0;
    char* next = nullptr;
    char* end = nullptr;
    char* room = nullptr; // the room after the slots
    char* roomEnd = nullptr;

    void drop() noexcept
    {
        if (holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
            ::munmap(this, bytes);
    }
};

thread_local ParameterBlockMapping* threadParameterBlock = nullptr;
} // namespace

SharedShapeParameterBlock::SharedShapeParameterBlock(std::size_t count, std::size_t size, std::size_t roomBytes) noexcept
{
    const auto slotBytes = blockRoundUp(blockOwnerBytes + size, alignof(void*));
    const auto headerBytes = blockRoundUp(sizeof(ParameterBlockMapping), alignof(std::max_align_t));
    // The mapping's length in whole pages (the slots end in its last one).
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto slotsEnd = blockRoundUp(headerBytes + count * slotBytes, alignof(std::max_align_t));
    const auto bytes = blockRoundUp(slotsEnd + roomBytes, page);
    const auto hugeBytes = bytes / blockHugePage * blockHugePage;
    // A huge page of slack lets the mapping start on a huge page boundary.
    const auto length = hugeBytes != 0 ? bytes + blockHugePage : bytes;
    void* memory = count == 0 && roomBytes == 0 ? MAP_FAILED
                              : ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    if (hugeBytes != 0)
    {
        auto* base = static_cast<char*>(memory);
        auto* aligned = reinterpret_cast<char*>(blockRoundUp(reinterpret_cast<std::uintptr_t>(base), blockHugePage));
        const auto head = static_cast<std::size_t>(aligned - base);
        if (head != 0)
            ::munmap(base, head);
        ::munmap(aligned + bytes, length - head - bytes); // never empty: the slack is a whole huge page
        (void) ::madvise(aligned, hugeBytes, MADV_HUGEPAGE); // advice only
        memory = aligned;
    }
    auto* m = new (memory) ParameterBlockMapping;
    m->bytes = bytes;
    m->slotBytes = slotBytes;
    m->next = static_cast<char*>(memory) + headerBytes;
    m->end = m->next + count * slotBytes;
    m->room = static_cast<char*>(memory) + slotsEnd;
    m->roomEnd = m->room + roomBytes;
    mapping = m;
    outerMapping = threadParameterBlock;
    threadParameterBlock = m;
}

SharedShapeParameterBlock::~SharedShapeParameterBlock()
{
    if (mapping == nullptr)
        return;
    threadParameterBlock = static_cast<ParameterBlockMapping*>(outerMapping);
    static_cast<ParameterBlockMapping*>(mapping)->drop();
}

void* SharedShapeParameterBlock::allocate(std::size_t size)
{
    auto* m = threadParameterBlock;
    if (m != nullptr && blockOwnerBytes + size <= m->slotBytes && m->next != m->end)
    {
        auto* slot = m->next;
        m->next += m->slotBytes;
        m->holds.fetch_add(1, std::memory_order_relaxed);
        *reinterpret_cast<ParameterBlockMapping**>(slot) = m;
        return slot + blockOwnerBytes;
    }
    auto* heap = static_cast<char*>(::operator new(blockHeapPrefix + size));
    *reinterpret_cast<ParameterBlockMapping**>(heap + blockHeapPrefix - blockOwnerBytes) = nullptr;
    return heap + blockHeapPrefix;
}

void SharedShapeParameterBlock::release(void* memory) noexcept
{
    if (memory == nullptr)
        return;
    auto* bytes = static_cast<char*>(memory);
    if (auto* m = *reinterpret_cast<ParameterBlockMapping**>(bytes - blockOwnerBytes))
        m->drop();
    else
        ::operator delete(bytes - blockHeapPrefix);
}

void* SharedShapeParameterBlock::allocateRoom(std::size_t bytes)
{
    auto* m = threadParameterBlock;
    const auto taken = blockHeapPrefix + blockRoundUp(bytes, alignof(std::max_align_t));
    if (m != nullptr && static_cast<std::size_t>(m->roomEnd - m->room) >= taken)
    {
        auto* start = m->room;
        m->room += taken;
        m->holds.fetch_add(1, std::memory_order_relaxed);
        *reinterpret_cast<ParameterBlockMapping**>(start + blockHeapPrefix - blockOwnerBytes) = m;
        return start + blockHeapPrefix;
    }
    auto* heap = static_cast<char*>(::operator new(blockHeapPrefix + bytes));
    *reinterpret_cast<ParameterBlockMapping**>(heap + blockHeapPrefix - blockOwnerBytes) = nullptr;
    return heap + blockHeapPrefix;
}
} // namespace tembra
