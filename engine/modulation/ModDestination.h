// Modulation destination codes: the 93 fixed destinations that feed the
// modulation frames, the 1,934 additional destinations (one per modulatable
// parameter, see AdditionalModDescriptor.h) and the 497 FX destinations.
//
// Codes are stored in host parameters and saved sounds. Every lookup maps an
// unknown code, negative ones included, to "None".
#pragma once

#include "engine/modulation/ModSource.h"

#include <cstdint>

namespace tembra
{
enum class ModDestination : std::int32_t
{
    none = 0,
    osc1Wave = 1,
    osc2Wave = 2,
    filter1Cutoff = 3,
    filter1Resonance = 4,
    osc1Pitch = 5,
    osc2Pitch = 6,
    osc1Pan = 7,
    osc2Pan = 8,
    osc1Level = 9,
    osc2Level = 10,
    filter2Cutoff = 11,
    filter2Resonance = 12,
    fmAmount = 13,
    ringAmount = 14,
    osc1Warp = 15,
    osc2Warp = 16,
    osc3Wave = 17,
    osc4Wave = 18,
    osc3Pitch = 19,
    osc4Pitch = 20,
    osc3Pan = 21,
    osc4Pan = 22,
    osc3Level = 23,
    osc4Level = 24,
    osc3Warp = 25,
    osc4Warp = 26,
    vectorX = 27,
    vectorY = 28,
    vectorMorph = 29,
    allOscWave = 30,
    allOscPitch = 31,
    allOscWarp = 32,
    ampLevel = 33,
    subLevel = 34,
    noiseLevel = 35,
    bothFilterCutoff = 36,
    bothFilterResonance = 37,
    filter1Drive = 38,
    filter1Mix = 39,
    filter1KeyTrack = 40,
    filter2Drive = 41,
    filter2Mix = 42,
    filter2KeyTrack = 43,
    filterBalance = 44,
    filterStereoSpread = 45,
    filter1CutoffSpread = 46,
    filter2CutoffSpread = 47,
    unisonDetune = 48,
    unisonStereoSpread = 49,
    unisonCurve = 50,
    unisonRandomDetune = 51,
    unisonRandomPan = 52,
    osc1Character = 53,
    osc2Character = 54,
    osc3Character = 55,
    osc4Character = 56,
    osc1Drift = 57,
    osc2Drift = 58,
    osc3Drift = 59,
    osc4Drift = 60,
    lfo1Rate = 61,
    lfo2Rate = 62,
    lfo3Rate = 63,
    lfo4Rate = 64,
    env1Attack = 65,
    env1Decay = 66,
    env1Release = 67,
    env2Attack = 68,
    env2Decay = 69,
    env2Release = 70,
    env3Attack = 71,
    env3Decay = 72,
    env3Release = 73,
    env4Attack = 74,
    env4Decay = 75,
    env4Release = 76,
    filter1VowelMorph = 77,
    filter1FormantShift = 78,
    filter2VowelMorph = 79,
    filter2FormantShift = 80,
    lfo1Phase = 81,
    lfo2Phase = 82,
    lfo3Phase = 83,
    lfo4Phase = 84,
    lfo1Amount = 85,
    lfo2Amount = 86,
    lfo3Amount = 87,
    lfo4Amount = 88,
    env1Amount = 89,
    env2Amount = 90,
    env3Amount = 91,
    env4Amount = 92,
    firstAdditional = 93,
    lfo1RatePosition = 1803, // additional rows 1710..1717: LFO 1..8 rate position
    lfo8RatePosition = 1810,
    lastAdditional = 2026,
};

inline constexpr std::int32_t modFixedDestinationCount = 93;
inline constexpr std::int32_t modDestinationCount = 2027;

struct ModDestinationDescriptor
{
    const char* name;
    std::int32_t globalOnly; // 1: a per-voice route must not target it
};

// Slot inputs/outputs/mixes, the character-unit controls and 16 generic
// parameters per slot; every FX destination is global only.
enum class FxModDestination : std::int32_t
{
    none = 0,
    firstGenericParameter = 241,
    last = 496,
};

inline constexpr std::int32_t fxModDestinationCount = 497;

// [any] Fixed row (0..92), additional row (93..2026) or the "None" row.
const ModDestinationDescriptor& modDestinationDescriptor(ModDestination destination) noexcept;

// [any] Whether a route of `scope` may target the destination; "None" accepts nothing.
bool modulationDestinationAcceptsScope(ModDestination destination, ModulationScope scope) noexcept;

// [any] Display name; codes above 496 or below 0 give "None". The first call
// for a generic slot parameter builds those 256 names once (thread-safe).
const char* fxModDestinationName(FxModDestination destination) noexcept;

// [any] FX destinations only run globally; "None" (and negative codes) accept nothing.
bool fxModDestinationAcceptsScope(FxModDestination destination, ModulationScope scope) noexcept;
} // namespace tembra
