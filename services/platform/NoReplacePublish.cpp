/*
 * Publishes new files through a hidden sibling. writeNewFile writes and syncs the staging file,
 * then publishWithoutReplacing gives it the target name in one step that fails if the name exists.
 * Where the rename flag is not supported, a hard link claims the name and the staging name is then
 * removed.
 */
#include "services/platform/NoReplacePublish.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tembra::platform
{
bool publishWithoutReplacing(const juce::File& staged, const juce::File& target)
{
    const auto from = staged.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors, such as EEXIST for a taken name, are final and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename still refuse a hard link to an existing name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

juce::File stagingFileFor(const juce::File& target)
{
    auto& random = juce::Random::getSystemRandom();
    return target.getSiblingFile("." + target.getFileName() + ".tmp-"
                                 + juce::String::toHexString(random.nextInt64()));
}

bool writeNewFile(const juce::File& target, const void* data, std::size_t size)
{
    // An early way out; the publish step still decides if the target appears later.
    if (!target.getParentDirectory().isDirectory() || target.exists())
        return false;
    const auto staged = stagingFileFor(target);
    const auto path = staged.getFullPathName().toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && size > 0)
    {
        const auto written = ::write(fd, p, size);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
        {
            p += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    // Synced before publishing so the name does not appear ahead of its data; ok stands last so
    // that sync and close run even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && publishWithoutReplacing(staged, target);
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}
} // namespace tembra::platform
