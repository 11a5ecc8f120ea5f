/*
 * Bounds one session's log by measuring the file before a pass is added. Text goes through
 * withCrLf first and utf8 second, so the size compared with the limit is the number of bytes
 * written. Once a pass is refused, hit stays set and later passes return before touching the disk.
 */
#include "services/diagnostics/DiagnosticLogFile.h"

#include "services/platform/AtomicFileWrite.h"

namespace tembra::services::diagnostics
{
namespace
{
juce::MemoryBlock utf8(const juce::String& text)
{
    const auto raw = text.toUTF8();
    // sizeInBytes counts the terminating null, which must not reach the file.
    return { raw.getAddress(), raw.sizeInBytes() - 1 };
}
} // namespace

juce::String DiagnosticLogFile::headerText(const juce::String& operatingSystem, const juce::String& host)
{
    return "Tembra3 local diagnostic log\nversion=1.0.106\nos=" + operatingSystem + "\nhost=" + host
         + "\nNo audio, MIDI, project, account, licensing data or automatic upload.\n";
}

juce::String DiagnosticLogFile::withCrLf(const juce::String& text)
{
    // Reducing CR LF to LF first keeps an existing pair from turning into CR CR LF.
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

bool DiagnosticLogFile::writeHeader(const juce::String& header)
{
    return platform::writeFileAtomically(file, utf8(withCrLf(header)));
}

DiagnosticLogFile::Outcome DiagnosticLogFile::appendPass(const juce::String& text)
{
    if (hit)
        return Outcome::closed;
    const auto bytes = utf8(withCrLf(text));
    const auto size = file.getSize();
    if (size + (std::int64_t) bytes.getSize() < sizeLimit)
    {
        append(bytes);
        return Outcome::appended;
    }
    hit = true;
    const auto line = utf8(withCrLf(limitLine));
    // The limit line takes 25 bytes with its CR LF, so it fits up to a size of 1048551.
    if (size + (std::int64_t) line.getSize() <= sizeLimit)
        append(line);
    return Outcome::limitReached;
}

bool DiagnosticLogFile::append(const juce::MemoryBlock& bytes)
{
    // The stream starts at the end of an existing file, so earlier passes stay.
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    out.write(bytes.getData(), bytes.getSize());
    out.flush();
    return !out.getStatus().failed();
}
} // namespace tembra::services::diagnostics
