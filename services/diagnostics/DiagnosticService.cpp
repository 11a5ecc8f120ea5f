#include "services/diagnostics/DiagnosticService.h"

namespace tembra::services::diagnostics
{
const char* eventName(Event event) noexcept
{
    switch (event)
    {
        case Event::instanceCreated: return "instance_created";
        case Event::instanceClosed: return "instance_closed";
        case Event::prepared: return "prepared";
        case Event::released: return "released";
        case Event::stateSaved: return "state_saved";
        case Event::stateLoaded: return "state_loaded";
        case Event::stateRejected: return "state_rejected";
        case Event::soundStateApplied: return "sound_state_applied";
        case Event::presetSaved: return "preset_saved";
        case Event::editorOpened: return "editor_opened";
        case Event::editorClosed: return "editor_closed";
        case Event::effectAdded: return "effect_added";
        case Event::effectRemoved: return "effect_removed";
    }
    return "unknown";
}

void DiagnosticService::record(Event event, unsigned int instance, double a, double b)
{
    const juce::ScopedLock sl(queueLock);
    if (pendingRecords.size() >= maximumWaiting)
    {
        // Bounded: the oldest record makes room and is counted as dropped.
        pendingRecords.pop_front();
        ++dropped;
    }
    pendingRecords.push_back({ event, instance, a, b, juce::Time::currentTimeMillis() });
}

std::vector<DiagnosticService::Record> DiagnosticService::recentRecords() const
{
    const juce::ScopedLock sl(queueLock);
    return { pendingRecords.begin(), pendingRecords.end() };
}

std::uint32_t DiagnosticService::droppedRecords() const
{
    const juce::ScopedLock sl(queueLock);
    return dropped;
}
} // namespace tembra::services::diagnostics
