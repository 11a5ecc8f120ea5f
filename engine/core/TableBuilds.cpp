/*
 * Counts table builds in one process-wide atomic; relaxed order loses no increment but orders no
 * other memory.
 */
#include "engine/core/TableBuilds.h"

#include <atomic>

namespace tembra
{
namespace
{
std::atomic<std::uint64_t> builds {0};
} // namespace

void countTableBuild() noexcept
{
    builds.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t tableBuildCount() noexcept
{
    return builds.load(std::memory_order_relaxed);
}
} // namespace tembra
