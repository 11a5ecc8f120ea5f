// The additional modulation destination catalogue: one row per modulatable
// host parameter outside the fixed modulation frames. Row i is destination
// code 93 + i; the row order is part of the stored route format.
//
// Each row gives the parameter's ID, display name, modulated range in engine
// units, the size of a full-scale modulation, the host-to-engine scale, the
// value law, the owner (where routes to it may run) and the oscillator engine
// the row requires. The table data lives in AdditionalModCatalogue.cpp.
#pragma once

#include "engine/modulation/ModDestination.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tembra
{
struct AdditionalModDescriptor
{
    const char* parameterId;
    const char* name;
    float minimum;
    float maximum;
    float depth;          // linear units, octaves (law 1), warped span fraction (3, 4, 6), dial fraction (5)
    float parameterScale; // engine value = host value * scale
    std::int32_t mapping; // AdditionalModLaw
    std::int32_t owner;   // AdditionalModOwner
    std::int32_t requiredEngine; // -1: any engine
    std::int32_t reserved;
};

// Value laws; any other mapping value behaves as linear.
enum class AdditionalModLaw : std::int32_t
{
    linear = 0,
    octave = 1,
    integer = 2,
    warpedPlus8 = 3,
    warpedMinus5 = 4,
    ratioDial = 5,
    warpedPlus6 = 6,
};

// Owners: 0 an ordinary voice parameter, 1 engine level (never modulated in a
// voice), 2..5 LFO 1..4, 6..9 MSEG 1..4.
enum class AdditionalModOwner : std::int32_t
{
    none = 0,
    global = 1,
    lfo1 = 2,
    mseg1 = 6,
};

inline constexpr std::int32_t additionalModRowCount = 1934;
inline constexpr std::int32_t additionalModFirstCode = 93;

extern const std::array<AdditionalModDescriptor, additionalModRowCount> additionalModDescriptors;

// Destination descriptors of codes 93..2026 (same name text as the row).
extern const std::array<ModDestinationDescriptor, additionalModRowCount> additionalModDestinationDescriptors;

struct AdditionalModIndexEntry
{
    std::string_view parameterId;
    std::int32_t row;
};

// Every row once, sorted by the bytes of the ID (shorter first on a common prefix).
extern const std::array<AdditionalModIndexEntry, additionalModRowCount> additionalModParameterIndexTable;

// [any] Catalogue row of a parameter ID (case-sensitive), or -1.
std::int32_t additionalModParameterIndex(std::string_view parameterId) noexcept;
} // namespace tembra
