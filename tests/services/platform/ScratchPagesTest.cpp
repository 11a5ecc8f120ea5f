// A thread's scratch room: writable at the size asked, kept while a later
// request fits, replaced by a larger one, and its pages unmapped (not held by
// the allocator) once the room is destroyed.
#include "services/platform/ScratchPages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using tembra::platform::ScratchPages;

namespace
{
// True while any page of [data, data + size) is still mapped in the process.
bool mapped(void* data, std::size_t size)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    return ::mincore(data, size, resident.data()) == 0 || errno != ENOMEM;
}
} // namespace

TEST(ScratchPages, TheRoomIsKeptWhileARequestFitsAndReplacedByALargerOne)
{
    ScratchPages scratch;
    auto* small = static_cast<unsigned char*>(scratch.room(1000));
    ASSERT_NE(small, nullptr);
    EXPECT_GE(scratch.capacity(), 1000u);
    std::memset(small, 0x5a, 1000);
    EXPECT_EQ(scratch.room(10), small);
    EXPECT_EQ(small[999], 0x5a); // a fitting request keeps the contents

    const std::size_t large = 3u * 1024u * 1024u + 17u;
    auto* grown = static_cast<unsigned char*>(scratch.room(large));
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(scratch.capacity(), large);
    std::memset(grown, 0xa5, large); // every byte asked for is writable
    EXPECT_EQ(grown[large - 1], 0xa5);
}

TEST(ScratchPages, AThreadsRoomLeavesTheProcessWithIt)
{
    void* data = nullptr;
    std::size_t size = 0;
    std::thread worker([&] {
        ScratchPages scratch;
        data = scratch.room(2u * 1024u * 1024u);
        size = scratch.capacity();
        if (data != nullptr)
            std::memset(data, 1, size);
        EXPECT_TRUE(mapped(data, size));
    });
    worker.join();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(mapped(data, size)); // unmapped, not a free block the thread's arena still holds
}
