/*
 * Runs jobs on threads of their own and keeps each thread until it is joined, either by a later
 * launch or by waitForAll. A shared done flag per worker tells finished jobs from running ones.
 * The static functions keep one set per owner in a map under a separate lock.
 */
#include "services/platform/WorkerThreads.h"

#include <map>
#include <system_error>

namespace tembra::platform
{
namespace
{
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<const void*, std::unique_ptr<WorkerThreads>>& registry()
{
    static std::map<const void*, std::unique_ptr<WorkerThreads>> sets;
    return sets;
}
} // namespace

WorkerThreads& WorkerThreads::of(const void* owner)
{
    const std::lock_guard<std::mutex> guard(registryLock());
    auto& set = registry()[owner];
    if (set == nullptr)
        set = std::make_unique<WorkerThreads>();
    // The map holds pointers, so this reference stays valid while other owners come and go, until
    // retire is called for this owner.
    return *set;
}

void WorkerThreads::retire(const void* owner)
{
    std::unique_ptr<WorkerThreads> set;
    {
        const std::lock_guard<std::mutex> guard(registryLock());
        auto it = registry().find(owner);
        if (it == registry().end())
            return;
        set = std::move(it->second);
        registry().erase(it);
    }
    // Joined outside the registry lock: other owners go on meanwhile.
    set.reset();
}

WorkerThreads::~WorkerThreads()
{
    waitForAll();
}

bool WorkerThreads::launch(std::function<void()> job)
{
    if (refusing.load() || !job)
        return false;
    const std::lock_guard<std::mutex> guard(lock);
    // Finished threads are joined at each launch, so they do not pile up until the owner goes.
    reapFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try
    {
        std::thread thread([job = std::move(job), done] {
            try
            {
                job();
            }
            catch (...)
            {
            }
            // Set even after an exception, as the thread's last step; otherwise the job would
            // count as running for good.
            done->store(true, std::memory_order_release);
        });
        workers.push_back({ std::move(thread), std::move(done) });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

int WorkerThreads::running() const
{
    const std::lock_guard<std::mutex> guard(lock);
    int count = 0;
    for (const auto& worker : workers)
        if (!worker.done->load(std::memory_order_acquire))
            ++count;
    return count;
}

void WorkerThreads::waitForAll()
{
    // Joined outside the lock, round by round: a job may launch another one.
    for (;;)
    {
        std::vector<Worker> joining;
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (workers.empty())
                return;
            // Joining with the lock held would deadlock with a job that calls launch. Workers
            // swapped out here no longer count in running, even while their jobs go on.
            joining.swap(workers);
        }
        for (auto& worker : joining)
            if (worker.thread.joinable())
                worker.thread.join();
    }
}

void WorkerThreads::reapFinished()
{
    for (auto it = workers.begin(); it != workers.end();)
    {
        if (it->done->load(std::memory_order_acquire))
        {
            // The flag is set after the job returns, so this join waits only for the thread to
            // wind up.
            it->thread.join();
            it = workers.erase(it);
        }
        else
            ++it;
    }
}
} // namespace tembra::platform
