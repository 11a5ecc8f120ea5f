// The state-variable circuit's stage in the four lanes of one AVX2 vector
// (taken where the processor has it): four independent stages, each lane with
// its own settings and states, its Newton iterations stopping where that
// stage's in FilterCircuitKernels::svfStagePair would; each lane's arithmetic
// is the pair form's, so both give the same bits.
#pragma once

#include <cstdint>

namespace tembra::circuitQuadLanes
{
// True where the processor runs AVX2.
extern const bool available;

// Four stages, lane by lane.
struct StateVariableFour
{
    // Settings, held over a run: the drive c and E = 0.8 c, g, the damping k,
    // the blend, and all ones in a mode's mask where the lane filters in it
    // (none of the three: low-pass).
    double c[4], E[4], g[4], k[4];
    double straight, blend;
    std::int64_t notch[4], bandPass[4], highPass[4];
    // States: the integrators and the last two solutions of p and q.
    double s1[4], s2[4], lastP[4], lastQ[4], beforeP[4], beforeQ[4];
};

// The steps of a pipelined run's internal samples [from, to) (from >= 1):
// before step h each lane's input is {rows[h][0], rows[h][1], rows[h - 1][0],
// rows[h - 1][1]} (the first stage's two sides on this sample, the second
// stage's on the one before), then the solve from the extrapolated solution,
// the states moved on, and the outputs back into rows[h] (lanes 0, 1) and
// rows[h - 1] (lanes 2, 3).
void runStateVariableFour(StateVariableFour& stages, double (*rows)[2], int from, int to) noexcept;
// runStateVariableFour on two sets (two voices' stages, each on its own
// rows), their iterations side by side: the same outputs and states as a
// run of each.
void runStateVariableTwoFours(StateVariableFour& a, double (*rowsA)[2], StateVariableFour& b, double (*rowsB)[2],
                              int from, int to) noexcept;

// Two kernels' half-band all-pass chains over m samples in the four lanes
// of one vector: lane i runs the chain whose three states are states[i]
// (left A, left B, right A, right B: coefficients A, B, A, B) on x[j][i]
// into out[j][i], the states held over the run; each lane steps as
// circuitLanes' allpassChains steps its chain.
void allpassChainsFour(double* const (&states)[4], const double* coefficientsA, const double* coefficientsB,
                       const double (*x)[4], double (*out)[4], int m) noexcept;
} // namespace tembra::circuitQuadLanes
