// Named pipes planted where a reader looks for files, and a watchdog that runs
// the reader on a thread: a reader that opens a pipe for reading waits for a
// writer for ever, so after the time limit the watchdog reports the hang and
// opens and closes the write end of every pipe until the reader returns.
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tembra::test
{
class FifoTrap
{
public:
    // Makes a named pipe at the path (and its parent folders).
    juce::File plant(const juce::File& path)
    {
        path.getParentDirectory().createDirectory();
        path.deleteFile();
        EXPECT_EQ(::mkfifo(path.getFullPathName().toRawUTF8(), 0644), 0) << path.getFullPathName();
        fifos.push_back(path);
        return path;
    }

    const std::vector<juce::File>& planted() const noexcept { return fifos; }

    // True when `run` returned within the limit; otherwise a test failure
    // naming `what`. `run` stays on the calling thread (a processor is built
    // on the message thread); a watchdog thread releases it after the limit.
    bool finishesWithin(const char* what, const std::function<void()>& run,
                        std::chrono::seconds limit = std::chrono::seconds(60)) const
    {
        std::mutex lock;
        std::condition_variable wake;
        bool finished = false;
        std::atomic<bool> hung { false };
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> held(lock);
            if (wake.wait_for(held, limit, [&] { return finished; }))
                return;
            hung = true;
            while (!finished)
            {
                held.unlock();
                for (const auto& fifo : fifos)
                    if (const int fd = ::open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                        ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                held.lock();
            }
        });
        run();
        {
            const std::lock_guard<std::mutex> held(lock);
            finished = true;
        }
        wake.notify_all();
        watchdog.join();
        if (hung)
            ADD_FAILURE() << what << " blocked on a named pipe";
        return !hung;
    }

private:
    std::vector<juce::File> fifos;
};
} // namespace tembra::test
