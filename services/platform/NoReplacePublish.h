// Publishing a finished file under a name that must not exist yet: the bytes
// are written to a hidden temporary file in the target's folder first, and the
// temporary file then takes the target name only if nobody took it meanwhile.
// An existing file is never replaced, and a failure leaves no temporary file.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tembra::platform
{
// Gives the complete `staged` file the name `target` unless `target` exists;
// `staged` is gone afterwards on success and left alone on failure. Both must
// lie in one folder (or at least on one volume). [any]
bool publishWithoutReplacing(const juce::File& staged, const juce::File& target);

// A fresh hidden temporary name beside the target that the library's folder
// scans never list. [any]
juce::File stagingFileFor(const juce::File& target);

// Writes the bytes to a staging file and publishes it without replacing; the
// target's folder must exist. [any]
bool writeNewFile(const juce::File& target, const void* data, std::size_t size);
} // namespace tembra::platform
