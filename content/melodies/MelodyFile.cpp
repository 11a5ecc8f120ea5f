/*
 * Loads, checks, names, saves and lists melody files, which are XML trees of one of two types: a
 * step pattern or a note clip. Reading runs from file to bytes to a size- and depth-limited XML
 * parse to a tree, and the result carries either that tree or an error text. Clips are checked
 * note by note while loading, whereas a pattern's numbers are checked only when mergeStepMelody
 * copies them into an existing pattern. For saving, melodyFileStem turns typed text into the stem
 * that writeMelodyFile expects. The functions share no mutable state.
 */
#include "content/melodies/MelodyFile.h"

#include "services/platform/AtomicFileWrite.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/RegularFileInput.h"
#include "services/platform/LegalFileName.h"
#include "services/platform/XmlTreeAccess.h"

#include <algorithm>
#include <cmath>

namespace tembra::melody
{
namespace
{
constexpr const char* snapshotType = "PatternSnapshot";
constexpr const char* clipType = "NoteClipV92";
constexpr int maximumNameNumber = 9999;

// A property that holds exactly one finite decimal number (XML gives text).
bool readNumber(const juce::ValueTree& tree, const juce::Identifier& key, double& out)
{
    const auto* value = tree.getPropertyPointer(key);
    if (value == nullptr)
        return false;
    // Values set in memory may already be numeric and need no parsing, only the finite check.
    if (!value->isString())
    {
        out = static_cast<double>(*value);
        return std::isfinite(out);
    }
    const auto text = value->toString().trim();
    if (text.isEmpty() || text.length() > 32)
        return false;
    // The framework's reader ignores the C locale's decimal separator.
    auto cursor = text.getCharPointer();
    out = juce::CharacterFunctions::readDoubleValue(cursor);
    // The cursor must have reached the end, so "0.5" passes but "0.5x" fails with "x" left over.
    return cursor.isEmpty() && std::isfinite(out);
}

// A missing property reads as the player's default; a present one must be a number.
bool inRange(const juce::ValueTree& tree, const char* key, double fallback, double low, double high, double& out)
{
    out = fallback;
    // The range test also covers the fallback, and on failure `out` may hold a rejected value.
    return (!tree.hasProperty(key) || readNumber(tree, key, out)) && out >= low && out <= high;
}
} // namespace

MelodyRead readMelodyBytes(const void* data, std::size_t size)
{
    MelodyRead read;
    if (size > maximumMelodyFileBytes)
    {
        read.error = text::tooLarge;
        return read;
    }
    platform::XmlReadLimits limits;
    limits.maxBytes = maximumMelodyFileBytes;
    limits.maxDepth = 4;
    limits.maxElements = 4 * maximumClipNotes;
    const auto xml = platform::parseXmlBytes(data, size, limits);
    if (xml == nullptr)
    {
        read.error = text::unreadable;
        return read;
    }
    auto tree = platform::valueTreeFromXml(*xml);
    // A snapshot is accepted on its type alone; a clip must also pass every note check.
    if (tree.hasType(snapshotType) || (tree.hasType(clipType) && isPlayableClip(tree)))
        read.tree = tree;
    else
        read.error = text::unsupported;
    return read;
}

MelodyRead readMelodyFile(const juce::File& file)
{
    if (file.getSize() > static_cast<juce::int64>(maximumMelodyFileBytes))
        return { {}, text::tooLarge };
    tembra::platform::RegularFileInputStream stream(file);
    if (!stream.openedOk())
        return { {}, text::unreadable };
    juce::MemoryBlock bytes;
    // Asking for one byte more than the limit lets readMelodyBytes reject a file that grew after
    // the size check, instead of parsing a truncated one.
    stream.readIntoMemoryBlock(bytes, static_cast<ssize_t>(maximumMelodyFileBytes + 1));
    return readMelodyBytes(bytes.getData(), bytes.getSize());
}

bool isPlayableClipNote(const juce::ValueTree& note)
{
    double beat = 0.0, length = 0.0, pitch = 0.0, velocity = 0.0, channel = 0.0;
    // The order matters: beat and length must be filled in before their sum is tested. A note
    // without a length counts as 0.25 beats, and the small tolerance absorbs rounding when a note
    // ends exactly at the limit.
    return note.hasType("Note") && inRange(note, "beat", 0.0, 0.0, maximumClipBeats, beat)
           && inRange(note, "length", 0.25, 0.0, maximumClipBeats, length) && length > 0.0
           && beat + length <= maximumClipBeats + 1.0e-9 && inRange(note, "pitch", 60.0, 0.0, 127.0, pitch)
           && inRange(note, "velocity", 1.0, 0.0, 1.0, velocity) && inRange(note, "channel", 1.0, 1.0, 16.0, channel);
}

bool isPlayableClip(const juce::ValueTree& clip)
{
    const int count = clip.getNumChildren();
    if (!clip.hasType(clipType) || count < 1 || count > maximumClipNotes)
        return false;
    double length = 0.0;
    // The clip length is optional, but one that is present must be a number above zero.
    if (clip.hasProperty("length") && !(readNumber(clip, "length", length) && length > 0.0))
        return false;
    for (const auto& note : clip)
        if (!isPlayableClipNote(note))
            return false;
    return true;
}

bool mergeStepMelody(juce::ValueTree& pattern, const juce::ValueTree& file)
{
    juce::Array<double> values;
    // The pattern's own properties decide what is required: each must be in the file with a value
    // from 0 to 1, and extra file properties are ignored.
    for (int i = 0; i < pattern.getNumProperties(); ++i)
    {
        double value = -1.0;
        if (!readNumber(file, pattern.getPropertyName(i), value) || value < 0.0 || value > 1.0)
            return false;
        values.add(value);
    }
    // Writing starts only after all values have passed, so a rejected file leaves the pattern
    // unchanged.
    for (int i = 0; i < values.size(); ++i)
        pattern.setProperty(pattern.getPropertyName(i), values[i], nullptr);
    return true;
}

juce::String melodyFileStem(const juce::String& typed)
{
    auto stem = tembra::platform::legalFileName(typed);
    // Shortening can create a new ending, so the cut name goes through the cleaning again.
    stem = tembra::platform::legalFileName(stem.substring(0, maximumMelodyNameLength));
    // Dots alone would name the folder itself or its parent.
    return stem.containsOnly(".") ? juce::String() : stem;
}

juce::File writeMelodyFile(const juce::File& folder, const juce::String& stem, const juce::ValueTree& tree)
{
    if (stem.isEmpty())
        return {};
    auto target = folder.getChildFile(stem + melodyExtension);
    // If "Tune" is taken, this tries "Tune (2)", "Tune (3)" and so on up to "Tune (9999)".
    for (int number = 2; target.exists() && number <= maximumNameNumber; ++number)
        target = folder.getChildFile(stem + " (" + juce::String(number) + ")" + melodyExtension);
    // Gives up when every number is taken, or when a separator in the stem would put the file
    // outside the folder.
    if (target.exists() || target.getParentDirectory() != folder)
        return {};
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return {};
    const auto text = xml->toString();
    if (!platform::writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return {};
    return target;
}

juce::Array<juce::File> listMelodyFiles(const juce::File& folder)
{
    auto files = folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + melodyExtension);
    files.removeIf([](const juce::File& file) { return !platform::isRegularFile(file); });
    // The search is not recursive, so all paths share one folder and this sorts by name, ignoring
    // case.
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });
    return files;
}
} // namespace tembra::melody
