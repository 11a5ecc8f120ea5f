// Source engines of an oscillator (the record's `engine` field, 0..13) and
// its synthesis cores (`synthesisCore`, 0..2). Engines 1, 2, 3 and 6 are the
// classic engines; 7 to 13 the source architectures.
#pragma once

#include "engine/core/StoredCode.h"

#include <cstdint>

namespace tembra
{
enum class SourceEngine : std::int32_t
{
    wavetable = 0,
    vintage = 1,
    hardDigital = 2,
    electric = 3,
    fmOperators = 4,
    voltage = 5,
    polyCircuit = 6,
    reed = 7,
    ember = 8,
    crosswind = 9,
    foundry = 10,
    prism = 11,
    zaded = 12,
    overtone = 13,
};

// The record's `engine` and `synthesisCore` fields compare with the names.
template <>
inline constexpr bool namesStoredCodes<SourceEngine> = true;

inline constexpr SourceEngine lastSourceEngine = SourceEngine::overtone;

// The classic engines: rendered by the compiled classic sources.
constexpr bool isClassicEngine(SourceEngine engine) noexcept
{
    return engine == SourceEngine::vintage || engine == SourceEngine::hardDigital || engine == SourceEngine::electric
        || engine == SourceEngine::polyCircuit;
}

// The source architectures (Reed to Overtone).
constexpr bool isSourceArchitecture(SourceEngine engine) noexcept
{
    return engine >= SourceEngine::reed;
}

enum class SynthesisCore : std::int32_t
{
    none = 0,
    vectorTable = 1,
    spectralTable = 2,
};

template <>
inline constexpr bool namesStoredCodes<SynthesisCore> = true;
} // namespace tembra
