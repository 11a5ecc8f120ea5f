// Result of one evaluation of the matrix's additional routes: the summed
// modulation (-1..1) per additional destination row, in the order in which
// each row's first contributing route was met. Applied to the synth
// parameters by ScopedAdditionalModulation.
#pragma once

#include "engine/modulation/ModulationSlot.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct AdditionalModulation
{
    struct Entry
    {
        std::int32_t row; // catalogue row 0..1933
        float value;      // -1..1
    };

    std::array<Entry, modulationSlotCount> entries {};
    std::int32_t count = 0;
};
} // namespace tembra
