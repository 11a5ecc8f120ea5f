// Factory voicing of an effect: the curated starting point a slot gets when an
// effect enters it, used by the FX page's factory presets and by the seeded
// preset generator. A pure function of the FX catalogue. [any]
#pragma once

#include "engine/fxrack/FxSlotParameters.h"

#include <cmath>

namespace tembra
{
// The voicing of `type` (14..56) in `variant` (clamped to the type's modes; a
// negative variant is mode 0): type, enabled, output trim (dB) and mix (as the
// slot's fraction: percent / 100) in the slot settings, and in the type's bank
// the mode, the main controls P1..P16, the detail controls D1..D24 and, for
// the echo, the echo variant (mode - 7 above mode 7). Core types (34..56) hold
// normalised positions. Types outside 14..56 give the enabled slot with mix 1.
FxSlotParameters fxInsertProfile(int type, int variant);

// The voicing's mix in percent, to the host parameter's step of 0.01 (so the
// table's percentages come back exactly).
inline float fxInsertProfileMixPercent(const FxSlotParameters& profile) noexcept
{
    return std::round(profile.mix * 10000.0f) / 100.0f;
}
} // namespace tembra
