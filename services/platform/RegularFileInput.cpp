/*
 * Opens outside files only when they are regular files, and reads them through a stream over the
 * checked descriptor. The constructor leaves either an open descriptor or an error, so callers
 * test openedOk first. The stream keeps its own position and reads with pread. readRegularFile and
 * copyRegularFile build on it, one filling a memory block up to a limit, the other replacing a
 * target file.
 */
#include "services/platform/RegularFileInput.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tembra::platform
{
namespace
{
FileOpenError errorOf(int code) noexcept
{
    // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
    return code == ENOENT || code == ENOTDIR ? FileOpenError::missing : FileOpenError::unreadable;
}
} // namespace

const char* describeFileOpenError(FileOpenError error) noexcept
{
    switch (error)
    {
        case FileOpenError::none: return "";
        case FileOpenError::missing: return "The file does not exist.";
        case FileOpenError::notRegular: return "The path is not a regular file.";
        case FileOpenError::unreadable: return "The file cannot be read.";
        case FileOpenError::tooLarge: return "The file exceeds its size limit.";
    }
    return "";
}

FileOpenError regularFileStatus(const juce::File& file) noexcept
{
    if (file == juce::File())
        return FileOpenError::missing;
    struct stat info {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return errorOf(errno);
    return S_ISREG(info.st_mode) ? FileOpenError::none : FileOpenError::notRegular;
}

RegularFileInputStream::RegularFileInputStream(const juce::File& f)
    : file(f)
{
    // The type is checked before opening (opening a device can act on it) and
    // again on the descriptor; the open never waits, even for a pipe that
    // took the file's place in between.
    error = regularFileStatus(file);
    if (error != FileOpenError::none)
        return;
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        error = errorOf(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = FileOpenError::notRegular;
        ::close(fd);
        return;
    }
    // O_NONBLOCK was needed only for the open; it is cleared so that later reads behave normally.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1)
    {
        error = FileOpenError::unreadable;
        ::close(fd);
        return;
    }
    // Stored last, so openedOk is true only after each check has passed.
    descriptor = fd;
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

juce::int64 RegularFileInputStream::getTotalLength()
{
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return -1;
    return static_cast<juce::int64>(info.st_size);
}

int RegularFileInputStream::read(void* destination, int maxBytes)
{
    if (descriptor < 0 || maxBytes <= 0 || destination == nullptr)
        return 0;
    for (;;)
    {
        // pread leaves the descriptor's own offset alone, which is why setPosition needs no seek.
        const auto got = ::pread(descriptor, destination, static_cast<std::size_t>(maxBytes), static_cast<off_t>(position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = FileOpenError::unreadable;
            ended = true;
            return -1;
        }
        position += static_cast<juce::int64>(got);
        // A short read is not the end; only a read of zero bytes is.
        ended = got == 0;
        return static_cast<int>(got);
    }
}

bool RegularFileInputStream::isExhausted()
{
    if (descriptor < 0 || ended)
        return true;
    const auto length = getTotalLength();
    // With an unknown length (-1) the stream counts as unfinished until read finds the end.
    return length >= 0 && position >= length;
}

juce::int64 RegularFileInputStream::getPosition()
{
    return position;
}

bool RegularFileInputStream::setPosition(juce::int64 newPosition)
{
    if (descriptor < 0 || newPosition < 0)
        return false;
    position = newPosition;
    // Cleared so that reading can go on after a move back from the end.
    ended = false;
    return true;
}

std::unique_ptr<RegularFileInputStream> openRegularFile(const juce::File& file, FileOpenError* error)
{
    auto stream = std::make_unique<RegularFileInputStream>(file);
    if (error != nullptr)
        *error = stream->getError();
    if (!stream->openedOk())
        return nullptr;
    return stream;
}

FileOpenError readRegularFile(const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    RegularFileInputStream in(file);
    if (!in.openedOk())
        return in.getError();
    // Refuses early by the reported size; a file that reports 0 is still read, and the loop below
    // enforces the limit.
    if (const auto length = in.getTotalLength(); length > 0 && static_cast<std::uint64_t>(length) > maxBytes)
        return FileOpenError::tooLarge;
    // The extra byte tells a full file from a longer one: with maxBytes 20000 the cap is 20001,
    // read as at most 16384 and then 3617 bytes. At the largest size_t the addition would wrap to
    // 0.
    const std::size_t cap = maxBytes == std::numeric_limits<std::size_t>::max() ? maxBytes : maxBytes + 1;
    char chunk[16384];
    while (bytes.getSize() < cap)
    {
        const auto wanted = static_cast<int>(std::min<std::size_t>(sizeof(chunk), cap - bytes.getSize()));
        const int got = in.read(chunk, wanted);
        if (got < 0)
        {
            bytes.reset();
            return FileOpenError::unreadable;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (bytes.getSize() > maxBytes)
    {
        bytes.reset();
        return FileOpenError::tooLarge;
    }
    return FileOpenError::none;
}

bool copyRegularFile(const juce::File& source, const juce::File& target)
{
    // Without this the deletion below would remove the source itself.
    if (source == target)
        return true;
    RegularFileInputStream in(source);
    // The source is opened first, so a refused one leaves the target untouched.
    if (!in.openedOk() || !target.deleteFile())
        return false;
    const auto length = in.getTotalLength();
    {
        // Scoped so that the stream is closed before a short copy is deleted.
        juce::FileOutputStream out(target);
        if (out.failedToOpen())
            return false;
        if (out.writeFromInputStream(in, -1) == length && out.getStatus().wasOk())
        {
            // The stream buffers, so a late write error shows in its status only after the flush.
            out.flush();
            if (out.getStatus().wasOk())
                return true;
        }
    }
    target.deleteFile();
    return false;
}

} // namespace tembra::platform
