// Read-only bytes linked into the image (archives a start-up check reads once
// in full) stay resident after that read. Releasing them drops the pages from
// the process's resident set; a later read maps them again from the image file.
#pragma once

#include <cstddef>

namespace tembra::platform
{
// Releases the whole pages inside [data, data + size) when every resident one
// is an unmodified page of a mapped file; memory of any other kind (heap,
// written pages) is left alone. True when pages were released. [any]
bool releaseImagePages(const void* data, std::size_t size) noexcept;

// Releases the pages of the relocation entries of the image holding this code:
// the loader reads them once, when the image is loaded, and nothing later
// does. True when pages were released. [any]
bool releaseRelocationPages() noexcept;
} // namespace tembra::platform
