// DiagnosticService: the process-wide diagnostics record of what every plug-in
// instance does (creation, preparation, state and sound changes). Held through
// a juce::SharedResourcePointer: the first holder creates it, the last one to
// let go ends it, and each lifetime hands out instance numbers from 1.
//
// This build keeps the records in a bounded in-memory queue (256); the log
// file, its writer thread and the support export come later.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

namespace tembra::services::diagnostics
{
enum class Event : std::int32_t
{
    instanceCreated = 0,
    instanceClosed = 1,
    prepared = 2,
    released = 3,
    stateSaved = 4,
    stateLoaded = 5,
    stateRejected = 6,
    soundStateApplied = 7,
    presetSaved = 8,
    editorOpened = 9,
    editorClosed = 10,
    effectAdded = 11,
    effectRemoved = 12,
};

// The name an event carries in the log.
const char* eventName(Event event) noexcept;

class DiagnosticService
{
public:
    struct Record
    {
        Event event = Event::instanceCreated;
        unsigned int instance = 0;
        double a = 0.0;
        double b = 0.0;
        std::int64_t timeMs = 0;
    };

    static constexpr size_t maximumWaiting = 256;

    DiagnosticService() = default;

    // The number handed to the next plug-in instance (fetch-and-add 1).
    std::atomic<std::uint32_t> nextInstance { 1 };

    // [message] Queues one record; never call it from the audio callback.
    void record(Event event, unsigned int instance, double a, double b);

    // [any] The records still held (oldest first) and how many were refused.
    std::vector<Record> recentRecords() const;
    std::uint32_t droppedRecords() const;

private:
    juce::CriticalSection queueLock;
    std::deque<Record> pendingRecords;
    std::uint32_t dropped = 0;

    JUCE_DECLARE_NON_COPYABLE(DiagnosticService)
};
} // namespace tembra::services::diagnostics
