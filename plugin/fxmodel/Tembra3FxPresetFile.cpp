/*
 * Turns a preset tree into CR LF text and back, with the tree-to-XML step left to
 * Tembra3FxPresetTree. Writing goes through toFileText, reading through fromBytes, and either
 * direction reports failure by an empty result or false.
 */
#include "plugin/fxmodel/Tembra3FxPresetFile.h"

#include "plugin/fxmodel/Tembra3FxPresetTree.h"
#include "services/platform/AtomicFileWrite.h"
#include "services/platform/RegularFileInput.h"
#include "services/platform/Utf8Text.h"

namespace tembra::fxpresetfile
{
juce::String toFileText(const juce::ValueTree& preset)
{
    if (!preset.isValid())
        return {};
    const auto text = Tembra3FxPresetTree::toText(preset);
    if (text.isEmpty())
        return {};
    juce::StringArray lines;
    lines.addLines(text);
    // Trailing empty lines go first, so the text ends in exactly one CR LF however many line ends
    // the XML came with.
    while (!lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove(lines.size() - 1);
    return lines.joinIntoString("\r\n") + "\r\n";
}

bool write(const juce::File& file, const juce::ValueTree& preset)
{
    const auto text = toFileText(preset);
    if (text.isEmpty())
        return false;
    const auto* utf8 = text.toRawUTF8();
    return tembra::platform::writeFileAtomically(file, utf8, text.getNumBytesAsUTF8());
}

juce::ValueTree fromBytes(const void* data, std::size_t size, bool rack)
{
    if (data == nullptr || size == 0 || size >= readLimitBytes)
        return {};
    const auto text = tembra::platform::utf8Text(data, size);
    if (!text)
        return {};
    const auto preset = Tembra3FxPresetTree::fromText(*text);
    // A missing kind reads as an empty string and matches neither name, so such a tree is refused
    // too.
    if (!preset.isValid() || preset.getProperty("kind").toString() != (rack ? "rack" : "effect"))
        return {};
    return preset;
}

juce::ValueTree read(const juce::File& file, bool rack)
{
    const auto size = file.getSize();
    if (!file.existsAsFile() || size <= 0 || size >= static_cast<juce::int64>(readLimitBytes))
        return {};
    tembra::platform::RegularFileInputStream in(file);
    if (!in.openedOk())
        return {};
    // The file may have grown since its size was read: never take more than the limit.
    juce::MemoryBlock bytes;
    // A file that grew to the limit or beyond yields exactly readLimitBytes bytes, which fromBytes
    // then refuses instead of parsing a cut-off text.
    in.readIntoMemoryBlock(bytes, static_cast<ssize_t>(readLimitBytes));
    return fromBytes(bytes.getData(), bytes.getSize(), rack);
}
} // namespace tembra::fxpresetfile
