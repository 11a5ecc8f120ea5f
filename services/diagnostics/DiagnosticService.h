// DiagnosticService: the process-wide local diagnostics log of what every
// plug-in instance does (creation, preparation, state and sound changes,
// editor and effect changes). Held through a juce::SharedResourcePointer: the
// first holder creates it, the last one to let go ends it. Each lifetime is
// one session with its own log file in the Diagnostics folder (see
// DiagnosticSessionFiles.h), instance numbers from 1, and a ".running"
// marker that exists while the session is open.
//
// Callers only queue records (one lock, one append, one wake-up); the thread
// "Tembra3 local diagnostics" formats them and appends them to the log, at
// most once per 250 ms unless woken, and writes support ZIPs on request.
// Nothing is ever sent anywhere. Never call into the service from the audio
// callback.
#pragma once

#include "services/diagnostics/DiagnosticRecord.h"
#include "services/diagnostics/DiagnosticSessionFiles.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace tembra::services::diagnostics
{
class DiagnosticService : public juce::Thread
{
public:
    using Record = diagnostics::Record;

    struct Export
    {
        juce::File target;
        juce::String systemText;
        std::function<void(bool)> done; // called on the log thread; may be empty
    };

    static constexpr size_t maximumWaiting = 256;
    static constexpr size_t maximumWaitingExports = 2;
    static constexpr int keptClosedSessionTexts = 24;
    static constexpr int exportedSessionTexts = 12;

    // The shared instance: logs into installedDirectory().
    DiagnosticService();
    // Creates the folder, writes the session marker, prunes old sessions and
    // starts the log thread. A folder that cannot be created leaves the
    // service not running: records and exports are then ignored.
    explicit DiagnosticService(juce::File folder);
    // Stops the thread (the last pass writes what is queued), removes the
    // marker and an empty crash report, and drops exports still waiting
    // without calling them.
    ~DiagnosticService() override;

    // "Diagnostics" in the user data folder.
    static juce::File installedDirectory();

    // The number handed to the next plug-in instance (fetch-and-add 1).
    std::atomic<std::uint32_t> nextInstance { 1 };
    // True once the log thread runs. [any]
    bool isRunning() const noexcept { return running.load(std::memory_order_acquire); }

    // Queues one record; at most 256 wait, further ones are counted and the
    // count is logged as "queue_dropped=". [message or any thread but audio]
    void record(Event event, unsigned int instance, double a, double b);

    // Queues a support ZIP for the log thread. False (and `done` never
    // called) when the service is not running or two exports already wait. [message]
    bool exportAsync(const juce::File& target, const juce::String& systemText, std::function<void(bool)> done);
    // Writes the ZIP now: "system.txt" and the newest session texts. [log thread]
    bool exportBundle(const juce::File& target, const juce::String& systemText);

    std::vector<SessionFile> newestSessionFiles() const { return diagnostics::newestSessionFiles(folder); }
    static bool isSessionText(const juce::File& file) { return diagnostics::isSessionText(file); }
    // Non-empty "*.crash.txt" files in the folder. [any]
    std::uint32_t exceptionReports() const { return countExceptionReports(folder); }

    const juce::File& getFolder() const noexcept { return folder; }
    const juce::File& getLogFile() const noexcept { return logFile; }
    const juce::File& getMarkerFile() const noexcept { return markerFile; }
    const juce::File& getCrashFile() const noexcept { return crashFile; }

    // In memory, for the editor and tests: the newest 256 records accepted
    // (oldest first), and how many were accepted in this lifetime. [any]
    std::vector<Record> recentRecords() const;
    std::uint64_t recordedCount() const;

private:
    void run() override;
    void runExports();

    juce::File folder, logFile, markerFile, crashFile;
    juce::CriticalSection queueLock; // pendingRecords, pendingExports, droppedRecords, history
    juce::CriticalSection fileLock;  // every write to the log and every export
    std::deque<Record> pendingRecords;
    std::deque<Export> pendingExports;
    std::uint32_t droppedRecords = 0;
    std::deque<Record> history;
    std::uint64_t accepted = 0;
    std::atomic<bool> running { false };

    JUCE_DECLARE_NON_COPYABLE(DiagnosticService)
};
} // namespace tembra::services::diagnostics
