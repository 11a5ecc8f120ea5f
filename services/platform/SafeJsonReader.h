// The reader of every JSON file that comes from outside the running program
// (preference files, manifests): the bytes are capped before they are read,
// must be UTF-8 text, and the nesting depth of objects and arrays is checked
// by a plain scan before the framework's recursive parser sees the text.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tembra::platform
{
struct JsonReadLimits
{
    std::size_t maxBytes = 64u * 1024u;
    int maxDepth = 32; // the outermost object or array counts as depth 1
};

// The parsed value, or a void var when the bytes are too many, not UTF-8
// text, nested too deeply, hold a number too long to read or are not JSON. A UTF-8 byte-order mark is skipped. [any]
juce::var parseJsonBytes(const void* data, std::size_t size, const JsonReadLimits& limits);

// Reads at most limits.maxBytes + 1 bytes of the file, then parseJsonBytes;
// a missing or unreadable file gives a void var. [any]
juce::var readJsonFile(const juce::File& file, const JsonReadLimits& limits);

// The depth scan alone: true when no object or array (outside strings) nests
// deeper than maxDepth. [any]
bool jsonDepthWithin(const char* text, std::size_t size, int maxDepth) noexcept;

// The precondition scan alone: true when the framework's parser meets no
// empty property name and no minus sign without a digit after it (spaces
// between are allowed), on which it asserts before it refuses the text. [any]
bool jsonParserPreconditionsHold(const char* text, std::size_t size) noexcept;

// The number scan alone: true when every number (outside strings) has at most
// 18 digits before its point and 9 in its exponent, which the framework's
// parser accumulates in fixed-width integers that longer runs overflow. [any]
bool jsonNumbersFit(const char* text, std::size_t size) noexcept;
} // namespace tembra::platform
