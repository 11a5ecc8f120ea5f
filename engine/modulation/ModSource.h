// Modulation source codes, their descriptor table and the scope rules that
// decide whether a route runs once for the instrument or inside every voice.
//
// The numeric codes are stored in host parameters and saved sounds, so their
// order (including the late places of ENV 1, LFO 3/4 and ENV 4) is fixed.
// Every lookup maps an unknown code, negative ones included, to "None".
#pragma once

#include <cstdint>

namespace tembra
{
// Where a route is evaluated: once by the engine's matrix, or per voice.
enum class ModulationScope : std::int32_t
{
    global = 0,
    perVoice = 1,
};

// Descriptor scope value for sources that follow their generator's own setting.
inline constexpr std::int32_t modSourceScopeEither = 2;

enum class ModSourcePolarity : std::int32_t
{
    bipolar = 0,  // -1..1
    unipolar = 1, // 0..1
};

enum class ModSource : std::int32_t
{
    none = 0,
    lfo1 = 1,
    lfo2 = 2,
    env2 = 3,
    env3 = 4,
    velocity = 5,
    modWheel = 6,
    aftertouch = 7,
    macro1 = 8,
    macro2 = 9,
    macro3 = 10,
    macro4 = 11,
    macro5 = 12,
    macro6 = 13,
    macro7 = 14,
    macro8 = 15,
    mseg1 = 16,
    mseg2 = 17,
    env1 = 18,
    keyTrack = 19,
    noteRandom = 20,
    gate = 21,
    pitchBend = 22,
    channelPressure = 23,
    polyPressure = 24,
    vectorMotionX = 25,
    vectorMotionY = 26,
    mpeTimbre = 27,
    lfo3 = 28,
    lfo4 = 29,
    env4 = 30,
    releaseVelocity = 31,
    midiCc = 32,
    mpePressure = 33,
    lfo5 = 34,
    lfo6 = 35,
    lfo7 = 36,
    lfo8 = 37,
    env5 = 38,
    env6 = 39,
    env7 = 40,
    env8 = 41,
    mseg3 = 42,
    mseg4 = 43,
    noteRandom2 = 44,
    noteAlternate1 = 45,
    noteAlternate2 = 46,
    lfo1LorenzZ = 47,
    lfo2LorenzZ = 48,
    customLane1 = 49,
    customLane8 = 56,
};

inline constexpr std::int32_t modSourceCount = 57;

struct ModSourceDescriptor
{
    const char* name;
    std::int32_t unipolar; // 1: 0..1, 0: -1..1
    std::int32_t scope;    // 0 global, 1 per voice, 2 either
};

// [any] Main table (0..33), additional table (34..48), the shared custom-lane
// row (49..56); any other code gives the "None" row.
const ModSourceDescriptor& modSourceDescriptor(ModSource source) noexcept;

// [any] The scope a source runs in; `requested` is its generator's own setting
// and only matters for sources that can run either way.
ModulationScope resolvedModSourceScope(ModSource source, ModulationScope requested) noexcept;

// [any] Scope of a whole route: a per-voice source or via makes it per voice.
ModulationScope combinedModRouteScope(ModSource source, ModulationScope sourceRequested, ModSource via,
                                      ModulationScope viaRequested) noexcept;

inline ModSourcePolarity modSourcePolarity(ModSource source) noexcept
{
    return modSourceDescriptor(source).unipolar != 0 ? ModSourcePolarity::unipolar : ModSourcePolarity::bipolar;
}
} // namespace tembra
