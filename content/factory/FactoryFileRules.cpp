/*
 * Hashes bytes and files, derives lock names from a root folder and checks that paths stay under
 * their root. No state is kept between calls. The archive step shows the intended order: take the
 * lock named by rootLockName, check folders with directChild, compare digests, then move with
 * renameFile.
 */
#include "content/factory/FactoryFileRules.h"

#include "content/presets/Sha256Blocks.h"
#include "services/platform/RegularFileInput.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>

namespace tembra::content::files
{
juce::String sha256Hex(const void* data, std::size_t size)
{
    return preset::sha256DigestHex(data, size);
}

juce::String fileSha256(const juce::File& file)
{
    // Files up to this size are hashed in one block (the fast path); larger
    // ones, which no factory step expects, are streamed.
    constexpr std::int64_t wholeFileBytes = 16 * 1024 * 1024;
    tembra::platform::RegularFileInputStream in(file);
    if (!in.openedOk())
        return {};
    const auto size = in.getTotalLength();
    // A negative length means the size is unknown, so no block can be sized for it and the file is
    // streamed.
    if (size < 0 || size > wholeFileBytes)
        return juce::SHA256(in).toHexString();
    juce::MemoryBlock bytes;
    // A short read counts as unreadable; hashing the part that arrived would give a well-formed
    // digest of the wrong bytes.
    if (in.readIntoMemoryBlock(bytes, static_cast<juce::pointer_sized_int>(size)) != static_cast<std::size_t>(size))
        return {};
    return sha256Hex(bytes.getData(), bytes.getSize());
}

juce::String rootLockName(const juce::String& topic, const juce::File& root)
{
    const auto path = root.getFullPathName();
    return topic + sha256Hex(path.toRawUTF8(), path.getNumBytesAsUTF8());
}

bool safeInside(const juce::File& root, const juce::String& relativePath)
{
    if (relativePath.isEmpty() || relativePath.containsAnyOf("\\:") || relativePath.startsWithChar('/'))
        return false;
    // Whole parts are compared, so "a/../b" is refused while "a..b/c" passes.
    const auto parts = juce::StringArray::fromTokens(relativePath, "/", "");
    if (parts.contains(".."))
        return false;
    const auto child = root.getChildFile(relativePath);
    if (!child.isAChildOf(root) || root.isSymbolicLink() || root.getParentDirectory().isSymbolicLink())
        return false;
    // For "a/b/c.wav" this tests c.wav, then b, then a. The loop stops at root, which is why root
    // and its parent are tested above.
    for (auto f = child; f != root && f.isAChildOf(root); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return false;
    return true;
}

bool directChild(const juce::File& parent, const juce::File& child)
{
    std::error_code error;
    // canonical fails on a path that does not exist, so parent and child must both be on disk
    // already.
    const auto parentPath = std::filesystem::canonical(parent.getFullPathName().toStdString(), error);
    if (error || child.isSymbolicLink())
        return false;
    const auto childPath = std::filesystem::canonical(child.getFullPathName().toStdString(), error);
    if (error)
        return false;
    return childPath == parentPath / child.getFileName().toStdString();
}
bool renameFile(const juce::File& from, const juce::File& to)
{
    // The kernel refuses an existing target within the rename itself, leaving no gap between a
    // test and the move. A rename across file systems fails too.
    return ::renameat2(AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
               RENAME_NOREPLACE)
        == 0;
}
} // namespace tembra::content::files
