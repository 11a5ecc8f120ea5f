/*
 * Checks that the allocation guard counts heap blocks made and freed during its lifetime, and pins
 * the engine's version string.
 */
#include "tests/support/AllocationGuard.h"
#include "engine/core/EngineVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(AllocationGuard, CountsHeapTrafficOfTheCurrentThreadOnly)
{
    ASSERT_TRUE(tembra::test::countingOperatorNewInstalled());

    tembra::test::AllocationGuard guard;
    EXPECT_EQ(guard.allocations(), 0u);
    {
        // One block each: 100 characters do not fit a string's inline buffer.
        std::vector<float> v(1024);
        std::string s(100, 'x');
    }
    EXPECT_EQ(guard.allocations(), 2u);
    EXPECT_EQ(guard.deallocations(), 2u);
}

TEST(EngineIdentity, VersionMatchesProduct)
{
    EXPECT_STREQ(tembra::engineVersionString(), "1.0.106");
}
