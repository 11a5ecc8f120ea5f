// The small JSON preference files in the user data folder's "Preferences"
// folder ("language.json", "text-size.json"): multi-line JSON, UTF-8 without
// byte-order mark, CRLF line ends, written through a temporary file that then
// replaces the target.
#pragma once

#include <juce_core/juce_core.h>

namespace tembra::ui::preferences
{
// <user data folder>/Preferences/<name>. Only composes the path. [any]
juce::File file(const juce::String& name);

// The file's JSON value (at most 64 KiB, shallow nesting), or a void var when
// it is missing, unreadable or malformed. [message]
juce::var read(const juce::File& file);

// Creates the folder (with its parents) and writes the value; false when the
// folder cannot be made or the file not written or replaced. [message]
bool write(const juce::File& file, const juce::var& value);

// The text `write` puts in the file. [any]
juce::String fileText(const juce::var& value);
} // namespace tembra::ui::preferences
