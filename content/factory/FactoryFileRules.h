// Small file rules the factory content steps share: the names of their
// inter-process locks, digests of files and the checks that keep a relative
// path or a moved file inside its root.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tembra::content::files
{
inline constexpr int lockTimeoutMs = 10000;

// Lower-case hex SHA-256 of bytes, and of a whole file (empty when unreadable).
juce::String sha256Hex(const void* data, std::size_t size);
juce::String fileSha256(const juce::File& file);

// topic + the lower-case hex SHA-256 of the root's full path (UTF-8).
juce::String rootLockName(const juce::String& topic, const juce::File& root);

// A relative "/"-separated path that stays inside root: not empty, no "\" or
// ":", no leading "/", no ".." part; the child lies inside root and no folder
// from root down to it (nor root or its parent) is a symbolic link.
bool safeInside(const juce::File& root, const juce::String& relativePath);

// True when child is the direct, non-linked child of parent once both are
// resolved to canonical paths.
bool directChild(const juce::File& parent, const juce::File& child);

// A file-system rename that never replaces an existing target.
bool renameFile(const juce::File& from, const juce::File& to);
} // namespace tembra::content::files
