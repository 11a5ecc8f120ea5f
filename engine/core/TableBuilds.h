// Lookup tables the engine shares between instances (drive and wave shapes,
// catalogue rows, motion paths) are built once per process. Their owners
// build the ones they read in their constructor or prepare, off the audio
// thread, so that no block ever pays for one. Every builder counts itself
// here; tests read the count around the first blocks.
#pragma once

#include <cstdint>

namespace tembra
{
// [any] Called once by each table builder.
void countTableBuild() noexcept;
// [any] Tables built in this process so far.
std::uint64_t tableBuildCount() noexcept;
} // namespace tembra
