// Any bytes as the shared update preferences: the repaired values stay in
// their ranges, and what is written reads back the same.
#include "services/updates/UpdatePreferences.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tembra::services::distribution;
    constexpr std::int64_t now = 1'800'000'000'000;
    UpdatePreferences prefs;
    if (!applyUpdatePreferences(data, size, now, "1.2.3", prefs))
        return 0;
    if (prefs.lastCheck < 0 || prefs.lastCheck > now || prefs.remindUntil < 0 || prefs.remindUntil > now + 7 * dayMs)
        std::abort();
    const auto text = updatePreferencesText(prefs);
    UpdatePreferences back;
    if (text.getNumBytesAsUTF8() <= maxPreferenceBytes)
    {
        if (!applyUpdatePreferences(text.toRawUTF8(), text.getNumBytesAsUTF8(), now, {}, back))
            std::abort();
        if (back.automatic != prefs.automatic || back.remindUntil != prefs.remindUntil || back.skippedVersion != prefs.skippedVersion
            || back.noticeVersion != prefs.noticeVersion || back.reminderVersion != prefs.reminderVersion)
            std::abort();
    }
    return 0;
}
