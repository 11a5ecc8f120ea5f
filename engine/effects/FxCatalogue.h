// FX type catalogue: the numbering of effect types and, for types 14 to 56,
// their identifier, display name, category, description, modes and main
// controls. The parameter layout, the FX rack, presets and the FX page all
// read it; the effect slot clamps and maps its controls through it.
//
// Light header: plain records and lookup functions only. The table is built
// once (thread-safe static; the FX rack and the expanded units build it in
// their constructors, see FxTables.h) and is immutable afterwards, so any
// thread may read it without locks.
#pragma once

#include "engine/core/StoredCode.h"

#include <array>
#include <cstdint>

namespace tembra
{

// Effect type of an FX slot. 0 empty, 1-10 legacy names, 11-13 rack character
// units, 14-31 expanded algorithms, 32 convolution reverb, 33 tone filter,
// 34-56 Vector / Spectrum core effects. Stored states depend on this numbering.
using FxType = std::int32_t;

// The type numbers by name. A slot stores the number (FxType); compare it
// with a name directly (type == FxKind::impulse, type >= FxKind::vectorSet)
// or take the number with fxType(kind).
enum class FxKind : FxType
{
    empty = 0,
    // Legacy types
    distortion = 1,
    chorus = 2,
    phaser = 3,
    delay = 4,
    reverb = 5,
    dimension = 6,
    flanger = 7,
    threeBandEq = 8,
    compressor = 9,
    limiter = 10,
    // Rack character units
    vortrix = 11,
    ferrix = 12,
    glowmelt = 13,
    // Expanded algorithms
    space = 14,
    echo = 15,
    pitch = 16,
    stereo = 17,
    motion = 18,
    fuzz = 19,
    loFi = 20,
    buffer = 21,
    spectral = 22,
    ensemble = 23,
    sweep = 24,
    comb = 25,
    parametricEq = 26,
    dynamics = 27,
    compressorV2 = 28,
    limiterV2 = 29,
    resonance = 30,
    tapField = 31,
    impulse = 32, // convolution reverb
    toneFilter = 33,
    // Core effect sets
    vectorSet = 34,
    spectrumSet = 35,
    vectorSpread = 36,
    spectrumMotion = 37,
    spectrumShaper = 38,
    vectorPhase = 39,
    vectorDynamics = 40,
    vectorTap = 41,
    vectorResonantPhase = 42,
    spectrumGainDynamics = 43,
    spectrumPitchEcho = 44,
    vectorEcho = 45,
    vectorShift = 46,
    vectorTone = 47,
    vectorEqualizer = 48,
    vectorRing = 49,
    vectorFormants = 50,
    contour24 = 51,
    contourShelf = 52,
    vectorEnsemble = 53,
    vectorPeak = 54,
    vectorDiscrete = 55,
    vocoder = 56,
};

template <>
inline constexpr bool namesStoredCodes<FxKind> = true;

constexpr FxType fxType(FxKind kind) noexcept
{
    return storedCode(kind);
}

constexpr FxType firstExpandedFxType = fxType(FxKind::space);
constexpr FxType lastExpandedFxType = fxType(FxKind::vocoder);
constexpr int expandedFxSpecCount = 43;
constexpr int maxFxModes = 16;
constexpr int maxFxMainControls = 16;

// One control's description. Texts point at static strings. `interval` is
// the host parameter's step; `curve` is the law by which a core control maps
// its normalised value (see CoreFxControls.h; 0, linear, elsewhere).
struct FxControlSpec
{
    const char* label = "";
    const char* unit = "";
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float interval = 0.001f;
    float curve = 0.0f;
};

struct ExpandedFxSpec
{
    const char* id = "";          // stable camel-case word, part of every slot parameter ID
    const char* displayName = "";
    const char* category = "";
    const char* description = "";
    std::array<const char*, maxFxModes> modeNames {};  // null from modeCount on
    int modeCount = 1;
    std::array<FxControlSpec, maxFxMainControls> controls {};
    int controlCount = 0;
    bool syncable = false;        // honours the slot's tempo sync switch and division
};

// Entry of `type`; below 14 gives type 14, above 56 gives type 56. [any]
const ExpandedFxSpec& expandedFxSpec(int type) noexcept;

// Display name of any type number, legacy ones included; "Empty" outside 0..56. [any]
const char* fxTypeDisplayName(int type) noexcept;

// The 16 generic normalised controls the core types 34-56 show in the catalogue. [any]
std::array<FxControlSpec, maxFxMainControls> coreFxNormalizedControls(bool spectrum) noexcept;

// Catalogue index of a type (0 for type 14 and below, 42 for 56 and above).
constexpr int expandedFxSpecIndex(int type) noexcept
{
    return type < firstExpandedFxType ? 0 : (type - firstExpandedFxType < expandedFxSpecCount - 1 ? type - firstExpandedFxType : expandedFxSpecCount - 1);
}

} // namespace tembra
