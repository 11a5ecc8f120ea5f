/*
 * Runs the wave computation from the caller's own repeated polls. poll collects a finished result,
 * compares the key with the last queued one and, if they differ, hands a job to the shared pool,
 * so no callback reaches the caller and the wave changes only inside poll.
 */
#include "ui/tiles/Tembra3SourcePreview.h"

#include "ui/tiles/SourceReferenceWave.h"

namespace
{
std::atomic<int> liveWorkers { 0 };
}

bool Tembra3SourcePreview::Key::operator==(const Key& other) const noexcept
{
    for (size_t i = 0; i < values.size(); ++i)
        if (!(values[i] == other.values[i]))
            return false;
    return partialSpectrum == other.partialSpectrum && bank.get() == other.bank.get();
}

Tembra3SourcePreview::Workers::Workers()
{
    liveWorkers.fetch_add(1, std::memory_order_relaxed);
}

Tembra3SourcePreview::Workers::~Workers()
{
    // A running computation finishes first; queued ones are dropped.
    pool.removeAllJobs(true, 10000);
    liveWorkers.fetch_sub(1, std::memory_order_relaxed);
}

int Tembra3SourcePreview::Workers::liveCount() noexcept
{
    return liveWorkers.load(std::memory_order_relaxed);
}

Tembra3SourcePreview::~Tembra3SourcePreview()
{
    // Dropping this future does not wait, as it comes from a packaged_task and not from
    // std::async; only the last holder of workers waits for a running job.
    pending = {};
    storedKey.bank.reset();
    workers.reset();
}

const Tembra3SourcePreview::Wave& Tembra3SourcePreview::poll(const Key& key, const Job& job)
{
    if (pending.valid())
    {
        if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return current;
        current = pending.get();
        pending = {};
    }
    if (hasKey && storedKey == key)
        return current;

    if (!workers.has_value())
        workers.emplace();
    // A packaged_task cannot be copied but the pool's std::function must be, so the lambda holds
    // it through a shared_ptr.
    auto task = std::make_shared<std::packaged_task<Wave()>>(
        [copy = job] { return tembra::ui::referencewave::computeOnPreviewWorker(copy); });
    pending = task->get_future();
    storedKey = key;
    hasKey = true;
    ++queued;
    (*workers)->pool.addJob([task] { (*task)(); });
    return current;
}
