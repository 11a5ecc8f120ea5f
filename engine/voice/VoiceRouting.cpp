// Filter routing of a voice: sources into filters 1 and 2 or the direct path,
// the filter 1/2 router (parallel, serial either way, split) with its stereo
// spread, balance and 5 ms fade on a mode change, and the filter 3/4 router.
#include "engine/voice/Voice.h"

#include "engine/voice/LeanStretchScratch.h"
#include "engine/voice/VoiceRenderingHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

namespace tembra
{
using namespace voice_rendering;

namespace
{
// Filter stage: mixed output x + (y - x) mix.
float runFilter(CharacterFilter& filter, float x, float drive, DriveStyle style, float mix) noexcept
{
    // The dry part of the mix is x before the drive, which is handed to the filter separately. The
    // filter runs even at mix 0, so its state keeps following the input and raising the mix later
    // brings in a filter that is up to date.
    return wetDry(x, filter.processSample(x, drive, style), mix);
}

// A stereo filter stage (one step when both channels run in lockstep), mixed as runFilter.
void runFilterPair(CharacterFilter& left, CharacterFilter& right, float inL, float inR, float drive, DriveStyle style,
                   float mix, float& outL, float& outR) noexcept
{
    float yL = 0.0f, yR = 0.0f;
    // The wet samples go into locals and the inputs are taken by value, so a caller may pass
    // outputs that overlay its inputs without spoiling the dry part of the mix.
    CharacterFilter::processPair(left, right, inL, inR, drive, style, yL, yR);
    outL = wetDry(inL, yL, mix);
    outR = wetDry(inR, yR, mix);
}

// Stereo spread: the first filter moves left and the second right for s > 0.
void applySpread(float s, float& firstLeft, float& firstRight, float& secondLeft, float& secondRight) noexcept
{
    // Each side's share is added before the side it came from is scaled down; swapped, the moved
    // share would be taken from an already reduced value. With s = 0.25 and both filters at (1,
    // 1), the first becomes (1.25, 0.75) and the second (0.75, 1.25), so each filter keeps its
    // left plus right sum. At s = 0 neither branch runs and the values stay bit for bit. Callers
    // keep s in -1..1; beyond that the 1 - s factor would turn negative.
    if (s > 0.0f)
    {
        firstLeft += s * firstRight;
        firstRight *= 1.0f - s;
        secondRight += s * secondLeft;
        secondLeft *= 1.0f - s;
    }
    else if (s < 0.0f)
    {
        // Mirror of the branch above with the amount made positive: s = -0.25 turns the first
        // filter's (1, 1) into (0.75, 1.25) and the second's into (1.25, 0.75).
        const float a = -s;
        firstRight += a * firstLeft;
        firstLeft *= 1.0f - a;
        secondLeft += a * secondRight;
        secondRight *= 1.0f - a;
    }
}

// Parallel filters 1/2 after their stages: the stereo spread, then the
// direct path plus the balanced filter outputs (a, b: the filters' mixed
// outputs). The per-sample router's step, and the block router's with a spread.
[[gnu::always_inline]] inline void spreadRouterSum(float spread, float directL, float directR, float firstGain,
                                                   float secondGain, float aL, float aR, float bL, float bR,
                                                   float& outL, float& outR) noexcept
{
    // The filter outputs come in by value, so spreading them here leaves the caller's own copies
    // as the filters produced them. The spread comes before the balance gains, so what it moves
    // across is still weighted by the gain of the filter it belongs to.
    applySpread(spread, aL, aR, bL, bR);
    outL = routerSum(directL, firstGain, aL, secondGain, bL);
    outR = routerSum(directR, firstGain, aR, secondGain, bR);
}

// Balance without a dip in the middle: at 0.5 both gains are 1, and moving off centre only lowers
// the filter moved away from. For b = 0.25 the gains are 1 and 0.5, for b = 0.75 they are 0.5 and
// 1, and at either end one filter is silent. Expects b within 0..1, which the callers clamp, since
// outside it a gain would go negative.
void balanceGains(float b, float& first, float& second) noexcept
{
    first = b <= 0.5f ? 1.0f : 2.0f * (1.0f - b);
    second = b >= 0.5f ? 1.0f : 2.0f * b;
}

// One filter of the serial router with its settings.
struct SerialStage
{
    // References to the voice's own filters, so running a stage advances the voice's filter state.
    // A stage is a short-lived bundle for one router call, and the filters must outlive it.
    CharacterFilter& left;
    CharacterFilter& right;
    float drive;
    DriveStyle style;
    float mix;
};

// How the serial router runs its filters: over one sample (the per-sample
// router) or over a run of up to maxCount samples (the block router); both
// give the same bits, the block step being the filter's own run of the
// sample step.
struct OneSampleRun
{
    // Sizes runSerialRouter's local arrays and, being 1, selects its step-by-step branch at
    // compile time instead of the pipelined one.
    static constexpr int maxCount = 1;
    [[gnu::always_inline]] static void filter(const SerialStage& f, const float* inL, const float* inR, float* outL,
                                              float* outR, int) noexcept
    {
        // The count is ignored because a run here is one sample, held at index 0 of each array.
        runFilterPair(f.left, f.right, inL[0], inR[0], f.drive, f.style, f.mix, outL[0], outR[0]);
    }
};

template <int MaxCount>
struct BlockRun
{
    static constexpr int maxCount = MaxCount;
    static void filter(const SerialStage& f, const float* inL, const float* inR, float* outL, float* outR,
                       int count) noexcept
    {
        CharacterFilter::processPairBlockMixed(f.left, f.right, inL, inR, outL, outR, count, f.drive, f.style, f.mix);
    }
};

// Serial filters 1/2, the one kernel of both routers: the first stage (filter
// 1 when OneFirst, else filter 2) hears its own input (both summed when
// strict), the second the other input plus the first one's output (that
// output alone when strict); out = direct + second. A stage never hears a
// later sample of the one before it, so each runs over the whole run.
template <class Run, bool OneFirst>
[[gnu::always_inline]] inline void runSerialRouter(const SerialStage& one, const SerialStage& two, bool strict,
                                                   const float* in1L, const float* in1R, const float* in2L,
                                                   const float* in2R, const float* directL, const float* directR,
                                                   int count, float* outL, float* outR) noexcept
{
    // With OneFirst false the chain is turned round: filter 2 hears in2 first, then filter 1 hears
    // in1 plus filter 2's output. Drive, style and mix travel with their stage, so each filter
    // keeps its own settings in either order.
    const SerialStage& first = OneFirst ? one : two;
    const SerialStage& second = OneFirst ? two : one;
    const float* ownL = OneFirst ? in1L : in2L;
    const float* ownR = OneFirst ? in1R : in2R;
    const float* otherL = OneFirst ? in2L : in1L;
    const float* otherR = OneFirst ? in2R : in1R;
    // Left uninitialised; the loops fill the first count entries before anything reads them. count
    // must not exceed Run::maxCount, which the callers ensure by passing 1 or a block already cut
    // to maxRouterBlock.
    std::array<float, Run::maxCount> inL, inR, stageL, stageR;
    for (int j = 0; j < count; ++j)
    {
        const auto i = static_cast<std::size_t>(j);
        inL[i] = serialFirstInput(strict, in1L[j], in2L[j], ownL[j]);
        inR[i] = serialFirstInput(strict, in1R[j], in2R[j], ownR[j]);
    }
    if constexpr (Run::maxCount > 1)
    {
        // Over a block the two stages run as one pipeline (each stage's
        // outputs and state as in the steps below).
        struct Link
        {
            bool strict;
            const float* otherL;
            const float* otherR;
        };
        // The link lives on this stack frame and is handed over by address, which holds because
        // the filter call below finishes before the function returns.
        const Link link { strict, otherL, otherR };
        // Captures nothing, so it converts to a plain function pointer and gets its data through
        // the context argument. It builds the second stage's input for samples from..to-1 only, so
        // it can be asked for a part of the block as soon as the first stage's outputs for that
        // part exist, and must not read firstL or firstR outside that range.
        auto make = [](const void* context, const float* firstL, const float* firstR, int from, int to,
                       float* secondL, float* secondR) noexcept {
            const Link& l = *static_cast<const Link*>(context);
            for (int j = from; j < to; ++j)
            {
                secondL[j] = serialSecondInput(l.strict, l.otherL[j], firstL[j]);
                secondR[j] = serialSecondInput(l.strict, l.otherR[j], firstR[j]);
            }
        };
        // The first stage's outputs and the second stage's inputs get arrays of their own here, as
        // both stages can be under way at once. The single-sample branch below can reuse inL and
        // stageL because its stages run strictly one after the other.
        std::array<float, Run::maxCount> secondL, secondR, firstL, firstR;
        CharacterFilter::processSerialPairBlocksMixed(first.left, first.right, second.left, second.right, inL.data(),
                                                      inR.data(), firstL.data(), firstR.data(),
                                                      CharacterFilter::SerialLink { make, &link }, secondL.data(),
                                                      secondR.data(), stageL.data(), stageR.data(), count, first.drive,
                                                      first.style, first.mix, second.drive, second.style, second.mix);
    }
    else
    {
        // The first stage has finished with inL and inR when this returns, so the loop after it
        // refills them with the second stage's input, and the second call then overwrites stageL
        // and stageR with the chain's final output.
        Run::filter(first, inL.data(), inR.data(), stageL.data(), stageR.data(), count);
        for (int j = 0; j < count; ++j)
        {
            const auto i = static_cast<std::size_t>(j);
            inL[i] = serialSecondInput(strict, otherL[j], stageL[i]);
            inR[i] = serialSecondInput(strict, otherR[j], stageR[i]);
        }
        Run::filter(second, inL.data(), inR.data(), stageL.data(), stageR.data(), count);
    }
    // Only the second stage's output meets the direct path, so the first is heard through the
    // second alone. Spread and balance are left out in the serial modes, for there are no two
    // parallel outputs to place or weigh.
    for (int j = 0; j < count; ++j)
    {
        const auto i = static_cast<std::size_t>(j);
        outL[j] = directL[j] + stageL[i];
        outR[j] = directR[j] + stageR[i];
    }
}
} // namespace

void Voice::routeStereoSource(float left, float right, OscFilterRoute route, float& filter1L, float& filter1R,
                              float& filter2L, float& filter2R, float& directL, float& directR) const noexcept
{
    // Adds to the sums rather than setting them, so the caller zeroes them before its first
    // source. A left sample of 0.8 routed to both filters adds 0.4 to filter1L and 0.4 to
    // filter2L; routed to one filter or to the direct path it adds the whole 0.8. A route outside
    // the known ones adds nothing.
    forEachRouteTarget(route, [&](int pair, bool half) {
        addToRouterSum(pair == 0 ? filter1L : pair == 1 ? filter2L : directL, left, half);
        addToRouterSum(pair == 0 ? filter1R : pair == 1 ? filter2R : directR, right, half);
    });
}

// Turns a linear drive plus a modulation in dB into a linear gain of 1 or more. The last inputs
// and result are kept per filter, since the logarithm and power are costly for each sample and the
// inputs often stand still. The cache is why this method, and routerSettings which calls it,
// cannot be const.
float Voice::filterDriveGain(int filter, float smoothedDrive, float modulationDb) noexcept
{
    const auto i = static_cast<std::size_t>(filter);
    // The match is exact: the smallest move of either input recomputes the gain. A NaN never
    // equals itself, so such an input is worked out again on each call and cannot pin a stale
    // gain.
    if (smoothedDrive == driveCacheSmoothed[i] && modulationDb == driveCacheModulation[i])
        return driveCacheGain[i];
    driveCacheSmoothed[i] = smoothedDrive;
    driveCacheModulation[i] = modulationDb;
    // Non-finite modulation counts as 0 dB. The floor of 1.0e-6 is -120 dB and keeps the logarithm
    // finite when the drive is 0.
    const float v = (std::isfinite(modulationDb) ? modulationDb : 0.0f)
                    + 20.0f * std::log10(std::max(smoothedDrive, 1.0e-6f));
    // Limits the drive to 0..30 dB, a gain of 1 to about 31.6, so the drive can only boost. A
    // smoothed drive of 2 is about 6.02 dB; with 6 dB of modulation that makes 12.02 dB, a gain of
    // about 3.99. A drive of 0.5 without modulation is -6.02 dB and gives 1, as does a non-finite
    // sum.
    driveCacheGain[i] = (v < 0.0f || !std::isfinite(v)) ? 1.0f : std::pow(10.0f, std::min(v, 30.0f) / 20.0f);
    return driveCacheGain[i];
}

// Gathers what one router step needs from the smoothers' present values plus the modulation frame.
// It advances no smoother, so calling it again with nothing moved gives the same settings, which
// lets a block take them once.
Voice::RouterSettings Voice::routerSettings() noexcept
{
    const auto& frame = modulationFrame;
    const auto& s = smoothers;
    RouterSettings r;
    r.drive1 = filterDriveGain(0, s.filterDrive[0].current, frame.filter1Drive);
    r.drive2 = filterDriveGain(1, s.filterDrive[1].current, frame.filter2Drive);
    // The sum is clamped, not the two parts, so modulation can pull back a base value at the edge:
    // 0.8 with +0.5 stops at 1, while 1 with -0.3 gives 0.7.
    r.mix1 = std::clamp(s.filterMix[0].current + frame.filter1Mix, 0.0f, 1.0f);
    r.mix2 = std::clamp(s.filterMix[1].current + frame.filter2Mix, 0.0f, 1.0f);
    const float spread = s.filterStereoSpread.current + frame.filterStereoSpread;
    // std::clamp hands a NaN straight through, so a non-finite spread is caught first and becomes
    // 0, which applySpread leaves centred.
    r.spread = std::isfinite(spread) ? std::clamp(spread, -1.0f, 1.0f) : 0.0f;
    // A smoothed balance of 0.5 with +0.25 of modulation gives 0.75, so filter 1 drops to a gain
    // of 0.5 and filter 2 stays at 1.
    balanceGains(std::clamp(s.filterBalance.current + frame.filterBalance, 0.0f, 1.0f), r.firstGain, r.secondGain);
    return r;
}

[[gnu::always_inline]] inline void Voice::runRestingFilterPair(int index, CharacterFilter& left, CharacterFilter& right, float inL, float inR,
                                 float drive, DriveStyle style, float mix, float& outL, float& outR) noexcept
{
    // A filter that has had silence in and out for a while is not run until
    // its input moves again (a self-oscillating filter never settles to exact
    // zero, so it keeps running).
    auto& silent = filterSilentSamples[static_cast<std::size_t>(index)];
    // Negative zero compares equal to zero and counts as quiet. runFilterPairBlock masks off the
    // sign bit to reach the same answer, and the two tests must stay in step or the paths would
    // rest a filter at different samples.
    const bool quietInput = inL == 0.0f && inR == 0.0f;
    // While at rest the count stays where it is, so it cannot overflow over a long silence, and
    // the filter's state stays frozen. The first sample with input falls through to the filter in
    // the same call, so no input is lost.
    if (quietInput && silent >= filterSilenceHold)
    {
        outL = outR = 0.0f;
        return;
    }
    runFilterPair(left, right, inL, inR, drive, style, mix, outL, outR);
    // Counts consecutive samples that are exactly zero in and out on both channels. One sample of
    // anything else restarts it, so after each sound the filter has to be silent for the full hold
    // again before it may rest.
    silent = (quietInput && outL == 0.0f && outR == 0.0f) ? silent + 1 : 0;
}

void Voice::processFilterRouter(float in1L, float in1R, float in2L, float in2R, float directL, float directR,
                                float& outLeft, float& outRight) noexcept
{
    const auto& pair = parameters.filterPair12;
    // Taken again for each sample, as smoothers and modulation may have moved since the last one.
    // The drive cache keeps that cheap while they stand still.
    const RouterSettings settings = routerSettings();
    const float drive1 = settings.drive1, drive2 = settings.drive2, mix1 = settings.mix1, mix2 = settings.mix2;
    const float spread = settings.spread, firstGain = settings.firstGain, secondGain = settings.secondGain;

    // Clamped before it is compared or remembered, so an out-of-range routing behaves as the
    // nearest mode and cannot start a fade against that same mode.
    const int mode = std::clamp(pair.routing, 0, 3);
    float outL = directL, outR = directR;
    // Split (3) runs the same code as parallel (0) here. What sets it apart is the source routing:
    // effectiveRoute sends a source meant for both filters to filter 1 alone.
    if (mode == 0 || mode == 3)
    {
        // A filter that has had silence in and out for a while is not run
        // until its input moves again (a self-oscillating filter never
        // settles to exact zero, so it keeps running).
        float f1L = 0.0f, f1R = 0.0f, f2L = 0.0f, f2R = 0.0f;
        runRestingFilterPair(0, filter1Left, filter1Right, in1L, in1R, drive1, pair.driveStyle, mix1, f1L, f1R);
        runRestingFilterPair(1, filter2Left, filter2Right, in2L, in2R, drive2, pair.driveStyleB, mix2, f2L, f2R);
        if (anyFollowerEnabled)
        {
            // The followers tap each filter after its own mix but before spread and balance, so
            // moving those two does not change what a follower hears.
            followerTaps[6] = { f1L, f1R };
            followerTaps[7] = { f2L, f2R };
        }
        spreadRouterSum(spread, directL, directR, firstGain, secondGain, f1L, f1R, f2L, f2R, outL, outR);
    }
    else
    {
        // Serial stages run without resting, so the silence counts say nothing about them.
        // Clearing the counts makes a filter that still rings when the routing returns to parallel
        // earn the full hold again; an old count could freeze it in the middle of its tail.
        filterSilentSamples = {};
        const SerialStage one { filter1Left, filter1Right, drive1, pair.driveStyle, mix1 };
        const SerialStage two { filter2Left, filter2Right, drive2, pair.driveStyleB, mix2 };
        if (mode == 1)
            runSerialRouter<OneSampleRun, true>(one, two, pair.strictSerial, &in1L, &in1R, &in2L, &in2R, &directL,
                                                &directR, 1, &outL, &outR);
        else
            runSerialRouter<OneSampleRun, false>(one, two, pair.strictSerial, &in1L, &in1R, &in2L, &in2R, &directL,
                                                 &directR, 1, &outL, &outR);
    }

    // Called for each sample even with no fade running, because it also records the output that a
    // later mode change has to fade from.
    applyRouterFade(mode, outL, outR);
    outLeft = outL;
    outRight = outR;
}

// Runs in place on the finished router output. The state it shares with finishRouterBlock (mode,
// held output, fade count, last output) lets a voice pass between per-sample and block rendering
// in the middle of a fade.
void Voice::applyRouterFade(int mode, float& outL, float& outR) noexcept
{
    // A mode change fades from the held output over 5 ms.
    if (routerMode >= 0 && mode != routerMode)
    {
        // The held value is the last output as heard, fade included. A second mode change during a
        // fade therefore starts again from the point the sound had reached, without a jump. A
        // negative routerMode means no sample has been routed yet, so the first one sets the mode
        // without fading.
        routerHeld = routerLastOutput;
        routerFadeCount = 0;
        routerFadeActive = true;
    }
    routerMode = mode;
    if (routerFadeActive)
    {
        // Counted up before use, so the first faded sample has already left the held value and the
        // last one reaches k = 1. With a length of 240 samples k runs from 1/240 to 240/240, after
        // which the fade switches itself off.
        ++routerFadeCount;
        const float k = static_cast<float>(routerFadeCount) / static_cast<float>(routerFadeLength);
        outL = routerHeld[0] + (outL - routerHeld[0]) * k;
        outR = routerHeld[1] + (outR - routerHeld[1]) * k;
        if (routerFadeCount >= routerFadeLength)
            routerFadeActive = false;
    }
    // Stored after the fade has been applied; the unfaded value would make an interrupted fade
    // restart from a level that was never heard.
    routerLastOutput = { outL, outR };
}

// Runs one parallel filter over a block and reports in what form its outputs were left, so the mix
// can be folded into the caller's summing loop. The caller must go by the returned kind before
// reading outLeft or outRight, since some kinds leave one or both sides unwritten.
FilterRunOutput Voice::runFilterPairBlock(int index, CharacterFilter& left, CharacterFilter& right,
                                                const float* inLeft, const float* inRight, int count, float drive,
                                                DriveStyle style, float mix, float* outLeft, float* outRight) noexcept
{
    // A filter that has had silence in and out for a while is not run until
    // its input moves again; the same rule as the per-sample router. Its
    // outputs are then all +0 and stay unwritten.
    auto& silent = filterSilentSamples[static_cast<std::size_t>(index)];
    // Only a filter already at rest when the block starts can skip it whole. One that reaches the
    // hold partway through is handled by the sample loop at the end.
    if (silent >= filterSilenceHold)
    {
        // (Sign bits masked off once at the end; one side when both are one run.)
        std::uint32_t heard = 0;
        // This compares addresses, not values: a mono source passes one buffer for both sides,
        // which then needs reading only once.
        if (inLeft == inRight)
            for (int j = 0; j < count; ++j)
                heard |= std::bit_cast<std::uint32_t>(inLeft[j]);
        else
            for (int j = 0; j < count; ++j)
                heard |= std::bit_cast<std::uint32_t>(inLeft[j]) | std::bit_cast<std::uint32_t>(inRight[j]);
        // Dropping the sign bit makes -0 count as silence, while the smallest denormal still
        // leaves a bit set and wakes the filter. The silence count is left as it is, just as a
        // resting sample leaves it.
        if ((heard & 0x7fffffffu) == 0u)
            return FilterRunOutput::silent;
    }
    // Which samples are quiet (both inputs zero), in one vectorised pass.
    std::int32_t quietSamples = 0;
    for (int j = 0; j < count; ++j)
    {
        // Or-ing both channels gives zero only when both magnitudes are zero, so a sample with
        // sound on one side alone is not quiet. A NaN has bits set and counts as sound, as it does
        // in the per-sample comparison.
        const std::uint32_t magnitudes =
            (std::bit_cast<std::uint32_t>(inLeft[j]) | std::bit_cast<std::uint32_t>(inRight[j])) & 0x7fffffffu;
        quietSamples += static_cast<std::int32_t>(magnitudes == 0u);
    }
    // No quiet sample: the whole run in one call, the mix left to the caller;
    // the silence count restarts.
    if (quietSamples == 0 && count > 0)
    {
        // The per-sample path could not have rested on any of these samples and would have set the
        // count to 0 at each of them, so one filter call and one reset give the same result. When
        // shared comes back true, the left output stands for both sides and the right one is not
        // read.
        const bool shared =
            CharacterFilter::processPairBlockShared(left, right, inLeft, inRight, outLeft, outRight, count, drive, style);
        silent = 0;
        return shared ? FilterRunOutput::unmixedShared : FilterRunOutput::unmixed;
    }
    // With at least one quiet sample the count may cross the hold inside the block. If it is three
    // short and the block begins with five silent samples in and out, the first three run the
    // filter and the next two are skipped, exactly as the per-sample router would do.
    for (int j = 0; j < count; ++j)
        runRestingFilterPair(index, left, right, inLeft[j], inRight[j], drive, style, mix, outLeft[j], outRight[j]);
    return FilterRunOutput::mixed;
}


namespace
{
// A parallel filter's share of the router output, side 0 (left) or 1 (right),
// by how runFilterPairBlock left it: all +0, mixed values, or the filter's
// own outputs w mixed here with its inputs x as runFilterPair does.
struct SilentRun
{
    static bool sidesAlike() noexcept { return true; }
    // The zero still takes part in the sum instead of being dropped: a direct sample of -0 plus +0
    // is +0, the bits the per-sample router gives with a resting filter.
    float at(int, int) const noexcept { return 0.0f; }
};

struct MixedRun
{
    const float* side[2];
    // The sample loop that leaves this kind does not check whether both sides came out equal, so
    // they are treated as different and summed separately.
    static bool sidesAlike() noexcept { return false; }
    float at(int j, int s) const noexcept { return side[s][j]; }
};

struct UnmixedRun
{
    const float* x[2];
    const float* w[2];
    float mix;
    // Equal addresses prove equal values without reading them. The outputs are compared as well as
    // the inputs because a filter fed with one buffer may still have produced two different sides.
    bool sidesAlike() const noexcept { return x[0] == x[1] && w[0] == w[1]; }
    float at(int j, int s) const noexcept { return wetDry(x[s][j], w[s][j], mix); }
};

// out = direct + (g1 f1 + g2 f2), as the per-sample router sums it (without
// stereo spread); both sides at once when their terms are the same.
template <typename First, typename Second>
void sumRouterOutput(const First& first, const Second& second, const float* directLeft, const float* directRight,
                     float firstGain, float secondGain, int count, float* outLeft, float* outRight) noexcept
{
    // Both sides share one result only when the direct path and both filters are alike on left and
    // right; a single stereo term forces the two passes below. The gains are common to both sides
    // and need no check.
    if (directLeft == directRight && first.sidesAlike() && second.sidesAlike())
    {
        for (int j = 0; j < count; ++j)
        {
            const float v = routerSum(directLeft[j], firstGain, first.at(j, 0), secondGain, second.at(j, 0));
            outLeft[j] = v;
            outRight[j] = v;
        }
        return;
    }
    // One pass for each side keeps the loops simple to vectorise. The left side is complete before
    // the right is read, so outLeft must not overlay directRight or a filter's right-hand input.
    for (int j = 0; j < count; ++j)
        outLeft[j] = routerSum(directLeft[j], firstGain, first.at(j, 0), secondGain, second.at(j, 0));
    for (int j = 0; j < count; ++j)
        outRight[j] = routerSum(directRight[j], firstGain, first.at(j, 1), secondGain, second.at(j, 1));
}

// Calls next with the run description of a parallel filter's outputs.
template <typename Next>
void withFilterRun(FilterRunOutput kind, const float* inLeft, const float* inRight, const float* outLeft,
                   const float* outRight, float mix, Next&& next) noexcept
{
    // Turns the run-time kind into a type, so the loop inside next is compiled for that form and
    // carries no branch per sample. Nested for two filters this gives nine loops, from three forms
    // for each filter.
    switch (kind)
    {
        case FilterRunOutput::silent: next(SilentRun {}); break;
        case FilterRunOutput::mixed: next(MixedRun { { outLeft, outRight } }); break;
        case FilterRunOutput::unmixed: next(UnmixedRun { { inLeft, inRight }, { outLeft, outRight }, mix }); break;
        // The left pointers are passed for both sides, as the right output was not filled in. This
        // also makes sidesAlike true, which opens the single-pass sum for a mono voice.
        case FilterRunOutput::unmixedShared: next(UnmixedRun { { inLeft, inLeft }, { outLeft, outLeft }, mix }); break;
    }
}

// Brings a parallel filter's outputs to their mixed values on both sides.
void materialiseFilterRun(FilterRunOutput kind, const float* inLeft, const float* inRight, float* outLeft,
                          float* outRight, float mix, int count) noexcept
{
    // Used where the spread is not 0: applySpread moves signal between the sides, so it needs real
    // mixed values for left and right and cannot work on a shared or unmixed form.
    switch (kind)
    {
        case FilterRunOutput::silent:
            // A silent filter left its buffers unwritten, so without this fill the spread would
            // read uninitialised memory.
            std::fill_n(outLeft, count, 0.0f);
            std::fill_n(outRight, count, 0.0f);
            break;
        case FilterRunOutput::mixed: break;
        case FilterRunOutput::unmixedShared:
            for (int j = 0; j < count; ++j)
            {
                // Worked out once and written to both sides, replacing the wet value on the left
                // only after it has been read.
                const float y = wetDry(inLeft[j], outLeft[j], mix);
                outLeft[j] = y;
                outRight[j] = y;
            }
            break;
        case FilterRunOutput::unmixed:
            for (int j = 0; j < count; ++j)
                outLeft[j] = wetDry(inLeft[j], outLeft[j], mix);
            for (int j = 0; j < count; ++j)
                outRight[j] = wetDry(inRight[j], outRight[j], mix);
            break;
    }
}
} // namespace

void Voice::processFilterRouterBlock(const RouterInputs& in, int count, float* outLeft, float* outRight,
                                     const RouterSettings* taken) noexcept
{
    // Cuts a long run into pieces that fit the local arrays. With a limit of 64, 150 samples go
    // through as 64, 64 and 22. The front piece must run first because filter states, silence
    // counts and the router fade carry on into the next one. With taken null, each piece fetches
    // its own settings.
    if (count > maxRouterBlock)
    {
        processFilterRouterBlock(in, maxRouterBlock, outLeft, outRight, taken);
        const RouterInputs rest { in.filter1Left + maxRouterBlock, in.filter1Right + maxRouterBlock,
                                  in.filter2Left + maxRouterBlock, in.filter2Right + maxRouterBlock,
                                  in.directLeft + maxRouterBlock,  in.directRight + maxRouterBlock };
        processFilterRouterBlock(rest, count - maxRouterBlock, outLeft + maxRouterBlock, outRight + maxRouterBlock,
                                 taken);
        return;
    }
    const auto& pair = parameters.filterPair12;
    const int mode = std::clamp(pair.routing, 0, 3);
    // The settings taken once: a lean stretch holds them constant (no
    // modulation frame, settled smoothers, no followers).
    const RouterSettings settings = taken != nullptr ? *taken : routerSettings();
    const float drive1 = settings.drive1, drive2 = settings.drive2, mix1 = settings.mix1, mix2 = settings.mix2;
    const float spread = settings.spread, firstGain = settings.firstGain, secondGain = settings.secondGain;

    if (mode == 1 || mode == 2)
    {
        filterSilentSamples = {};
        const SerialStage one { filter1Left, filter1Right, drive1, pair.driveStyle, mix1 };
        const SerialStage two { filter2Left, filter2Right, drive2, pair.driveStyleB, mix2 };
        if (mode == 1)
            runSerialRouter<BlockRun<maxRouterBlock>, true>(one, two, pair.strictSerial, in.filter1Left,
                                                            in.filter1Right, in.filter2Left, in.filter2Right,
                                                            in.directLeft, in.directRight, count, outLeft, outRight);
        else
            runSerialRouter<BlockRun<maxRouterBlock>, false>(one, two, pair.strictSerial, in.filter1Left,
                                                             in.filter1Right, in.filter2Left, in.filter2Right,
                                                             in.directLeft, in.directRight, count, outLeft, outRight);
        // The fade comes last and works in place on the finished sum, as applyRouterFade does in
        // the per-sample router.
        finishRouterBlock(mode, count, outLeft, outRight);
        return;
    }

    // Parallel and split.

    std::array<float, maxRouterBlock> f1L, f1R, f2L, f2R;
    const FilterRunOutput run1 = runFilterPairBlock(0, filter1Left, filter1Right, in.filter1Left, in.filter1Right,
                                                    count, drive1, pair.driveStyle, mix1, f1L.data(), f1R.data());
    const FilterRunOutput run2 = runFilterPairBlock(1, filter2Left, filter2Right, in.filter2Left, in.filter2Right,
                                                    count, drive2, pair.driveStyleB, mix2, f2L.data(), f2R.data());
    // applySpread changes nothing at 0, so leaving it out keeps the bits of the per-sample router
    // while allowing the mixes and the sum to share one loop.
    if (spread == 0.0f)
    {
        // The mixes and the sum in one pass; a silent filter's zeros are not read.
        withFilterRun(run1, in.filter1Left, in.filter1Right, f1L.data(), f1R.data(), mix1, [&](const auto& first) {
            withFilterRun(run2, in.filter2Left, in.filter2Right, f2L.data(), f2R.data(), mix2,
                          [&](const auto& second) {
                              sumRouterOutput(first, second, in.directLeft, in.directRight, firstGain, secondGain,
                                              count, outLeft, outRight);
                          });
        });
    }
    else
    {
        materialiseFilterRun(run1, in.filter1Left, in.filter1Right, f1L.data(), f1R.data(), mix1, count);
        materialiseFilterRun(run2, in.filter2Left, in.filter2Right, f2L.data(), f2R.data(), mix2, count);
        for (int j = 0; j < count; ++j)
        {
            const auto i = static_cast<std::size_t>(j);
            spreadRouterSum(spread, in.directLeft[i], in.directRight[i], firstGain, secondGain, f1L[i], f1R[i], f2L[i],
                            f2R[i], outLeft[i], outRight[i]);
        }
    }
    finishRouterBlock(mode, count, outLeft, outRight);
}

// Tells whether this voice's two serial stages can run as one pipeline. In parallel or split the
// filters do not feed each other, so the answer is false without asking the filters.
bool Voice::filterRouterPipelines() const noexcept
{
    const auto& pair = parameters.filterPair12;
    const int mode = std::clamp(pair.routing, 0, 3);
    return (mode == 1 || mode == 2)
           && CharacterFilter::serialPairsPipeline(filter1Left, filter1Right, filter2Left, filter2Right,
                                                   pair.driveStyle, pair.driveStyleB);
}

bool Voice::filterRouterPairs() const noexcept
{
    if (filterRouterPipelines())
        return true;
    const int mode = std::clamp(parameters.filterPair12.routing, 0, 3);
    if (mode != 1 && mode != 2)
        return false;
    // Mode 1 starts with filter 1 and mode 2 with filter 2, as in runSerialRouter. The pair is
    // tested against itself because the other voice is unknown here; the question is whether the
    // chain's first stage is of a kind that can share a run, and each voice is asked separately.
    const CharacterFilter& left = mode == 1 ? filter1Left : filter2Left;
    const CharacterFilter& right = mode == 1 ? filter1Right : filter2Right;
    return CharacterFilter::pairsCircuitsTwo(left, right, left, right)
           || CharacterFilter::pairsPlainTwo(left, right, left, right);
}

namespace
{
// One voice's serial router over a block, split around its filters' run
// (runSerialRouter's block steps): the first stage's inputs and the link
// first, the direct sum after.
template <std::size_t Max>
struct SerialRouterBlock
{
    struct Link
    {
        bool strict;
        const float* otherL;
        const float* otherR;
    };
    // Plain arrays with no initialisers, which keeps the type trivial so it can be set up in
    // scratch memory at no cost. Only the first count entries of a block are ever filled, and no
    // others may be read.
    std::array<float, Max> inL, inR, firstL, firstR, secondL, secondR, stageL, stageR;
    // A member rather than a local of begin, because the filters call back through its address
    // after begin has returned. The block must stay where it is until the run is over.
    Link link;

    // Prepares a run without filtering anything, so that several voices can be prepared first and
    // then go through the filters together. The order of calls is begin, the filter run, then end.
    CharacterFilter::SerialRun begin(const SerialStage& one, const SerialStage& two, bool oneFirst, bool strict,
                                     const float* in1L, const float* in1R, const float* in2L, const float* in2R,
                                     int count) noexcept
    {
        const SerialStage& first = oneFirst ? one : two;
        const SerialStage& second = oneFirst ? two : one;
        const float* ownL = oneFirst ? in1L : in2L;
        const float* ownR = oneFirst ? in1R : in2R;
        // Only the addresses of the other input are kept and the samples are read later, during
        // the filter run, so the caller's input buffers must stay valid and unchanged until then.
        link = { strict, oneFirst ? in2L : in1L, oneFirst ? in2R : in1R };
        for (int j = 0; j < count; ++j)
        {
            const auto i = static_cast<std::size_t>(j);
            inL[i] = serialFirstInput(strict, in1L[j], in2L[j], ownL[j]);
            inR[i] = serialFirstInput(strict, in1R[j], in2R[j], ownR[j]);
        }
        auto make = [](const void* context, const float* fL, const float* fR, int from, int to, float* sL,
                       float* sR) noexcept {
            const Link& l = *static_cast<const Link*>(context);
            for (int j = from; j < to; ++j)
            {
                sL[j] = serialSecondInput(l.strict, l.otherL[j], fL[j]);
                sR[j] = serialSecondInput(l.strict, l.otherR[j], fR[j]);
            }
        };
        // Takes the addresses of the voice's filters through the stages' references, not of the
        // stages themselves, so one and two may go out of scope once begin returns. Everything
        // else points into this block.
        return { &first.left,   &first.right,  &second.left,  &second.right,  inL.data(),  inR.data(),
                 firstL.data(), firstR.data(), { make, &link }, secondL.data(), secondR.data(), stageL.data(),
                 stageR.data(), first.drive,  first.style,  first.mix,     second.drive, second.style,
                 second.mix };
    }
    // The direct sum of count samples from the block's sample `from`.
    void end(const float* directL, const float* directR, int count, float* outL, float* outR,
             std::size_t from = 0) const noexcept
    {
        // The offset applies to the stage arrays alone; direct and out are already moved on by the
        // caller. With from = 16, stageL[16] is added to directL[0] and written to outL[0].
        for (int j = 0; j < count; ++j)
        {
            const auto i = from + static_cast<std::size_t>(j);
            outL[j] = directL[j] + stageL[i];
            outR[j] = directR[j] + stageR[i];
        }
    }
};
} // namespace

void Voice::processFilterRouterPair(Voice& a, const RouterInputs& inA, const RouterSettings& settingsA,
                                    float* outALeft, float* outARight, Voice& b, const RouterInputs& inB,
                                    const RouterSettings& settingsB, float* outBLeft, float* outBRight,
                                    int count) noexcept
{
    // If either voice cannot join a shared run, or the block is too long for one, they run one
    // after the other with the settings already taken; processFilterRouterBlock does any cutting.
    // The check also guarantees a serial mode for both voices below.
    if (count > maxRouterBlock || !a.filterRouterPairs() || !b.filterRouterPairs())
    {
        a.processFilterRouterBlock(inA, count, outALeft, outARight, &settingsA);
        b.processFilterRouterBlock(inB, count, outBLeft, outBRight, &settingsB);
        return;
    }
    // processFilterRouterBlock's serial steps for each voice, the filters of
    // both in one run.
    using Block = SerialRouterBlock<static_cast<std::size_t>(maxRouterBlock)>;
    // The two voices may run their filters in opposite orders, as the mode is looked up for each.
    // Since only modes 1 and 2 get this far, anything but 1 means filter 2 goes first.
    auto begin = [count](Voice& v, Block& block, const RouterInputs& in, const RouterSettings& settings) {
        const auto& pair = v.parameters.filterPair12;
        v.filterSilentSamples = {};
        const SerialStage one { v.filter1Left, v.filter1Right, settings.drive1, pair.driveStyle, settings.mix1 };
        const SerialStage two { v.filter2Left, v.filter2Right, settings.drive2, pair.driveStyleB, settings.mix2 };
        return block.begin(one, two, std::clamp(pair.routing, 0, 3) == 1, pair.strictSerial, in.filter1Left,
                           in.filter1Right, in.filter2Left, in.filter2Right, count);
    };
    // In the engine's scratch, not on the stack; written before read.
    static_assert(sizeof(Block) <= FilterGroupScratch::routerBlockBytes && alignof(Block) <= 64);
    // A trivial constructor means placing a Block writes nothing over the scratch bytes, and a
    // trivial destructor means the room can be reused without ending the old Block first. An
    // initialised member would break the first and clear the whole block at each call.
    static_assert(std::is_trivially_default_constructible_v<Block> && std::is_trivially_destructible_v<Block>);
    // Both blocks lie in voice a's scratch, in separate rooms, and b's is not touched.
    // a.leanScratch must therefore be set, and nothing else may use these two rooms until both
    // voices are finished.
    auto& rooms = a.leanScratch->routerBlocks;
    Block& blockA = *::new (static_cast<void*>(rooms[0].bytes.data())) Block;
    Block& blockB = *::new (static_cast<void*>(rooms[1].bytes.data())) Block;
    const CharacterFilter::SerialRun runA = begin(a, blockA, inA, settingsA);
    const CharacterFilter::SerialRun runB = begin(b, blockB, inB, settingsB);
    // a and b must be different voices, as this run advances the filter states of both at once.
    CharacterFilter::processSerialPairBlocksTwo(runA, runB, count);
    // Outputs are written only after the shared run, which still reads the inputs of both voices.
    // The direct sum must come before the fade, which works on the finished output.
    blockA.end(inA.directLeft, inA.directRight, count, outALeft, outARight);
    a.finishRouterBlock(std::clamp(a.parameters.filterPair12.routing, 0, 3), count, outALeft, outARight);
    blockB.end(inB.directLeft, inB.directRight, count, outBLeft, outBRight);
    b.finishRouterBlock(std::clamp(b.parameters.filterPair12.routing, 0, 3), count, outBLeft, outBRight);
}

void Voice::processFilterRouterFour(const RouterRun (&r)[4], int count, FilterGroupScratch& scratch) noexcept
{
    // All four voices must qualify; one that does not sends the whole group to the pairwise path,
    // where a pair that still qualifies runs together and the other falls back to single voices.
    bool together = count <= maxRouterBlock;
    for (const RouterRun& x : r)
        together = together && x.v->filterRouterPairs();
    if (!together)
    {
        processFilterRouterPair(*r[0].v, r[0].in, *r[0].settings, r[0].outLeft, r[0].outRight, *r[1].v, r[1].in,
                                *r[1].settings, r[1].outLeft, r[1].outRight, count);
        processFilterRouterPair(*r[2].v, r[2].in, *r[2].settings, r[2].outLeft, r[2].outRight, *r[3].v, r[3].in,
                                *r[3].settings, r[3].outLeft, r[3].outRight, count);
        return;
    }
    // processFilterRouterPair's steps for each voice, the filters of all four in one run.
    using Block = SerialRouterBlock<static_cast<std::size_t>(maxRouterBlock)>;
    // In the engine's scratch, not on the stack; written before read.
    static_assert(sizeof(Block) <= FilterGroupScratch::routerBlockBytes && alignof(Block) <= 64);
    static_assert(std::is_trivially_default_constructible_v<Block> && std::is_trivially_destructible_v<Block>);
    Block* blocks[4];
    // One room for each voice, taken from the scratch passed in rather than from a voice's own, so
    // it must offer at least four rooms.
    for (std::size_t i = 0; i < 4; ++i)
        blocks[i] = ::new (static_cast<void*>(scratch.routerBlocks[i].bytes.data())) Block;
    CharacterFilter::SerialRun runs[4];
    // The four runs are all prepared before any filter starts, because the filters take them as
    // one group. Each keeps its own filter order, drives and mixes.
    for (std::size_t i = 0; i < 4; ++i)
    {
        Voice& v = *r[i].v;
        const auto& pair = v.parameters.filterPair12;
        const RouterSettings& settings = *r[i].settings;
        v.filterSilentSamples = {};
        const SerialStage one { v.filter1Left, v.filter1Right, settings.drive1, pair.driveStyle, settings.mix1 };
        const SerialStage two { v.filter2Left, v.filter2Right, settings.drive2, pair.driveStyleB, settings.mix2 };
        runs[i] = blocks[i]->begin(one, two, std::clamp(pair.routing, 0, 3) == 1, pair.strictSerial, r[i].in.filter1Left,
                                  r[i].in.filter1Right, r[i].in.filter2Left, r[i].in.filter2Right, count);
    }
    CharacterFilter::processSerialPairBlocksFour(runs, count);
    for (std::size_t i = 0; i < 4; ++i)
    {
        // As with a pair, the outputs are written only once the shared run has read the inputs of
        // all four voices.
        blocks[i]->end(r[i].in.directLeft, r[i].in.directRight, count, r[i].outLeft, r[i].outRight);
        r[i].v->finishRouterBlock(std::clamp(r[i].v->parameters.filterPair12.routing, 0, 3), count, r[i].outLeft,
                                  r[i].outRight);
    }
}

bool Voice::filterStretchPairs(const Voice& a, const Voice& b, int count) noexcept
{
    const int modeA = std::clamp(a.parameters.filterPair12.routing, 0, 3);
    const int modeB = std::clamp(b.parameters.filterPair12.routing, 0, 3);
    // An empty or overlong count is refused here, so a caller that asks first can rely on the
    // stretch fitting both the router's block arrays and the longest retuned run of the filter
    // kernels.
    if (count < 1 || count > maxRouterBlock || count > FilterCircuitKernels::maxRetunedRun || (modeA != 1 && modeA != 2)
        || (modeB != 1 && modeB != 2))
        return false;
    // Compares the filters that come first in each chain, as only those run joined. With a in mode
    // 1 and b in mode 2, that is a's filter 1 beside b's filter 2.
    const CharacterFilter& aLeft = modeA == 1 ? a.filter1Left : a.filter2Left;
    const CharacterFilter& aRight = modeA == 1 ? a.filter1Right : a.filter2Right;
    const CharacterFilter& bLeft = modeB == 1 ? b.filter1Left : b.filter2Left;
    const CharacterFilter& bRight = modeB == 1 ? b.filter1Right : b.filter2Right;
    return CharacterFilter::pairsCircuitsTwo(aLeft, aRight, bLeft, bRight);
}

void Voice::processFilterRouterStretchPair(Voice& a, const RouterInputs& inA, const SegmentView& da,
                                           float* outALeft, float* outARight, Voice& b, const RouterInputs& inB,
                                           const SegmentView& db, float* outBLeft, float* outBRight,
                                           int count) noexcept
{
    processFilterRouterStretches(a, inA, da, outALeft, outARight, &b, inB, db, outBLeft, outBRight, count);
}

void Voice::processFilterRouterStretch(const RouterInputs& in, const SegmentView& d, float* outLeft,
                                       float* outRight, int count) noexcept
{
    // With no second voice the other set of arguments is never read; it repeats this voice's own
    // only because the references have to bind to something.
    processFilterRouterStretches(*this, in, d, outLeft, outRight, nullptr, in, d, outLeft, outRight, count);
}

void Voice::processFilterRouterStretches(Voice& a, const RouterInputs& inA, const SegmentView& da,
                                         float* outALeft, float* outARight, Voice* b, const RouterInputs& inB,
                                         const SegmentView& db, float* outBLeft, float* outBRight,
                                         int count) noexcept
{
    // What processFilterRouterPair does between any two ends, with the first
    // pairs' runs joined: the first pair's inputs do not depend on the
    // router's settings, and neither pair's retunes touch the other pair.
    using Block = SerialRouterBlock<static_cast<std::size_t>(maxRouterBlock)>;
    using Segments = DeferredFilterSegments;
    // One voice's part of the stretch. The calls go begin, the first pair's run, then finish. The
    // run holds this object's address as its callback context, so a Side must not move or end
    // before that run is over.
    struct Side
    {
        Side(Voice& voice, const RouterInputs& inputs, const SegmentView& segments, float* left, float* right,
             FilterGroupScratch::RouterBlockRoom& room) noexcept
            : v(voice), in(inputs), d(segments), outLeft(left), outRight(right),
              block(*::new (static_cast<void*>(room.bytes.data())) Block)
        {
        }
        Voice& v;
        const RouterInputs& in;
        const SegmentView& d;
        float* outLeft;
        float* outRight;
        int mode = 1;
        std::size_t firstSide = 0;
        Block& block; // in the engine's scratch, not on the stack; written before read
        CharacterFilter::SerialRun run {};
        // One drive and mix for each segment, for the first pair only. They are members because
        // the run reads them through pointers after first() has returned.
        std::array<float, Segments::maxSegments> drives, mixes;

        // Called back by the filter run with the segment number k, so the first pair changes its
        // tuning at the right sample inside the joined run. Without a retune table the filters
        // keep their tuning while drive and mix can still change by segment.
        static void retuneFirst(void* context, int k) noexcept
        {
            Side& s = *static_cast<Side*>(context);
            if (s.d.retunes != nullptr)
                s.v.applyFilterSideRetune(s.firstSide, s.d.retunes[static_cast<std::size_t>(k)][s.firstSide]);
        }
        void begin(int n) noexcept
        {
            const auto& pair = v.parameters.filterPair12;
            mode = std::clamp(pair.routing, 0, 3);
            firstSide = mode == 1 ? 0 : 1;
            v.filterSilentSamples = {};
            // Segment 0's settings only complete the stages here. What is used from the run
            // afterwards is its pointers and styles; the drives and mixes come from d.routers
            // segment by segment, in first() and finish(). The stretch therefore needs at least
            // one segment, and no more than maxSegments.
            const RouterSettings& s0 = d.routers[0];
            const SerialStage one { v.filter1Left, v.filter1Right, s0.drive1, pair.driveStyle, s0.mix1 };
            const SerialStage two { v.filter2Left, v.filter2Right, s0.drive2, pair.driveStyleB, s0.mix2 };
            run = block.begin(one, two, mode == 1, pair.strictSerial, in.filter1Left, in.filter1Right, in.filter2Left,
                              in.filter2Right, n);
            for (int k = 0; k < d.count; ++k)
            {
                const auto i = static_cast<std::size_t>(k);
                // Picks the settings of whichever filter comes first in the chain; finish makes
                // the opposite choice for the second one.
                drives[i] = mode == 1 ? d.routers[i].drive1 : d.routers[i].drive2;
                mixes[i] = mode == 1 ? d.routers[i].mix1 : d.routers[i].mix2;
            }
        }
        CharacterFilter::RetunedPairRun first() noexcept
        {
            return { run.firstLeft, run.firstRight, run.inputLeft, run.inputRight, run.firstOutLeft,
                     run.firstOutRight, run.style1, drives.data(), mixes.data(),
                     { d.count, d.ends, &Side::retuneFirst, this } };
        }
        // The link and the second pair segment by segment (its retunes at
        // each), the direct sum and the router's last step.
        void finish(int n) noexcept
        {
            // The first pair has run through to the end by now, so the second pair's input can be
            // built for the whole stretch in one go, before any output is written.
            run.link.make(run.link.context, run.firstOutLeft, run.firstOutRight, 0, n, run.secondInLeft,
                          run.secondInRight);
            const std::size_t secondSide = 1 - firstSide;
            for (int k = 0, start = 0; k < d.count; ++k)
            {
                const auto i = static_cast<std::size_t>(k);
                // Segment 0 is left out, so it runs on the tuning the filters already have. The
                // retune stands before the empty-segment test on purpose: a segment without
                // samples still hands its tuning on to those after it.
                if (k > 0 && d.retunes != nullptr)
                    v.applyFilterSideRetune(secondSide, d.retunes[i][secondSide]);
                // The last segment runs to n whatever its stored end. With n = 32 and ends of 10
                // and 20 for the first two of three segments, the parts are 0..9, 10..19 and
                // 20..31. If both ends were 10, the middle part would be empty and be skipped.
                const int end = k + 1 < d.count ? std::min(d.ends[i], n) : n;
                if (end <= start)
                    continue;
                const RouterSettings& s = d.routers[i];
                const auto m = static_cast<std::size_t>(start);
                // Continues the second pair's state from the previous segment, so the segments
                // must run in order. The drive and mix belong to the filter that was not first:
                // filter 2 in mode 1, filter 1 in mode 2.
                CharacterFilter::processPairBlockMixed(*run.secondLeft, *run.secondRight, run.secondInLeft + m,
                                                       run.secondInRight + m, run.outLeft + m, run.outRight + m,
                                                       end - start, mode == 1 ? s.drive2 : s.drive1, run.style2,
                                                       mode == 1 ? s.mix2 : s.mix1);
                block.end(in.directLeft + m, in.directRight + m, end - start, outLeft + m, outRight + m, m);
                // Running the fade per segment equals one run over the whole stretch, as its count
                // and last output carry over and the mode is the same throughout.
                v.finishRouterBlock(mode, end - start, outLeft + m, outRight + m);
                start = end;
            }
        }
    };
    static_assert(sizeof(Block) <= FilterGroupScratch::routerBlockBytes && alignof(Block) <= 64);
    static_assert(std::is_trivially_default_constructible_v<Block> && std::is_trivially_destructible_v<Block>);
    // Rooms 0 and 1 of voice a's scratch serve both sides, as in processFilterRouterPair, so that
    // scratch must be set even when a is the only voice.
    auto& rooms = a.leanScratch->routerBlocks;
    Side sa(a, inA, da, outALeft, outARight, rooms[0]);
    sa.begin(count);
    if (b == nullptr)
    {
        CharacterFilter::processPairBlockMixedRetuned(sa.first(), count);
        sa.finish(count);
        return;
    }
    Side sb(*b, inB, db, outBLeft, outBRight, rooms[1]);
    sb.begin(count);
    // Each side's retunes reach only its own voice through its own context, so the two first pairs
    // can share a run even when their segments end at different samples.
    CharacterFilter::processPairBlockMixedTwoRetuned(sa.first(), sb.first(), count);
    sa.finish(count);
    sb.finish(count);
}

void Voice::finishRouterBlock(int mode, int count, float* outLeft, float* outRight) noexcept
{
    // Without this an empty block would read the sample before the buffer when storing the last
    // output.
    if (count < 1)
        return;
    // No mode change and no fade under way: the router only remembers its last output.
    if ((routerMode < 0 || routerMode == mode) && !routerFadeActive)
    {
        // With no fade active applyRouterFade would leave each sample as it is, so recording the
        // final one leaves the same state as calling it for the whole block.
        routerMode = mode;
        routerLastOutput = { outLeft[count - 1], outRight[count - 1] };
        return;
    }
    // A fade can end inside the block; the remaining samples then pass unchanged and still update
    // the last output.
    for (int j = 0; j < count; ++j)
        applyRouterFade(mode, outLeft[j], outRight[j]);
}

void Voice::processFilters34(float in3L, float in3R, float in4L, float in4R, float& outLeft, float& outRight) noexcept
{
    const auto& pair = parameters.filterPair34;
    const bool input34 = parameters.filter34Input != 0;
    int mode = std::clamp(pair.routing, 0, 3);
    if (input34 && mode == 3)
        mode = 0;
    // A non-zero filter34Input forces strict serial whatever the pair's own setting, so the second
    // filter then hears nothing but the first one's output.
    const bool strict = input34 || pair.strictSerial;
    const float gain3 = pair.inputGain[0];
    const float gain4 = pair.inputGain[1];
    // A filter not in use gives silence rather than passing its input on, and its state does not
    // advance. In the non-strict serial order the second filter then hears only its own input.
    auto filter3 = [&](float l, float r, float& ol, float& orr) {
        if (!filter3InUse)
        {
            ol = orr = 0.0f;
            return;
        }
        // The input gain comes before the filter and so scales the dry part of the mix too, while
        // the output gain scales the finished mix. For l = 0.5 and an input gain of 2, x is 1; a
        // filter output of 0.4 at mix 0.5 gives 0.7, and an output gain of 0.5 makes that 0.35.
        ol = runFilter(filters34[0], l * gain3, filter34Drive[0], pair.driveStyle, filter34Mix[0]) * filter34OutputGain[0];
        orr = runFilter(filters34[1], r * gain3, filter34Drive[0], pair.driveStyle, filter34Mix[0]) * filter34OutputGain[0];
    };
    auto filter4 = [&](float l, float r, float& ol, float& orr) {
        if (!filter4InUse)
        {
            ol = orr = 0.0f;
            return;
        }
        // filters34 holds left and right of filter 3 at 0 and 1, and of filter 4 at 2 and 3, while
        // drive, mix and output gain are indexed by filter, 0 for filter 3 and 1 for filter 4.
        ol = runFilter(filters34[2], l * gain4, filter34Drive[1], pair.driveStyleB, filter34Mix[1]) * filter34OutputGain[1];
        orr = runFilter(filters34[3], r * gain4, filter34Drive[1], pair.driveStyleB, filter34Mix[1]) * filter34OutputGain[1];
    };

    float f3L = 0.0f, f3R = 0.0f, f4L = 0.0f, f4R = 0.0f;
    if (mode == 0 || mode == 3)
    {
        filter3(in3L, in3R, f3L, f3R);
        filter4(in4L, in4R, f4L, f4R);
        // Non-finite values are replaced before clamping, since a clamp lets NaN through: the
        // spread falls back to centred and the balance below to 0.5, where both filters have full
        // gain.
        const float spread = std::isfinite(pair.stereoSpread) ? std::clamp(pair.stereoSpread, -1.0f, 1.0f) : 0.0f;
        applySpread(spread, f3L, f3R, f4L, f4R);
        float first = 1.0f, second = 1.0f;
        balanceGains(std::isfinite(parameters.filter34Balance) ? std::clamp(parameters.filter34Balance, 0.0f, 1.0f) : 0.5f,
                     first, second);
        // Sets the outputs instead of adding to them, and has no direct path: signal reaches the
        // output only through filter 3 or 4.
        outLeft = first * f3L + second * f4L;
        outRight = first * f3R + second * f4R;
    }
    else if (mode == 1)
    {
        // With in3 at 0.2 and in4 at 0.3, strict sends 0.5 into filter 3 and its output alone into
        // filter 4; otherwise filter 3 hears 0.2 and filter 4 hears 0.3 plus filter 3's output.
        // Filter 3 must run first, as its result is part of filter 4's input. Spread and balance
        // do not apply in either serial order.
        filter3(strict ? in3L + in4L : in3L, strict ? in3R + in4R : in3R, f3L, f3R);
        filter4(strict ? f3L : in4L + f3L, strict ? f3R : in4R + f3R, f4L, f4R);
        outLeft = f4L;
        outRight = f4R;
    }
    else
    {
        // The same chain the other way round: filter 4 first, then filter 3, whose output alone
        // leaves the stage.
        filter4(strict ? in3L + in4L : in4L, strict ? in3R + in4R : in4R, f4L, f4R);
        filter3(strict ? f4L : in3L + f4L, strict ? f4R : in3R + f4R, f3L, f3R);
        outLeft = f3L;
        outRight = f3R;
    }
}
} // namespace tembra
