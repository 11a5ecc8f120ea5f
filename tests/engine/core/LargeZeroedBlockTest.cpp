// Large zeroed blocks: zero, aligned and writable from the first byte to the
// last, at sizes below and above a huge page; moves hand the memory over.
#include "engine/core/LargeZeroedBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

using tembra::LargeZeroedBlock;

TEST(LargeZeroedBlock, StartsZeroedAlignedAndWritableToItsEnd)
{
    for (std::size_t bytes : { std::size_t { 1 }, std::size_t { 4096 * 3 + 5 }, std::size_t { 5 } << 20 })
    {
        SCOPED_TRACE(bytes);
        LargeZeroedBlock block(bytes);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_EQ(block.size(), bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 64u, 0u);
        auto* p = static_cast<unsigned char*>(block.data());
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < bytes; i += 997)
            nonZero += p[i] != 0;
        EXPECT_EQ(nonZero + p[bytes - 1], 0u);
        std::memset(p, 0xA5, bytes);
        EXPECT_EQ(p[bytes - 1], 0xA5);
    }
}

TEST(LargeZeroedBlock, AMoveHandsTheMemoryOverAndAnEmptyBlockHoldsNone)
{
    LargeZeroedBlock empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(LargeZeroedBlock(0).data(), nullptr);

    LargeZeroedBlock a(1 << 16);
    void* memory = a.data();
    LargeZeroedBlock b(std::move(a));
    EXPECT_EQ(b.data(), memory);
    EXPECT_EQ(a.data(), nullptr);
    a = std::move(b);
    EXPECT_EQ(a.data(), memory);
    EXPECT_EQ(a.size(), std::size_t { 1 } << 16);
}
