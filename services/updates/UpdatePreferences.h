// The update preferences shared by every Tembra3 process of the user, kept
// in "settings.json" of the Updates folder. Reading applies the file key by
// key onto the values in memory with fixed repair rules (times in the future
// are pulled back, reminders from files written before reminders lasted 24
// hours are shortened), so a stale or hand-edited file never holds a notice
// back for long.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tembra::services::distribution
{
struct UpdatePreferences
{
    bool automatic = true;
    std::int64_t lastCheck = 0;   // ms since 1970 UTC
    juce::String skippedVersion;
    std::int64_t remindUntil = 0; // ms since 1970 UTC
    juce::String noticeVersion;
    juce::String reminderVersion;
};

constexpr std::size_t maxPreferenceBytes = 8192;
constexpr std::int64_t dayMs = 86400000;

// Applies the file's bytes onto prefs; false (prefs untouched) when there are
// more than 8,192 bytes or they are no JSON object. [any]
bool applyUpdatePreferences(const void* data, std::size_t size, std::int64_t nowMs, const juce::String& knownReleaseVersion,
                            UpdatePreferences& prefs);

// The file text: a JSON object over several lines with CR LF line ends. [any]
juce::String updatePreferencesText(const UpdatePreferences& prefs);
} // namespace tembra::services::distribution
