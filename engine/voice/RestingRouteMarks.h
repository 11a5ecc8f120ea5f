// Which per-voice routes from the wheel or a macro rest through a renderBlock
// call, and their targets: a route's target depends on its settings and its
// source's value alone, so it is kept with the bits of that value and taken
// again only when they change or the matrix's routes or curves move on.
#pragma once

#include "engine/modulation/ModulationFrame.h"
#include "engine/modulation/ModulationMatrix.h"

#include <array>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>

namespace tembra
{
struct RestingRouteMarks
{
    std::bitset<modulationSlotCount> resting; // marked at the start of a renderBlock call
    bool marked = false;

    // [audio] The target of route `i` (from the wheel or a macro, without a via).
    float targetOf(const ModulationMatrix& m, std::size_t i, float wheel, const std::array<float, 8>& macros) noexcept
    {
        const auto source = m.slots[i].source;
        const float value = source == ModSource::modWheel
                                ? wheel
                                : macros[static_cast<std::size_t>(static_cast<int>(source) - static_cast<int>(ModSource::macro1))];
        const auto bits = std::bit_cast<std::uint32_t>(value);
        if (m.generation() != generation)
        {
            known.reset();
            generation = m.generation();
        }
        if (!known.test(i) || sourceBits[i] != bits)
        {
            ModulationSources now;
            now.modWheel = wheel;
            now.macros = macros;
            target[i] = m.routeTarget(static_cast<int>(i), m.slots[i], now);
            sourceBits[i] = bits;
            known.set(i);
        }
        return target[i];
    }

private:
    std::bitset<modulationSlotCount> known;
    std::uint64_t generation = 0; // of the matrix the targets were taken from
    std::array<std::uint32_t, modulationSlotCount> sourceBits {};
    std::array<float, modulationSlotCount> target {};
};
} // namespace tembra
