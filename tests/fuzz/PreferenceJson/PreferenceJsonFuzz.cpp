// Any bytes as a preference file: a supported language code or nothing, a
// text size index 0..3, and a value that survives the file form it is
// written in.
#include "services/platform/SafeJsonReader.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PreferenceFiles.h"
#include "ui/foundation/Typography.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const tembra::platform::JsonReadLimits limits { 64u * 1024u, 16 };
    const auto value = tembra::platform::parseJsonBytes(data, size, limits);
    const auto selection = tembra::ui::i18n::selectionFromJson(value);
    if (selection.isNotEmpty() && selection != "system" && tembra::ui::i18n::canonical(selection) != selection)
        std::abort();
    const int index = tembra::ui::typography::indexFromJson(value);
    if (index < 0 || index > 3)
        std::abort();
    if (value.isObject())
    {
        const auto text = tembra::ui::preferences::fileText(value);
        const auto again = tembra::platform::parseJsonBytes(text.toRawUTF8(), text.getNumBytesAsUTF8(), { 1u << 20, 16 });
        if (tembra::ui::i18n::selectionFromJson(again) != selection || tembra::ui::typography::indexFromJson(again) != index)
            std::abort();
    }
    return 0;
}
