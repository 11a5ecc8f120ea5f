/*
 * Gives memory pages of the loaded program image back to the system when their contents can be
 * read again from the file. The general function checks the kernel's page records before dropping
 * a range; the other finds the relocation table of the image holding this code and passes it on.
 * Outside Linux both do nothing and return false.
 */
#include "services/platform/ImagePages.h"

#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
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
    // Rounds inwards so that neighbouring data sharing an edge page is untouched: with 4096-byte
    // pages, address 5000 and size 10000 give 8192 to 12288, one page.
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
        // The allocation may throw; the catch keeps that inside this noexcept function and lets
        // the descriptor be closed.
        std::vector<std::uint64_t> entries(pages);
        const auto bytes = static_cast<ssize_t>(pages * sizeof(std::uint64_t));
        // The file holds one eight-byte entry per virtual page, so address 8192, page 2, is at
        // offset 16.
        const auto offset = static_cast<off_t>(begin / page * sizeof(std::uint64_t));
        if (::pread(fd, entries.data(), static_cast<std::size_t>(bytes), offset) == bytes)
        {
            // One unsuitable page rejects the whole range. A page neither resident nor swapped
            // passes, as there is nothing to lose.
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

#if defined(__linux__)
namespace
{
struct Relocations
{
    std::uintptr_t base = 0;
    const void* data = nullptr;
    std::size_t size = 0;
};

int findRelocations(dl_phdr_info* info, std::size_t, void* context) noexcept
{
    auto& found = *static_cast<Relocations*>(context);
    // Returning 0 moves on to the next loaded object; the 1 at the end stops the walk at the
    // match.
    if (static_cast<std::uintptr_t>(info->dlpi_addr) != found.base)
        return 0;
    for (int h = 0; h < info->dlpi_phnum; ++h)
    {
        if (info->dlpi_phdr[h].p_type != PT_DYNAMIC)
            continue;
        std::uintptr_t address = 0;
        std::size_t size = 0;
        for (const auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[h].p_vaddr);
             d->d_tag != DT_NULL; ++d)
        {
            if (d->d_tag == DT_RELA)
                address = static_cast<std::uintptr_t>(d->d_un.d_ptr);
            else if (d->d_tag == DT_RELASZ)
                size = static_cast<std::size_t>(d->d_un.d_val);
        }
        // The loader writes load addresses into a writable dynamic section;
        // a read-only one keeps the image's offsets.
        if (address != 0 && address < found.base)
            address += found.base;
        found.data = reinterpret_cast<const void*>(address);
        // Without a table address the size is forced to 0, which the caller takes as nothing
        // found.
        found.size = address != 0 ? size : 0;
    }
    return 1;
}
} // namespace
#endif

bool releaseRelocationPages() noexcept
{
#if defined(__linux__)
    Dl_info self {};
    // Looks up this function's own address, so the base is that of the image containing it, even
    // inside a shared library.
    if (::dladdr(reinterpret_cast<const void*>(&releaseRelocationPages), &self) == 0 || self.dli_fbase == nullptr)
        return false;
    Relocations found;
    found.base = reinterpret_cast<std::uintptr_t>(self.dli_fbase);
    ::dl_iterate_phdr(findRelocations, &found);
    return found.size > 0 && releaseImagePages(found.data, found.size);
#else
    return false;
#endif
}
} // namespace tembra::platform
