// One route of the modulation matrix. A patch holds 72 of them; the processor
// fills them every block (routes 1..64 from the "mod" N ... host parameters,
// the range fields from the macro route ranges).
//
// Plain data without defaults of its own: the synth parameter constructors
// write them. The matrix clamps every field where it uses it.
#pragma once

#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModSource.h"

#include <cstdint>

namespace tembra
{
inline constexpr int modulationSlotCount = 72;
inline constexpr int modulationCustomCurveCount = 16;
inline constexpr int modulationLfoRateTargetCount = 8;

// Polarity conversion of a route's source value.
enum class ModPolarityMode : std::int32_t
{
    asSource = 0,
    bipolar = 1,  // unipolar u becomes 2u - 1
    unipolar = 2, // bipolar b becomes 0.5b + 0.5
    inverted = 3, // 1 - u or -b
};

// Route curve law; any other value behaves as power.
enum class ModCurveMode : std::int32_t
{
    power = 0,
    sCurve = 1,
};

struct ModulationSlot
{
    bool enabled;
    ModSource source;
    ModDestination destination;  // 1..92 frame field, 93..2026 additional row
    float amount;                // -1..1
    ModSource via;               // 0 none
    FxModDestination fxDestination; // 0 none, global evaluation only
    ModPolarityMode polarityMode;
    float curveAmount;           // -1..1
    ModCurveMode curveMode;
    float smoothingSeconds;      // 0..0.2
    float sourceShape;           // exponential shape -20..20, 0 off
    float viaShape;              // the same for the via value
    bool squaredFxOutput;        // an FX output route feeds the unscaled field
    std::int32_t lfoRateTarget;  // 1..8 drives LFO N's rate position instead; 0 none
    bool rangeEnabled;           // macro source maps onto rangeMinimum..rangeMaximum
    float rangeMinimum;          // value at macro 0, -1..1
    float rangeMaximum;          // value at macro 1, -1..1
    std::int32_t sourceCurve;    // 1..16 custom transfer curve, 0 none
    std::int32_t viaCurve;       // 1..16 custom transfer curve, 0 none
    bool viaInverted;            // via used as 1 - value
};
} // namespace tembra
