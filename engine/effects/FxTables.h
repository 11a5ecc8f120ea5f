// The effects' shared tables (the FX catalogue, the detail control sets and
// the reference drive shapes) built in one call, so that the objects reading
// them in their blocks can build them in their constructors instead.
#pragma once

namespace tembra
{
// [message] Builds every one of them not built yet (thread-safe).
void prepareFxTables() noexcept;
} // namespace tembra
