// The events the diagnostics log knows, one record of them, and how a record
// reads as one log line.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembra::services::diagnostics
{
enum class Event : std::int32_t
{
    instanceCreated = 0,
    instanceClosed = 1,
    prepared = 2,      // a: sample rate in Hz, b: block size in samples
    released = 3,
    stateSaved = 4,
    stateLoaded = 5,   // a: size of the state data in bytes
    stateRejected = 6,
    soundStateApplied = 7,
    presetSaved = 8,
    editorOpened = 9,
    editorClosed = 10,
    effectAdded = 11,  // a: rack position, b: effect type code
    effectRemoved = 12, // a: slot index 0..15
};

// The name an event carries in the log.
const char* eventName(Event event) noexcept;

struct Record
{
    Event event = Event::instanceCreated;
    unsigned int instance = 0;
    double a = 0.0;
    double b = 0.0;
    std::int64_t timeMs = 0; // wall clock, milliseconds since 1970-01-01 UTC, taken when queued
};

// "<timeMs> instance=<n> event=<name> a=<a> b=<b>\n", the values with exactly
// two decimals and never an exponent.
juce::String formatRecordLine(const Record& record);
} // namespace tembra::services::diagnostics
