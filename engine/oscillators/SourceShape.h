// Basic waveform of the classic engines and the analog-modelled sources.
#pragma once

#include <cstdint>

namespace tembra
{
enum class SourceShape : std::int32_t
{
    saw = 0,
    pulse = 1,
    triangle = 2,
    sine = 3,
};
} // namespace tembra
