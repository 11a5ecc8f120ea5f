// ".tbfx" files: one FX preset tree as XML text, written as 8-bit text without
// a byte-order mark, CR LF ending every line, through a temporary file and an
// atomic replace; read only below 1 MiB, with the tree's kind checked.
// [message]
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace tembra::fxpresetfile
{
// Files of this many bytes or more are refused unread.
constexpr std::size_t readLimitBytes = 1u << 20;

// The file text of a preset tree; empty when the tree is invalid.
juce::String toFileText(const juce::ValueTree& preset);
// True when the file holds exactly that text.
bool write(const juce::File& file, const juce::ValueTree& preset);

// The preset in those bytes when they are below the limit, parse (no document
// type, shallow) and are of the wanted kind ("rack" or "effect"); else an
// invalid tree.
juce::ValueTree fromBytes(const void* data, std::size_t size, bool rack);
// The same for a file; a file at or above the limit is never opened.
juce::ValueTree read(const juce::File& file, bool rack);
} // namespace tembra::fxpresetfile
