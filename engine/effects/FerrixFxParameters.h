// Settings of the Ferrix character unit (FX type 12): metallic distortion with
// modal resonators, a ring carrier and transient emphasis.
// Light header: part of every FX slot's record, no DSP code.
#pragma once

namespace tembra
{
struct FerrixFxParameters
{
    float metal = 0.65f;     // 0..1, resonator and carrier blend ("FerrixMetal")
    float toneHz = 1100.0f;  // 80..5000, resonator and carrier pitch ("FerrixToneHz")
    float attack = 0.5f;     // 0..1, transient emphasis ("FerrixAttack")
    float raw = 0.5f;        // 0..1, shaper drive and blend ("FerrixRaw")
    bool keepLow = true;     // "FerrixKeepLow"
    bool quality = true;     // 8 resonators instead of 4 ("FerrixQuality")

    bool operator==(const FerrixFxParameters&) const = default;
};
} // namespace tembra
