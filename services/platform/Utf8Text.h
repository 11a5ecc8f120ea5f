// Text from outside bytes (files, archives, replies): the framework's strings
// take only valid UTF-8 and assert on anything else, so a reader checks the
// bytes here before it makes a juce::String of them.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace tembra::platform
{
// True when the bytes are UTF-8 as the framework reads it, with no NUL byte
// (which would end the text early). An empty range is text. [any]
bool isUtf8Text(const void* data, std::size_t size) noexcept;

// The string of the bytes, or nothing when they are not UTF-8 text. [any]
std::optional<juce::String> utf8Text(const void* data, std::size_t size);
} // namespace tembra::platform
