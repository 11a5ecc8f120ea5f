// Where the translation catalogue's bytes come from: the UTF-8 JSON text
// compiled into the plug-in's image at build time (tools/translation-catalogue).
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
