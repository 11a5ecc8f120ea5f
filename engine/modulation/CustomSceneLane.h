// One of the eight CUSTOM scene lanes of a home performance: a scene target,
// its value at the four corners (normalised over the target's range), the
// morph curve and an optional modulation target. Plain record.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct CustomSceneLane
{
    std::int32_t target = 0;                 // 0..58 scene target, 0 "Off"
    std::array<float, 4> corners { 0.5f, 0.5f, 0.5f, 0.5f }; // corners A..D, 0..1
    std::int32_t curve = 0;                  // 0 Linear, 1 Ease In, 2 Ease Out, 3 Smooth, 4 Stepped
    std::int32_t modTarget = 0;              // 0 none, 1..2026 destination, 16384 + k FX destination k

    bool operator==(const CustomSceneLane&) const = default;
};
} // namespace tembra
