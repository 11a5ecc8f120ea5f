// Source descriptor tables and scope resolution.
#include "engine/modulation/ModSource.h"

#include <array>

namespace tembra
{
namespace
{
constexpr std::int32_t bip = 0;
constexpr std::int32_t uni = 1;
constexpr std::int32_t glob = 0;
constexpr std::int32_t voice = 1;
constexpr std::int32_t either = modSourceScopeEither;

constexpr std::array<ModSourceDescriptor, 34> mainSources {{
    {"None", bip, glob},
    {"LFO 1", bip, either},
    {"LFO 2", bip, either},
    {"ENV 2", uni, voice},
    {"ENV 3", uni, voice},
    {"Velocity", uni, voice},
    {"Mod Wheel", uni, glob},
    {"Aftertouch", uni, voice},
    {"Macro 1", uni, glob},
    {"Macro 2", uni, glob},
    {"Macro 3", uni, glob},
    {"Macro 4", uni, glob},
    {"Macro 5", uni, glob},
    {"Macro 6", uni, glob},
    {"Macro 7", uni, glob},
    {"Macro 8", uni, glob},
    {"MSEG 1", bip, either},
    {"MSEG 2", bip, either},
    {"ENV 1", uni, voice},
    {"Key Track", bip, voice},
    {"Note Random", bip, voice},
    {"Gate", uni, voice},
    {"Pitch Bend", bip, voice},
    {"Channel Pressure", uni, voice},
    {"Poly Pressure", uni, voice},
    {"Vector Motion X", bip, glob},
    {"Vector Motion Y", bip, glob},
    {"MPE Timbre", uni, voice},
    {"LFO 3", bip, either},
    {"LFO 4", bip, either},
    {"ENV 4", uni, voice},
    {"Release Velocity", uni, voice},
    {"MIDI CC", uni, voice},
    {"MPE Pressure", uni, voice},
}};

constexpr std::array<ModSourceDescriptor, 15> additionalSources {{
    {"LFO 5", bip, either},
    {"LFO 6", bip, either},
    {"LFO 7", bip, either},
    {"LFO 8", bip, either},
    {"ENV 5", uni, voice},
    {"ENV 6", uni, voice},
    {"ENV 7", uni, voice},
    {"ENV 8", uni, voice},
    {"MSEG 3", bip, either},
    {"MSEG 4", bip, either},
    {"Note Random 2", bip, voice},
    {"Note Alternate 1", uni, voice},
    {"Note Alternate 2", uni, voice},
    {"LFO 1 Lorenz Z", uni, either},
    {"LFO 2 Lorenz Z", uni, either},
}};

constexpr ModSourceDescriptor customLaneSource {"Custom XY lane", bip, glob};
} // namespace

const ModSourceDescriptor& modSourceDescriptor(ModSource source) noexcept
{
    const auto code = static_cast<std::int32_t>(source);
    if (code >= 0 && code < 34)
        return mainSources[static_cast<std::size_t>(code)];
    if (code >= 34 && code <= 48)
        return additionalSources[static_cast<std::size_t>(code - 34)];
    if (code >= 49 && code <= 56)
        return customLaneSource;
    return mainSources[0];
}

ModulationScope resolvedModSourceScope(ModSource source, ModulationScope requested) noexcept
{
    const auto scope = modSourceDescriptor(source).scope;
    if (scope == voice)
        return ModulationScope::perVoice;
    if (scope == either)
        return requested;
    return ModulationScope::global;
}

ModulationScope combinedModRouteScope(ModSource source, ModulationScope sourceRequested, ModSource via,
                                      ModulationScope viaRequested) noexcept
{
    const auto r = resolvedModSourceScope(source, sourceRequested);
    if (via == ModSource::none)
        return r;
    const auto viaScope = modSourceDescriptor(via).scope;
    const bool viaPerVoice = viaScope == voice || (viaScope == either && viaRequested == ModulationScope::perVoice);
    return (r == ModulationScope::perVoice || viaPerVoice) ? ModulationScope::perVoice : ModulationScope::global;
}
} // namespace tembra
