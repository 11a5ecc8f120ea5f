// Settings of the Vortrix character unit (FX type 11): a phase-rotating
// all-pass lattice driven into an anti-aliased waveshaper.
// Light header: part of every FX slot's record, no DSP code.
#pragma once

#include <cstdint>

namespace tembra
{
struct VortrixFxParameters
{
    bool enabled = true;
    float twist = 0.5f;        // 0..1, lattice rotation ("VortrixTwist", percent)
    float bodyHz = 600.0f;     // 40..8000, lattice corner ("VortrixBodyHz")
    float bite = 0.3f;         // 0..1, shaper drive and blend ("VortrixBite", percent)
    float coupling = 0.15f;    // 0..1, feedback around the lattice ("VortrixCoupling", percent)
    bool keepLow = true;       // the band below 180 Hz bypasses the unit ("VortrixKeepLow")
    std::int32_t character = 0; // 0..2: soft, hard, sine shape ("VortrixCharacter")
    bool quality = true;       // 16 lattice stages instead of 8 ("VortrixQuality")

    bool operator==(const VortrixFxParameters&) const = default;
};
} // namespace tembra
