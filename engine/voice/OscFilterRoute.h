// Where a voice source enters the filter router: filter 1, filter 2, half to
// each, or the direct (unfiltered) path. Other values are ignored.
#pragma once

#include <cstdint>

namespace tembra
{
enum class OscFilterRoute : std::int32_t
{
    filter1 = 0,
    filter2 = 1,
    both = 2,
    direct = 3,
};
} // namespace tembra
