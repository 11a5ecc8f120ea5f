// Releasing the pages of bytes linked into the image: the bytes read the same
// afterwards and leave the resident set, and memory whose contents a release
// would lose (heap, written pages of a file mapping) is never released.
#include "content/presets/Sha256Blocks.h"
#include "content/resources/Tembra3StarterData.h"
#include "services/platform/ImagePages.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using tembra::platform::releaseImagePages;

namespace
{
std::size_t residentPages(const void* data, std::size_t size)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) / page * page;
    std::vector<unsigned char> flags((reinterpret_cast<std::uintptr_t>(data) + size - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(begin), flags.size() * page, flags.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (const auto flag : flags)
        resident += flag & 1u;
    return resident;
}

std::size_t residentInProcess(const void* data, std::size_t size)
{
    // mincore reports the page cache; the process's own mappings are in pagemap.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    std::size_t resident = 0;
    for (auto a = reinterpret_cast<std::uintptr_t>(data) / page * page; a < reinterpret_cast<std::uintptr_t>(data) + size;
         a += page)
    {
        std::uint64_t entry = 0;
        if (pread(fd, &entry, sizeof entry, static_cast<off_t>(a / page * sizeof entry)) == sizeof entry && (entry >> 63) != 0)
            ++resident;
    }
    close(fd);
    return resident;
}
} // namespace

TEST(ImagePages, AReleasedResourceReadsTheSameAndLeavesTheResidentSet)
{
    int size = 0;
    const char* data = Tembra3StarterData::getNamedResource("Tembra3CollectionTables_zip", size);
    ASSERT_NE(data, nullptr);
    const auto bytes = static_cast<std::size_t>(size);
    const auto before = tembra::preset::sha256DigestHex(data, bytes);
    ASSERT_GT(residentInProcess(data, bytes), 1000u);

    ASSERT_TRUE(releaseImagePages(data, bytes));
    EXPECT_LE(residentInProcess(data, bytes), 2u); // at most the two partial end pages
    EXPECT_GT(residentPages(data, bytes), 0u);     // still in the page cache
    EXPECT_EQ(tembra::preset::sha256DigestHex(data, bytes), before);
}

TEST(ImagePages, LeavesMemoryWhoseContentsWouldBeLost)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

    // Heap bytes.
    std::vector<char> heap(8 * page, 'h');
    EXPECT_FALSE(releaseImagePages(heap.data(), heap.size()));
    EXPECT_EQ(std::count(heap.begin(), heap.end(), 'h'), static_cast<std::ptrdiff_t>(heap.size()));

    // A private mapping of a file with one page written: that page is the
    // process's own copy now.
    tembra::test::ScratchUserDataFolder scratch;
    const auto file = scratch.folder().getChildFile("pages.bin");
    std::vector<char> zeros(4 * page, 'f');
    ASSERT_TRUE(file.replaceWithData(zeros.data(), zeros.size()));
    const int fd = open(file.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto* mapped = static_cast<char*>(mmap(nullptr, zeros.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    EXPECT_EQ(mapped[page], 'f');
    mapped[2 * page] = 'w';
    EXPECT_FALSE(releaseImagePages(mapped, zeros.size()));
    EXPECT_EQ(mapped[2 * page], 'w');

    // Unwritten, the same mapping is released and reads the file again.
    EXPECT_TRUE(releaseImagePages(mapped, 2 * page));
    EXPECT_EQ(mapped[page], 'f');
    munmap(mapped, zeros.size());

    // Nothing to release: no whole page, or no bytes at all.
    EXPECT_FALSE(releaseImagePages(nullptr, page));
    EXPECT_FALSE(releaseImagePages(heap.data() + 1, page - 2));
}
