// Read-only bytes linked into the image (archives a start-up check reads once
// in full, tables read in a few places before any note) stay resident after
// that read, and where the system maps the image in large page-cache folios
// one read makes up to 2 MiB resident. Releasing them drops the pages from
// the process's resident set; a later read maps them again from the image
// file.
#pragma once

#include <cstddef>

namespace tembra
{
// Releases the whole pages inside [data, data + size) when every resident one
// is an unmodified page of a mapped file; memory of any other kind (heap,
// written pages) is left alone. True when pages were released. [any]
bool releaseImagePages(const void* data, std::size_t size) noexcept;
} // namespace tembra
