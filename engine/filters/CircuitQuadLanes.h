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

// Four diode ladders ("Cinder"), one a lane: each lane's Newton iterations
// are FilterCircuitKernels::diodeLadder's, in its order, stopping where that
// lane's would; a matrix that would need the pivoting solve in any lane still
// iterating is solved lane by lane by it.
struct DiodeLadderFour
{
    double c[4];                                  // the shaper's scale, held over a run
    double s[4][4], last[4][4], beforeLast[4][4]; // [stage][lane]: integrators, last two solutions
};

// Internal samples [0, steps): lane l's ladder input xd[h][l] (already times
// 1 + 0.33 k), a[h][l] and k[h][l]; the last stage's committed solution into y[h][l].
void runDiodeLadderFour(DiodeLadderFour& ladders, const double (*xd)[4], const double (*a)[4], const double (*k)[4],
                        double (*y)[4], int steps) noexcept;
// Four OTA cascades ("Palisade", "Contour", "Compass" Focused 24), one a
// lane: each lane's Newton iterations are FilterCircuitKernels::otaCascade's,
// in its order, stopping where that lane's would.
struct OtaCascadeFour
{
    double mismatch[4][4];                        // [stage][lane], held over a run
    double s[4][4], last[4][4], beforeLast[4][4]; // [stage][lane]: integrators, last two solutions
};

// One internal sample's cascade inputs and gains, lane by lane.
struct OtaStepFour
{
    double x[4], gain[4];
};

// The settings a run of samples holds, lane by lane: the feedback k, the
// drive, the bias and the shaped bias H.
struct OtaHeldFour
{
    double k[4], drive[4], bias[4], H[4];
};

// Internal samples [0, steps): in[h], under held[r] for the samples of run r
// ([ends[r - 1], ends[r]), from 0; the last run ends at steps); the output
// (1 + 0.11 k) times the last stage's committed solution into y[h][l].
void runOtaCascadeFour(OtaCascadeFour& cascades, const OtaStepFour* in, const OtaHeldFour* held, const int* ends,
                       double (*y)[4], int steps) noexcept;

// Four OTA cascades' input stages of one model (7 "Palisade", 8 "Contour",
// 10 "Compass" Focused 24), one a lane, each stepping as
// FilterCircuitKernels::otaArguments steps it: the one-poles' gains G, the
// bass lift (0.9 p1), the gain of the cascade (Contour's before the
// envelope's share), the envelope's rates and 3 p2 held over a run; the
// states stepped sample by sample. Palisade's output stage by masks: all
// ones in `plain` where the lane passes the lifted input, in `lowCut` where
// it takes the low away (neither: the bass lift's blend).
struct OtaInputFour
{
    int model;
    double gBody[4], gCoupling[4], lift[4], gain[4], attack[4], release[4], envelopeDepth[4];
    std::int64_t plain[4], lowCut[4];
    double body[4], coupling[4], envelope[4];
};

// Internal samples [from, to): lanes 0 and 1 take rowsA[h][0] and [1],
// lanes 2 and 3 rowsB[h][0] and [1]; each lane's cascade input and gain
// into in[h].
void runOtaInputFour(OtaInputFour& stages, const double (*rowsA)[2], const double (*rowsB)[2], OtaStepFour* in,
                     int from, int to) noexcept;
// The lane solve on four matrices (m[lane]): false, with d unwritten, when a
// lane that `lanes` selects (nonzero) would swap rows or meet a zero pivot.
bool solveDiodeLadderFour(const double (&m)[4][4][5], const std::int64_t (&lanes)[4], double (&d)[4][4]) noexcept;

// Two kernels' half-band upsamplers over m base-rate samples, their chains
// in the four lanes of one vector (states[i]: left A, left B, right A, right
// B; coefficients A, B, A, B), each lane stepping as circuitLanes'
// allpassChains steps its chain: each input clamped to +-32 (non-finite as
// zero) into both chains of its side, the internal-rate rows written as
// pairs (left, right): rows 2j (chains A) and 2j + 1 (chains B) at
// rows[4j .. 4j + 3].
void upsampleFour(double* const (&states)[4], const double* coefficientsA, const double* coefficientsB,
                  const float* inLeft, const float* inRight, double* rows, int m) noexcept;
// Two kernels' downsamplers and DC blockers over m base-rate samples: rows
// 2j and 2j + 1 (pairs left, right at rows[4j ..]) through the chains, each
// side's polyphase sum with its delay, then its DC blocker (coefficient,
// state dc; a non-finite state as zero) and the output (non-finite as zero,
// clamped to +-16).
void downsampleFinishFour(double* const (&states)[4], const double* coefficientsA, const double* coefficientsB,
                          const double* rows, double (&delay)[2], double (&dc)[2], const double (&dcCoefficient)[2],
                          float* outLeft, float* outRight, int m) noexcept;
} // namespace tembra::circuitQuadLanes
