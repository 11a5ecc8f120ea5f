/*
 * Names, finds, ages out and selects the files that diagnostics sessions leave in a folder.
 * Nothing is remembered between calls: file names tell what belongs to a session, markers tell
 * whether it is open, and modification times give the order. Pruning and support reports both walk
 * the list from newestSessionFiles, so a file whose name isSessionText refuses is neither deleted
 * by pruning nor exported.
 */
#include "services/diagnostics/DiagnosticSessionFiles.h"
#include "services/platform/RegularFileInput.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace tembra::services::diagnostics
{
namespace
{
constexpr const char* logEnding = ".log";
constexpr const char* crashEnding = ".crash.txt";
constexpr const char* markerEnding = ".running";

// The stem of a session text, or an empty text when the ending is neither.
juce::String textStem(const juce::String& name)
{
    if (name.endsWith(crashEnding))
        return name.dropLastCharacters(10);
    if (name.endsWith(logEnding))
        return name.dropLastCharacters(4);
    return {};
}

bool allOf(const juce::String& piece, const char* characters)
{
    return piece.containsOnly(characters);
}
} // namespace

juce::String makeSessionName(juce::Time localTime, int processId, const juce::Uuid& uuid)
{
    // The UUID text has no dashes, so the name always splits into the four pieces isSessionText
    // expects.
    return localTime.formatted("%Y%m%d-%H%M%S") + "-" + juce::String(processId) + "-" + uuid.toString().substring(0, 8);
}

bool isSessionText(const juce::File& file)
{
    const auto name = file.getFileName();
    if (!name.endsWith(crashEnding) && !name.endsWith(logEnding))
        return false;
    juce::StringArray pieces;
    pieces.addTokens(textStem(name), "-", "");
    // Judges the name alone and does not look at the disk. "notes.log" gives one piece and is
    // refused, as is a name with an extra dash.
    if (pieces.size() != 4)
        return false;
    const char* digits = "0123456789";
    return pieces[0].length() == 8 && allOf(pieces[0], digits)
        && pieces[1].length() == 6 && allOf(pieces[1], digits)
        && pieces[2].isNotEmpty() && allOf(pieces[2], digits)
        && pieces[3].length() == 8 && allOf(pieces[3], "0123456789abcdefABCDEF");
}

std::vector<SessionFile> newestSessionFiles(const juce::File& folder)
{
    std::vector<SessionFile> files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
        if (isSessionText(entry.getFile()))
            files.push_back({ entry.getFile(), entry.getModificationTime() });
    // The times were read once while listing, so the order cannot shift during the sort; files
    // with equal times keep their listing order.
    std::stable_sort(files.begin(), files.end(), [](const SessionFile& x, const SessionFile& y) { return x.modified > y.modified; });
    return files;
}

bool markerProcessLives(const juce::File& marker)
{
    tembra::platform::RegularFileInputStream in(marker);
    if (!in.openedOk())
        return true;
    const auto text = in.readString().substring(0, 32).trim(); // a process ID is a few digits
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the conversion below cannot
    // overflow.
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 9)
        return true;
    const auto pid = (pid_t) text.getIntValue();
    // Zero must not reach kill, where it would mean the caller's whole process group.
    if (pid <= 0 || pid == ::getpid())
        return true;
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means it exists
    // but belongs to another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

void pruneClosedSessions(const juce::File& folder, int keepClosed)
{
    int closed = 0;
    juce::StringArray endedMarkers;
    for (const auto& session : newestSessionFiles(folder))
    {
        if (session.file.isSymbolicLink())
            continue;
        const auto stem = textStem(session.file.getFileName());
        const auto marker = folder.getChildFile(stem + markerEnding);
        // A text without a marker counts as closed.
        if (marker.existsAsFile())
        {
            if (markerProcessLives(marker))
                continue;
            endedMarkers.addIfNotAlreadyThere(stem);
        }
        // With keepClosed at 24, the closed texts counted 0 to 23 stay and the next one is
        // deleted. A session with a log and a crash report uses two places.
        if (closed >= keepClosed)
            session.file.deleteFile();
        ++closed;
    }
    // Checked after all deletions, since one of a session's two texts may outlive the other. A
    // marker that never had a text is not in this list, so a session still about to create its log
    // keeps it.
    for (const auto& stem : endedMarkers)
        if (!folder.getChildFile(stem + logEnding).exists() && !folder.getChildFile(stem + crashEnding).exists())
            folder.getChildFile(stem + markerEnding).deleteFile();
}

std::uint32_t countExceptionReports(const juce::File& folder)
{
    std::uint32_t count = 0;
    // Matches the ending only, so the rest of the name need not be a session name.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*.crash.txt", juce::File::findFiles))
        if (entry.getFileSize() > 0)
            ++count;
    return count;
}

std::vector<SessionFile> supportReportFiles(const juce::File& folder, int limit)
{
    std::vector<SessionFile> chosen;
    for (const auto& session : newestSessionFiles(folder))
    {
        if ((int) chosen.size() >= limit)
            break;
        const auto size = session.file.getSize();
        // Skipped files do not use up the limit. A file deleted since the listing reports size 0
        // and is skipped too.
        if (size < 1 || size > (1 << 20) || session.file.isSymbolicLink() || session.file.getParentDirectory() != folder)
            continue;
        chosen.push_back(session);
    }
    return chosen;
}
} // namespace tembra::services::diagnostics
