/*
 * Checks that the entry names in a zip archive's central directory are UTF-8. findCentralDirectory
 * locates the directory from the end of the stream, then zipEntryNamesAreUtf8 loads everything
 * from there to the end and steps through the headers. The file overload opens the archive and
 * uses the same check.
 */
#include "services/platform/ZipEntryNames.h"

#include "services/platform/RegularFileInput.h"
#include "services/platform/Utf8Text.h"

#include <cstring>

namespace tembra::platform
{
namespace
{
constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
constexpr juce::uint32 directoryEntrySignature = 0x02014b50;

juce::uint32 littleEndian32(const char* bytes) noexcept
{
    // Copied out because the bytes may lie at any alignment.
    juce::uint32 value;
    std::memcpy(&value, bytes, sizeof(value));
    return juce::ByteOrder::swapIfBigEndian(value);
}

juce::uint16 littleEndian16(const char* bytes) noexcept
{
    juce::uint16 value;
    std::memcpy(&value, bytes, sizeof(value));
    return juce::ByteOrder::swapIfBigEndian(value);
}

// The framework's search for the central directory, step for step (the same
// backwards 22-byte windows, the same tolerance of an offset 4 bytes late),
// so that the entries checked are the entries it reads.
juce::int64 findCentralDirectory(juce::InputStream& input, int& numEntries)
{
    juce::BufferedInputStream in(input, 8192);
    in.setPosition(in.getTotalLength());
    auto pos = in.getPosition();
    const auto lowestPos = juce::jmax((juce::int64) 0, pos - 1048576);
    char buffer[32] = {};
    while (pos > lowestPos)
    {
        in.setPosition(pos - 22);
        pos = in.getPosition();
        // Keeps the first four bytes of the window read before, which follow this one in the file.
        // A signature starting at byte 20 of this window has its last two bytes in the next, and
        // is found through buffer[22] and buffer[23].
        std::memcpy(buffer + 22, buffer, 4);
        if (in.read(buffer, 22) != 22)
            return 0;
        for (int i = 0; i < 22; ++i)
        {
            if (littleEndian32(buffer + i) != endOfDirectorySignature)
                continue;
            // The record may run beyond this window, so it is read again from its own start: the
            // entry count is at byte 10, the directory offset at byte 16.
            in.setPosition(pos + i);
            in.read(buffer, 22);
            numEntries = littleEndian16(buffer + 10);
            auto offset = (juce::int64) littleEndian32(buffer + 16);
            if (offset >= 4)
            {
                in.setPosition(offset);
                if ((juce::uint32) in.readInt() != directoryEntrySignature)
                {
                    in.setPosition(offset - 4);
                    if ((juce::uint32) in.readInt() == directoryEntrySignature)
                        offset -= 4;
                }
            }
            return offset;
        }
    }
    return 0;
}
} // namespace

bool zipEntryNamesAreUtf8(juce::InputStream& archive)
{
    int numEntries = 0;
    const auto directory = findCentralDirectory(archive, numEntries);
    const auto total = archive.getTotalLength();
    if (directory < 0 || directory >= total)
        return true; // the framework reads no entry
    const auto size = (std::size_t) (total - directory);
    archive.setPosition(directory);
    juce::MemoryBlock headers;
    if (archive.readIntoMemoryBlock(headers, (ssize_t) size) != size)
        return true;
    const auto* bytes = static_cast<const char*>(headers.getData());
    std::size_t pos = 0;
    for (int i = 0; i < numEntries; ++i)
    {
        // A directory header has 46 fixed bytes before the name. One that does not fit ends the
        // check, and the names seen so far decide the result.
        if (pos + 46 > size)
            break;
        const auto* entry = bytes + pos;
        const auto nameLength = littleEndian16(entry + 28);
        if (pos + 46 + nameLength > size)
            break;
        if (!isUtf8Text(entry + 46, nameLength))
            return false;
        // The name is followed by an extra field and a comment, whose lengths are at bytes 30 and
        // 32. A 9-byte name with neither moves on by 55.
        pos += 46u + nameLength + littleEndian16(entry + 30) + littleEndian16(entry + 32);
    }
    return true;
}

bool zipEntryNamesAreUtf8(const juce::File& archive)
{
    RegularFileInputStream in(archive);
    return in.openedOk() && zipEntryNamesAreUtf8(in);
}
} // namespace tembra::platform
