// The one rule for turning user text (a preset, melody, motion or instrument
// name) into a file name that every desktop system can hold.
#pragma once

#include <juce_core/juce_core.h>

namespace tembra::platform
{
// The text as a legal file name: control characters (U+0000..U+001F, U+007F,
// U+0080..U+009F) removed, then juce::File::createLegalFileName (which removes
// the characters file systems refuse and keeps at most 128 characters),
// white space trimmed at both ends and dots and spaces at the end removed; a
// name whose part before the first "." is a device name reserved on Windows
// (CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, any case) gets "_" after that
// part. Empty when nothing is left; callers put their own fallback. [any]
juce::String legalFileName(const juce::String& text);

// True when the part before the first "." is one of the reserved device names. [any]
bool isReservedDeviceName(const juce::String& name);
} // namespace tembra::platform
