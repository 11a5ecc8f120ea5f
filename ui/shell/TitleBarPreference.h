// The standalone window's title-bar preference, "standalone-title-bar.txt"
// beside the text-size preference: exactly "shown" (after trimming) means
// shown; a missing, unreadable, longer or different file means hidden.
#pragma once

#include <juce_core/juce_core.h>

namespace tembra::ui::titlebar
{
// Anything longer cannot be "shown" plus a line end and some padding, so it
// is never read into memory.
constexpr juce::int64 maximumFileBytes = 64;

juce::File preferenceFile();
// [message] Reads at most maximumFileBytes; a longer file counts as hidden.
bool readShown(const juce::File& file);
} // namespace tembra::ui::titlebar
