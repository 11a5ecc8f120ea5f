// Relinking missing user wavetables and deleting user wavetables.
//
// A saved sound names a user wavetable by "user:" + WAV file name. When that
// file moved, the user points at it (or at a folder to search) and the
// library installs it under exactly the expected name: staged as a hidden
// file, analysed, then published only while the name is still free. A
// sidecar that already belongs to the expected name is kept and used; a
// chosen file's declared layout travels with it. The folder search follows
// symbolic links but visits every folder once (by canonical path) and stops
// at fixed depth and entry limits, so a link loop cannot hang the editor.
#include "content/presets/WavetableDependencyMatching.h"
#include "content/wavetables/DependencyFolderSearch.h"
#include "content/wavetables/InstrumentFiles.h"
#include "services/platform/NoReplacePublish.h"
#include "services/platform/RegularFileInput.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace
{
namespace fs = std::filesystem;
using Entry = Tembra3WavetableLibrary::Entry;
using RepairResult = Tembra3WavetableLibrary::RepairResult;

// Limits of the folder search: nesting below the chosen folder and directory
// entries looked at in all.
constexpr int maxSearchDepth = 32;
constexpr int maxSearchEntries = 200'000;

struct Candidate
{
    juce::File file;
    std::string name; // the listed file name (UTF-8)
};

// Every WAV below the folder, each file and each folder visited once.
std::vector<Candidate> listWavFiles(const juce::File& folder)
{
    std::vector<Candidate> found;
    std::set<fs::path> seenFolders;
    std::set<std::pair<fs::path, std::string>> seenFiles; // one file under one name counts once
    std::vector<std::pair<fs::path, int>> pending;
    std::error_code ec;
    const auto rootPath = fs::canonical(fs::path(folder.getFullPathName().toStdString()), ec);
    if (ec)
        return found;
    pending.push_back({ rootPath, 0 });
    seenFolders.insert(rootPath);
    int looked = 0;
    while (!pending.empty() && looked < maxSearchEntries)
    {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        fs::directory_iterator it(current, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator() && looked < maxSearchEntries; it.increment(ec))
        {
            ++looked;
            std::error_code entryError;
            const auto& path = it->path();
            const auto resolved = fs::canonical(path, entryError);
            if (entryError)
                continue; // a dangling link
            if (fs::is_directory(resolved, entryError))
            {
                if (depth + 1 <= maxSearchDepth && seenFolders.insert(resolved).second)
                    pending.push_back({ resolved, depth + 1 });
                continue;
            }
            const auto name = path.filename().string();
            const juce::File file(juce::String::fromUTF8(path.string().c_str()));
            if (!file.hasFileExtension("wav") || !fs::is_regular_file(resolved, entryError)
                || !seenFiles.insert({ resolved, name }).second)
                continue;
            found.push_back({ file, name });
        }
        ec.clear();
    }
    return found;
}

// A hidden staging name beside the destination that keeps the ".wav" extension the decoder needs.
juce::File stagingWavFor(const juce::File& destination)
{
    const auto tag = juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());
    return destination.getSiblingFile("." + destination.getFileNameWithoutExtension() + ".tmp-" + tag + ".wav");
}

bool declaresLayout(const juce::File& wav)
{
    Entry e;
    return Tembra3WavetableLibrary::readMetadata(wav, e) && (e.explicitLayout || e.sampleMode != 0);
}

RepairResult failure(const juce::String& message)
{
    RepairResult r;
    r.message = message;
    return r;
}
} // namespace

Tembra3WavetableLibrary::RepairResult Tembra3WavetableLibrary::repairMissingDependency(juce::StringRef id,
                                                                                      const juce::File& wav)
{
    const juce::String key(id);
    const auto dependency = tembra::preset::parseUserWavetableDependency(key.toStdString());
    if (!dependency.ok)
        return failure("Only missing user:*.wav dependencies can be repaired.");
    if (!wav.existsAsFile() || !wav.hasFileExtension("wav"))
        return failure("Select an existing WAV file.");
    const auto folder = userDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        return failure("Cannot create the Tembra3 user wavetable directory.");

    const auto destination = folder.getChildFile(juce::String::fromUTF8(dependency.fileName.c_str()));
    const auto destinationSidecar = metadataFileFor(destination);
    RepairResult result;
    if (destination.existsAsFile())
    {
        refresh();
        if (findEntry(key) == nullptr)
            return failure("Expected destination exists but is not a valid indexed wavetable.");
        result.ok = true;
        result.repaired = 1;
        result.id = key;
        result.message = "Dependency is already available: " + key;
        return result;
    }

    // The sidecar that will describe the destination: one already kept for
    // its name, else the chosen file's declared layout, else detection's.
    const auto staged = stagingWavFor(destination);
    const auto stagedSidecar = metadataFileFor(staged);
    const auto cleanUp = [&] {
        staged.deleteFile();
        stagedSidecar.deleteFile();
    };
    const bool keptSidecar = destinationSidecar.existsAsFile();
    const auto sidecarSource = keptSidecar ? destinationSidecar
                                           : (declaresLayout(wav) ? metadataFileFor(wav) : juce::File());
    if (!tembra::platform::copyRegularFile(wav, staged)
        || (sidecarSource != juce::File() && !tembra::platform::copyRegularFile(sidecarSource, stagedSidecar)))
    {
        cleanUp();
        return failure("Could not stage the selected WAV for relink.");
    }
    juce::String error;
    if (analyseFile(staged, false, error).id.isEmpty())
    {
        cleanUp();
        return failure(error.isNotEmpty() ? error : juce::String("Selected WAV could not be analysed as a wavetable."));
    }
    if (!tembra::platform::publishWithoutReplacing(staged, destination))
    {
        cleanUp();
        return failure("Could not install the repaired WAV into the user library.");
    }

    bool publishedSidecar = false;
    if (!keptSidecar && sidecarSource != juce::File())
    {
        publishedSidecar = tembra::platform::publishWithoutReplacing(stagedSidecar, destinationSidecar);
        if (!publishedSidecar)
        {
            cleanUp();
            destination.deleteFile();
            return failure("Could not install the repaired WAV into the user library.");
        }
    }
    stagedSidecar.deleteFile();

    error.clear();
    const Entry analysed = analyseFile(destination, false, error);
    if (analysed.id != key)
    {
        destination.deleteFile();
        if (publishedSidecar)
            destinationSidecar.deleteFile();
        return failure("Relink produced an unexpected dependency identity.");
    }
    if (!destinationSidecar.exists())
    {
        const auto text = metadataText(analysed);
        tembra::platform::writeNewFile(destinationSidecar, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    forgetCachedBank(key);
    refresh();
    result.ok = true;
    result.repaired = 1;
    result.id = key;
    result.message = "Repaired wavetable dependency: " + key;
    return result;
}

Tembra3WavetableLibrary::RepairResult
Tembra3WavetableLibrary::repairMissingDependenciesFromDirectory(const std::vector<juce::String>& ids,
                                                                const juce::File& folder)
{
    return tembra::content::repairFromFolderMatches(*this, tembra::content::findDependencyMatches(ids, folder));
}

bool Tembra3WavetableLibrary::deleteUserWavetable(juce::StringRef id, juce::String& error)
{
    const Entry* found = findEntry(id);
    if (found == nullptr || found->kind != User)
    {
        error = "Only user wavetables can be deleted.";
        return false;
    }
    const Entry entry = *found;
    const bool link = entry.instrumentSource != juce::File();
    if (entry.file != juce::File())
    {
        // Only a file the library itself keeps is ever deleted, whatever an entry claims.
        const auto home = link ? tembra::instruments::instrumentsFolder(userDirectory()) : userDirectory();
        if (entry.file.getParentDirectory() != home)
        {
            error = link ? juce::String("The instrument reference is outside the library.")
                         : juce::String("The WAV file is outside the user wavetable folder.");
            return false;
        }
        // The file leaves its listed name in one step; the hidden copy goes after.
        if (entry.file.existsAsFile())
        {
            const auto staged = tembra::platform::stagingFileFor(entry.file);
            if (!entry.file.moveFileTo(staged))
            {
                error = link ? juce::String("Could not remove the instrument reference.")
                             : juce::String("Could not delete the WAV file.");
                return false;
            }
            staged.deleteFile();
        }
    }
    // A user instrument's file is its reference: the SFZ and its samples stay.
    if (!link && entry.file != juce::File())
        metadataFileFor(entry.file).deleteFile();
    forgetCachedBank(entry.id);
    refresh();
    return true;
}

namespace tembra::content
{
FolderMatches findDependencyMatches(const std::vector<juce::String>& ids, const juce::File& folder)
{
    FolderMatches found;
    if (!folder.isDirectory())
        return found;
    found.folderFound = true;
    const auto listed = listWavFiles(folder);
    for (const auto& id : ids)
    {
        const auto key = id.toStdString();
        if (id.isEmpty() || !tembra::preset::parseUserWavetableDependency(key).ok)
            continue;
        std::vector<juce::File> matches;
        for (const auto& candidate : listed)
            if (tembra::preset::wavetableCandidateMatches(key, candidate.name))
                matches.push_back(candidate.file);
        found.candidates.emplace_back(id, std::move(matches));
    }
    return found;
}

Tembra3WavetableLibrary::RepairResult repairFromFolderMatches(Tembra3WavetableLibrary& library, const FolderMatches& found)
{
    if (!found.folderFound)
        return failure("Select a folder containing the moved wavetable files.");
    int repaired = 0, ambiguous = 0, notFound = 0;
    for (const auto& [id, matches] : found.candidates)
    {
        if (library.findEntry(id) != nullptr)
            continue; // available again (or listed twice and repaired already)
        if (matches.size() > 1)
            ++ambiguous;
        else if (matches.size() == 1 && library.repairMissingDependency(id, matches.front()).ok)
            ++repaired;
        else
            ++notFound;
    }
    Tembra3WavetableLibrary::RepairResult result;
    result.ok = repaired > 0;
    result.repaired = repaired;
    result.message = "Repaired " + juce::String(repaired) + " missing wavetable(s).";
    if (ambiguous > 0)
        result.message << " " << ambiguous << " ambiguous match(es) skipped.";
    if (notFound > 0)
        result.message << " " << notFound << " file(s) not found.";
    return result;
}
} // namespace tembra::content
