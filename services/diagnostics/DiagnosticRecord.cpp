/*
 * Turns a record into one line of log text. formatRecordLine joins the time and instance with the
 * name from eventName and both values as twoDecimals prints them; no state is kept between calls.
 */
#include "services/diagnostics/DiagnosticRecord.h"

#include <cmath>
#include <cstdio>

namespace tembra::services::diagnostics
{
namespace
{
juce::String twoDecimals(double value)
{
    // "%.2f" never switches to an exponent; a double's widest form fits.
    char text[400];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return juce::String(text);
}
} // namespace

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
    // Reached only by a value outside the enumerators, such as 13 cast to Event. With no default
    // in the switch, compilers can warn about an enumerator left out.
    return "unknown";
}

juce::String formatRecordLine(const Record& record)
{
    // For instance 3 prepared at 48000 Hz with 512 samples, the line ends in "instance=3
    // event=prepared a=48000.00 b=512.00".
    return juce::String(record.timeMs) + " instance=" + juce::String(record.instance) + " event=" + eventName(record.event)
         + " a=" + twoDecimals(record.a) + " b=" + twoDecimals(record.b) + "\n";
}
} // namespace tembra::services::diagnostics
