// One-off workers that their owner waits for: every job runs, a throwing job
// does not take the process down, and retiring an owner joins its jobs.
#include "services/platform/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using tembra::platform::WorkerThreads;

TEST(WorkerThreads, EveryJobRunsAndThrowingJobsAreContained)
{
    std::atomic<int> ran { 0 };
    {
        WorkerThreads workers;
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(workers.launch([&ran, i] {
                ran.fetch_add(1);
                if (i % 2 == 0)
                    throw std::runtime_error("a failing job");
            }));
        workers.waitForAll();
        EXPECT_EQ(ran.load(), 8);
        EXPECT_EQ(workers.running(), 0);
        workers.refuseLaunches(true);
        EXPECT_FALSE(workers.launch([&ran] { ran.fetch_add(1); }));
        workers.refuseLaunches(false);
        EXPECT_FALSE(workers.launch({})) << "an empty job is refused";
    }
    EXPECT_EQ(ran.load(), 8);
}

TEST(WorkerThreads, RetiringAnOwnerWaitsForItsSlowJob)
{
    int owner = 0;
    std::atomic<bool> started { false }, finished { false };
    // The job waits for the count to be read: a descheduled test thread cannot
    // find it finished already. Its sleep keeps it running into the retire.
    ASSERT_TRUE(WorkerThreads::of(&owner).launch([&started, &finished] {
        while (!started.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        finished.store(true);
    }));
    EXPECT_EQ(WorkerThreads::of(&owner).running(), 1);
    started.store(true);
    WorkerThreads::retire(&owner);
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(WorkerThreads::of(&owner).running(), 0) << "a retired owner starts afresh";
    WorkerThreads::retire(&owner);
}
