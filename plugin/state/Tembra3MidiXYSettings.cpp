/*
 * Turns a MIDI XY configuration into a property tree and back, and moves such a tree to and from
 * an XML file. Saving goes from toTree to writeSettingsFile, which gets its text from toFileText;
 * loading goes from readSettingsFile through readSettingsBytes to fromTree. The byte reader checks
 * the root tag and fromTree checks the version, so a file that reads well can still be refused at
 * the last step.
 */
#include "plugin/state/Tembra3MidiXYSettings.h"

#include "services/platform/AtomicFileWrite.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/UserDataFolder.h"
#include "services/platform/RegularFileInput.h"
#include "services/platform/XmlTreeAccess.h"

namespace tembra::midixy
{
namespace
{
const juce::Identifier rootType { "HardwareXY" };
const juce::Identifier axisType { "Axis" };

juce::ValueTree axisTree(const MidiXYController::Axis& a)
{
    // Repaired and rounded the way the controller stores it.
    const auto stored = MidiXYController::unpack(MidiXYController::pack(a));
    juce::ValueTree t(axisType);
    t.setProperty("source", stored.source, nullptr);
    t.setProperty("controller", stored.controller, nullptr);
    t.setProperty("channel", stored.channel, nullptr);
    t.setProperty("inverted", stored.inverted, nullptr);
    t.setProperty("minimum", stored.minimum, nullptr);
    t.setProperty("maximum", stored.maximum, nullptr);
    return t;
}

MidiXYController::Axis readAxis(const juce::ValueTree& t, int defaultController)
{
    MidiXYController::Axis a;
    // Set ahead of the type check so that the early return also carries this axis's own
    // controller. A missing child is an invalid tree, which has no type and leaves the same way.
    a.controller = defaultController;
    if (!t.hasType(axisType))
        return a;
    a.source = (int) t.getProperty("source", 0);
    a.controller = (int) t.getProperty("controller", defaultController);
    a.channel = (int) t.getProperty("channel", 0);
    a.inverted = (bool) t.getProperty("inverted", false);
    a.minimum = (float) (double) t.getProperty("minimum", 0.0);
    a.maximum = (float) (double) t.getProperty("maximum", 1.0);
    return a;
}
} // namespace

juce::ValueTree toTree(const MidiXYController::Config& c)
{
    juce::ValueTree t(rootType);
    t.setProperty("version", settingsVersion, nullptr);
    t.setProperty("enabled", c.enabled, nullptr);
    t.setProperty("autoDepth", c.autoDepth, nullptr);
    // X before Y: fromTree tells the axes apart by child position alone.
    t.appendChild(axisTree(c.x), nullptr);
    t.appendChild(axisTree(c.y), nullptr);
    return t;
}

bool fromTree(const juce::ValueTree& tree, MidiXYController::Config& out)
{
    // A tree without a version reads as 0, which differs from 1, and is refused.
    if (!tree.hasType(rootType) || (int) tree.getProperty("version", 0) != settingsVersion)
        return false;
    MidiXYController::Config c;
    c.enabled = (bool) tree.getProperty("enabled", false);
    c.autoDepth = (bool) tree.getProperty("autoDepth", true);
    c.x = readAxis(tree.getChild(0), 16);
    c.y = readAxis(tree.getChild(1), 17);
    out = c;
    return true;
}

juce::String toFileText(const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    // An invalid tree gives no XML; the empty text then makes writeSettingsFile return false
    // before it touches the file.
    if (xml == nullptr)
        return {};
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\r\n";
    return xml->toString(format);
}

juce::ValueTree readSettingsBytes(const void* data, std::size_t size)
{
    platform::XmlReadLimits limits;
    limits.maxBytes = maximumFileBytes;
    // toTree makes three elements on two levels, so both limits leave room around a real document.
    limits.maxDepth = 4;
    limits.maxElements = 64;
    const auto xml = platform::parseXmlBytes(data, size, limits);
    if (xml == nullptr || !platform::hasTag(*xml, rootType.toString()))
        return {};
    return platform::valueTreeFromXml(*xml);
}

juce::ValueTree readSettingsFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    {
        tembra::platform::RegularFileInputStream in(file);
        if (!in.openedOk())
            return {};
        // One byte past the cap tells the reader the file is too large.
        in.readIntoMemoryBlock(bytes, (ssize_t) maximumFileBytes + 1);
    }
    // With the cap at 65536, at most 65537 bytes arrive here, so a longer file still exceeds
    // maxBytes although its tail was not read.
    return readSettingsBytes(bytes.getData(), bytes.getSize());
}

bool writeSettingsFile(const juce::File& file, const juce::ValueTree& tree)
{
    if (!file.getParentDirectory().createDirectory())
        return false;
    const auto text = toFileText(tree);
    if (text.isEmpty())
        return false;
    return platform::writeFileAtomically(file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::File settingsFile()
{
    return platform::userDataFolder().getChildFile("MidiXY.xml");
}
} // namespace tembra::midixy
