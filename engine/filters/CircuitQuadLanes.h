// The state-variable circuit's Newton solve in the four lanes of one AVX2
// vector (taken where the processor has it): four independent stages, each
// lane with its own settings, start and states, stopping where that stage's
// solve in FilterCircuitKernels::svfStagePair would; each lane's arithmetic is
// the pair form's, so both give the same bits.
#pragma once

namespace tembra::circuitQuadLanes
{
// True where the processor runs AVX2.
extern const bool available;

// Four stages' settings and unknowns, lane by lane.
struct StateVariableFour
{
    double x[4], c[4], E[4], g[4], k[4], s1[4], s2[4];
    double straight, blend;
    // In: the extrapolated start. Out: the clamped solution.
    double p[4], q[4];
    // Out: bp(p) and lp(q) of the solution.
    double band[4], low[4];
};

void solveStateVariableFour(StateVariableFour& stages) noexcept;
} // namespace tembra::circuitQuadLanes
