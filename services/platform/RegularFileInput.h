// Opening of every file that comes from outside the running program. Only a
// regular file is opened: a named pipe, a device or a socket put in a scanned
// folder (or reached through a symbolic link) is refused at once, never opened
// in a way that waits for a writer or starts a device.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tembra::platform
{
enum class FileOpenError
{
    none,
    missing,    // no such file
    notRegular, // a directory, named pipe, device or socket
    unreadable, // cannot be opened or read
    tooLarge    // more bytes than the caller's limit
};

// A short text for the error ("" for none). [any]
const char* describeFileOpenError(FileOpenError error) noexcept;

// The type of what the path names, links followed, without opening it. [any]
FileOpenError regularFileStatus(const juce::File& file) noexcept;

// True when the path names a regular file (links followed); scans use it to
// leave pipes, devices and sockets out of their lists. [any]
inline bool isRegularFile(const juce::File& file) noexcept
{
    return regularFileStatus(file) == FileOpenError::none;
}

// A positionable input stream over a regular file, read through the file
// descriptor that was type-checked after opening, so a file swapped for a pipe
// between the check and the open is refused too. Used in place of
// juce::FileInputStream for outside files. [any]
class RegularFileInputStream final : public juce::InputStream
{
public:
    explicit RegularFileInputStream(const juce::File& file);
    ~RegularFileInputStream() override;

    RegularFileInputStream(const RegularFileInputStream&) = delete;
    RegularFileInputStream& operator=(const RegularFileInputStream&) = delete;

    bool openedOk() const noexcept { return descriptor >= 0; }
    bool failedToOpen() const noexcept { return descriptor < 0; }
    FileOpenError getError() const noexcept { return error; }
    const juce::File& getFile() const noexcept { return file; }

    juce::int64 getTotalLength() override;
    int read(void* destination, int maxBytes) override;
    bool isExhausted() override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;

private:
    juce::File file;
    int descriptor = -1;
    juce::int64 position = 0;
    bool ended = false;
    FileOpenError error = FileOpenError::none;
};

// The stream, or null (with the reason) when the file is not a readable regular file. [any]
std::unique_ptr<RegularFileInputStream> openRegularFile(const juce::File& file, FileOpenError* error = nullptr);

// Reads the whole file into `bytes`, at most maxBytes of it: a longer file
// gives tooLarge (one byte past the limit is read, so a file that grows
// while it is read is caught as well). [any]
FileOpenError readRegularFile(const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& bytes);

// File::copyFileTo for an outside source: copies a regular file only, with
// the framework's rules otherwise (the target is replaced; removed again when
// the copy is short). [any]
bool copyRegularFile(const juce::File& source, const juce::File& target);
} // namespace tembra::platform
