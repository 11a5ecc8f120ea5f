// The files of diagnostics sessions in one folder. A session is named
// "<yyyymmdd>-<hhmmss>-<pid>-<8 hex digits>" and leaves
//   <name>.log        its log,
//   <name>.crash.txt  a reserved native exception report name,
//   <name>.running    a marker holding the process ID while the session is open.
// The ".log" and ".crash.txt" files are the session texts.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tembra::services::diagnostics
{
struct SessionFile
{
    juce::File file;
    juce::Time modified;
};

// The session name for a local time, a process ID and a fresh UUID.
juce::String makeSessionName(juce::Time localTime, int processId, const juce::Uuid& uuid);

// True for a ".log" or ".crash.txt" file whose stem is a session name
// (hex digits of either case in the last piece). [any]
bool isSessionText(const juce::File& file);

// Every session text directly in the folder, newest modification first. [any]
std::vector<SessionFile> newestSessionFiles(const juce::File& folder);

// True while the process a ".running" marker names may still run: its
// process exists, or the marker cannot be read as a process ID (unknown
// counts as open). A marker of a process that is gone counts as closed. [any]
bool markerProcessLives(const juce::File& marker);

// Keeps the open sessions' texts and the `keepClosed` newest closed texts
// (counted per file), deletes the older closed ones, then removes the markers
// of ended processes whose texts are all gone. Symbolic links are left alone. [any]
void pruneClosedSessions(const juce::File& folder, int keepClosed = 24);

// Files "*.crash.txt" directly in the folder that are not empty. [any]
std::uint32_t countExceptionReports(const juce::File& folder);

// The session texts a support report carries: newest first, each 1 byte to
// 1 MiB, no symbolic link, directly in the folder; at most `limit`. [any]
std::vector<SessionFile> supportReportFiles(const juce::File& folder, int limit = 12);
} // namespace tembra::services::diagnostics
