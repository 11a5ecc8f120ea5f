// Where the translation catalogue's bytes come from: the named resource
// "Tembra3Languages_json" of the image, UTF-8 JSON that the build writes with
// tools/translation-catalogue and links in (content/resources/NamedResources.cmake).
#pragma once

#include <cstddef>

namespace tembra::ui::i18n
{
struct EmbeddedBytes
{
    const char* data = nullptr;
    std::size_t size = 0;
};

EmbeddedBytes embeddedCatalogue() noexcept;
} // namespace tembra::ui::i18n
