/*
 * Replaces a file by writing a sibling temporary file, syncing it and renaming it over the target.
 * Each step runs only if the earlier ones succeeded, apart from the close, which always follows an
 * open.
 */
#include "services/platform/AtomicFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tembra::platform
{
namespace
{
bool writeAll(int fd, const char* data, std::size_t size) noexcept
{
    while (size > 0)
    {
        // write may take fewer bytes than asked, so the loop advances by what was taken.
        const auto written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (std::size_t) written;
    }
    return true;
}
} // namespace

bool writeFileAtomically(const juce::File& target, const void* data, std::size_t size)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory() || target.isDirectory())
        return false;

    // A hidden name the preset and wavetable scans never list.
    auto& random = juce::Random::getSystemRandom();
    const auto temporary = folder.getChildFile("." + target.getFileName() + ".tmp-" + juce::String::toHexString(random.nextInt64()));
    const auto temporaryPath = temporary.getFullPathName().toStdString();
    // O_EXCL makes the open fail if the name exists, so no other file is overwritten.
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    bool ok = writeAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    // The temporary file shares the target's folder, and so normally its file system, which rename
    // requires.
    if (ok)
        ok = std::rename(temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) == 0;
    if (!ok)
        ::unlink(temporaryPath.c_str());
    return ok;
}

bool writeFileAtomically(const juce::File& target, const juce::MemoryBlock& bytes)
{
    return writeFileAtomically(target, bytes.getData(), bytes.getSize());
}
} // namespace tembra::platform
