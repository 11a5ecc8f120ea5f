// Instrument groups and SFZ import: listing and adding groups, moving a user
// instrument to another group, and linking an SFZ as a user instrument. An
// import writes one new reference file under a free name (never over an
// existing one); the SFZ and its samples stay where they are.
#include "content/formats/SfzReader.h"
#include "content/wavetables/InstrumentFiles.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "services/platform/NoReplacePublish.h"

#include <algorithm>
#include <exception>

namespace
{
namespace instruments = tembra::instruments;

// Attempts at a free reference name before giving up (other instances may
// take names between the choice and the write).
constexpr int maxReferenceNameAttempts = 10000;

// The listed form of a group name (ignoring case), or empty.
juce::String listedGroup(const juce::StringArray& groups, const juce::String& name)
{
    // Returns the list's own spelling, so "strings" gives "Strings" and groups never split over a
    // difference in case.
    const int index = groups.indexOf(name, true);
    return index >= 0 ? groups[index] : juce::String();
}

// Number 1 is the plain name and later numbers are appended. The underscore keeps a name's own
// digits apart from the counter: "Piano" becomes "Piano2", but "Kit80" becomes "Kit80_2" rather
// than "Kit802".
juce::String referenceStem(const juce::String& base, int number)
{
    if (number < 2)
        return base;
    const bool endsInDigit = base.isNotEmpty() && juce::CharacterFunctions::isDigit(base.getLastCharacter());
    return base + (endsInDigit ? "_" : "") + juce::String(number);
}
} // namespace

juce::StringArray Tembra3WavetableLibrary::instrumentGroups() const
{
    // The order of merging decides the spelling, since a later name that differs only in case is
    // dropped: built-in names win over custom ones, and those over names found in entries. Entries
    // are included so that a group named only by a reference file still shows up.
    auto groups = instruments::builtInGroups();
    const auto folder = instruments::instrumentsFolder(userDirectory());
    for (const auto& name : instruments::readCustomInstrumentGroups(folder.getChildFile(instruments::groupsFileName)))
        groups.addIfNotAlreadyThere(name, true);
    for (const auto& e : entries)
        if (e.group.isNotEmpty())
            groups.addIfNotAlreadyThere(e.group, true);
    // Natural order compares runs of digits as numbers, so "Set 2" comes before "Set 10".
    std::stable_sort(groups.begin(), groups.end(),
                     [](const juce::String& a, const juce::String& b) { return a.compareNatural(b, false) < 0; });
    return groups;
}

juce::String Tembra3WavetableLibrary::addInstrumentGroup(juce::String name, juce::String& error)
{
    error.clear();
    name = instruments::instrumentGroupName(name);
    if (name.isEmpty())
    {
        error = "Enter a group name from 1 to 48 characters.";
        return {};
    }
    // A group that is already listed counts as success and writes nothing; the caller gets the
    // listed spelling, which may differ from the one typed.
    if (const auto listed = listedGroup(instrumentGroups(), name); listed.isNotEmpty())
        return listed;

    const auto folder = instruments::instrumentsFolder(userDirectory());
    const auto groupsFile = folder.getChildFile(instruments::groupsFileName);
    auto custom = instruments::readCustomInstrumentGroups(groupsFile);
    // The cap matches the one in readCustomInstrumentGroups. Without it a 65th name would be saved
    // and then dropped at the next read. Groups known only from entries are not in this list and
    // do not count.
    if (custom.size() >= instruments::maxCustomGroups)
    {
        error = "The library already has 64 custom groups.";
        return {};
    }
    custom.add(name);
    if ((!folder.isDirectory() && !folder.createDirectory()) || !instruments::writeCustomInstrumentGroups(groupsFile, custom))
    {
        error = "Could not save the instrument group.";
        return {};
    }
    return name;
}

bool Tembra3WavetableLibrary::setInstrumentGroup(juce::StringRef id, const juce::String& group, juce::String& error)
{
    const Entry* entry = findEntry(id);
    if (entry == nullptr || entry->kind != User || entry->instrumentSource == juce::File())
    {
        error = "Only User instruments can be moved to another group.";
        return false;
    }
    const auto listed = listedGroup(instrumentGroups(), group);
    if (listed.isEmpty())
    {
        error = "Select an instrument group.";
        return false;
    }
    const auto referenceFile = entry->file;
    auto reference = instruments::readInstrumentReference(referenceFile);
    if (reference == nullptr)
    {
        error = "Could not read the instrument reference.";
        return false;
    }
    // Changing one attribute of the element just read carries the source path and the rest of the
    // file over unchanged. The listed spelling is stored, not the caller's.
    reference->setAttribute("group", listed);
    if (!instruments::writeInstrumentXml(referenceFile, *reference))
    {
        error = "Could not save the instrument group.";
        return false;
    }
    // The new group is only on disk so far; the refresh comes after the write so that the entries
    // are rebuilt from the changed file.
    refresh();
    error.clear();
    return true;
}

Tembra3WavetableLibrary::ImportResult Tembra3WavetableLibrary::importInstrument(const juce::File& sfzFile,
                                                                               const juce::String& wantedGroup)
{
    ImportResult result;
    try
    {
        const auto source = tembra::sfz::canonical(sfzFile);
        // Refreshing first lets the duplicate search see references that were added on disk since
        // the last refresh. The search compares canonical paths, so two routes to one SFZ count as
        // the same instrument.
        refresh();
        for (const auto& e : entries)
        {
            if (e.instrumentSource == juce::File() || e.instrumentSource != source)
                continue;
            // An instrument that is already linked gets no second reference. Its bank is loaded
            // and returned under the existing id, and wantedGroup is ignored, so importing again
            // does not move it to another group.
            const Entry existing = e;
            result.id = existing.id;
            juce::String error;
            result.bank = loadBank(existing.id, error, false);
            result.ok = result.bank != nullptr;
            result.message = result.ok ? "Instrument is already in the library: " + existing.name : error;
            return result;
        }

        juce::String error;
        // The SFZ must load before the folder or a reference is created, so a bad instrument
        // leaves nothing new on disk.
        auto bank = tembra::sfz::load(source, error, {});
        if (bank == nullptr)
        {
            result.message = error;
            return result;
        }
        const auto folder = instruments::instrumentsFolder(userDirectory());
        if (!folder.isDirectory() && !folder.createDirectory())
        {
            result.message = "Could not create the Instruments directory.";
            return result;
        }

        auto group = listedGroup(instrumentGroups(), wantedGroup);
        if (group.isEmpty())
            group = instruments::ungroupedName;
        const auto text = instruments::makeInstrumentReference(source.getFullPathName(), group)->toString();
        const auto base = source.getFileNameWithoutExtension();
        juce::File written;
        for (int number = 1; number <= maxReferenceNameAttempts && written == juce::File(); ++number)
        {
            // The existence test only skips names known to be taken; writeNewFile settles the
            // race. If it fails and the candidate now exists, another instance took the name and
            // the next number is tried. If the candidate is still absent, other names would fail
            // too, so the loop ends with written empty.
            const auto candidate = folder.getChildFile(referenceStem(base, number) + instruments::referenceExtension);
            if (candidate.exists())
                continue;
            if (tembra::platform::writeNewFile(candidate, text.toRawUTF8(), text.getNumBytesAsUTF8()))
                written = candidate;
            else if (!candidate.exists())
                break; // the write itself failed, not the name
        }
        if (written == juce::File())
        {
            result.message = "Could not save the local instrument reference.";
            return result;
        }

        // The id uses the reference's full file name with its extension, for example
        // "user:Piano2.tembra3inst" for the second instrument called Piano. The bank already
        // loaded is cached under that id.
        result.id = "user:" + written.getFileName();
        result.bank = bank;
        cacheBank(result.id, bank);
        refresh();
        result.ok = true;
        const auto zones = bank->sample() != nullptr ? bank->sample()->regions.size() : std::size_t { 0 };
        result.message = "Imported instrument: " + written.getFileNameWithoutExtension() + " ("
                         + juce::String(static_cast<std::int64_t>(zones)) + " zones)";
    }
    catch (const std::exception& failure)
    {
        // Starting from an empty result drops an id or bank set before the exception, so a failure
        // carries only its message.
        result = {};
        result.message = failure.what();
    }
    return result;
}
