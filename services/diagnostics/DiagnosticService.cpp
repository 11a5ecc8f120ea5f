/*
 * Carries records from any number of callers to one log through a single thread. queueLock guards
 * the queues in memory and fileLock the disk work; the code never holds both at once, so a slow
 * export does not block record. record and exportAsync queue their item and wake the thread, and
 * run swaps the queues out, appends the records and then builds the exports.
 */
#include "services/diagnostics/DiagnosticService.h"

#include "services/diagnostics/DiagnosticLogFile.h"
#include "services/diagnostics/SupportBundle.h"
#include "services/platform/AtomicFileWrite.h"
#include "services/platform/UserDataFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

namespace tembra::services::diagnostics
{
DiagnosticService::DiagnosticService() : DiagnosticService(installedDirectory()) {}

DiagnosticService::DiagnosticService(juce::File diagnosticsFolder)
    : juce::Thread("Tembra3 local diagnostics"), folder(std::move(diagnosticsFolder))
{
    // After this return the three session file members stay default and running stays false;
    // record still fills history, but nothing is queued for disk.
    if (!folder.createDirectory())
        return;
    const auto name = makeSessionName(juce::Time::getCurrentTime(), (int) ::getpid(), juce::Uuid());
    logFile = folder.getChildFile(name + ".log");
    markerFile = folder.getChildFile(name + ".running");
    crashFile = folder.getChildFile(name + ".crash.txt");

    const auto pid = juce::String((int) ::getpid());
    // The marker goes down before pruning and before the log exists, so another process that
    // prunes the folder finds this session open.
    platform::writeFileAtomically(markerFile, pid.toRawUTF8(), (size_t) pid.getNumBytesAsUTF8());
    pruneClosedSessions(folder, keptClosedSessionTexts);
    // The thread starts last because run uses logFile and the folder set up above.
    running.store(startThread(), std::memory_order_release);
}

DiagnosticService::~DiagnosticService()
{
    // The thread has to end first: its last pass still writes to the log, and the marker must stay
    // until that is done.
    stopThread(3000);
    if (markerFile != juce::File())
        markerFile.deleteFile();
    if (crashFile.existsAsFile() && crashFile.getSize() == 0)
        crashFile.deleteFile();
    const juce::ScopedLock sl(queueLock);
    pendingExports.clear();
}

juce::File DiagnosticService::installedDirectory()
{
    return platform::userDataFolder().getChildFile("Diagnostics");
}

void DiagnosticService::record(Event event, unsigned int instance, double a, double b)
{
    const Record made { event, instance, a, b, juce::Time::currentTimeMillis() };
    {
        const juce::ScopedLock sl(queueLock);
        // History and the accepted count are updated before the running and queue checks, so they
        // also include records that never reach the log.
        history.push_back(made);
        if (history.size() > maximumWaiting)
            history.pop_front();
        ++accepted;
        if (!isRunning())
            return;
        // A full queue refuses the new record and keeps the old ones: with 256 waiting, the 257th
        // only raises droppedRecords.
        if (pendingRecords.size() >= maximumWaiting)
        {
            ++droppedRecords;
            return;
        }
        pendingRecords.push_back(made);
    }
    // Signalled after queueLock is released, so the woken thread does not run straight into it. A
    // signal sent before the thread waits is kept, and that wait then returns at once.
    notify();
}

bool DiagnosticService::exportAsync(const juce::File& target, const juce::String& systemText, std::function<void(bool)> done)
{
    if (!isRunning())
        return false;
    {
        const juce::ScopedLock sl(queueLock);
        if (pendingExports.size() >= maximumWaitingExports)
            return false;
        pendingExports.push_back({ target, systemText, std::move(done) });
    }
    notify();
    return true;
}

bool DiagnosticService::exportBundle(const juce::File& target, const juce::String& systemText)
{
    // Held for the whole export, so no pass is appended while the log is being read into the
    // archive.
    const juce::ScopedLock fl(fileLock);
    const auto files = supportReportFiles(folder, exportedSessionTexts);
    // A stop request ends the export between entries, so the 3 s stop never
    // has to kill the thread.
    const std::function<bool()> stop = [this] { return threadShouldExit(); };
    return writeSupportBundle(target, systemText, files, stop);
}

std::vector<DiagnosticService::Record> DiagnosticService::recentRecords() const
{
    const juce::ScopedLock sl(queueLock);
    return { history.begin(), history.end() };
}

std::uint64_t DiagnosticService::recordedCount() const
{
    const juce::ScopedLock sl(queueLock);
    return accepted;
}

void DiagnosticService::run()
{
    DiagnosticLogFile log(logFile);
    {
        const juce::ScopedLock fl(fileLock);
        log.writeHeader(DiagnosticLogFile::headerText(juce::SystemStats::getOperatingSystemName(),
                                                      juce::PluginHostType().getHostDescription()));
    }
    // Records that arrive while an export runs are still written on the way out.
    const auto writePending = [this, &log] {
        std::deque<Record> records;
        std::uint32_t dropped = 0;
        {
            const juce::ScopedLock sl(queueLock);
            // Swapping keeps the lock short; formatting happens on the local copy while callers go
            // on queueing.
            records.swap(pendingRecords);
            std::swap(dropped, droppedRecords);
        }
        juce::String text;
        for (const auto& r : records)
            text << formatRecordLine(r);
        // The count follows the records because drops begin only once the queue is full, after
        // everything in this batch was accepted.
        if (dropped != 0)
            text << "queue_dropped=" << juce::String(dropped) << "\n";
        if (text.isNotEmpty() && !log.limitHit())
        {
            const juce::ScopedLock fl(fileLock);
            log.appendPass(text);
        }
    };
    for (;;)
    {
        // Records go first, so an export made in this round includes them.
        writePending();
        // Exports wait for the destructor (which drops them) once a stop was asked.
        if (!threadShouldExit())
            runExports();
        if (threadShouldExit())
        {
            // Picks up records queued since the pass above, before the thread ends.
            writePending();
            break;
        }
        wait(250);
    }
}

void DiagnosticService::runExports()
{
    std::deque<Export> exports;
    {
        const juce::ScopedLock sl(queueLock);
        // Taking the jobs out frees both waiting places, so two more exports can be queued while
        // these run.
        exports.swap(pendingExports);
    }
    for (auto& job : exports)
    {
        const bool ok = exportBundle(job.target, job.systemText);
        // No lock is held here, so the callback may queue further work. A job already taken when a
        // stop is asked still gets its callback, with false.
        if (job.done)
            job.done(ok);
    }
}
} // namespace tembra::services::diagnostics
