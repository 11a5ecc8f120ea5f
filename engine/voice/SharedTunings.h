// What the voices of one engine share of their filter retunes: the cutoff
// law's powers and logarithm and the state-variable coefficients, each kept
// with the bits of its arguments (see ArgumentBitsMemo.h). Voices whose
// cutoffs move alike (a chord struck at once under an automated cutoff, no
// key tracking) work each out once per control block between them.
#pragma once

#include "engine/core/ArgumentBitsMemo.h"
#include "engine/filters/StateVariableFilter.h"

#include <cstdint>

namespace tembra
{
struct SharedTunings
{
    ArgumentBitsMemo<double> knobPowers;     // 2^knob
    ArgumentBitsMemo<double> bendLogarithms; // log2(knob / reference)
    ArgumentBitsMemo<double> bendPowers;     // the reference bend's power
    StateVariableFilter::CoefficientMemo coefficients;

    std::uint64_t hitCount() const noexcept
    {
        return knobPowers.hitCount() + bendLogarithms.hitCount() + bendPowers.hitCount() + coefficients.hitCount();
    }
};
} // namespace tembra
