// The slot's filter, dynamics and core-effect states, for the slot's own
// source files (the slot header only names them).
#pragma once

#include "engine/effects/ChromaCoreEffects.h"
#include "engine/effects/ContourEqualizer.h"
#include "engine/effects/CoreFilterEffects.h"
#include "engine/effects/DynamicsToolsState.h"
#include "engine/effects/EnsembleState.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/VectorCoreEffects.h"
#include "engine/filters/OversamplingLowpass.h"

#include <array>

namespace tembra
{
struct ExpandedFx::Circuits
{
    std::array<OversamplingLowpass, 2> fuzzOversampler;
    DynamicsToolsState dynamicsState;
    ContourEqualizer contourEqualizer;
    CoreFilterEffects coreFilters;
    EnsembleState ensembleState;
    SpectrumCoreEffects spectrumCore;
    VectorCoreEffects vectorCore;
};
} // namespace tembra
