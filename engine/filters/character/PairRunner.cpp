// Character filter: stereo pairs, sample by sample and in blocks; a block
// hands over to the clean-route block runner once both sides settle.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/FilterFlush.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace tembra
{
// Model 0 through processClean, with no kernel in the way.
[[gnu::always_inline]] inline bool CharacterFilter::runsPlainClean() const noexcept
{
    // This is stricter than the route runModelZero takes. A kernel that is set but cannot render
    // the mode still falls through to the clean sections there, yet it keeps the filter off the
    // clean route here. A new alternative in runModelZero needs its switch added to this list, or
    // block processing would bypass it.
    return model == FilterModel::clean && !graphicEnabled && !zadedReverbEnabled && !zadedHighpassEnabled
           && vectorKernel == VectorFilterKernel::off && !steepSplitEnabled && !phaseBlendEnabled && !tappedCascadeEnabled
           && !spectrumBiquadEnabled;
}

[[gnu::always_inline]] inline bool CharacterFilter::usesSecondSection() const noexcept
{
    // In the other modes svfSecond may hold old state, which is why the comparison and the copy
    // below look at it only when this is true.
    return slope24 && (mode == FilterMode::lowPass || mode == FilterMode::highPass);
}

// Everything the plain clean step reads or writes is equal, bit for bit.
[[gnu::always_inline]] inline bool CharacterFilter::inLockstepWith(const CharacterFilter& o) const noexcept
{
    // Bits are compared and not values: +0 and -0 count as different, and a NaN matches an
    // identical NaN. Equal bits in every input to the step are what allow one side's result to
    // stand for both.
    auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    return mode == o.mode && slope24 == o.slope24 && resonanceCurve == o.resonanceCurve
           && switchPending == o.switchPending && hasOutput == o.hasOutput && same(contourGain, o.contourGain)
           && same(bypassMix, o.bypassMix) && same(bypassTarget, o.bypassTarget)
           && same(declickCoefficient, o.declickCoefficient) && same(declickOffset, o.declickOffset)
           && same(lastOutput, o.lastOutput) && same(driveCache, o.driveCache) && same(driveRoot, o.driveRoot)
           && std::memcmp(&svfMain, &o.svfMain, sizeof(StateVariableFilter)) == 0
           && (!usesSecondSection() || std::memcmp(&svfSecond, &o.svfSecond, sizeof(StateVariableFilter)) == 0);
}

[[gnu::always_inline]] inline void CharacterFilter::takeStepOf(const CharacterFilter& o) noexcept
{
    // Copies just what a step changes. Mode, slope, curve and coefficients outside the sections
    // are left out because inLockstepWith has already found them equal, so this may be called only
    // after that check succeeded before the step.
    std::memcpy(static_cast<void*>(&svfMain), &o.svfMain, sizeof(StateVariableFilter));
    if (usesSecondSection())
        std::memcpy(static_cast<void*>(&svfSecond), &o.svfSecond, sizeof(StateVariableFilter));
    driveCache = o.driveCache;
    driveRoot = o.driveRoot;
    bypassMix = o.bypassMix;
    switchPending = o.switchPending;
    declickOffset = o.declickOffset;
    lastOutput = o.lastOutput;
    hasOutput = o.hasOutput;
    // The copied fade, switch and declick fields can change whether this side counts as settled,
    // so the cached answer is renewed after them.
    refreshSettled();
}

void CharacterFilter::refreshRoute() noexcept
{
    // Leaves out the modes in which processClean hands its input straight back, since they never
    // run the sections.
    const bool svfMode = mode != FilterMode::vowelMorph && mode != FilterMode::combPositive
                         && mode != FilterMode::combNegative;
    cleanRoute = runsPlainClean() && svfMode;
    secondSection = usesSecondSection();
    refreshSettled();
}

// processSampleFull reaches a circuit kernel that steps in lanes beside
// another ("Palisade", "Contour", "Cinder", "Compass", "Prism", "State
// Variable" in a mode it filters): no bypass settled, no path in place of
// the model.
[[gnu::always_inline]] inline bool CharacterFilter::runsPairedCircuit() const noexcept
{
    // A bypass counts as settled only when the fade has arrived at 1 and no declick or pending
    // switch remains. While it is still fading, the circuit must keep running.
    const bool bypassed = bypassTarget == 1.0f && bypassMix == 1.0f && declickOffset == 0.0f && !switchPending;
    const int md = static_cast<int>(mode);
    // The range test relies on the order of the enumerators: a model inserted between palisade and
    // prism would be taken for a paired circuit. For the state-variable model, modes 5 to 8 are
    // excluded.
    const bool circuit = (model >= FilterModel::palisade && model <= FilterModel::prism)
                         || (model == FilterModel::stateVariable && (md < 5 || md > 8));
    return circuit && !bypassed && !zadedReverbEnabled && !graphicEnabled;
}

// processSampleFull runs "Voltage LP" (no path in place of the model).
[[gnu::always_inline]] inline bool CharacterFilter::runsPairedVoltageLowPass() const noexcept
{
    return model == FilterModel::voltageLowPass && !zadedReverbEnabled && !graphicEnabled;
}

// processSampleFull runs the plain "Ladder" (no circuit) or "OTA 12", no path
// in place of the model.
[[gnu::always_inline]] inline bool CharacterFilter::runsPlainLadderOrOta() const noexcept
{
    // The circuit switch matters only to the ladder model; "OTA 12" qualifies whatever its value.
    return ((model == FilterModel::ladder && !ladderCircuitEnabled) || model == FilterModel::ota12)
           && !zadedReverbEnabled && !graphicEnabled;
}

bool CharacterFilter::runsPlainComb() const noexcept
{
    return model == FilterModel::comb && !distCombEnabled && !spectrumComb.enabled && !zadedReverbEnabled
           && !graphicEnabled;
}

void CharacterFilter::processPairFull(CharacterFilter& left, CharacterFilter& right, float inputLeft,
                                      float inputRight, float drive, DriveStyle style, float& outLeft,
                                      float& outRight) noexcept
{
    if (left.runsPairedCircuit() && right.runsPairedCircuit())
    {
        // processSampleFull on each, the two kernels stepped together.
        const float xL = flush(inputLeft), xR = flush(inputRight);
        // A NaN or infinite drive is replaced by unity before it can reach the filter states.
        const float g = isFiniteValue(drive) ? drive : 1.0f;
        const float dL = left.applyDrive(xL, g, style);
        const float dR = right.applyDrive(xR, g, style);
        float yL, yR;
        FilterCircuitKernels::processPair(left.circuitKernels, right.circuitKernels, dL, dR, yL, yR);
        // The flushed but undriven input goes to the finishing step together with the kernel's
        // output, so xL has to be kept apart from dL.
        outLeft = left.finishSample(xL, yL);
        outRight = right.finishSample(xR, yR);
        return;
    }
    if (left.runsPairedVoltageLowPass() && right.runsPairedVoltageLowPass())
    {
        // processSampleFull on each, the two ladders stepped together.
        const float xL = flush(inputLeft), xR = flush(inputRight);
        const float g = isFiniteValue(drive) ? drive : 1.0f;
        float yL, yR;
        // These ladders apply the drive inside, so they get the flushed input and g, with no
        // applyDrive before them.
        PureAnalogFilter::processPair(left.pureAnalog, right.pureAnalog, xL, xR, g, yL, yR);
        outLeft = left.finishSample(xL, yL);
        outRight = right.finishSample(xR, yR);
        return;
    }
    // Must be decided before left is stepped, because the step changes the very state being
    // compared. Equal input bits, the plain clean path and equal state on both sides together
    // guarantee equal output.
    const bool lockstep = std::bit_cast<std::uint32_t>(inputLeft) == std::bit_cast<std::uint32_t>(inputRight)
                          && left.runsPlainClean() && right.runsPlainClean() && left.inLockstepWith(right);
    outLeft = left.processSample(inputLeft, drive, style);
    if (lockstep)
    {
        // The right side's step is replaced by a copy of the left's new state, which keeps the two
        // in lockstep for the next sample.
        right.takeStepOf(left);
        outRight = outLeft;
    }
    else
        outRight = right.processSample(inputRight, drive, style);
}

void CharacterFilter::processPairBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                       const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                       DriveStyle style) noexcept
{
    // With Mixed false the mix is ignored and the filtered samples are written as they are; the
    // 1.0f only fills the parameter.
    runPairBlock<false>(left, right, inputLeft, inputRight, outLeft, outRight, n, drive, style, 1.0f);
}

bool CharacterFilter::processPairBlockShared(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                             const float* inputRight, float* outLeft, float* outRight, int n,
                                             float drive, DriveStyle style) noexcept
{
    // Settled from the start: the clean route throughout (as runPairBlock).
    if (n > 0 && left.settledClean && right.settledClean)
        return runCleanBlock<false, true>(left, right, inputLeft, inputRight, outLeft, outRight, n, drive, style, 1.0f);
    runPairBlock<false>(left, right, inputLeft, inputRight, outLeft, outRight, n, drive, style, 1.0f);
    return false;
}

void CharacterFilter::processPairBlockMixed(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                            const float* inputRight, float* outLeft, float* outRight, int n,
                                            float drive, DriveStyle style, float mix) noexcept
{
    runPairBlock<true>(left, right, inputLeft, inputRight, outLeft, outRight, n, drive, style, mix);
}

bool CharacterFilter::pairsCircuitsTwo(const CharacterFilter& aLeft, const CharacterFilter& aRight,
                                       const CharacterFilter& bLeft, const CharacterFilter& bRight) noexcept
{
    // runPairBlock's circuit path on each pair, with kernels that pair.
    const CharacterFilter* all[] = { &aLeft, &aRight, &bLeft, &bRight };
    // The checks are made once for a whole block. A bypass target of 1 is refused because the fade
    // could settle midway, after which the circuit path would no longer be the right one.
    for (const CharacterFilter* f : all)
        if (!f->runsPairedCircuit() || f->bypassTarget == 1.0f || f->cleanRoute)
            return false;
    return FilterCircuitKernels::runsPairRun(aLeft.circuitKernels, aRight.circuitKernels)
           && FilterCircuitKernels::runsPairRun(bLeft.circuitKernels, bRight.circuitKernels)
           && FilterCircuitKernels::pipelinesPairTwo(aLeft.circuitKernels, aRight.circuitKernels, bLeft.circuitKernels,
                                                     bRight.circuitKernels);
}

bool CharacterFilter::pairsPlainTwo(const CharacterFilter& aLeft, const CharacterFilter& aRight,
                                    const CharacterFilter& bLeft, const CharacterFilter& bRight) noexcept
{
    // runPairBlock's plain ladder or OTA path on each pair, one model on all four.
    const CharacterFilter* all[] = { &aLeft, &aRight, &bLeft, &bRight };
    // All four are compared with the first filter's model, so the caller may pick the ladder or
    // the OTA run from any one of them.
    for (const CharacterFilter* f : all)
        if (f->model != aLeft.model || !f->runsPlainLadderOrOta() || f->cleanRoute)
            return false;
    return true;
}

void CharacterFilter::processPairBlockMixedTwo(const MixedPairRun& a, const MixedPairRun& b, int n) noexcept
{
    const bool circuits = n > 0 && pairsCircuitsTwo(*a.left, *a.right, *b.left, *b.right);
    // The plain test runs only when the circuit test has failed and there is something to process.
    // If neither holds, the pairs are run one after the other, each free to take its own path.
    if (!circuits && (n <= 0 || !pairsPlainTwo(*a.left, *a.right, *b.left, *b.right)))
    {
        runPairBlock<true>(*a.left, *a.right, a.inputLeft, a.inputRight, a.outLeft, a.outRight, n, a.drive, a.style,
                           a.mix);
        runPairBlock<true>(*b.left, *b.right, b.inputLeft, b.inputRight, b.outLeft, b.outRight, n, b.drive, b.style,
                           b.mix);
        return;
    }
    // runPairBlock's circuit (plain) path on both, stretch by stretch: each
    // pair's drives, both kernels' stretches side by side (all four filters in
    // lanes), each pair's finishing steps.
    constexpr int stretch = 64;
    // Holds one pair's working buffers for a stretch. It refers to the caller's run without
    // copying it, so the run must outlive it.
    struct Side
    {
        Side(const MixedPairRun& run, float gain) noexcept : r(run), g(gain) {}
        const MixedPairRun& r;
        float g;
        float xL[stretch], xR[stretch], dL[stretch], dR[stretch], yL[stretch], yR[stretch]; // written before read
        void drive(int start, int m) noexcept
        {
            for (int j = 0; j < m; ++j)
            {
                // The flushed input is kept for finishRun, while driveRun below works from the
                // caller's samples.
                xL[j] = flush(r.inputLeft[start + j]);
                xR[j] = flush(r.inputRight[start + j]);
            }
            r.left->driveRun(r.inputLeft + start, dL, m, g, r.style);
            r.right->driveRun(r.inputRight + start, dR, m, g, r.style);
        }
        void finish(int start, int m) noexcept
        {
            // Finishes in place: yL is both the source and the destination, so from here on it
            // holds the finished wet signal.
            r.left->finishRun(xL, yL, yL, m);
            r.right->finishRun(xR, yR, yR, m);
            for (int j = 0; j < m; ++j)
            {
                // Both dry samples are read before either output is written, so an output may
                // share memory with either input of the pair at the same position.
                const float inL = r.inputLeft[start + j], inR = r.inputRight[start + j];
                r.outLeft[start + j] = dryWet(inL, yL[j], r.mix);
                r.outRight[start + j] = dryWet(inR, yR[j], r.mix);
            }
        }
    };
    Side sa(a, isFiniteValue(a.drive) ? a.drive : 1.0f);
    Side sb(b, isFiniteValue(b.drive) ? b.drive : 1.0f);
    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min(stretch, n - start);
        // Both pairs are driven before the kernels run, because the joint step needs all four
        // driven inputs. For n = 100 the stretches are 64 and 36 samples.
        sa.drive(start, m);
        sb.drive(start, m);
        if (circuits)
            FilterCircuitKernels::processPairRunTwo(a.left->circuitKernels, a.right->circuitKernels, sa.dL, sa.dR,
                                                    sa.yL, sa.yR, b.left->circuitKernels, b.right->circuitKernels,
                                                    sb.dL, sb.dR, sb.yL, sb.yR, m);
        else
        {
            // The order of filters, inputs and outputs must match, as the index is the lane number
            // in the joint run.
            CharacterFilter* const f[4] = { a.left, a.right, b.left, b.right };
            const float* const d[4] = { sa.dL, sa.dR, sb.dL, sb.dR };
            float* const y[4] = { sa.yL, sa.yR, sb.yL, sb.yR };
            if (a.left->model == FilterModel::ladder)
                processLadderFour(f, d, y, m);
            else
                processOtaFour(f, d, y, m);
        }
        sa.finish(start, m);
        sb.finish(start, m);
    }
}

// A retuned run's circuit path: the pair's drives segment by segment, then
// (after the kernels' run with its retunes) its finishing steps segment by
// segment (the retunes touch neither).
struct CharacterFilter::RetunedSide
{
    // The buffers below are sized by this limit, so drive and finish must not be given a longer n;
    // the callers test it first.
    static constexpr int most = FilterCircuitKernels::maxRetunedRun;
    explicit RetunedSide(const RetunedPairRun& run) noexcept : r(run) {}
    const RetunedPairRun& r;
    float xL[most], xR[most], dL[most], dR[most], yL[most], yR[most]; // written before read
    // Segment k's stretch [start, end) of n, segment by segment.
    int segmentEnd(int k, int n) const noexcept
    {
        // The last segment has no entry in ends and reaches to n, and earlier ends are cut off at
        // n. With three segments, ends of 10 and 20 and n = 16, the results are 10, 16 and 16.
        return k + 1 < r.retunes.count ? std::min(r.retunes.ends[k], n) : n;
    }
    void drive(int n) noexcept
    {
        for (int k = 0, start = 0, end = 0; start < n; ++k, start = end)
        {
            // The max turns a repeated or backward end into an empty segment. With ends of 10 and
            // 10, segment 1 covers nothing and segment 2 starts at 10. The loop cannot pass the
            // last segment, whose end is n.
            end = std::max(start, segmentEnd(k, n));
            const float g = isFiniteValue(r.drives[k]) ? r.drives[k] : 1.0f;
            for (int j = start; j < end; ++j)
            {
                xL[j] = flush(r.inputLeft[j]);
                xR[j] = flush(r.inputRight[j]);
            }
            r.left->driveRun(r.inputLeft + start, dL + start, end - start, g, r.style);
            r.right->driveRun(r.inputRight + start, dR + start, end - start, g, r.style);
        }
    }
    void finish(int n) noexcept
    {
        // Walks the same segments as drive, so each sample is mixed with the value of the segment
        // it was driven in.
        for (int k = 0, start = 0, end = 0; start < n; ++k, start = end)
        {
            end = std::max(start, segmentEnd(k, n));
            const float mix = r.mixes[k];
            r.left->finishRun(xL + start, yL + start, yL + start, end - start);
            r.right->finishRun(xR + start, yR + start, yR + start, end - start);
            for (int j = start; j < end; ++j)
            {
                const float inL = r.inputLeft[j], inR = r.inputRight[j];
                r.outLeft[j] = dryWet(inL, yL[j], mix);
                r.outRight[j] = dryWet(inR, yR[j], mix);
            }
        }
    }
};

void CharacterFilter::processPairBlockMixedRetuned(const RetunedPairRun& r, int n) noexcept
{
    const int count = r.retunes.count;
    // The joint path needs a run that fits the buffers, at least one segment, and circuits that
    // can be pipelined. The pair is passed twice because pairsCircuitsTwo takes two pairs.
    if (n <= 0 || n > FilterCircuitKernels::maxRetunedRun || count < 1
        || !pairsCircuitsTwo(*r.left, *r.right, *r.left, *r.right))
    {
        // k is the next segment to begin, so the current one is k - 1. Segment 0 gets no retune
        // call and uses the tuning the filters already have.
        int k = 1, start = 0;
        for (;;)
        {
            // A loop and not a single test, because several segments may begin at one sample. With
            // ends of 10 and 10, both retunes run at sample 10 and the following block uses
            // drives[2].
            for (; k < count && r.retunes.ends[k - 1] <= start; ++k)
                r.retunes.retune(r.retunes.context, k);
            if (start >= n)
                break;
            // After the loop above the next end lies beyond start, so each block has at least one
            // sample and the walk always advances.
            const int stop = std::min(k < count ? r.retunes.ends[k - 1] : n, n);
            processPairBlockMixed(*r.left, *r.right, r.inputLeft + start, r.inputRight + start, r.outLeft + start,
                                  r.outRight + start, stop - start, r.drives[k - 1], r.style, r.mixes[k - 1]);
            start = stop;
        }
        // Segments that begin after the last processed sample still have their retunes called, in
        // order. The filters thus leave with the final tuning even when n is zero or cuts the list
        // short.
        for (; k < count; ++k)
            r.retunes.retune(r.retunes.context, k);
        return;
    }
    RetunedSide side(r);
    // Driving the entire run first is possible because the drives come from the segment table; the
    // kernels then apply the retunes themselves at the segment ends.
    side.drive(n);
    FilterCircuitKernels::processPairRunRetuned(r.left->circuitKernels, r.right->circuitKernels, side.dL, side.dR,
                                                side.yL, side.yR, r.retunes, n);
    side.finish(n);
}

void CharacterFilter::processPairBlockMixedTwoRetuned(const RetunedPairRun& a, const RetunedPairRun& b, int n) noexcept
{
    constexpr int most = FilterCircuitKernels::maxRetunedRun;
    const int aCount = a.retunes.count, bCount = b.retunes.count;
    if (n <= 0 || n > most || aCount < 1 || bCount < 1 || !pairsCircuitsTwo(*a.left, *a.right, *b.left, *b.right))
    {
        // Between any two segment starts of either, each pair's retunes in turn.
        int ka = 1, kb = 1, start = 0;
        // Calls every outstanding retune due by sample at and moves k past it, so no retune is
        // repeated when the other pair's boundary brings the loop round again.
        auto retuneUpTo = [](const RetunedPairRun& r, int& k, int at) noexcept {
            for (; k < r.retunes.count && r.retunes.ends[k - 1] <= at; ++k)
                r.retunes.retune(r.retunes.context, k);
        };
        for (;;)
        {
            retuneUpTo(a, ka, start);
            retuneUpTo(b, kb, start);
            if (start >= n)
                break;
            const int endA = ka < aCount ? a.retunes.ends[ka - 1] : n;
            const int endB = kb < bCount ? b.retunes.ends[kb - 1] : n;
            // The block ends at whichever boundary comes first. If a changes at 16, b at 24 and n
            // is 32, the blocks are 0 to 16, 16 to 24 and 24 to 32, and only the pair that reached
            // its end is retuned.
            const int stop = std::min({ endA, endB, n });
            // Builds a view of one pair from the current start, with the drive and mix of its
            // segment k - 1. The buffers are only pointed to, so each block writes straight into
            // the caller's output.
            const auto from = [start](const RetunedPairRun& r, int k) {
                return MixedPairRun { r.left,           r.right,          r.inputLeft + start,
                                      r.inputRight + start, r.outLeft + start, r.outRight + start,
                                      r.drives[k - 1],  r.style,          r.mixes[k - 1] };
            };
            processPairBlockMixedTwo(from(a, ka), from(b, kb), stop - start);
            start = stop;
        }
        // The largest int as the limit makes every remaining retune due, including those whose
        // segments begin beyond n.
        retuneUpTo(a, ka, std::numeric_limits<int>::max());
        retuneUpTo(b, kb, std::numeric_limits<int>::max());
        return;
    }
    // processPairBlockMixedTwo's circuit path over all n (see RetunedSide).
    RetunedSide sa(a), sb(b);
    sa.drive(n);
    sb.drive(n);
    FilterCircuitKernels::processPairRunTwoRetuned(a.left->circuitKernels, a.right->circuitKernels, sa.dL, sa.dR,
                                                   sa.yL, sa.yR, a.retunes, b.left->circuitKernels,
                                                   b.right->circuitKernels, sb.dL, sb.dR, sb.yL, sb.yR, b.retunes, n);
    sa.finish(n);
    sb.finish(n);
}

template <bool Mixed>
void CharacterFilter::runPairBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                   const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                   DriveStyle style, float mix) noexcept
{
    // Shared by all the paths below, so the mixed and unmixed forms differ only in how the final
    // sample is written. The dry part is the caller's sample, not the flushed one.
    auto put = [mix](float x, float y) { return Mixed ? dryWet(x, y, mix) : y; };
    // A settled bypass of the clean route: the filters run on underneath (their
    // states step as the clean route's would), the output is the flushed input.
    if (left.settledCleanBypass() && right.settledCleanBypass() && n > 0)
    {
        // Saved before anything is written, since an output buffer may be the input buffer itself.
        const float lastL = flush(inputLeft[n - 1]), lastR = flush(inputRight[n - 1]);
        constexpr int stretch = 64;
        // Receives the filtered signal and is then thrown away; the call is made only so that the
        // states keep moving and are current when the bypass ends.
        float wetL[stretch], wetR[stretch];
        for (int start = 0; start < n; start += stretch)
            runCleanBlock<false>(left, right, inputLeft + start, inputRight + start, wetL, wetR,
                                 std::min(stretch, n - start), drive, style, 1.0f);
        for (int j = 0; j < n; ++j)
            outLeft[j] = put(inputLeft[j], flushLanes(inputLeft[j]));
        for (int j = 0; j < n; ++j)
            outRight[j] = put(inputRight[j], flushLanes(inputRight[j]));
        // Set after the clean runs, which work on the filtered signal. The last output must be
        // what was really heard, here the flushed input.
        left.lastOutput = lastL;
        right.lastOutput = lastR;
        left.hasOutput = right.hasOutput = true;
        return;
    }
    // Two filters stepped together over stretches of 64: the flushed inputs
    // (driven by each filter's own drive when `driven`), the models' run, then
    // each filter's finishing step, as processPairFull steps them.
    const auto runStretches = [&](auto drivenTag, auto&& run) {
        // The choice is made at compile time, so the undriven form contains no call to driveRun
        // and leaves dL and dR untouched.
        constexpr bool driven = decltype(drivenTag)::value;
        constexpr int stretch = 64;
        const float g = isFiniteValue(drive) ? drive : 1.0f;
        float xL[stretch], xR[stretch], dL[stretch], dR[stretch], yL[stretch], yR[stretch];
        for (int start = 0; start < n; start += stretch)
        {
            const int m = std::min(stretch, n - start);
            for (int j = 0; j < m; ++j)
            {
                xL[j] = flush(inputLeft[start + j]);
                xR[j] = flush(inputRight[start + j]);
            }
            if constexpr (driven)
            {
                left.driveRun(inputLeft + start, dL, m, g, style);
                right.driveRun(inputRight + start, dR, m, g, style);
            }
            // g is handed over in both forms, but only a model that applies the drive itself
            // should use it; otherwise the drive would count twice.
            run(driven ? dL : xL, driven ? dR : xR, g, yL, yR, m);
            left.finishRun(xL, yL, yL, m);
            right.finishRun(xR, yR, yR, m);
            for (int j = 0; j < m; ++j)
            {
                outLeft[start + j] = put(inputLeft[start + j], yL[j]);
                outRight[start + j] = put(inputRight[start + j], yR[j]);
            }
        }
    };
    // Two circuits whose kernels run over stretches
    // (FilterCircuitKernels::runsPairRun) and that cannot reach a settled
    // bypass within the block (processPairFull's circuit path throughout).
    if (n > 0 && left.runsPairedCircuit() && right.runsPairedCircuit() && left.bypassTarget != 1.0f
        && right.bypassTarget != 1.0f && !left.cleanRoute && !right.cleanRoute
        && FilterCircuitKernels::runsPairRun(left.circuitKernels, right.circuitKernels))
    {
        // The unnamed float is the drive, ignored because dL and dR already contain it.
        runStretches(std::true_type {}, [&](const float* dL, const float* dR, float, float* yL, float* yR, int m) {
            FilterCircuitKernels::processPairRun(left.circuitKernels, right.circuitKernels, dL, dR, yL, yR, m);
        });
        return;
    }
    // Two "Voltage LP" ladders (processPairFull's ladder path throughout): the
    // ladders take the drive themselves.
    if (n > 0 && left.runsPairedVoltageLowPass() && right.runsPairedVoltageLowPass() && !left.cleanRoute
        && !right.cleanRoute)
    {
        // The false tag passes the flushed inputs through undriven, and g reaches the ladders as
        // their own drive.
        runStretches(std::false_type {}, [&](const float* xL, const float* xR, float g, float* yL, float* yR, int m) {
            PureAnalogFilter::processPairRun(left.pureAnalog, right.pureAnalog, xL, xR, g, yL, yR, m);
        });
        return;
    }
    // Two plain ladders or two "OTA 12" pairs (processPairFull's sample path
    // throughout, which never settles on the clean route).
    if (n > 0 && left.model == right.model && left.runsPlainLadderOrOta() && right.runsPlainLadderOrOta()
        && !left.cleanRoute && !right.cleanRoute)
    {
        // One model test covers both sides, as the condition above requires the two models to be
        // equal.
        const bool ladder = left.model == FilterModel::ladder;
        runStretches(std::true_type {}, [&](const float* dL, const float* dR, float, float* yL, float* yR, int m) {
            if (ladder)
                processLadderPairRun(left, right, dL, dR, yL, yR, m);
            else
                processOtaPairRun(left, right, dL, dR, yL, yR, m);
        });
        return;
    }
    // Two combs (processPairFull's sample path throughout, as for the ladders).
    if (n > 0 && left.runsPlainComb() && right.runsPlainComb() && !left.cleanRoute && !right.cleanRoute)
    {
        runStretches(std::true_type {}, [&](const float* dL, const float* dR, float, float* yL, float* yR, int m) {
            // The two combs run one after the other over the stretch and not in lanes; neither
            // call is given anything of the other side.
            left.processCombRun(dL, yL, m);
            right.processCombRun(dR, yR, m);
        });
        return;
    }
    // Sample by sample until both settle on the clean route (a fade or declick
    // under way, another model or a switch); once settled they stay so.
    int i = 0;
    // The test comes before each sample, so the switch happens at the first one where both sides
    // are settled. If that is sample 20 of 64, 20 go through processPair and the other 44 through
    // the block runner.
    for (; i < n && !(left.settledClean && right.settledClean); ++i)
    {
        const float xL = inputLeft[i], xR = inputRight[i];
        float yL = 0.0f, yR = 0.0f;
        processPair(left, right, xL, xR, drive, style, yL, yR);
        outLeft[i] = put(xL, yL);
        outRight[i] = put(xR, yR);
    }
    // Skipped when the loop used up the whole block, and also for n of zero or less, so the clean
    // runner is given at least one sample.
    if (i < n)
        runCleanBlock<Mixed>(left, right, inputLeft + i, inputRight + i, outLeft + i, outRight + i, n - i, drive,
                             style, mix);
}
} // namespace tembra
