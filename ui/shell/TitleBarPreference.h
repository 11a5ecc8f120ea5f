// The standalone window's title-bar preference, "standalone-title-bar.txt"
// beside the text-size preference: exactly "shown" (after trimming) means
// shown; a missing, unreadable, longer or different file means hidden.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tembra::ui::titlebar
{
// Anything longer cannot be "shown" plus a line end and some padding, so it
// is never read into memory.
constexpr juce::int64 maximumFileBytes = 64;

juce::File preferenceFile();
// [message] Reads at most maximumFileBytes; a longer file counts as hidden.
bool readShown(const juce::File& file);
// [message] Writes "shown" or "hidden" (no line end) through a temporary file
// and an atomic replace, creating the folder when missing; false on failure.
bool writeShown(const juce::File& file, bool shown);

// Where a window's outer rectangle goes to lie inside the usable area: pulled
// in per axis, aligned to the left / top edge when larger than the area.
juce::Point<int> onScreenPosition(juce::Rectangle<int> outer, juce::Rectangle<float> usable);
} // namespace tembra::ui::titlebar
