// Fixed destination names, FX destination names (the tables are generated:
// ModDestinationTables.h) and scope acceptance.
#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModDestinationTables.h"

#include "engine/modulation/AdditionalModDescriptor.h"

#include <array>

namespace tembra
{
namespace
{
using modDestinationTables::fixedDestinations;
using modDestinationTables::fixedFxNames;
// Lookups index this table directly by code after a check against the constant, so the two sizes
// must agree.
static_assert(fixedDestinations.size() == modFixedDestinationCount);
// Named rows cover codes 0..240; code 241 is the first one served by the generic names.
static_assert(fixedFxNames.size() == static_cast<std::size_t>(FxModDestination::firstGenericParameter));

// 16 slots times 16 parameters, matching codes 241..496.
constexpr int genericFxNameCount = 256;
// The longest name, "FX Slot 16 Parameter 16", takes 23 characters plus the terminator.
constexpr int genericFxNameLength = 32;

using GenericFxNames = std::array<std::array<char, genericFxNameLength>, genericFxNameCount>;

// Writes at the shared position and moves it on, so successive calls join their pieces. No
// terminator is written.
constexpr void appendName(std::array<char, genericFxNameLength>& name, std::size_t& at, const char* text)
{
    for (; *text != '\0'; ++text)
        name[at++] = *text;
}

constexpr void appendNumber(std::array<char, genericFxNameLength>& name, std::size_t& at, int value)
{
    // Handles one or two digits only: 7 gives "7" and 16 gives "16", but 100 would yield a
    // non-digit first character.
    if (value >= 10)
        name[at++] = static_cast<char>('0' + value / 10);
    name[at++] = static_cast<char>('0' + value % 10);
}

// "FX Slot s Parameter p" for slot s = 1..16 (outer) and parameter p = 1..16,
// constant data.
constexpr GenericFxNames genericFxNames = [] {
    // Zero filling supplies the terminator after each name.
    GenericFxNames built {};
    std::size_t index = 0;
    for (int slot = 1; slot <= 16; ++slot)
        for (int parameter = 1; parameter <= 16; ++parameter)
        {
            // Row is 16 (slot - 1) + (parameter - 1): slot 2, parameter 3 lands in row 18, which
            // is code 259. The loop order must keep the slot outermost.
            auto& name = built[index++];
            std::size_t at = 0;
            appendName(name, at, "FX Slot ");
            appendNumber(name, at, slot);
            appendName(name, at, " Parameter ");
            appendNumber(name, at, parameter);
        }
    return built;
}();
} // namespace

const ModDestinationDescriptor& modDestinationDescriptor(ModDestination destination) noexcept
{
    const auto code = static_cast<std::int32_t>(destination);
    if (code >= 0 && code < modFixedDestinationCount)
        return fixedDestinations[static_cast<std::size_t>(code)];
    // Additional rows start at zero, so code 93 reads row 0 and code 1803 reads row 1710.
    if (code >= modFixedDestinationCount && code < modDestinationCount)
        return additionalModDestinationDescriptors[static_cast<std::size_t>(code - modFixedDestinationCount)];
    return fixedDestinations[0];
}

bool modulationDestinationAcceptsScope(ModDestination destination, ModulationScope scope) noexcept
{
    // Negative codes count as "None"; codes above the table read the "None"
    // row and accept every scope.
    if (static_cast<std::int32_t>(destination) <= 0)
        return false;
    // A global route is accepted without consulting the table; globalOnly restricts per-voice
    // routes alone.
    if (scope == ModulationScope::global)
        return true;
    return modDestinationDescriptor(destination).globalOnly != 1;
}

const char* fxModDestinationName(FxModDestination destination) noexcept
{
    const auto code = static_cast<std::int32_t>(destination);
    if (code < 0 || code >= fxModDestinationCount)
        return fixedFxNames[0];
    if (code < static_cast<std::int32_t>(FxModDestination::firstGenericParameter))
        return fixedFxNames[static_cast<std::size_t>(code)];
    // 241 is firstGenericParameter, so codes 241..496 map to rows 0..255. The pointer refers to
    // static data and stays valid.
    return genericFxNames[static_cast<std::size_t>(code - 241)].data();
}

bool fxModDestinationAcceptsScope(FxModDestination destination, ModulationScope scope) noexcept
{
    return static_cast<std::int32_t>(destination) > 0 && scope == ModulationScope::global;
}
} // namespace tembra
