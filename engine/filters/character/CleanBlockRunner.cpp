// Character filter: the clean route over a block, both channels of a pair.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/StateVariableFilterRuns.h"
#include "engine/filters/character/DriveLanes.h"
#include "engine/filters/character/TanhQuadLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace tembra
{
using namespace characterDrive;

namespace
{
// Loads the tuning of the segment that holds sample `at` of a run of tunings
// (unless the filter holds it) and returns the samples left in that segment.
[[gnu::always_inline]] inline int followTuning(CharacterFilter& filter, CleanTuningRun& run, int at) noexcept
{
    int s = std::max(run.loaded, 0);
    while (s + 1 < run.segments && run.ends[s] <= at)
        ++s;
    if (s != run.loaded)
    {
        filter.useCleanTuning(run.tunings[static_cast<std::ptrdiff_t>(s) * run.stride]);
        run.loaded = s;
    }
    return s + 1 < run.segments ? run.ends[s] - at : std::numeric_limits<int>::max();
}

// The bits that differ between two tunings, in what lockstep steps read of
// them (the second section's coefficients and the contour's gain when used).
std::uint32_t tuningDifference(const CleanTuning& l, const CleanTuning& r, bool second, bool contour) noexcept
{
    using Bits = std::array<std::uint32_t, 4>;
    auto differ = [](const StateVariableFilter::StepCoefficients& a, const StateVariableFilter::StepCoefficients& b) {
        const Bits x = std::bit_cast<Bits>(a), y = std::bit_cast<Bits>(b);
        return (x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3]);
    };
    std::uint32_t d = differ(l.main, r.main);
    if (second)
        d |= differ(l.second, r.second);
    if (contour)
        d |= std::bit_cast<std::uint32_t>(l.contourGain) ^ std::bit_cast<std::uint32_t>(r.contourGain);
    return d;
}

// A lockstep stretch [at, at + m) of a run of tunings that meets segment
// ends may run across them while both sides hold alike tunings in every
// segment it meets: the switches' samples and coefficients, and each
// segment's tuning (the loaded one first), are written out. 0 when it may not.
int switchesAcross(const CleanTuningRun& runL, const CleanTuningRun& runR, int at, int m, bool second, bool contour,
                   int* switchAt, StateVariableFilter::StepCoefficients* main, const CleanTuning** tunings) noexcept
{
    auto tuning = [](const CleanTuningRun& run, int s) -> const CleanTuning& {
        return run.tunings[static_cast<std::ptrdiff_t>(s) * run.stride];
    };
    tunings[0] = &tuning(runL, runL.loaded);
    int count = 0;
    for (int s = runL.loaded + 1; s < runL.segments && runL.ends[s - 1] < at + m; ++s)
    {
        const CleanTuning& l = tuning(runL, s);
        if (!(runL.sidesAlike && runR.sidesAlike) && tuningDifference(l, tuning(runR, s), second, contour) != 0u)
            return 0;
        const int sample = runL.ends[s - 1] - at;
        if (count > 0 && switchAt[count - 1] == sample)
            --count; // an empty segment: the next one takes over at the same sample
        switchAt[count] = sample;
        main[count] = l.main;
        tunings[++count] = &l;
    }
    return count;
}
} // namespace

// processPair's clean-route step over a block, stretch by stretch: the drive
// curve first (independent samples, vectorised; an input equal on both sides
// driven once), then the state-variable sections, both channels together (or
// the left one alone in lockstep), then the outputs (mixed with the inputs
// when asked). Over 16 samples or more the plain tanh drive is made inside
// the first section's run (of the left channel alone in lockstep, of both
// otherwise), a group ahead of its steps: the recurrence waits on the latency
// of each step, and the drive runs in its shadow. Shared: the right
// output stays unwritten while both sides run in lockstep (true returned
// when it stayed so throughout). Filters that follow runs of tunings take
// each segment's tuning at its start: a stretch stops at a segment's end
// unless both sides run it in lockstep on the fed run, which switches the
// coefficients there.
template <bool Mixed, bool Shared>
bool CharacterFilter::runCleanBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                    const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                    DriveStyle style, float mix) noexcept
{
    constexpr int stretch = 64;
    const bool driven = static_cast<std::uint32_t>(style) <= 3u;
    const float g0 = finiteDrive(drive);
    const float g = g0 >= 1.0f ? (g0 < 32.0f ? g0 : 32.0f) : 1.0f;
    if (driven)
    {
        (void)left.applyDrive(0.0f, g, style); // brings the drive caches up to date
        (void)right.applyDrive(0.0f, g, style);
    }
    const float root = left.driveRoot;
    // Driven inputs (flushed), the first section's output when a second
    // follows, and the filter outputs.
    float dL[stretch], dR[stretch], tL[stretch], tR[stretch], wL[stretch], wR[stretch];
    float lastL = 0.0f, lastR = 0.0f;
    bool rightUnwritten = Shared;
    // A run of tunings: the stretches stop where a segment ends.
    CleanTuningRun* const runL = left.tuningRun;
    CleanTuningRun* const runR = right.tuningRun;
    const bool scheduled = runL != nullptr && runR != nullptr && runL->segments > 0 && runR->segments > 0;
    // A lockstep stretch on the fed run goes on across segment ends, the
    // sections switching coefficients where they meet them; others stop there.
    std::array<int, stretch> switchAt;
    std::array<StateVariableFilter::StepCoefficients, stretch> switchMain;
    std::array<const CleanTuning*, stretch + 1> segmentTunings;
    // The stretches, with a run of tunings or without one (each its own loop).
    auto stretches = [&](auto scheduledRun) __attribute__((always_inline)) {
        constexpr bool Scheduled = decltype(scheduledRun)::value;
        int m = 0;
        for (int start = 0; start < n; start += m)
        {
            m = std::min(stretch, n - start);
            const float* xL = inputLeft + start;
            const float* xR = inputRight + start;
            std::uint32_t differ = 0;
            for (int j = 0; j < m; ++j)
                differ |= std::bit_cast<std::uint32_t>(xL[j]) ^ std::bit_cast<std::uint32_t>(xR[j]);
            // (Over a stretch cut short below: equal inputs may be taken for
            // unequal ones, and the pair then steps as lockstep would.)
            const bool sameInput = differ == 0;
            int switches = 0;
            const int at = Scheduled ? runL->done + start : 0;
            if constexpr (Scheduled)
            {
                const int segment = std::min(followTuning(left, *runL, at), followTuning(right, *runR, at));
                if (segment < m)
                {
                    if (sameInput && style == DriveStyle::tanh && m >= 16 && left.cleanStepsLike(right))
                        switches = switchesAcross(*runL, *runR, at, m, left.secondSection, left.resonanceCurve,
                                                  switchAt.data(), switchMain.data(), segmentTunings.data());
                    if (switches == 0)
                        m = segment;
                }
            }
            // The segments of a stretch that runs across their ends: f(from, to, tuning) for each.
            auto forEachSegment = [&](auto&& f) {
                for (int i = 0, from = 0; i <= switches; ++i)
                {
                    const int to = i < switches ? switchAt[static_cast<std::size_t>(i)] : m;
                    f(from, to, *segmentTunings[static_cast<std::size_t>(i)]);
                    from = to;
                }
            };
            float* yL = outLeft + start;
            float* yR = outRight + start;
            // Unmixed, the sections write the outputs themselves (reading back a
            // run right after its scalar stores would stall).
            float* outL = Mixed ? wL : yL;
            float* outR = Mixed ? wR : yR;
            if (sameInput && left.cleanStepsLike(right))
            {
                // Lockstep: the right channel's step is the left one's.
                float* copy = !Mixed && !left.resonanceCurve && !rightUnwritten ? yR : nullptr;
                float* first = left.secondSection ? tL : outL;
                float* firstCopy = left.secondSection ? nullptr : copy;
                if (style == DriveStyle::tanh && m >= 16) // (a short run gains too little for the set-up)
                {
                    const StateVariableFilter::StepSwitches mainSwitches { switchAt.data(), switchMain.data(), switches };
                    withDivide(root, [&](auto divide) {
                        StateVariableFilter::processFedBlock(left.svfMain,
                                                             TanhFeed<decltype(divide)::value> { xL, g, root }, dL, first,
                                                             m, firstCopy, switches > 0 ? &mainSwitches : nullptr);
                    });
                }
                else
                {
                    driveBlock(xL, dL, m, g, root, style);
                    StateVariableFilter::processFlushedBlock(left.svfMain, dL, first, m, firstCopy);
                }
                if (left.secondSection)
                {
                    if (switches == 0)
                        StateVariableFilter::processFlushedBlock(left.svfSecond, tL, outL, m, copy);
                    else
                        forEachSegment([&](int from, int to, const CleanTuning& t) {
                            left.svfSecond.useStepCoefficients(t.second);
                            StateVariableFilter::processFlushedBlock(left.svfSecond, tL + from, outL + from, to - from,
                                                                     copy != nullptr ? copy + from : nullptr);
                        });
                    right.svfSecond.takeStateOf(left.svfSecond);
                }
                right.svfMain.takeStateOf(left.svfMain);
                if (left.resonanceCurve)
                {
                    if (switches == 0)
                        for (int j = 0; j < m; ++j)
                            outL[j] = left.contourOutput(outL[j]);
                    else
                        forEachSegment([&](int from, int to, const CleanTuning& t) {
                            left.contourGain = t.contourGain;
                            for (int j = from; j < to; ++j)
                                outL[j] = left.contourOutput(outL[j]);
                        });
                    if (!Mixed && !rightUnwritten)
                        std::memcpy(yR, yL, static_cast<size_t>(m) * sizeof(float));
                }
                if (switches > 0)
                {
                    // Both sides hold the tuning of the stretch's last segment.
                    followTuning(left, *runL, at + m - 1);
                    followTuning(right, *runR, at + m - 1);
                }
                // Equal inputs and outputs: the right channel's values are the left one's.
                if (Mixed)
                    for (int j = 0; j < m; ++j)
                    {
                        const float y = dryWet(xL[j], wL[j], mix);
                        yL[j] = y;
                        yR[j] = y;
                    }
                lastL = lastR = outL[m - 1];
                continue;
            }
            if (Shared && rightUnwritten)
            {
                // The sides part: the right output so far is the left one.
                std::memcpy(outRight, outLeft, static_cast<size_t>(start) * sizeof(float));
                rightUnwritten = false;
            }
            const bool bothSecond = left.secondSection && right.secondSection;
            if (style == DriveStyle::tanh && m >= 16)
            {
                // The drive inside the sections' run, as in lockstep.
                withDivide(root, [&](auto divide) {
                    constexpr bool Divide = decltype(divide)::value;
                    StateVariableFilter::processFedPair(
                        left.svfMain, right.svfMain, PairTanhFeed<Divide> { { xL, g, root }, { xR, g, root }, sameInput },
                        dL, dR, bothSecond ? tL : outL, bothSecond ? tR : outR, m);
                });
            }
            else
            {
                driveBlock(xL, dL, m, g, root, style);
                if (sameInput)
                    std::memcpy(dR, dL, static_cast<size_t>(m) * sizeof(float));
                else
                    driveBlock(xR, dR, m, g, root, style);
                StateVariableFilter::processFlushedPair(left.svfMain, right.svfMain, dL, dR, bothSecond ? tL : outL,
                                                        bothSecond ? tR : outR, m);
            }
            if (bothSecond)
            {
                StateVariableFilter::processFlushedPair(left.svfSecond, right.svfSecond, tL, tR, outL, outR, m);
            }
            else
            {
                if (left.secondSection)
                    for (int j = 0; j < m; ++j)
                        outL[j] = left.svfSecond.processSample(outL[j]);
                if (right.secondSection)
                    for (int j = 0; j < m; ++j)
                        outR[j] = right.svfSecond.processSample(outR[j]);
            }
            if (left.resonanceCurve)
                for (int j = 0; j < m; ++j)
                    outL[j] = left.contourOutput(outL[j]);
            if (right.resonanceCurve)
                for (int j = 0; j < m; ++j)
                    outR[j] = right.contourOutput(outR[j]);
            if (Mixed)
            {
                for (int j = 0; j < m; ++j)
                    yL[j] = dryWet(xL[j], wL[j], mix);
                for (int j = 0; j < m; ++j)
                    yR[j] = dryWet(xR[j], wR[j], mix);
            }
            lastL = outL[m - 1];
            lastR = outR[m - 1];
        }
    };
    if (scheduled)
        stretches(std::true_type {});
    else
        stretches(std::false_type {});
    if (scheduled)
    {
        runL->done += n;
        runR->done += n;
    }
    if (n > 0)
    {
        left.lastOutput = lastL;
        right.lastOutput = lastR;
        left.hasOutput = true;
        right.hasOutput = true;
    }
    return Shared && rightUnwritten && n > 0;
}

bool CharacterFilter::serialPairsPipeline(const CharacterFilter& firstLeft, const CharacterFilter& firstRight,
                                          const CharacterFilter& secondLeft, const CharacterFilter& secondRight,
                                          DriveStyle style1, DriveStyle style2) noexcept
{
    const CharacterFilter* all[] = { &firstLeft, &firstRight, &secondLeft, &secondRight };
    bool pipelined = style1 == DriveStyle::tanh && style2 == DriveStyle::tanh;
    for (const CharacterFilter* f : all)
        pipelined = pipelined && f->settledClean && f->tuningRun == nullptr;
    return pipelined;
}

// Both pairs settled on the clean route with their own tunings: each block
// run is runCleanBlock's from the first sample, which runs stretch by
// stretch. Stretch s of the first pair runs beside stretch s - 1 of the
// second; a stretch is 64 samples.
struct CharacterFilter::SerialPipe
{
    static constexpr int stretch = 64;
    const SerialRun& r;
    int n, stretches;
    float g1, g2, root1, root2;

    SerialPipe(const SerialRun& run, int count) noexcept : r(run), n(count), stretches((count + stretch - 1) / stretch)
    {
        // runCleanBlock's drive set-up, once per pair.
        g1 = driveGain(r.drive1);
        g2 = driveGain(r.drive2);
        (void)r.firstLeft->applyDrive(0.0f, g1, r.style1);
        (void)r.firstRight->applyDrive(0.0f, g1, r.style1);
        (void)r.secondLeft->applyDrive(0.0f, g2, r.style2);
        (void)r.secondRight->applyDrive(0.0f, g2, r.style2);
        root1 = r.firstLeft->driveRoot;
        root2 = r.secondLeft->driveRoot;
    }
    // runCleanBlock's drive gain.
    static float driveGain(float drive) noexcept
    {
        const float g0 = finiteDrive(drive);
        return g0 >= 1.0f ? (g0 < 32.0f ? g0 : 32.0f) : 1.0f;
    }
    int aStart(int s) const noexcept { return s * stretch; }
    int bStart(int s) const noexcept { return std::max(s * stretch - stretch, 0); }
    int aM(int s) const noexcept { return s < stretches ? std::min(stretch, n - s * stretch) : 0; }
    int bM(int s) const noexcept { return s > 0 ? std::min(stretch, n - (s - 1) * stretch) : 0; }
    const float* axL(int s) const noexcept { return r.inputLeft + aStart(s); }
    const float* bxL(int s) const noexcept { return r.secondInLeft + bStart(s); }

    // A stretch a pair runs in lockstep on the fed run: equal inputs, equal
    // steps, one section, no contour (runCleanBlock's lockstep branch).
    static bool lockstep(const CharacterFilter& left, const CharacterFilter& right, const float* xL, const float* xR,
                         int m) noexcept
    {
        std::uint32_t differ = 0;
        for (int j = 0; j < m; ++j)
            differ |= std::bit_cast<std::uint32_t>(xL[j]) ^ std::bit_cast<std::uint32_t>(xR[j]);
        return m >= 16 && differ == 0 && !left.secondSection && !left.resonanceCurve && left.cleanStepsLike(right);
    }
    bool firstLocked(int s) const noexcept
    {
        const int m = aM(s);
        return m > 0 && lockstep(*r.firstLeft, *r.firstRight, axL(s), r.inputRight + aStart(s), m);
    }
    bool secondLocked(int s) const noexcept
    {
        const int m = bM(s);
        return m > 0 && lockstep(*r.secondLeft, *r.secondRight, bxL(s), r.secondInRight + bStart(s), m);
    }
    // What that branch does after the section's run.
    static void finish(CharacterFilter& left, CharacterFilter& right, const float* x, const float* w, float* yL,
                       float* yR, int m, float mix) noexcept
    {
        right.svfMain.takeStateOf(left.svfMain);
        for (int j = 0; j < m; ++j)
        {
            const float y = dryWet(x[j], w[j], mix);
            yL[j] = y;
            yR[j] = y;
        }
        left.lastOutput = right.lastOutput = w[m - 1];
        left.hasOutput = right.hasOutput = true;
    }
    void finishFirst(int s, const float* w) const noexcept
    {
        finish(*r.firstLeft, *r.firstRight, axL(s), w, r.firstOutLeft + aStart(s), r.firstOutRight + aStart(s), aM(s),
               r.mix1);
    }
    void finishSecond(int s, const float* w) const noexcept
    {
        finish(*r.secondLeft, *r.secondRight, bxL(s), w, r.outLeft + bStart(s), r.outRight + bStart(s), bM(s), r.mix2);
    }
    template <typename Run>
    void withFeeds(Run&& run) const noexcept
    {
        withDivide(root1, [&](auto divide1) {
            withDivide(root2, [&](auto divide2) {
                run(TanhFeed<decltype(divide1)::value> {}, TanhFeed<decltype(divide2)::value> {});
            });
        });
    }
    // Stretch s of both pairs on their own (the first pair's, then the second's).
    void runStretch(int s) const noexcept
    {
        const int am = aM(s), bm = bM(s);
        if (am == bm && am > 0 && firstLocked(s) && secondLocked(s))
        {
            float dA[stretch], dB[stretch], wA[stretch], wB[stretch];
            withFeeds([&](auto feedA, auto feedB) {
                using FeedA = decltype(feedA);
                using FeedB = decltype(feedB);
                StateVariableFilter::processFedPair(
                    r.firstLeft->svfMain, r.secondLeft->svfMain,
                    TwoFeeds<FeedA, FeedB> { FeedA { axL(s), g1, root1 }, FeedB { bxL(s), g2, root2 } }, dA, dB, wA,
                    wB, am);
            });
            finishFirst(s, wA);
            finishSecond(s, wB);
            return;
        }
        if (am > 0)
            runCleanBlock<true>(*r.firstLeft, *r.firstRight, axL(s), r.inputRight + aStart(s),
                                r.firstOutLeft + aStart(s), r.firstOutRight + aStart(s), am, r.drive1, r.style1,
                                r.mix1);
        if (bm > 0)
            runCleanBlock<true>(*r.secondLeft, *r.secondRight, bxL(s), r.secondInRight + bStart(s),
                                r.outLeft + bStart(s), r.outRight + bStart(s), bm, r.drive2, r.style2, r.mix2);
    }
    // The second pair's inputs of stretch s, from the first pair's outputs.
    void link(int s) const noexcept
    {
        const int am = aM(s);
        if (am > 0)
            r.link.make(r.link.context, r.firstOutLeft, r.firstOutRight, aStart(s), aStart(s) + am, r.secondInLeft,
                        r.secondInRight);
    }
};

void CharacterFilter::processSerialPairBlocksMixed(CharacterFilter& firstLeft, CharacterFilter& firstRight,
                                                   CharacterFilter& secondLeft, CharacterFilter& secondRight,
                                                   const float* inputLeft, const float* inputRight,
                                                   float* firstOutLeft, float* firstOutRight, SerialLink link,
                                                   float* secondInLeft, float* secondInRight, float* outLeft,
                                                   float* outRight, int n, float drive1, DriveStyle style1, float mix1,
                                                   float drive2, DriveStyle style2, float mix2) noexcept
{
    if (n <= 0)
        return;
    // Both pairs settled on the clean route with their own tunings: each
    // block run is runCleanBlock's from the first sample, which runs
    // stretch by stretch; otherwise the three steps in turn.
    if (!serialPairsPipeline(firstLeft, firstRight, secondLeft, secondRight, style1, style2))
    {
        processPairBlockMixed(firstLeft, firstRight, inputLeft, inputRight, firstOutLeft, firstOutRight, n, drive1,
                              style1, mix1);
        link.make(link.context, firstOutLeft, firstOutRight, 0, n, secondInLeft, secondInRight);
        processPairBlockMixed(secondLeft, secondRight, secondInLeft, secondInRight, outLeft, outRight, n, drive2,
                              style2, mix2);
        return;
    }
    constexpr int stretch = 64;
    // runCleanBlock's drive set-up, once per pair.
    const float g1 = SerialPipe::driveGain(drive1), g2 = SerialPipe::driveGain(drive2);
    (void)firstLeft.applyDrive(0.0f, g1, style1);
    (void)firstRight.applyDrive(0.0f, g1, style1);
    (void)secondLeft.applyDrive(0.0f, g2, style2);
    (void)secondRight.applyDrive(0.0f, g2, style2);
    const float root1 = firstLeft.driveRoot, root2 = secondLeft.driveRoot;
    float dA[stretch], dB[stretch], wA[stretch], wB[stretch];
    const int stretches = (n + stretch - 1) / stretch;
    // Stretch s of the first pair beside stretch s - 1 of the second.
    for (int s = 0; s <= stretches; ++s)
    {
        const int aStart = s * stretch, bStart = aStart - stretch;
        const int aM = s < stretches ? std::min(stretch, n - aStart) : 0;
        const int bM = s > 0 ? std::min(stretch, n - bStart) : 0;
        const float* axL = inputLeft + aStart;
        const float* axR = inputRight + aStart;
        const float* bxL = secondInLeft + std::max(bStart, 0);
        const float* bxR = secondInRight + std::max(bStart, 0);
        if (aM == bM && aM > 0 && SerialPipe::lockstep(firstLeft, firstRight, axL, axR, aM)
            && SerialPipe::lockstep(secondLeft, secondRight, bxL, bxR, bM))
        {
            withDivide(root1, [&](auto divide1) {
                withDivide(root2, [&](auto divide2) {
                    using FeedA = TanhFeed<decltype(divide1)::value>;
                    using FeedB = TanhFeed<decltype(divide2)::value>;
                    StateVariableFilter::processFedPair(
                        firstLeft.svfMain, secondLeft.svfMain,
                        TwoFeeds<FeedA, FeedB> { FeedA { axL, g1, root1 }, FeedB { bxL, g2, root2 } }, dA, dB, wA, wB,
                        aM);
                });
            });
            SerialPipe::finish(firstLeft, firstRight, axL, wA, firstOutLeft + aStart, firstOutRight + aStart, aM, mix1);
            SerialPipe::finish(secondLeft, secondRight, bxL, wB, outLeft + bStart, outRight + bStart, bM, mix2);
        }
        else
        {
            if (aM > 0)
                runCleanBlock<true>(firstLeft, firstRight, axL, axR, firstOutLeft + aStart, firstOutRight + aStart, aM,
                                    drive1, style1, mix1);
            if (bM > 0)
                runCleanBlock<true>(secondLeft, secondRight, bxL, bxR, outLeft + bStart, outRight + bStart, bM, drive2,
                                    style2, mix2);
        }
        if (aM > 0)
            link.make(link.context, firstOutLeft, firstOutRight, aStart, aStart + aM, secondInLeft, secondInRight);
    }
}

void CharacterFilter::processSerialPairBlocksFour(const SerialRun (&r)[4], int n) noexcept
{
    const CharacterFilter* const firsts[4][2] = { { r[0].firstLeft, r[0].firstRight },
                                                  { r[1].firstLeft, r[1].firstRight },
                                                  { r[2].firstLeft, r[2].firstRight },
                                                  { r[3].firstLeft, r[3].firstRight } };
    if (n <= 0 || !pairsPlainFour(firsts))
    {
        processSerialPairBlocksTwo(r[0], r[1], n);
        processSerialPairBlocksTwo(r[2], r[3], n);
        return;
    }
    // processSerialPairBlocksTwo's plain path on all four: the first pairs'
    // eight filters in lanes, then each voice's link and second pair.
    const auto first = [](const SerialRun& v) {
        return MixedPairRun { v.firstLeft,    v.firstRight,    v.inputLeft, v.inputRight, v.firstOutLeft,
                              v.firstOutRight, v.drive1,       v.style1,    v.mix1 };
    };
    processPairBlockMixedFour({ first(r[0]), first(r[1]), first(r[2]), first(r[3]) }, n);
    for (const SerialRun& v : r)
    {
        v.link.make(v.link.context, v.firstOutLeft, v.firstOutRight, 0, n, v.secondInLeft, v.secondInRight);
        processPairBlockMixed(*v.secondLeft, *v.secondRight, v.secondInLeft, v.secondInRight, v.outLeft, v.outRight,
                              n, v.drive2, v.style2, v.mix2);
    }
}

void CharacterFilter::processSerialPairBlocksTwo(const SerialRun& a, const SerialRun& b, int n) noexcept
{
    auto alone = [n](const SerialRun& r) {
        processSerialPairBlocksMixed(*r.firstLeft, *r.firstRight, *r.secondLeft, *r.secondRight, r.inputLeft,
                                     r.inputRight, r.firstOutLeft, r.firstOutRight, r.link, r.secondInLeft,
                                     r.secondInRight, r.outLeft, r.outRight, n, r.drive1, r.style1, r.mix1, r.drive2,
                                     r.style2, r.mix2);
    };
    if (n <= 0)
        return;
    if (pairsCircuitsTwo(*a.firstLeft, *a.firstRight, *b.firstLeft, *b.firstRight)
        || pairsPlainTwo(*a.firstLeft, *a.firstRight, *b.firstLeft, *b.firstRight))
    {
        // Both first pairs' circuits (plain filters) side by side, then each voice's link
        // and second pair (the three steps processSerialPairBlocksMixed takes
        // off its pipeline).
        processPairBlockMixedTwo({ a.firstLeft, a.firstRight, a.inputLeft, a.inputRight, a.firstOutLeft,
                                   a.firstOutRight, a.drive1, a.style1, a.mix1 },
                                 { b.firstLeft, b.firstRight, b.inputLeft, b.inputRight, b.firstOutLeft,
                                   b.firstOutRight, b.drive1, b.style1, b.mix1 },
                                 n);
        for (const SerialRun* r : { &a, &b })
        {
            r->link.make(r->link.context, r->firstOutLeft, r->firstOutRight, 0, n, r->secondInLeft, r->secondInRight);
            processPairBlockMixed(*r->secondLeft, *r->secondRight, r->secondInLeft, r->secondInRight, r->outLeft,
                                  r->outRight, n, r->drive2, r->style2, r->mix2);
        }
        return;
    }
    if (!serialPairsPipeline(*a.firstLeft, *a.firstRight, *a.secondLeft, *a.secondRight, a.style1, a.style2)
        || !serialPairsPipeline(*b.firstLeft, *b.firstRight, *b.secondLeft, *b.secondRight, b.style1, b.style2))
    {
        alone(a);
        alone(b);
        return;
    }
    constexpr int stretch = SerialPipe::stretch;
    const SerialPipe p(a, n), q(b, n);
    float d0[stretch], d1[stretch], d2[stretch], d3[stretch], w0[stretch], w1[stretch], w2[stretch], w3[stretch];
    for (int s = 0; s <= p.stretches; ++s)
    {
        const int am = p.aM(s), bm = p.bM(s);
        // Which sections of both voices step in lockstep on the fed run (the
        // inputs, steps and states of each, taken before any runs).
        const bool first = am > 0 && p.firstLocked(s) && q.firstLocked(s);
        const bool second = bm > 0 && p.secondLocked(s) && q.secondLocked(s);
        bool ran = false;
        if (first && second && am == bm)
        {
            // All four in the lanes of one vector (the drives eight lanes at
            // a time where the processor offers them).
            StateVariableFilter* const filters[4] = { &a.firstLeft->svfMain, &a.secondLeft->svfMain,
                                                      &b.firstLeft->svfMain, &b.secondLeft->svfMain };
            float* const inputs[4] = { d0, d1, d2, d3 };
            float* const outputs[4] = { w0, w1, w2, w3 };
            const tanhQuadLanes::TanhInput sources[4] = { { p.axL(s), p.g1, p.root1 }, { p.bxL(s), p.g2, p.root2 },
                                                          { q.axL(s), q.g1, q.root1 }, { q.bxL(s), q.g2, q.root2 } };
            ran = tanhQuadLanes::runQuad(filters, sources, inputs, outputs, am);
            if (!ran)
            {
                p.withFeeds([&](auto pA, auto pB) {
                    q.withFeeds([&](auto qA, auto qB) {
                        using PA = decltype(pA);
                        using PB = decltype(pB);
                        using QA = decltype(qA);
                        using QB = decltype(qB);
                        ran = StateVariableFilter::processFedQuad(
                            filters,
                            FeedPairs<TwoFeeds<PA, PB>, TwoFeeds<QA, QB>> {
                                { PA { p.axL(s), p.g1, p.root1 }, PB { p.bxL(s), p.g2, p.root2 } },
                                { QA { q.axL(s), q.g1, q.root1 }, QB { q.bxL(s), q.g2, q.root2 } } },
                            inputs, outputs, am);
                    });
                });
            }
            if (ran)
            {
                p.finishFirst(s, w0);
                p.finishSecond(s, w1);
                q.finishFirst(s, w2);
                q.finishSecond(s, w3);
            }
        }
        else if ((first && bm == 0) || (second && am == 0))
        {
            // The pipeline's first or last stretch: one pair of each voice,
            // side by side in two lanes.
            const int m = first ? am : bm;
            auto side = [&](const SerialPipe& v) {
                return first ? std::pair { v.axL(s), v.root1 } : std::pair { v.bxL(s), v.root2 };
            };
            const auto [px, pRoot] = side(p);
            const auto [qx, qRoot] = side(q);
            const float pg = first ? p.g1 : p.g2, qg = first ? q.g1 : q.g2;
            StateVariableFilter& pf = first ? a.firstLeft->svfMain : a.secondLeft->svfMain;
            StateVariableFilter& qf = first ? b.firstLeft->svfMain : b.secondLeft->svfMain;
            const tanhQuadLanes::TanhInput sources[2] = { { px, pg, pRoot }, { qx, qg, qRoot } };
            if (!tanhQuadLanes::runPair(pf, qf, sources, d0, d1, w0, w1, m))
            {
                withDivide(pRoot, [&](auto dividePf) {
                    withDivide(qRoot, [&](auto divideQf) {
                        using FeedP = TanhFeed<decltype(dividePf)::value>;
                        using FeedQ = TanhFeed<decltype(divideQf)::value>;
                        StateVariableFilter::processFedPair(
                            pf, qf, TwoFeeds<FeedP, FeedQ> { FeedP { px, pg, pRoot }, FeedQ { qx, qg, qRoot } }, d0,
                            d1, w0, w1, m);
                    });
                });
            }
            if (first)
            {
                p.finishFirst(s, w0);
                q.finishFirst(s, w1);
            }
            else
            {
                p.finishSecond(s, w0);
                q.finishSecond(s, w1);
            }
            ran = true;
        }
        if (!ran)
        {
            p.runStretch(s);
            q.runStretch(s);
        }
        p.link(s);
        q.link(s);
    }
}

template bool CharacterFilter::runCleanBlock<false>(CharacterFilter&, CharacterFilter&, const float*, const float*,
                                                    float*, float*, int, float, DriveStyle, float) noexcept;
template bool CharacterFilter::runCleanBlock<true>(CharacterFilter&, CharacterFilter&, const float*, const float*,
                                                   float*, float*, int, float, DriveStyle, float) noexcept;
template bool CharacterFilter::runCleanBlock<false, true>(CharacterFilter&, CharacterFilter&, const float*,
                                                          const float*, float*, float*, int, float, DriveStyle,
                                                          float) noexcept;
} // namespace tembra
