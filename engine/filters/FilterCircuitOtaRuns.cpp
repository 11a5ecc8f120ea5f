// OTA cascade pairs over stretches, one voice's pair or two voices' side by
// side: the input stages' arguments a retune segment at a time, then the
// four cascades' Newton steps in the lanes of one AVX2 vector (see
// FilterCircuitKernels.h).
#include "engine/filters/FilterCircuitKernels.h"

#include "engine/filters/CircuitLanes.h"
#include "engine/filters/CircuitQuadLanes.h"
#include "engine/filters/CircuitShaper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace tembra
{
bool FilterCircuitKernels::runsOtaPairs(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    return circuitQuadLanes::available && pairedCircuit(left, right) == PairedCircuit::otaCascade;
#else
    (void)left;
    (void)right;
    return false;
#endif
}

#if TEMBRA_CIRCUIT_LANES
// otaArguments' settings of one side (what its segment holds) into its lane.
void FilterCircuitKernels::otaHeldSettings(const FilterCircuitKernels& kernel, circuitQuadLanes::OtaHeldFour& held,
                                           size_t lane) noexcept
{
    const double p1 = kernel.circuitP1, p2 = kernel.circuitP2;
    const double r = kernel.resonanceCopy;
    const double bias = kernel.model == 7 ? 0.0 : (kernel.model == 8 ? 0.8 * (p1 - 0.5) : 0.09);
    held.k[lane] = kernel.model == 7 ? 4.06 * r : (kernel.model == 8 ? 4.12 * r : 4.35 * r);
    held.drive[lane] = kernel.model == 7 ? 0.55 + 12.0 * p2 : (kernel.model == 8 ? 1.45 : 1.3 + 2.0 * p2);
    held.bias[lane] = bias;
    held.H[lane] = bias != 0.0 ? circuit::shape(bias) : 0.0;
}

// otaArguments' inputs and gains on rows [from, to) of all four lanes at
// once, where every lane's kernel has one model (lanes 2 and 3 of a lone
// pair a copy of 0 and 1, their states not stored): the one-poles' gains
// (onePole's G) taken once, the states in lanes.
void FilterCircuitKernels::otaArgumentsFour(FilterCircuitKernels* const (&kernels)[4], size_t lanesUsed,
                                            const double (*rowsA)[2], const double (*rowsB)[2], size_t from,
                                            size_t to, circuitQuadLanes::OtaStepFour* in) noexcept
{
    circuitQuadLanes::OtaInputFour st;
    st.model = kernels[0]->model;
    for (size_t lane = 0; lane < 4; ++lane)
    {
        const FilterCircuitKernels& kernel = *kernels[lane % lanesUsed];
        const double p1 = kernel.circuitP1, p2 = kernel.circuitP2;
        st.gBody[lane] = kernel.gBody / (1.0 + kernel.gBody);
        st.gCoupling[lane] = kernel.gCoupling / (1.0 + kernel.gCoupling);
        st.lift[lane] = 0.9 * p1;
        st.gain[lane] = kernel.model == 7 || kernel.model == 8 ? kernel.g : 0.87 * kernel.g;
        st.attack[lane] = kernel.envelopeAttack;
        st.release[lane] = kernel.envelopeRelease;
        st.envelopeDepth[lane] = 3.0 * p2;
        st.plain[lane] = kernel.dcoHpf == 1 ? -1 : 0;
        st.lowCut[lane] = kernel.dcoHpf != 0 && kernel.dcoHpf != 1 ? -1 : 0;
        st.body[lane] = kernel.bodyState;
        st.coupling[lane] = kernel.couplingState;
        st.envelope[lane] = kernel.envelope;
    }
    circuitQuadLanes::runOtaInputFour(st, rowsA, rowsB, in, static_cast<int>(from), static_cast<int>(to));
    for (size_t lane = 0; lane < lanesUsed; ++lane)
    {
        FilterCircuitKernels& kernel = *kernels[lane];
        kernel.bodyState = st.body[lane];
        kernel.couplingState = st.coupling[lane];
        kernel.envelope = st.envelope[lane];
    }
}

void FilterCircuitKernels::otaPairRuns(FilterCircuitKernels* const (&kernels)[4], const float* const (&inputs)[4],
                                       float* const (&outputs)[4], const RunRetunes* const (&retunes)[2],
                                       int pairs, int n) noexcept
{
    constexpr int stretch = laneStretch;
    const int factor = kernels[0]->oversampling == 2 ? 2 : 1;
    const auto sets = static_cast<size_t>(pairs);
    const size_t lanesUsed = 2 * sets;
    // One pair runs in lanes 0 and 1, lanes 2 and 3 a copy of them.
    circuitQuadLanes::OtaCascadeFour cascades;
    bool oneModel = true;
    for (size_t lane = 0; lane < 4; ++lane)
    {
        const FilterCircuitKernels& kernel = *kernels[lane % lanesUsed];
        const double* m = otaStageMismatch(kernel.model);
        for (size_t i = 0; i < 4; ++i)
            cascades.mismatch[i][lane] = m[i];
        oneModel = oneModel && kernel.model == kernels[0]->model;
    }
    loadLaneStates(kernels, lanesUsed, cascades.s, cascades.last, cascades.beforeLast);
    LaneRetunes walk {retunes, sets};
    double rows[2][2 * stretch][2];
    circuitQuadLanes::OtaStepFour in[2 * stretch];
    circuitQuadLanes::OtaHeldFour held[stretch];
    int heldEnds[stretch];
    double y[2 * stretch][4];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min(stretch, n - start);
        const int steps = m * factor;
        for (size_t p = 0; p < sets; ++p)
            upsampleStretch(*kernels[2 * p], *kernels[2 * p + 1], inputs[2 * p], inputs[2 * p + 1], start, m, factor,
                            rows[p]);
        // Each sample's arguments, a run at a time over which neither pair
        // retunes (each pair's retunes made before its segment's samples):
        // nothing here waits on the cascades.
        int runs = 0;
        for (int j = 0; j < m; ++runs)
        {
            const int end = walk.heldRun(start, j, m);
            const auto from = static_cast<size_t>(j * factor), to = static_cast<size_t>(end * factor);
            for (size_t lane = 0; lane < 4; ++lane)
                otaHeldSettings(*kernels[lane % lanesUsed], held[runs], lane);
            heldEnds[runs] = static_cast<int>(to);
            if (oneModel)
                otaArgumentsFour(kernels, lanesUsed, rows[0], rows[sets - 1], from, to, in);
            else
            {
                // A mix of models, lane by lane.
                for (size_t lane = 0; lane < 4; ++lane)
                    for (size_t h = from; h < to; ++h)
                    {
                        if (lane >= lanesUsed)
                        {
                            in[h].x[lane] = in[h].x[lane - 2];
                            in[h].gain[lane] = in[h].gain[lane - 2];
                            continue;
                        }
                        const OtaArguments a = kernels[lane]->otaArguments(rows[lane / 2][h][lane % 2]);
                        in[h].x[lane] = a.input;
                        in[h].gain[lane] = a.gain;
                    }
            }
            j = end;
        }
        circuitQuadLanes::runOtaCascadeFour(cascades, in, held, heldEnds, y, steps);
        finishLaneStretch(kernels, y, rows, sets, start, m, factor, outputs);
    }
    // Segments that start at the run's end: their tunings for what follows.
    walk.finish();
    storeLaneStates(kernels, lanesUsed, cascades.s, cascades.last, cascades.beforeLast);
}
#endif

} // namespace tembra
