// One session's log file: a header written once, then appended passes of
// lines, bounded at 1 MiB. Texts are given with line feeds and written with
// CR LF; the size rule counts the bytes as they land on disk, so the file
// never grows past 1 MiB.
//
// Not thread-safe: the service's log thread owns it and calls it under the
// service's file lock.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembra::services::diagnostics
{
class DiagnosticLogFile
{
public:
    static constexpr std::int64_t sizeLimit = 1 << 20;
    static constexpr const char* limitLine = "Log size limit reached.\n";

    explicit DiagnosticLogFile(juce::File logFile) : file(std::move(logFile)) {}

    // The header of a new session log (line feeds, not yet CR LF).
    static juce::String headerText(const juce::String& operatingSystem, const juce::String& host);
    // Line feeds as CR LF (a CR LF already there stays one).
    static juce::String withCrLf(const juce::String& text);

    // Replaces the file with the header (through a temporary file). False on
    // a write failure; the session goes on either way.
    bool writeHeader(const juce::String& header);

    // Appends one pass of lines unless the limit was hit in this session.
    // A pass that would take the file to 1 MiB or beyond is dropped and marks
    // the limit hit; the limit line is added once when it still fits.
    enum class Outcome
    {
        appended,
        limitReached, // this pass hit the limit (the limit line may have been written)
        closed        // the limit was hit before; nothing written
    };
    Outcome appendPass(const juce::String& text);

    bool limitHit() const noexcept { return hit; }
    const juce::File& getFile() const noexcept { return file; }

private:
    bool append(const juce::MemoryBlock& bytes);

    juce::File file;
    bool hit = false;
};
} // namespace tembra::services::diagnostics
