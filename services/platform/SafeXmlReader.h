// The reader of every XML file that comes from outside the running program
// (presets, browser state, settings, sidecars): the bytes are capped before
// they are read, a document type declaration (and with it every entity
// definition) is refused, and nesting depth, element count and processing
// instructions inside elements (on which the framework's parser never
// returns) are checked by a plain scan before the recursive parser sees the text.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tembra::platform
{
struct XmlReadLimits
{
    std::size_t maxBytes = 1u << 20;
    int maxDepth = 64;       // the root counts as depth 1
    int maxElements = 100000;
};

enum class XmlReadError
{
    none,
    missing,      // no such file
    unreadable,   // cannot be opened or read
    tooLarge,     // more bytes than maxBytes
    notText,      // not UTF-8 text (invalid sequences or NUL bytes)
    doctype,      // "<!DOCTYPE" or another "<!" declaration
    tooDeep,      // deeper than maxDepth or more than maxElements elements
    malformed     // the parser refused it, or no root element
};

// The XML tree of the bytes, or null with the reason (and a short text when
// `message` is given). A UTF-8 byte-order mark is skipped. [any]
std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, std::size_t size, const XmlReadLimits& limits,
                                                XmlReadError* error = nullptr, juce::String* message = nullptr);

// Reads at most limits.maxBytes + 1 bytes of the file, then parseXmlBytes. [any]
std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file, const XmlReadLimits& limits,
                                              XmlReadError* error = nullptr, juce::String* message = nullptr);

// The scan alone: none, doctype, tooDeep or malformed (a tag left open at the
// end of the text, or a processing instruction inside an element). [any]
XmlReadError scanXmlStructure(const char* text, std::size_t size, const XmlReadLimits& limits) noexcept;
} // namespace tembra::platform
