/*
 * Reads and writes the small XML files that tie SFZ instruments to a library, and loads the SFZ
 * behind such a link. Both readers go through readSmallXml, so the size test and parser limits
 * come before a look at tags or attributes, and both kinds of file are saved through
 * writeInstrumentXml. Group names are normalised when the group file is read but written as given,
 * so callers normalise them first. No state is kept here between calls.
 */
#include "content/wavetables/InstrumentFiles.h"

#include "content/formats/SfzReader.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "services/platform/AtomicFileWrite.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/XmlTreeAccess.h"

namespace tembra::instruments
{
namespace
{
platform::XmlReadLimits limits()
{
    platform::XmlReadLimits l;
    // The size cap goes to the parser as well as being tested by readSmallXml, because a file can
    // grow between the test and the read. A full group file needs 65 elements, the root and 64
    // groups, on two levels.
    l.maxBytes = static_cast<std::size_t>(maxFileBytes);
    l.maxDepth = 8;
    l.maxElements = 1024;
    return l;
}

std::unique_ptr<juce::XmlElement> readSmallXml(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() < 1 || file.getSize() > maxFileBytes)
        return nullptr;
    return platform::readXmlFile(file, limits());
}
} // namespace

juce::StringArray builtInGroups()
{
    return { "Pianos & Keys", "Strings", "Plucked", "Winds", "Percussion", ungroupedName };
}

juce::File instrumentsFolder(const juce::File& userWavetableFolder)
{
    return userWavetableFolder.getSiblingFile("Instruments");
}

juce::String instrumentGroupName(const juce::String& name)
{
    // Trimming comes before both checks, so a tab at either end is dropped, while a tab inside the
    // name makes the result empty.
    const juce::String trimmed = name.trim();
    const int length = trimmed.length();
    if (length < 1 || length > maxGroupNameLength)
        return {};
    for (auto p = trimmed.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return {};
    return trimmed;
}

std::unique_ptr<juce::XmlElement> readInstrumentReference(const juce::File& file)
{
    auto root = readSmallXml(file);
    if (root == nullptr || !tembra::platform::hasTag(*root, referenceTag) || root->getIntAttribute("version", 0) != referenceVersion)
        return nullptr;
    // Only the form of the path is tested, not whether the SFZ exists. A reference to a moved
    // instrument therefore still reads, and loadInstrumentFile reports the missing file.
    const juce::String source = root->getStringAttribute("source");
    if (!source.startsWithChar('/') || !source.endsWithIgnoreCase(".sfz"))
        return nullptr;
    return root;
}

juce::StringArray readCustomInstrumentGroups(const juce::File& groupsFile)
{
    juce::StringArray names;
    const auto root = readSmallXml(groupsFile);
    if (root == nullptr || !tembra::platform::hasTag(*root, groupsTag))
        return names;
    for (const auto* child : root->getChildIterator())
    {
        if (!tembra::platform::hasTag(*child, groupTag))
            continue;
        const juce::String name = instrumentGroupName(child->getStringAttribute("name"));
        if (name.isNotEmpty() && !names.contains(name, true))
            names.add(name);
        if (names.size() >= maxCustomGroups)
            break;
    }
    return names;
}

std::unique_ptr<juce::XmlElement> makeInstrumentReference(const juce::String& sourcePath, const juce::String& group)
{
    auto element = std::make_unique<juce::XmlElement>(referenceTag);
    element->setAttribute("version", referenceVersion);
    element->setAttribute("source", sourcePath);
    element->setAttribute("group", group);
    return element;
}

bool writeInstrumentXml(const juce::File& target, const juce::XmlElement& element)
{
    // The text needs its own variable: toRawUTF8 points into it, so it must live until the write
    // returns.
    const juce::String text = element.toString();
    return platform::writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool writeCustomInstrumentGroups(const juce::File& groupsFile, const juce::StringArray& names)
{
    juce::XmlElement root(groupsTag);
    for (const auto& name : names)
        root.createNewChildElement(groupTag)->setAttribute("name", name);
    return writeInstrumentXml(groupsFile, root);
}
} // namespace tembra::instruments

std::shared_ptr<const tembra::WavetableBank> Tembra3WavetableLibrary::loadInstrumentFile(
    const juce::File& sfzFile, juce::String& error, const std::function<bool()>& cancelled)
{
    if (!sfzFile.existsAsFile())
    {
        error = "The linked SFZ moved or is unavailable. Restore the original instrument folder or import it again.";
        return nullptr;
    }
    return tembra::sfz::load(sfzFile, error, cancelled);
}
