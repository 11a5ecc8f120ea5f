// Archives from outside: the framework's zip reader makes a string of every
// entry name in the central directory without checking that it is UTF-8 (it
// asserts on one that is not). A reader checks the names here first, found
// the way the framework finds them.
#pragma once

#include <juce_core/juce_core.h>

namespace tembra::platform
{
// True when every entry name the framework's zip reader would read from the
// stream is UTF-8 text; the stream's position is left anywhere. [any]
bool zipEntryNamesAreUtf8(juce::InputStream& archive);

// The same over a file; false when it cannot be opened. [any]
bool zipEntryNamesAreUtf8(const juce::File& archive);
} // namespace tembra::platform
