/*
 * Returns the header's compile-time version constant, so the pointer stays valid throughout.
 */
#include "engine/core/EngineVersion.h"

namespace tembra
{
const char* engineVersionString() noexcept { return productVersion; }
} // namespace tembra
