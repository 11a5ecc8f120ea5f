// Source descriptors (the tables are generated: ModSourceTables.h) and scope
// resolution.
#include "engine/modulation/ModSource.h"
#include "engine/modulation/ModSourceTables.h"

#include <array>

namespace tembra
{
namespace
{
// Same number as ModulationScope::perVoice, kept as a plain integer because the descriptor's scope
// field is one.
constexpr std::int32_t voice = 1;
constexpr std::int32_t either = modSourceScopeEither;

using modSourceTables::additionalSources;
using modSourceTables::customLaneSource;
using modSourceTables::mainSources;
// The literal code ranges in modSourceDescriptor rest on these sizes: 0..33, then 34..48 shifted
// down to rows 0..14.
static_assert(mainSources.size() == 34 && additionalSources.size() == 15);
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
    // Any scope value other than 1 or 2 ends up global, whatever was requested.
    return ModulationScope::global;
}

ModulationScope combinedModRouteScope(ModSource source, ModulationScope sourceRequested, ModSource via,
                                      ModulationScope viaRequested) noexcept
{
    const auto r = resolvedModSourceScope(source, sourceRequested);
    // With no via, the source alone decides and viaRequested is ignored.
    if (via == ModSource::none)
        return r;
    const auto viaScope = modSourceDescriptor(via).scope;
    // An "either" via counts as per voice only when its own setting says so. For example, a global
    // source with such a via set to perVoice makes the whole route per voice, since the via's
    // value then differs between voices.
    const bool viaPerVoice = viaScope == voice || (viaScope == either && viaRequested == ModulationScope::perVoice);
    return (r == ModulationScope::perVoice || viaPerVoice) ? ModulationScope::perVoice : ModulationScope::global;
}
} // namespace tembra
