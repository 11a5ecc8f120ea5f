/*
 * Turns the settings text into preferences and back. Reading bounds the bytes, parses them, then
 * replaces each field by the file's value or by a fallback, so one bad key does not cost the
 * others. Both directions must use the same key names, and the reader's reminder repair depends on
 * the writer putting in "reminderHours".
 */
#include "services/updates/UpdatePreferences.h"

#include "services/platform/SafeJsonReader.h"

namespace tembra::services::distribution
{
namespace
{
bool integerOf(const juce::var& object, const char* key, std::int64_t& value)
{
    const auto item = object.getProperty(key, {});
    if (!item.isInt() && !item.isInt64())
        return false;
    value = static_cast<juce::int64>(item);
    return true;
}

juce::String textOf(const juce::var& object, const char* key, const juce::String& missing)
{
    const auto item = object.getProperty(key, {});
    return item.isString() ? item.toString() : missing;
}
} // namespace

bool applyUpdatePreferences(const void* data, std::size_t size, std::int64_t nowMs, const juce::String& knownReleaseVersion,
                            UpdatePreferences& prefs)
{
    const tembra::platform::JsonReadLimits limits { maxPreferenceBytes, 4 };
    const auto file = tembra::platform::parseJsonBytes(data, size, limits);
    if (file.getDynamicObject() == nullptr)
        return false;

    const auto automatic = file.getProperty("automatic", {});
    prefs.automatic = automatic.isBool() ? static_cast<bool>(automatic) : true;

    std::int64_t value = 0;
    // A time after nowMs becomes 0, so a clock that once ran ahead cannot leave a check time in
    // the future.
    prefs.lastCheck = integerOf(file, "lastCheck", value) && value >= 0 && value <= nowMs ? value : 0;
    prefs.skippedVersion = textOf(file, "skippedVersion", {});
    prefs.noticeVersion = textOf(file, "noticeVersion", {});

    prefs.remindUntil = integerOf(file, "remindUntil", value) && value > 0 ? value : 0;
    if (prefs.remindUntil > nowMs + 7 * dayMs)
        prefs.remindUntil = nowMs + 7 * dayMs;
    // A file without this key ties its reminder to the release the caller knows.
    prefs.reminderVersion = textOf(file, "reminderVersion", knownReleaseVersion);

    // Files without "reminderHours" come from builds whose reminders lasted
    // seven days: such a reminder keeps at most its last day.
    std::int64_t hours = 0;
    // With now at day 10, a stored day 17 becomes day 11, while day 13 becomes day 7 and has
    // already run out.
    if (!integerOf(file, "reminderHours", hours) && prefs.remindUntil > nowMs + dayMs)
        prefs.remindUntil = prefs.remindUntil > 6 * dayMs ? prefs.remindUntil - 6 * dayMs : 0;
    return true;
}

juce::String updatePreferencesText(const UpdatePreferences& prefs)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("automatic", prefs.automatic);
    object->setProperty("lastCheck", static_cast<juce::int64>(prefs.lastCheck));
    object->setProperty("skippedVersion", prefs.skippedVersion);
    object->setProperty("remindUntil", static_cast<juce::int64>(prefs.remindUntil));
    object->setProperty("noticeVersion", prefs.noticeVersion);
    object->setProperty("reminderVersion", prefs.reminderVersion);
    object->setProperty("reminderHours", 24);
    const auto text = juce::JSON::toString(juce::var(object), false, 15);
    // Line ends are first reduced to LF, so one that is already CR LF does not become CR CR LF.
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}
} // namespace tembra::services::distribution
