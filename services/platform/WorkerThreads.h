// One-off worker threads that their owner waits for: the owner's destructor
// joins every job still running, so no job outlives the code (and the
// plug-in binary) that started it. A job receives copies of what it needs and
// reports back by posting to the message thread itself. [any]
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tembra::platform
{
class WorkerThreads
{
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs the job on a new thread; false when no thread could be started.
    // An exception leaving the job is swallowed at the thread's boundary.
    bool launch(std::function<void()> job);
    // Jobs that have not finished yet.
    int running() const;
    // Blocks until every job launched so far has finished.
    void waitForAll();
    // Test seam: while set, launch starts nothing and returns false.
    void refuseLaunches(bool refuse) { refusing.store(refuse); }

    // The set of one owner (a plug-in instance), made on first use.
    static WorkerThreads& of(const void* owner);
    // Waits for the owner's jobs and forgets its set; the owner's destructor calls it.
    static void retire(const void* owner);

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joins the workers that have finished (called with the lock held).
    void reapFinished();

    mutable std::mutex lock;
    std::vector<Worker> workers;
    std::atomic<bool> refusing { false };
};
} // namespace tembra::platform
