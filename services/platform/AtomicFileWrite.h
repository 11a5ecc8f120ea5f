// Writes a user file so that it either holds the complete new bytes or stays
// as it was: the bytes go into a temporary file in the same folder, reach the
// disk, and the temporary file is then renamed over the target.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tembra::platform
{
// True when the target holds exactly these bytes. The target's folder must
// exist; the temporary file is removed on every failure. [any]
bool writeFileAtomically(const juce::File& target, const void* data, std::size_t size);
bool writeFileAtomically(const juce::File& target, const juce::MemoryBlock& bytes);
} // namespace tembra::platform
