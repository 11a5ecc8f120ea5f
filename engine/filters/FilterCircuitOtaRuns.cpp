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
// otaArguments on rows [from, to) of one side into its lane of the steps:
// the model's branch and the one-poles' gains (onePole's G) taken once, the
// settings the segment holds with them, the states in locals.
void FilterCircuitKernels::otaArgumentsRun(FilterCircuitKernels& kernel, const double (*rows)[2], size_t side,
                                           size_t from, size_t to, circuitQuadLanes::OtaStepFour* in,
                                           size_t lane) noexcept
{
    const double p1 = kernel.circuitP1, p2 = kernel.circuitP2;
    const double r = kernel.resonanceCopy;
    auto hold = [&](double k, double drive, double bias) noexcept {
        const double H = bias != 0.0 ? circuit::shape(bias) : 0.0;
        for (size_t h = from; h < to; ++h)
        {
            in[h].k[lane] = k;
            in[h].drive[lane] = drive;
            in[h].bias[lane] = bias;
            in[h].H[lane] = H;
        }
    };
    if (kernel.model == 7)
    {
        const double gBody = kernel.gBody / (1.0 + kernel.gBody);
        const double gCoupling = kernel.gCoupling / (1.0 + kernel.gCoupling);
        double body = kernel.bodyState, coupling = kernel.couplingState;
        const int stage = kernel.dcoHpf;
        for (size_t h = from; h < to; ++h)
        {
            const double x = rows[h][side];
            const double v1 = gBody * (x - body);
            const double low1 = body + v1;
            body = low1 + v1;
            const double l = x + 0.9 * p1 * low1;
            const double v2 = gCoupling * (l - coupling);
            const double low2 = coupling + v2;
            coupling = low2 + v2;
            in[h].x[lane] = stage == 0 ? l + 0.75 * low2 : (stage == 1 ? l : l - low2);
            in[h].gain[lane] = kernel.g;
        }
        kernel.bodyState = body;
        kernel.couplingState = coupling;
        hold(4.06 * r, 0.55 + 12.0 * p2, 0.0);
        return;
    }
    if (kernel.model == 8)
    {
        double envelope = kernel.envelope;
        const double attack = kernel.envelopeAttack, release = kernel.envelopeRelease, g = kernel.g;
        for (size_t h = from; h < to; ++h)
        {
            const double x = rows[h][side];
            const double level = std::fabs(x);
            envelope += (level > envelope ? attack : release) * (level - envelope);
            in[h].x[lane] = x;
            in[h].gain[lane] = g / (1.0 + 3.0 * p2 * std::min(envelope, 2.0));
        }
        kernel.envelope = envelope;
        hold(4.12 * r, 1.45, 0.8 * (p1 - 0.5));
        return;
    }
    const double gCoupling = kernel.gCoupling / (1.0 + kernel.gCoupling);
    double coupling = kernel.couplingState;
    for (size_t h = from; h < to; ++h)
    {
        const double x = rows[h][side];
        const double v = gCoupling * (x - coupling);
        const double low = coupling + v;
        coupling = low + v;
        in[h].x[lane] = x - low;
        in[h].gain[lane] = 0.87 * kernel.g;
    }
    kernel.couplingState = coupling;
    hold(4.35 * r, 1.3 + 2.0 * p2, 0.09);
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
    for (size_t lane = 0; lane < 4; ++lane)
    {
        const double* m = otaStageMismatch(kernels[lane % lanesUsed]->model);
        for (size_t i = 0; i < 4; ++i)
            cascades.mismatch[i][lane] = m[i];
    }
    loadLaneStates(kernels, lanesUsed, cascades.s, cascades.last, cascades.beforeLast);
    int next[2] = {1, 1};
    auto retuneUpTo = [&](size_t p, int at) noexcept {
        const RunRetunes* r = retunes[p];
        if (r != nullptr)
            for (; next[p] < r->count && r->ends[next[p] - 1] <= at; ++next[p])
                r->retune(r->context, next[p]);
    };
    double rows[2][2 * stretch][2];
    circuitQuadLanes::OtaStepFour in[2 * stretch];
    double y[2 * stretch][4];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min(stretch, n - start);
        const int steps = m * factor;
        for (size_t p = 0; p < sets; ++p)
            upsampleStretch(*kernels[2 * p], *kernels[2 * p + 1], inputs[2 * p], inputs[2 * p + 1], start, m, factor,
                            rows[p]);
        // Each sample's arguments (its pair's retunes made before it), segment
        // by segment: nothing here waits on the cascades.
        for (size_t p = 0; p < sets; ++p)
            for (int j = 0; j < m;)
            {
                retuneUpTo(p, start + j);
                const RunRetunes* r = retunes[p];
                const int end = r != nullptr && next[p] < r->count ? std::clamp(r->ends[next[p] - 1] - start, j + 1, m)
                                                                   : m;
                for (size_t side = 0; side < 2; ++side)
                    otaArgumentsRun(*kernels[2 * p + side], rows[p], side, static_cast<size_t>(j * factor),
                                    static_cast<size_t>(end * factor), in, 2 * p + side);
                j = end;
            }
        if (sets == 1)
            for (size_t h = 0; h < static_cast<size_t>(steps); ++h)
                for (size_t lane = 2; lane < 4; ++lane)
                {
                    in[h].x[lane] = in[h].x[lane - 2];
                    in[h].gain[lane] = in[h].gain[lane - 2];
                    in[h].k[lane] = in[h].k[lane - 2];
                    in[h].drive[lane] = in[h].drive[lane - 2];
                    in[h].bias[lane] = in[h].bias[lane - 2];
                    in[h].H[lane] = in[h].H[lane - 2];
                }
        circuitQuadLanes::runOtaCascadeFour(cascades, in, y, steps);
        finishLaneStretch(kernels, y, rows, sets, start, m, factor, outputs);
    }
    // Segments that start at the run's end: their tunings for what follows.
    for (size_t p = 0; p < sets; ++p)
        retuneUpTo(p, std::numeric_limits<int>::max());
    storeLaneStates(kernels, lanesUsed, cascades.s, cascades.last, cascades.beforeLast);
}
#endif

} // namespace tembra
