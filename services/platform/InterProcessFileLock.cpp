/*
 * Takes an exclusive advisory lock on a whole file by polling. enter opens a fresh descriptor,
 * tries the lock without blocking and sleeps between tries until a monotonic deadline. The
 * descriptor is stored only once the lock is held, so a value of 0 or more means held, and exit
 * and the destructor give it back.
 */
#include "services/platform/InterProcessFileLock.h"
#include "services/platform/UserDataFolder.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace tembra::platform
{
namespace
{
// Nothing here allocates, so a forked child may take a lock built before the fork.
long long monotonicMs() noexcept
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long) now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void sleepMs(int ms) noexcept
{
    timespec pause { 0, (long) ms * 1000000L };
    // nanosleep writes the time left back into pause, so a signal only splits the wait.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

bool setLock(int fd, short type) noexcept
{
    // Cleared because open-file-description locks need l_pid to be 0.
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0; // the whole file
    return fcntl(fd, F_OFD_SETLK, &region) == 0;
}
} // namespace

InterProcessFileLock::InterProcessFileLock(const juce::File& lockFile)
    : path(lockFile.getFullPathName().toStdString())
{
    lockFile.getParentDirectory().createDirectory();
}

InterProcessFileLock::~InterProcessFileLock()
{
    exit();
}

juce::File InterProcessFileLock::fileForName(const juce::String& name)
{
    // "a/b" gives "a_b.lock", and an empty name gives "_.lock".
    juce::String safe;
    for (auto c : name)
        safe << ((c < 128 && juce::CharacterFunctions::isLetterOrDigit(c)) || c == '.' || c == '_' || c == '-'
                     ? juce::String::charToString(c)
                     : juce::String("_"));
    if (safe.isEmpty() || safe.startsWithChar('.'))
        safe = "_" + safe;
    return userDataFolder().getChildFile("Locks").getChildFile(safe + ".lock");
}

bool InterProcessFileLock::enter(int timeoutMs)
{
    if (descriptor >= 0)
        return true;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    const long long deadline = monotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;)
    {
        if (setLock(fd, F_WRLCK))
        {
            descriptor = fd;
            return true;
        }
        // Anything but "held by someone else" will not change by waiting.
        if ((errno != EAGAIN && errno != EACCES) || monotonicMs() >= deadline)
            break;
        sleepMs(5);
    }
    ::close(fd);
    return false;
}

void InterProcessFileLock::exit() noexcept
{
    if (descriptor < 0)
        return;
    // Unlocked before closing: a forked child may share this open file description, and closing
    // our descriptor alone would then leave the lock held.
    setLock(descriptor, F_UNLCK);
    ::close(descriptor);
    descriptor = -1;
}
} // namespace tembra::platform
