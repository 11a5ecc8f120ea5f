// The process's first instance releases the loader's relocation entries,
// and the last instance's destruction leaves the instance counts at rest.
#include "plugin/processor/PluginProcessor.h"
#include "services/platform/ImagePages.h"
#include "services/platform/InstanceMemory.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ReadOncePages, InstanceCountsFollowTheProcessors)
{
    const int live = tembra::platform::InstanceMemory::live(), made = tembra::platform::InstanceMemory::made();
    {
        Tembra3AudioProcessor a, b;
        EXPECT_EQ(tembra::platform::InstanceMemory::live(), live + 2);
        EXPECT_EQ(tembra::platform::InstanceMemory::made(), made + 2);
    }
    // The last one's destruction returned the allocator's free pages; the counts are back.
    EXPECT_EQ(tembra::platform::InstanceMemory::live(), live);
    EXPECT_EQ(tembra::platform::InstanceMemory::made(), made + 2);
}

TEST(ReadOncePages, TheRelocationEntriesAreReleasedAndPointerTablesStillRead)
{
    // The test program's own relocation entries (found from its dynamic
    // section), released again if a processor built earlier released them.
    EXPECT_TRUE(tembra::platform::releaseRelocationPages());
    auto processor = std::make_unique<Tembra3AudioProcessor>();
    EXPECT_TRUE(processor->getName().isNotEmpty());
    EXPECT_NE(processor->getParameterState().getParameter("masterGain"), nullptr);
}
