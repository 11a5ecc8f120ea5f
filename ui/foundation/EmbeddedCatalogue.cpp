/*
 * Looks the catalogue up by its resource name and returns pointer and size, with size 0 when
 * nothing is found.
 */
#include "ui/foundation/EmbeddedCatalogue.h"

#include "content/resources/Tembra3StarterData.h"

namespace tembra::ui::i18n
{
EmbeddedBytes embeddedCatalogue() noexcept
{
    int size = 0;
    const char* data = Tembra3StarterData::getNamedResource("Tembra3Languages_json", size);
    return { data, data != nullptr && size > 0 ? static_cast<std::size_t>(size) : 0u };
}
} // namespace tembra::ui::i18n
