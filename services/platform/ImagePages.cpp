#include "services/platform/ImagePages.h"

#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tembra::platform
{
bool releaseImagePages(const void* data, std::size_t size) noexcept
{
#if defined(__linux__)
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (data == nullptr || pageSize <= 0)
        return false;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end <= begin)
        return false;
    const auto pages = static_cast<std::size_t>((end - begin) / page);

    // Each page's entry: bit 63 resident, bit 62 swapped out, bit 61 a page of
    // a file (or shared). A resident page without bit 61, or a swapped one, is
    // private memory, whose contents a release would lose.
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool fileBacked = false;
    try
    {
        std::vector<std::uint64_t> entries(pages);
        const auto bytes = static_cast<ssize_t>(pages * sizeof(std::uint64_t));
        const auto offset = static_cast<off_t>(begin / page * sizeof(std::uint64_t));
        if (::pread(fd, entries.data(), static_cast<std::size_t>(bytes), offset) == bytes)
        {
            fileBacked = true;
            for (const auto entry : entries)
            {
                const bool resident = (entry >> 63) != 0, swapped = ((entry >> 62) & 1) != 0;
                fileBacked = fileBacked && !swapped && (!resident || ((entry >> 61) & 1) != 0);
            }
        }
    }
    catch (...)
    {
        fileBacked = false;
    }
    ::close(fd);
    return fileBacked
           && ::madvise(reinterpret_cast<void*>(begin), static_cast<std::size_t>(end - begin), MADV_DONTNEED) == 0;
#else
    (void) data;
    (void) size;
    return false;
#endif
}
} // namespace tembra::platform
