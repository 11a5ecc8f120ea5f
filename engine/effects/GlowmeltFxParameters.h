// Settings of the Glowmelt character unit (FX type 13): warm biased saturation
// with program-dependent compression and a tone filter.
// Light header: part of every FX slot's record, no DSP code.
#pragma once

namespace tembra
{
struct GlowmeltFxParameters
{
    float heat = 0.6f;       // 0..1, saturation drive and blend ("GlowmeltHeat")
    float body = 0.5f;       // 0..1, low-band push and detector gain ("GlowmeltBody")
    float pressure = 0.35f;  // 0..1, compression ("GlowmeltPressure")
    float toneHz = 7500.0f;  // 400..18000, tone low-pass ("GlowmeltToneHz")
    bool keepLow = false;    // "GlowmeltKeepLow"
    bool mode = false;       // soft (off) or hard (on) shape ("GlowmeltMode")

    bool operator==(const GlowmeltFxParameters&) const = default;
};
} // namespace tembra
