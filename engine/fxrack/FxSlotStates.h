// Which FX slot types run on an expanded state (FxRack builds those states on
// demand), for callers that name the rule without the rack's DSP header.
#pragma once

#include <cstdint>

namespace tembra
{
struct FxParameters;

// [any] True for the types an expanded state runs (14-31, 34-56).
bool fxTypeUsesExpandedState(int type) noexcept;
// [any] Bit k set when slot k of the record has such a type.
std::uint32_t expandedFxSlotMask(const FxParameters& p) noexcept;
} // namespace tembra
