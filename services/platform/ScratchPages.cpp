/*
 * Keeps one block of memory that room hands out again while it is large enough and otherwise
 * replaces. The block comes from mmap where available, or from malloc, and the mapped flag tells
 * release which way to give it back.
 */
#include "services/platform/ScratchPages.h"

#include <cstdlib>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tembra::platform
{
ScratchPages::~ScratchPages()
{
    release();
}

void* ScratchPages::room(std::size_t bytes) noexcept
{
    if (bytes <= size && data != nullptr)
        return data;
    // The old block goes before the new one is requested, so earlier pointers become invalid even
    // if the request then fails.
    release();
    if (bytes == 0)
        bytes = 1;
#if defined(__unix__) || defined(__APPLE__)
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192.
    const std::size_t rounded = (bytes + page - 1) / page * page;
    void* pages = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages != MAP_FAILED)
    {
        data = pages;
        size = rounded;
        mapped = true;
        return data;
    }
#endif
    // No mapping to be had: the heap, as any other buffer.
    data = std::malloc(bytes);
    size = data != nullptr ? bytes : 0;
    mapped = false;
    return data;
}

void ScratchPages::release() noexcept
{
    if (data == nullptr)
        return;
#if defined(__unix__) || defined(__APPLE__)
    if (mapped)
        ::munmap(data, size);
    else
#endif
        std::free(data);
    data = nullptr;
    size = 0;
    mapped = false;
}
} // namespace tembra::platform
