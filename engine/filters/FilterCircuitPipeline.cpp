// The state-variable circuits' pipelined pair runs: each internal sample's
// first stage beside the one before's second stage in the four lanes of one
// AVX2 vector, one voice's pair or two voices' side by side, and the retuned
// run over a whole stretch (see FilterCircuitKernels.h).
#include "engine/filters/FilterCircuitKernels.h"

#include "engine/filters/CircuitLanes.h"
#include "engine/filters/CircuitQuadLanes.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace tembra
{
#if TEMBRA_CIRCUIT_LANES
// Each stretch of a pipelined pair: the inputs at the internal rate (and model
// 11's shaper before the circuit), then the first stage of each internal
// sample beside the second stage of the one before, then the second stage's
// outputs (model 11's shaper after it), the decimation and the DC blocker;
// every state steps in the order processPair steps it.
template <int Stretch>
struct FilterCircuitKernels::PipelineStretchOf
{
    static constexpr int stretch = Stretch;
    FilterCircuitKernels& left;
    FilterCircuitKernels& right;
    const bool prism;
    const double b;
    const double drive[2];
    const int factor;
    int steps = 0;
    double y[2 * static_cast<std::size_t>(Stretch)][2];
    circuitQuadLanes::StateVariableFour four;

    PipelineStretchOf(FilterCircuitKernels& l, FilterCircuitKernels& r) noexcept
        : left(l), right(r), prism(l.model == 11), b(prism ? 0.72 : 0.62),
          drive {prism ? 0.9 + 2.4 * static_cast<double>(l.circuitP1) : 1.65,
                 prism ? 0.9 + 2.4 * static_cast<double>(r.circuitP1) : 1.65},
          factor(l.oversampling == 2 ? 2 : 1)
    {
        four.straight = 1.0 - b;
        four.blend = b;
    }

    // Up to the first step in lanes: the stages' settings and states in the
    // lanes (stage 0 left and right, then stage 1) when there is one.
    void begin(const float* inputLeft, const float* inputRight, int start, int m) noexcept
    {
        steps = m * factor;
        upsampleStretch(left, right, inputLeft, inputRight, start, m, factor, y);
        if (prism)
            svfShaperRunPair(left, right, y, steps, false);
        svfStagePair(left, right, y[0], 0, b, drive, false);
        if (steps <= 1)
            return;
        FilterCircuitKernels* kernels[2] = {&left, &right};
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const size_t side = lane & 1, stage = lane >> 1;
            const FilterCircuitKernels& kernel = *kernels[side];
            const SvfStage& st = kernel.svfStages[stage];
            four.c[lane] = drive[side];
            four.E[lane] = 0.8 * drive[side];
            four.g[lane] = kernel.g;
            four.k[lane] = damping(kernel.resonanceCopy, stage);
            four.notch[lane] = kernel.mode == FilterMode::notch ? -1 : 0;
            four.bandPass[lane] = kernel.mode == FilterMode::bandPass ? -1 : 0;
            four.highPass[lane] = kernel.mode == FilterMode::highPass ? -1 : 0;
            four.s1[lane] = st.states[0];
            four.s2[lane] = st.states[1];
            four.lastP[lane] = st.previousSolution[0];
            four.lastQ[lane] = st.previousSolution[1];
            four.beforeP[lane] = st.solutionBeforeThat[0];
            four.beforeQ[lane] = st.solutionBeforeThat[1];
        }
    }
    // A stage's damping from the resonance, as svfStagePair works it out.
    static double damping(float resonance, std::size_t stage) noexcept
    {
        const double r = static_cast<double>(resonance);
        const double lowest = stage == 1 ? 0.24 : 0.045;
        const double kRaw = 2.0 - 1.955 * r * r;
        return lowest < kRaw ? kRaw : lowest;
    }
    // A stage's lanes (left, right) on a tuning: g and the resonance of each side.
    struct Tuning
    {
        double g[2];
        float resonance[2];
    };
    Tuning tuning() const noexcept { return {{left.g, right.g}, {left.resonanceCopy, right.resonanceCopy}}; }
    void tune(std::size_t stage, const Tuning& t) noexcept
    {
        for (std::size_t side = 0; side < 2; ++side)
        {
            four.g[2 * stage + side] = t.g[side];
            four.k[2 * stage + side] = damping(t.resonance[side], stage);
        }
    }
    void end(int start, int m, float* outLeft, float* outRight) noexcept
    {
        if (steps > 1)
        {
            FilterCircuitKernels* kernels[2] = {&left, &right};
            for (size_t lane = 0; lane < 4; ++lane)
            {
                SvfStage& st = kernels[lane & 1]->svfStages[lane >> 1];
                st.states = {four.s1[lane], four.s2[lane]};
                st.previousSolution = {four.lastP[lane], four.lastQ[lane]};
                st.solutionBeforeThat = {four.beforeP[lane], four.beforeQ[lane]};
            }
        }
        svfStagePair(left, right, y[steps - 1], 1, b, drive, true);
        if (prism)
            svfShaperRunPair(left, right, y, steps, true);
        finishStretch(left, right, y, start, m, factor, outLeft, outRight);
    }
};

// A retuned run's pipeline: a retune reaches the first stage's lanes at its
// segment's first internal sample and the second stage's one step later (the
// second stage runs a sample behind).
struct FilterCircuitKernels::RetunedPipe
{
    using Pipe = PipelineStretchOf<maxRetunedRun>;
    RetunedPipe(FilterCircuitKernels& left, FilterCircuitKernels& right, const RunRetunes& r) noexcept
        : pipe(left, right), retunes(r)
    {
    }
    Pipe pipe;
    const RunRetunes& retunes;
    int next = 1;
    bool secondDue = false;
    Pipe::Tuning taken {};
    // The retunes whose segments start at or before internal sample h.
    bool retuneUpTo(int h) noexcept
    {
        bool moved = false;
        while (next < retunes.count && retunes.ends[next - 1] * pipe.factor <= h)
        {
            retunes.retune(retunes.context, next++);
            moved = true;
        }
        return moved;
    }
    // The tunings due at internal sample h, then the first sample after h
    // at which another one is due (or the run's end).
    int tuneAt(int h) noexcept
    {
        if (secondDue)
        {
            pipe.tune(1, taken);
            secondDue = false;
        }
        if (retuneUpTo(h))
        {
            taken = pipe.tuning();
            pipe.tune(0, taken);
            secondDue = true;
        }
        if (secondDue)
            return h + 1;
        if (next < retunes.count)
            return std::min(std::max(h + 1, retunes.ends[next - 1] * pipe.factor), pipe.steps);
        return pipe.steps;
    }
};
#endif

void FilterCircuitKernels::processPairRunTwo(FilterCircuitKernels& aLeft, FilterCircuitKernels& aRight,
                                             const float* aInLeft, const float* aInRight, float* aOutLeft,
                                             float* aOutRight, FilterCircuitKernels& bLeft,
                                             FilterCircuitKernels& bRight, const float* bInLeft,
                                             const float* bInRight, float* bOutLeft, float* bOutRight,
                                             int n) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    if (n > 0 && runsDiodePair(aLeft, aRight) && pipelinesPairTwo(aLeft, aRight, bLeft, bRight))
    {
        // The two voices' four ladders side by side.
        FilterCircuitKernels* const kernels[4] = {&aLeft, &aRight, &bLeft, &bRight};
        const float* const inputs[4] = {aInLeft, aInRight, bInLeft, bInRight};
        float* const outputs[4] = {aOutLeft, aOutRight, bOutLeft, bOutRight};
        const RunRetunes* const none[2] = {nullptr, nullptr};
        diodePairRuns(kernels, inputs, outputs, none, 2, n);
        return;
    }
    if (n > 0 && runsOtaPairs(aLeft, aRight) && pipelinesPairTwo(aLeft, aRight, bLeft, bRight))
    {
        // The two voices' four cascades side by side.
        FilterCircuitKernels* const kernels[4] = {&aLeft, &aRight, &bLeft, &bRight};
        const float* const inputs[4] = {aInLeft, aInRight, bInLeft, bInRight};
        float* const outputs[4] = {aOutLeft, aOutRight, bOutLeft, bOutRight};
        const RunRetunes* const none[2] = {nullptr, nullptr};
        otaPairRuns(kernels, inputs, outputs, none, 2, n);
        return;
    }
    if (n > 0 && pipelinesPair(aLeft, aRight) && pipelinesPair(bLeft, bRight)
        && (aLeft.oversampling == 2) == (bLeft.oversampling == 2))
    {
        // Both pipelines stretch by stretch, the two voices' steps side by side.
        PipelineStretchOf<64> p(aLeft, aRight), q(bLeft, bRight);
        for (int start = 0; start < n; start += 64)
        {
            const int m = std::min(64, n - start);
            p.begin(aInLeft, aInRight, start, m);
            q.begin(bInLeft, bInRight, start, m);
            if (p.steps > 1)
                circuitQuadLanes::runStateVariableTwoFours(p.four, p.y, q.four, q.y, 1, p.steps);
            p.end(start, m, aOutLeft, aOutRight);
            q.end(start, m, bOutLeft, bOutRight);
        }
        return;
    }
#endif
    processPairRun(aLeft, aRight, aInLeft, aInRight, aOutLeft, aOutRight, n);
    processPairRun(bLeft, bRight, bInLeft, bInRight, bOutLeft, bOutRight, n);
}

void FilterCircuitKernels::processPairRunTwoRetuned(FilterCircuitKernels& aLeft, FilterCircuitKernels& aRight,
                                                    const float* aInLeft, const float* aInRight, float* aOutLeft,
                                                    float* aOutRight, const RunRetunes& aRetunes,
                                                    FilterCircuitKernels& bLeft, FilterCircuitKernels& bRight,
                                                    const float* bInLeft, const float* bInRight, float* bOutLeft,
                                                    float* bOutRight, const RunRetunes& bRetunes, int n) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    if (n > 0 && runsDiodePair(aLeft, aRight) && pipelinesPairTwo(aLeft, aRight, bLeft, bRight))
    {
        // The two voices' four ladders side by side, each pair's retunes made
        // before the samples of its segments.
        FilterCircuitKernels* const kernels[4] = {&aLeft, &aRight, &bLeft, &bRight};
        const float* const inputs[4] = {aInLeft, aInRight, bInLeft, bInRight};
        float* const outputs[4] = {aOutLeft, aOutRight, bOutLeft, bOutRight};
        const RunRetunes* const both[2] = {&aRetunes, &bRetunes};
        diodePairRuns(kernels, inputs, outputs, both, 2, n);
        return;
    }
    if (n > 0 && runsOtaPairs(aLeft, aRight) && pipelinesPairTwo(aLeft, aRight, bLeft, bRight))
    {
        // The two voices' four cascades side by side, each pair's retunes
        // made before the samples of its segments.
        FilterCircuitKernels* const kernels[4] = {&aLeft, &aRight, &bLeft, &bRight};
        const float* const inputs[4] = {aInLeft, aInRight, bInLeft, bInRight};
        float* const outputs[4] = {aOutLeft, aOutRight, bOutLeft, bOutRight};
        const RunRetunes* const both[2] = {&aRetunes, &bRetunes};
        otaPairRuns(kernels, inputs, outputs, both, 2, n);
        return;
    }
    if (n > 0 && n <= maxRetunedRun && pipelinesPairTwo(aLeft, aRight, bLeft, bRight))
    {
        // One pipeline over the run, the two voices' steps side by side.
        RetunedPipe p(aLeft, aRight, aRetunes), q(bLeft, bRight, bRetunes);
        (void)p.retuneUpTo(0);
        (void)q.retuneUpTo(0);
        p.pipe.begin(aInLeft, aInRight, 0, n);
        q.pipe.begin(bInLeft, bInRight, 0, n);
        for (int h = 1; h < p.pipe.steps;)
        {
            const int stop = std::min(p.tuneAt(h), q.tuneAt(h));
            circuitQuadLanes::runStateVariableTwoFours(p.pipe.four, p.pipe.y, q.pipe.four, q.pipe.y, h, stop);
            h = stop;
        }
        p.pipe.end(0, n, aOutLeft, aOutRight);
        q.pipe.end(0, n, bOutLeft, bOutRight);
        // Segments that start at the run's end: their tunings for what follows.
        (void)p.retuneUpTo(std::numeric_limits<int>::max() / 2);
        (void)q.retuneUpTo(std::numeric_limits<int>::max() / 2);
        return;
    }
#endif
    // Between any two starts of either: both pairs side by side.
    int ka = 1, kb = 1, start = 0;
    auto retuneUpTo = [](const RunRetunes& r, int& k, int at) noexcept {
        for (; k < r.count && r.ends[k - 1] <= at; ++k)
            r.retune(r.context, k);
    };
    for (;;)
    {
        retuneUpTo(aRetunes, ka, start);
        retuneUpTo(bRetunes, kb, start);
        if (start >= n)
            break;
        const int endA = ka < aRetunes.count ? aRetunes.ends[ka - 1] : n;
        const int endB = kb < bRetunes.count ? bRetunes.ends[kb - 1] : n;
        const int stop = std::min({endA, endB, n});
        processPairRunTwo(aLeft, aRight, aInLeft + start, aInRight + start, aOutLeft + start, aOutRight + start, bLeft,
                          bRight, bInLeft + start, bInRight + start, bOutLeft + start, bOutRight + start,
                          stop - start);
        start = stop;
    }
    retuneUpTo(aRetunes, ka, std::numeric_limits<int>::max());
    retuneUpTo(bRetunes, kb, std::numeric_limits<int>::max());
}

void FilterCircuitKernels::processPairRunRetuned(FilterCircuitKernels& left, FilterCircuitKernels& right,
                                                 const float* inputLeft, const float* inputRight, float* outLeft,
                                                 float* outRight, const RunRetunes& retunes, int n) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    if (n > 0 && runsDiodePair(left, right))
    {
        FilterCircuitKernels* const kernels[4] = {&left, &right, &left, &right};
        const float* const inputs[4] = {inputLeft, inputRight, inputLeft, inputRight};
        float* const outputs[4] = {outLeft, outRight, outLeft, outRight};
        const RunRetunes* const mine[2] = {&retunes, nullptr};
        diodePairRuns(kernels, inputs, outputs, mine, 1, n);
        return;
    }
    if (n > 0 && runsOtaPairs(left, right))
    {
        FilterCircuitKernels* const kernels[4] = {&left, &right, &left, &right};
        const float* const inputs[4] = {inputLeft, inputRight, inputLeft, inputRight};
        float* const outputs[4] = {outLeft, outRight, outLeft, outRight};
        const RunRetunes* const mine[2] = {&retunes, nullptr};
        otaPairRuns(kernels, inputs, outputs, mine, 1, n);
        return;
    }
    if (n > 0 && n <= maxRetunedRun && pipelinesPair(left, right))
    {
        RetunedPipe p(left, right, retunes);
        (void)p.retuneUpTo(0);
        p.pipe.begin(inputLeft, inputRight, 0, n);
        for (int h = 1; h < p.pipe.steps;)
        {
            const int stop = p.tuneAt(h);
            circuitQuadLanes::runStateVariableFour(p.pipe.four, p.pipe.y, h, stop);
            h = stop;
        }
        p.pipe.end(0, n, outLeft, outRight);
        (void)p.retuneUpTo(std::numeric_limits<int>::max() / 2);
        return;
    }
#endif
    // Segment by segment.
    int k = 1, start = 0;
    for (;;)
    {
        for (; k < retunes.count && retunes.ends[k - 1] <= start; ++k)
            retunes.retune(retunes.context, k);
        if (start >= n)
            break;
        const int stop = std::min(k < retunes.count ? retunes.ends[k - 1] : n, n);
        processPairRun(left, right, inputLeft + start, inputRight + start, outLeft + start, outRight + start,
                       stop - start);
        start = stop;
    }
    for (; k < retunes.count; ++k)
        retunes.retune(retunes.context, k);
}

bool FilterCircuitKernels::pipelinesPairTwo(const FilterCircuitKernels& aLeft, const FilterCircuitKernels& aRight,
                                            const FilterCircuitKernels& bLeft,
                                            const FilterCircuitKernels& bRight) noexcept
{
    if ((runsDiodePair(aLeft, aRight) && runsDiodePair(bLeft, bRight))
        || (runsOtaPairs(aLeft, aRight) && runsOtaPairs(bLeft, bRight)))
        return aLeft.oversampling == bLeft.oversampling;
    return pipelinesPair(aLeft, aRight) && pipelinesPair(bLeft, bRight)
           && (aLeft.oversampling == 2) == (bLeft.oversampling == 2);
}

void FilterCircuitKernels::processPairRun(FilterCircuitKernels& left, FilterCircuitKernels& right,
                                          const float* inputLeft, const float* inputRight, float* outLeft,
                                          float* outRight, int n) noexcept
{
#if TEMBRA_CIRCUIT_LANES
    const bool diodePair = n > 0 && runsDiodePair(left, right);
    if (diodePair || (n > 0 && runsOtaPairs(left, right)))
    {
        FilterCircuitKernels* const kernels[4] = {&left, &right, &left, &right};
        const float* const inputs[4] = {inputLeft, inputRight, inputLeft, inputRight};
        float* const outputs[4] = {outLeft, outRight, outLeft, outRight};
        const RunRetunes* const none[2] = {nullptr, nullptr};
        if (diodePair)
            diodePairRuns(kernels, inputs, outputs, none, 1, n);
        else
            otaPairRuns(kernels, inputs, outputs, none, 1, n);
        return;
    }
    if (n > 0 && !pipelinesPair(left, right) && pairedCircuit(left, right) == PairedCircuit::otaCascade)
    {
        otaPairRun(left, right, inputLeft, inputRight, outLeft, outRight, n);
        return;
    }
    if (pipelinesPair(left, right))
    {
        PipelineStretchOf<64> pipe(left, right);
        for (int start = 0; start < n; start += 64)
        {
            const int m = std::min(64, n - start);
            pipe.begin(inputLeft, inputRight, start, m);
            if (pipe.steps > 1)
                circuitQuadLanes::runStateVariableFour(pipe.four, pipe.y, 1, pipe.steps);
            pipe.end(start, m, outLeft, outRight);
        }
        return;
    }
#endif
    for (int j = 0; j < n; ++j)
        processPair(left, right, inputLeft[j], inputRight[j], outLeft[j], outRight[j]);
}
} // namespace tembra
