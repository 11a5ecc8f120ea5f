// FX rack: the per-sample signal path (routings, graph path, slots, insert
// stages, level matching).
#include "engine/fxrack/FxRack.h"

#include "engine/effects/ReferenceFxShapes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tembra
{
namespace
{
// Runs audio through a rack of effect slots and, outside the graph path, follows input and output
// power so that level matching can trim the result. Each slot takes its block-constant settings
// from slotHeld, aligns its dry signal with the effect's latency, runs the effect on the gained
// input, then mixes wet, dry and the on/off fade. Linear racks run slot after slot over short
// chunks, while the parallel, send/return and graph routings go one sample at a time. Both ways
// share the slots' smoothers, delay lines, rest counters and meters, so a change of arithmetic or
// stepping order in processSlotHeld needs its twin in processSlotBlock.
constexpr double branchA[3] = {0.04536216434896102, 0.33714968797907396, 0.7080641363635387};
// The second of the two all-pass paths of one half-band filter; branchA is the first. Both
// directions of resampling use the same pair, so a change to one set alone would spoil the phase
// match that makes the sum reject the upper half of the band.
constexpr double branchB[3] = {0.1680874812345023, 0.5223778543083539, 0.8974455911727723};

// Stops a NaN or an infinity at a slot or lane boundary, since the value would otherwise reach the
// delay lines and recursive filters of whatever runs next.
float finiteOrZero(float x) noexcept
{
    return isFiniteValue(x) ? x : 0.0f;
}

// Any sample of either channel is not a zero (NaN counts as fed), as a test
// of the bits so the loop runs in vector lanes.
bool anyFed(const float* left, const float* right, int n) noexcept
{
    // The mask drops the sign bit, so -0.0f (0x80000000) counts as zero like 0.0f, while a
    // denormal leaves mantissa bits set and counts as fed.
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= (std::bit_cast<std::uint32_t>(left[i]) | std::bit_cast<std::uint32_t>(right[i])) & 0x7fffffffu;
    return bits != 0u;
}

// The slot's plain output: wet and dry mixed, then the fade towards the dry
// signal; the settings read once so the loop runs in vector lanes.
void mixSlotOutput(float* __restrict left, float* __restrict right, const float* __restrict wetL,
                   const float* __restrict wetR, const float* __restrict dryL, const float* __restrict dryR,
                   const float* __restrict wet, const float* __restrict dry, const float* __restrict gOut,
                   const float* __restrict fades, bool gainOnWholeMix, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The callers put the output gain on the wet arrays beforehand unless it belongs to the
        // whole mix, in which case they arrive ungained and the gain falls on the sum here. The
        // gain is therefore applied once either way.
        const float whole = gainOnWholeMix ? gOut[i] : 1.0f;
        const float oL = whole * (wet[i] * wetL[i] + dry[i] * dryL[i]);
        const float oR = whole * (wet[i] * wetR[i] + dry[i] * dryR[i]);
        const float f = fades[i];
        // A fade of 1 gives the slot's mix and 0 gives the dry signal alone; 0.25 gives a quarter
        // of the mix plus three quarters dry. The dry arrays are already delayed by the effect's
        // latency, so both sides of the fade line up in time.
        left[i] = finiteOrZero(f * oL + (1.0f - f) * dryL[i]);
        right[i] = finiteOrZero(f * oR + (1.0f - f) * dryR[i]);
    }
}

// First-order all-pass sections in series: y = a u + s, s <- u - a y.
double allpassChain(const double (&coefficients)[3], std::array<double, 3>& states, double x) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        auto& state = states[static_cast<std::size_t>(i)];
        const double y = coefficients[i] * x + state;
        // The state needs the new y, so it is written after it. With a coefficient of 0.5 and an
        // impulse of 1 from rest, y is 0.5 and the state 1 - 0.25 = 0.75; the next input of 0 then
        // gives y = 0.75 and a state of -0.375.
        state = x - coefficients[i] * y;
        // Tiny states are cleared so a decaying tail does not linger in denormals, and a
        // non-finite state is cleared because the recursion would otherwise keep it for good. Only
        // the state is repaired: this sample's y still goes out as it is.
        if (std::fabs(state) < 1.0e-25 || !isFiniteValue(state))
            state = 0.0;
        x = y;
    }
    return x;
}

// 2x up: two output samples per input.
void upsample(FxRack::HalfBand& h, double x, double& first, double& second) noexcept
{
    // Both branches read the same input with their own states. Each all-pass has a gain of 1 at
    // DC, so a constant input settles to the same value in both outputs and the doubled rate needs
    // no make-up gain.
    first = allpassChain(branchA, h.a, x);
    second = allpassChain(branchB, h.b, x);
}

// 2x down: one output per pair (even, odd): half of A(even) plus the B output
// of the previous pair's odd sample, which the stage holds.
double downsample(FxRack::HalfBand& h, double even, double odd) noexcept
{
    // heldB must be read before the next step overwrites it, as the B path lags the A path by one
    // pair. A steady input of 1 settles to 0.5 * (1 + 1) = 1.
    const double out = 0.5 * (allpassChain(branchA, h.a, even) + h.heldB);
    h.heldB = allpassChain(branchB, h.b, odd);
    return out;
}

// n calls of ring.process over the two arrays (the outputs may be the
// inputs). Without a delay each sample reads back what it wrote, so only the
// writes remain.
void delayBlock(StereoDelayRing& ring, float* left, float* right, float* outLeft, float* outRight, int n,
                int delay) noexcept
{
    const int length = ring.length();
    // A ring of length 0 has to take the sample loop as well: in the bulk copy below m would be 0
    // each round, so done would never reach n.
    if (delay > 0 || length == 0)
    {
        for (int i = 0; i < n; ++i)
        {
            float l = left[i], r = right[i];
            ring.process(l, r, delay);
            outLeft[i] = l;
            outRight[i] = r;
        }
        return;
    }
    // std::copy does not allow the destination to start inside the source range, so copying is
    // left out when the caller works in place.
    if (outLeft != left)
        std::copy(left, left + n, outLeft);
    if (outRight != right)
        std::copy(right, right + n, outRight);
    for (int done = 0; done < n;)
    {
        // Each round copies up to the end of the ring at most. With length 100, writePosition 90
        // and n = 30, the first round copies 10 and wraps to 0, the second copies 20 and leaves
        // writePosition at 20.
        const int m = std::min(n - done, length - ring.writePosition);
        const auto at = static_cast<std::ptrdiff_t>(ring.writePosition);
        std::copy(left + done, left + done + m, ring.left.begin() + at);
        std::copy(right + done, right + done + m, ring.right.begin() + at);
        done += m;
        ring.writePosition += m;
        if (ring.writePosition == length)
            ring.writePosition = 0;
    }
    ring.filled = std::min(length, ring.filled + n);
}

// Relies on the numeric order of the FxKind constants: two closed ranges count as expanded. A new
// kind placed inside either range is routed to s.expanded throughout the slot code, and one placed
// outside is not.
bool isExpandedType(int type) noexcept
{
    return (type >= FxKind::space && type <= FxKind::tapField) || (type >= FxKind::vectorSet && type <= FxKind::vocoder);
}

// The slot's output DC blocker (in double) and the output line after it.
template <typename SlotState, typename Delay>
void blockOutputDc(SlotState& s, double dcCoefficient, const Delay& delay, float& left, float& right) noexcept
{
    double io[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        const auto ci = static_cast<std::size_t>(c);
        // A constant input makes the difference 0, so the output only decays by dcCoefficient per
        // sample. The recursion keeps its history in double so that small steps are not lost when
        // the coefficient is close to 1.
        const double out = io[c] - s.dcBlockIn[ci] + dcCoefficient * s.dcBlockOut[ci];
        s.dcBlockIn[ci] = io[c];
        // A non-finite result is stored as 0, so the recursion recovers. One NaN input gives two
        // zero samples, its own and the next one, whose difference still contains it, and then the
        // blocker runs normally.
        s.dcBlockOut[ci] = isFiniteValue(out) ? out : 0.0;
        io[c] = s.dcBlockOut[ci];
    }
    left = static_cast<float>(io[0]);
    right = static_cast<float>(io[1]);
    s.outputLine.process(left, right, delay);
}

// The slot's dry and wet weights for this mix, worked out again only when
// the mix moved.
template <typename SlotState>
void followMixLaw(SlotState& s, float mix) noexcept
{
    // The cache is keyed by the mix alone. Code that changes s.mixLaw must also make cachedMix
    // differ from the current mix, or the old weights stay until the mix moves.
    if (mix == s.cachedMix)
        return;
    s.cachedMix = mix;
    if (s.mixLaw == -1)
    {
        // Law -1 weights the wet signal by a squared sine and the dry by one minus that weight
        // squared. At a mix of 0.5 the sine is about 0.707, so wet is 0.5 and dry is 1 - 0.25 =
        // 0.75.
        const float sn = std::sin(mix * 1.5707963267948966f);
        const float w = sn * sn;
        s.dryWeight = 1.0f - w * w;
        s.wetWeight = w;
    }
    else if (s.mixLaw == -2)
    {
        // Law -2 is wet only, whatever the mix says.
        s.dryWeight = 0.0f;
        s.wetWeight = 1.0f;
    }
    else
    {
        const auto weights = fxMixWeights(mix, s.mixLaw);
        s.dryWeight = weights.dry;
        s.wetWeight = weights.wet;
    }
}
} // namespace

// Tells whether a slot's wet signal should ring on after the slot is switched off. The answer
// keeps skipsEffect from resting the effect, selects the tail form of the mix through slotHeld and
// keeps a return lane open in processSendReturn.
bool FxRack::holdsTail(int k) const noexcept
{
    const auto& p = parameters.slots[static_cast<std::size_t>(k)];
    if (p.type != FxKind::space)
        return false;
    const auto& bank = p.bank(FxKind::space);
    return bank.mode == 6 && bank.controls[6] >= 0.5f && !bank.shimmerGate;
}

// The slot is off and its fade has ended, its effect (an expanded algorithm,
// an impulse or an insert stage) rests and no wet tail is held: skipping the
// effect leaves the output as it is. The character units suspend themselves,
// and the output DC blocker of type 28 keeps its path.
bool FxRack::skipsEffect(int k, const SlotRuntime& s) const noexcept
{
    const auto& p = parameters.slots[static_cast<std::size_t>(k)];
    // The fade must have stopped and stand at exactly 0: a value of 0 alone could also be the
    // start of a fade in, and a stopped smoother alone could be standing at 1. An enabled slot is
    // never skipped, even while its effect rests.
    if (p.enabled || !s.resting || s.onOff.isSmoothing() || s.onOff.current != 0.0f || s.outputDcBlockOn)
        return false;
    // With an insert mode set, the slot runs processInsert instead of the character unit, so this
    // exception applies only when no insert is chosen.
    if (p.insertMode == FxInsertMode::none && p.type >= FxKind::vortrix && p.type <= FxKind::glowmelt)
        return false;
    return !holdsTail(k);
}

// Handles one sample in any routing. The graph path returns early with its buses fed zeros and
// takes no part in power following or level matching; the other routings are measured before and
// after the slots.
void FxRack::processSample(float& left, float& right) noexcept
{
    if (parameters.graphMode)
    {
        processGraphSample(left, right, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Only the graph path supplies bus inputs, so they are cleared here; a vocoder slot would
    // otherwise keep reading the values left by an earlier graph sample.
    graphInputs = {};
    const float inPower = 0.5f * (left * left + right * right);
    processSlotRack(left, right);

    const float c = matchCoefficient;
    // A one-pole follower: each sample closes the fraction c of the remaining distance. A
    // non-finite power is left out because the follower could never recover from it.
    if (isFiniteValue(inPower))
        inputPower += c * (inPower - inputPower);
    const float outPower = 0.5f * (left * left + right * right);
    if (isFiniteValue(outPower))
        outputPower += c * (outPower - outputPower);
    if (parameters.levelMatch)
    {
        // The gain holds its value while the input is below about -80 dB or either follower is
        // near zero, as the ratio of two decaying powers says little. With powers of 0.04 in and
        // 0.16 out the target is sqrt(0.25) = 0.5; the clamp keeps it within about 12 dB either
        // way.
        if (inPower > 1.0e-8f && inputPower > 1.0e-6f && outputPower > 1.0e-6f)
            matchGain += c * (std::clamp(std::sqrt(inputPower / outputPower), 0.25f, 4.0f) - matchGain);
    }
    else
        matchGain += c * (1.0f - matchGain);
    left *= matchGain;
    right *= matchGain;
    accumulatePeak(rackPeak, left, right);
}

namespace
{
// Every sample of both channels is a zero (of either sign).
bool silentChunk(const float* left, const float* right, int n) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= std::bit_cast<std::uint32_t>(left[i]) | std::bit_cast<std::uint32_t>(right[i]);
    return (bits & 0x7fffffffu) == 0u;
}
} // namespace

// Gives the same signal flow as calling processSample n times, but in the linear routing takes one
// slot at a time over up to 64 samples. The buffers are processed in place.
void FxRack::processBlock(float* left, float* right, int n) noexcept
{
    // Parallel and send/return lanes and the graph path stay sample by sample.
    if (parameters.graphMode || parameters.routingMode == 1 || parameters.routingMode == 2)
    {
        for (int i = 0; i < n; ++i)
            processSample(left[i], right[i]);
        return;
    }
    graphInputs = {};
    // Each slot depends only on its own input stream and the block's settings,
    // so the linear rack runs slot after slot over short chunks. Empty slots
    // whose smoothers rest change nothing and are left out.
    constexpr int chunk = 64;
    // The slots overwrite the buffers in place, so the input power has to be saved before the
    // first one runs; the follower loop needs it afterwards.
    std::array<float, chunk> inPower {};
    std::array<std::int8_t, slotCount> lanes {}; // per order position: 0 idle, 1 lane A, 2 lane B
    for (int i = 0; i < slotCount; ++i)
    {
        const int k = parameters.order[static_cast<std::size_t>(i)];
        // An order entry outside the slots keeps its lane at 0 and is left out of both passes
        // below.
        if (k < 0 || k >= slotCount)
            continue;
        const auto& p = parameters.slots[static_cast<std::size_t>(k)];
        const auto& s = slots[static_cast<std::size_t>(k)];
        // A smoother that still moves keeps an empty slot in the run, because its ramp has to
        // advance even though the slot changes no audio.
        const bool idle = p.type == FxKind::empty && p.insertMode == FxInsertMode::none && !s.inputGain.isSmoothing() && !s.outputGain.isSmoothing()
                          && !s.mix.isSmoothing() && !s.onOff.isSmoothing();
        // Anything other than branch 2 counts as the main chain in this routing, as in
        // processLinearRack; branch 2 slots run after the lane A peak has been taken.
        lanes[static_cast<std::size_t>(i)] = idle ? 0 : (parameters.branch[static_cast<std::size_t>(k)] == 2 ? 2 : 1);
    }
    // Nothing to run and the level follower at home: a silent chunk then
    // leaves the rack as it was once both power followers have come to rest
    // at zero (the peaks, taken from zero each block, stay zero too).
    const bool nothingRuns = std::all_of(lanes.begin(), lanes.end(), [](std::int8_t use) { return use == 0; })
                             && !parallelMixSmoother.isSmoothing() && !parameters.levelMatch && matchGain == 1.0f;
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min(chunk, n - start);
        float* l = left + start;
        float* r = right + start;
        // Both followers must be exactly 0. While either still decays the chunk runs in full, so
        // that the followers move on.
        if (nothingRuns && inputPower == 0.0f && outputPower == 0.0f && silentChunk(l, r, m))
            continue;
        for (int i = 0; i < m; ++i)
            inPower[static_cast<std::size_t>(i)] = 0.5f * (l[i] * l[i] + r[i] * r[i]);

        // The linear routing does not use this value, but stepping it lets a ramp finish in the
        // same time as in the other routings.
        if (parallelMixSmoother.isSmoothing())
            for (int i = 0; i < m; ++i)
                parallelMixSmoother.nextValue();
        // All of lane A runs over the chunk before its peak is taken, and only then the lane B
        // slots, which continue on the same buffer.
        for (int i = 0; i < slotCount; ++i)
            if (lanes[static_cast<std::size_t>(i)] == 1)
                processSlotBlock(parameters.order[static_cast<std::size_t>(i)], l, r, m);
        accumulatePeakBlock(laneAPeak, l, r, m);
        for (int i = 0; i < slotCount; ++i)
            if (lanes[static_cast<std::size_t>(i)] == 2)
                processSlotBlock(parameters.order[static_cast<std::size_t>(i)], l, r, m);

        const float c = matchCoefficient;
        const bool match = parameters.levelMatch;
        // The input and output power followers of sample i; returns the input power.
        auto followPowers = [&](int i, float& in, float& out) noexcept {
            const float inP = inPower[static_cast<std::size_t>(i)];
            if (isFiniteValue(inP))
                in += c * (inP - in);
            const float outPower = 0.5f * (l[i] * l[i] + r[i] * r[i]);
            if (isFiniteValue(outPower))
                out += c * (outPower - out);
            return inP;
        };
        // The exact comparison matters: while the gain still glides back to 1 the general loop
        // below has to run, or the glide would stop short.
        if (!match && matchGain == 1.0f)
        {
            // Level match off and its gain home: the gain stays 1 and scales
            // nothing; only the power followers move (kept in registers).
            float in = inputPower, out = outputPower;
            for (int i = 0; i < m; ++i)
                (void)followPowers(i, in, out);
            inputPower = in;
            outputPower = out;
            accumulatePeakBlock(rackPeak, l, r, m);
            continue;
        }
        // The gain depends on the followers of the same sample, so powers, gain and scaling
        // advance together one sample at a time.
        for (int i = 0; i < m; ++i)
        {
            const float inP = followPowers(i, inputPower, outputPower);
            if (match)
            {
                if (inP > 1.0e-8f && inputPower > 1.0e-6f && outputPower > 1.0e-6f)
                    matchGain += c * (std::clamp(std::sqrt(inputPower / outputPower), 0.25f, 4.0f) - matchGain);
            }
            else
                matchGain += c * (1.0f - matchGain);
            l[i] *= matchGain;
            r[i] *= matchGain;
        }
        accumulatePeakBlock(rackPeak, l, r, m);
    }
}

// The block form of processSlot: it works in place over n samples in stretches of up to 64,
// treating settings and modulation as constant for the call. An empty slot, a skipped effect and
// an impulse slot without its response each leave early.
void FxRack::processSlotBlock(int k, float* left, float* right, int n) noexcept
{
    if (k < 0 || k >= slotCount)
        return;
    const auto& p = parameters.slots[static_cast<std::size_t>(k)];
    if (p.type == FxKind::empty && p.insertMode == FxInsertMode::none)
    {
        // An empty slot passes audio through untouched; only its smoothers move.
        auto& s = slots[static_cast<std::size_t>(k)];
        for (LinearSmoother* smoother : { &s.inputGain, &s.outputGain, &s.mix, &s.onOff })
            if (smoother->isSmoothing())
                for (int i = 0; i < n; ++i)
                    smoother->nextValue();
        return;
    }
    auto& s = slots[static_cast<std::size_t>(k)];
    const auto idx = static_cast<std::size_t>(k);
    // processSlot's skip over count samples: the settings, the modulation and
    // the rest of the effect hold for all of them.
    auto skipBlock = [&](float* l, float* r, int count) noexcept {
        s.touched[static_cast<std::size_t>(p.type)] = 1;
        if (isExpandedType(p.type) && s.expanded != nullptr)
            s.expanded->setShimmerSlotDisabled(true);
        // A skipped effect still delays the dry signal by its latency. Without this the slot's
        // timing would jump each time the effect began or ended its rest.
        int skipDelay = 0;
        if (p.type == FxKind::impulse)
            skipDelay = convolutionLatency;
        else if (isExpandedType(p.type) && p.insertMode == FxInsertMode::none && s.expanded != nullptr)
            skipDelay = s.expanded->latencySamples();
        const float inGain = decibelsToGain(modulation.fxInput[idx]);
        float inPeak = inputPeak[idx];
        for (int i = 0; i < count; ++i)
        {
            const float g = s.inputGain.nextValue() * inGain;
            const float v = std::max(std::fabs(l[i] * g), std::fabs(r[i] * g));
            if (isFiniteValue(v) && v > inPeak)
                inPeak = v;
        }
        inputPeak[idx] = inPeak;
        delayBlock(s.dryLine, l, r, l, r, count, skipDelay);
        for (int i = 0; i < count; ++i)
        {
            // Adding 0.0f turns a negative zero positive, which is what the full mix gives at a
            // fade of 0, so entering the skip does not change even the bits of a silent signal.
            l[i] = finiteOrZero(l[i] + 0.0f);
            r[i] = finiteOrZero(r[i] + 0.0f);
        }
        accumulatePeakBlock(outputPeak[idx], l, r, count);
        s.outputGain.skip(count);
        s.mix.skip(count);
        s.onOff.skip(count);
    };
    // An impulse slot without its response is kept out of the skip, because skipping advances the
    // smoothers and the case below leaves them waiting.
    if (n > 0 && (p.type != FxKind::impulse || s.impulse != nullptr) && skipsEffect(k, s))
    {
        skipBlock(left, right, n);
        return;
    }
    if (p.type == FxKind::impulse && s.impulse == nullptr)
    {
        // Without its response the slot passes its dry signal, aligned; its
        // smoothers wait.
        s.touched[static_cast<std::size_t>(p.type)] = 1;
        delayBlock(s.dryLine, left, right, left, right, n, convolutionLatency);
        accumulatePeakBlock(outputPeak[idx], left, right, n);
        return;
    }
    // Taken once, since modulation is constant over the block. copiesControls also guarantees that
    // s.expanded is not null for the copy that follows.
    const SlotHeld held = slotHeld(k);
    if (held.copiesControls)
        for (int i = 0; i < 16; ++i)
            s.expanded->controlModulation[static_cast<std::size_t>(i)] = slotParameter(k, i);
    // processSlotHeld's steps a stretch at a time. A slot that is off feeds
    // its effect silence and may come to rest: its stretches end where the
    // rest (and with it the skip) can begin.
    const int type = p.type;
    s.touched[static_cast<std::size_t>(type)] = 1;
    // Only the impulse and a running expanded effect delay the dry signal; insert stages and
    // character units use 0. The rule has to match the one in processSlotHeld, or the dry timing
    // would differ between block and single-sample runs.
    int dryDelay = 0;
    if (type == FxKind::impulse)
        dryDelay = convolutionLatency;
    else if (isExpandedType(type) && p.insertMode == FxInsertMode::none && s.expanded != nullptr)
        dryDelay = s.expanded->latencySamples();
    // The impulse type wins over an insert mode, in the same order in which processSlotHeld tests
    // them.
    const bool insert = type != FxKind::impulse && p.insertMode != FxInsertMode::none;
    ExpandedFx* const expanded = !insert && isExpandedType(type) ? s.expanded : nullptr;
    const bool characterUnit = !insert && type >= FxKind::vortrix && type <= FxKind::glowmelt;
    const bool enabled = p.enabled;
    if (expanded != nullptr)
        expanded->setShimmerSlotDisabled(!enabled);
    if (characterUnit)
    {
        if (type == FxKind::vortrix)
            s.vortrix.setModulation(modulation.vortrixTwist[idx], modulation.vortrixBody[idx], modulation.vortrixBite[idx],
                                    modulation.vortrixCoupling[idx]);
        else if (type == FxKind::ferrix)
            s.ferrix.setModulation(modulation.ferrixMetal[idx], modulation.ferrixTone[idx], modulation.ferrixAttack[idx],
                                   modulation.ferrixRaw[idx]);
        else
            s.glowmelt.setModulation(modulation.glowmeltHeat[idx], modulation.glowmeltBody[idx],
                                     modulation.glowmeltPressure[idx], modulation.glowmeltTone[idx]);
    }
    // Used only by the tail mix, to choose between the law's real dry weight and the plain mix
    // value.
    const bool explicitLaw = p.mixLawOverride >= 0 || p.mixLaw > 0 || p.sineSquaredLaw;

    constexpr int stretch = 64;
    // Left without initial values on purpose of length, not content: only the first m entries are
    // written in a stretch, and only those may be read.
    std::array<float, stretch> dryL, dryR, xL, xR, gIn, gOut, mixes, fades, wet, dry;
    for (int start = 0, m = 0; start < n; start += m)
    {
        m = std::min(stretch, n - start);
        float* const l = left + start;
        float* const r = right + start;
        if (!enabled)
        {
            // Once the skip applies it covers all remaining samples, because with constant
            // settings nothing later in the block can wake a slot that is off.
            if (skipsEffect(k, s))
            {
                skipBlock(l, r, n - start);
                return;
            }
            // The stretch ends on the sample where the rest can first begin. With restSamples 1000
            // and quietSamples 970 it is at most 30 long. The lower limit of 1 keeps the outer
            // loop advancing when the count is already reached.
            if (!s.resting)
                m = std::min(m, std::max(1, restSamples - s.quietSamples));
            else if (s.onOff.isSmoothing())
                m = 1; // resting while the fade runs: the skip begins when it ends
        }
        // Writes the delayed copy to separate arrays, so that l and r still hold the undelayed
        // input the effect needs.
        delayBlock(s.dryLine, l, r, dryL.data(), dryR.data(), m, dryDelay);

        // The smoothers' values and what the slot makes of them.
        s.inputGain.nextValues(gIn.data(), m);
        s.outputGain.nextValues(gOut.data(), m);
        // Must be read before nextValues, which can end the ramp: asked afterwards, a stretch
        // holding the last moving values would look steady and get one weight throughout.
        const bool mixSteady = !s.mix.isSmoothing();
        s.mix.nextValues(mixes.data(), m);
        s.onOff.nextValues(fades.data(), m);
        for (int i = 0; i < m; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            gIn[u] = gIn[u] * held.inGain;
            float g = gOut[u] * held.outGain;
            if (held.levelMode == 1)
                g *= held.levelFactor;
            else if (held.levelMode == 2)
                g = p.level > 0.0f ? g * held.levelFactor / held.levelSquared : 0.0f;
            gOut[u] = g;
            float mix = std::clamp(mixes[u] + held.mixModulation, 0.0f, 1.0f);
            // std::clamp lets a NaN through, because both of its comparisons are false, so a
            // broken mix or modulation is turned into 0 here.
            if (!isFiniteValue(mix))
                mix = 0.0f;
            if (held.forceWet)
                mix = 1.0f;
            mixes[u] = mix;
        }
        if (mixSteady)
        {
            // Every value of the stretch is the same: the law follows it once.
            followMixLaw(s, mixes[0]);
            std::fill_n(dry.begin(), m, s.dryWeight);
            std::fill_n(wet.begin(), m, s.wetWeight);
        }
        else
            for (int i = 0; i < m; ++i)
            {
                const auto u = static_cast<std::size_t>(i);
                // Each sample needs its own weights while the mix moves. They are copied out at
                // once, as the slot state holds only the latest pair.
                followMixLaw(s, mixes[u]);
                dry[u] = s.dryWeight;
                wet[u] = s.wetWeight;
            }

        for (int i = 0; i < m; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            xL[u] = l[i] * gIn[u];
            xR[u] = r[i] * gIn[u];
        }
        const bool fed = anyFed(xL.data(), xR.data(), m);
        // Measured before a switched-off slot's input is zeroed, so the input meter keeps showing
        // what arrives at the slot.
        accumulatePeakBlock(inputPeak[idx], xL.data(), xR.data(), m);
        if (!enabled)
        {
            // The effect of a slot that is off hears silence and rings out, while the dry arrays
            // filled earlier still carry the signal through.
            std::fill_n(xL.begin(), m, 0.0f);
            std::fill_n(xR.begin(), m, 0.0f);
        }
        else if (s.resting && fed)
        {
            // A fed effect has to leave its rest. If the flag stayed set, switching the slot off
            // later would allow the skip as soon as the fade ended, cutting off what still rings.
            // An enabled slot fed only zeros may keep resting.
            s.resting = false;
            s.quietSamples = 0;
        }

        // The effect, sample by sample.
        float activityPeak = activity[idx];
        if (type == FxKind::impulse)
            for (int i = 0; i < m; ++i)
                s.impulse->process(lane, xL[static_cast<std::size_t>(i)], xR[static_cast<std::size_t>(i)]);
        else if (insert)
            for (int i = 0; i < m; ++i)
                processInsert(k, s, xL[static_cast<std::size_t>(i)], xR[static_cast<std::size_t>(i)]);
        else if (expanded != nullptr)
        {
            // processBlock has cleared the bus inputs, so a vocoder reached this way gets zeros;
            // its real signals come through the graph path.
            if (type == FxKind::vocoder && m > 0)
                expanded->vocoderInput = {{{graphInputs[0], graphInputs[1]}, {graphInputs[2], graphInputs[3]}}};
            expanded->processRun(xL.data(), xR.data(), mixes.data(), m, activityPeak);
        }
        else if (characterUnit && !enabled)
            // Off, a character unit runs while the fade lasts and suspends after.
            for (int i = 0; i < m; ++i)
            {
                const auto u = static_cast<std::size_t>(i);
                // The fade value after this sample's step decides, so the unit is suspended on the
                // very sample where the fade reaches 0.
                const bool runs = fades[u] > 0.0f;
                if (type == FxKind::vortrix)
                {
                    if (runs)
                        s.vortrix.processSample(xL[u], xR[u]);
                    else
                        s.vortrix.suspend();
                }
                else if (type == FxKind::ferrix)
                {
                    if (runs)
                        s.ferrix.processSample(xL[u], xR[u]);
                    else
                        s.ferrix.suspend();
                }
                else
                {
                    if (runs)
                        s.glowmelt.processSample(xL[u], xR[u]);
                    else
                        s.glowmelt.suspend();
                    const float v = s.glowmelt.activity();
                    if (isFiniteValue(v) && v > activityPeak)
                        activityPeak = v;
                }
            }
        else if (type == FxKind::vortrix)
            for (int i = 0; i < m; ++i)
                s.vortrix.processSample(xL[static_cast<std::size_t>(i)], xR[static_cast<std::size_t>(i)]);
        else if (type == FxKind::ferrix)
            for (int i = 0; i < m; ++i)
                s.ferrix.processSample(xL[static_cast<std::size_t>(i)], xR[static_cast<std::size_t>(i)]);
        else if (characterUnit)
            for (int i = 0; i < m; ++i)
            {
                const auto u = static_cast<std::size_t>(i);
                s.glowmelt.processSample(xL[u], xR[u]);
                const float v = s.glowmelt.activity();
                if (isFiniteValue(v) && v > activityPeak)
                    activityPeak = v;
            }
        // The other effects' samples report an activity of 0.
        if (m > 0 && expanded == nullptr && !(characterUnit && type == FxKind::glowmelt) && 0.0f > activityPeak)
            activityPeak = 0.0f;
        activity[idx] = activityPeak;
        if (!enabled)
            for (int i = 0; i < m && !s.resting; ++i)
            {
                // Fed silence, the effect rests once its output has stayed
                // below -140 dB for restSamples.
                constexpr float quiet = 1.0e-7f;
                const auto u = static_cast<std::size_t>(i);
                // This looks at the effect's raw output, before the output gain, so a low gain
                // cannot make a ringing effect seem quiet. Both channels must be quiet, and one
                // louder sample starts the count again.
                if (std::fabs(xL[u]) < quiet && std::fabs(xR[u]) < quiet)
                {
                    if (++s.quietSamples >= restSamples)
                        s.resting = true;
                }
                else
                    s.quietSamples = 0;
            }

        // Wet and dry mixed, the output DC blocker, the fade.
        for (int i = 0; i < m; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            const float wetGain = p.gainOnWholeMix ? 1.0f : gOut[u];
            xL[u] = finiteOrZero(xL[u] * wetGain);
            xR[u] = finiteOrZero(xR[u] * wetGain);
        }
        // The vector loop covers the plain mix only; the DC blocker is recursive and the tail form
        // uses other weights. Its restrict pointers require that none of these arrays overlap,
        // which the local arrays ensure.
        if (!s.outputDcBlockOn && !held.tail)
            mixSlotOutput(l, r, xL.data(), xR.data(), dryL.data(), dryR.data(), wet.data(), dry.data(), gOut.data(),
                          fades.data(), p.gainOnWholeMix, m);
        else
            for (int i = 0; i < m; ++i)
            {
                const auto u = static_cast<std::size_t>(i);
                const float yL = xL[u], yR = xR[u];
                const float whole = p.gainOnWholeMix ? gOut[u] : 1.0f;
                float oL = whole * (wet[u] * yL + dry[u] * dryL[u]);
                float oR = whole * (wet[u] * yR + dry[u] * dryR[u]);
                if (s.outputDcBlockOn)
                    blockOutputDc(s, dcCoefficient, held.outputLineDelay, oL, oR);
                const float f = fades[u];
                float outL, outR;
                if (held.tail)
                {
                    // With an explicit law, 1 - dry makes the formula below return the law's own
                    // dry weight at a fade of 1. Otherwise the mix itself sets the dry share.
                    const float mPrime = explicitLaw ? 1.0f - dry[u] : mixes[u];
                    if (!p.gainOnWholeMix)
                    {
                        // The wet signal keeps its full weight while the fade only brings the dry
                        // signal back. With a mix of 0.3 and no explicit law the dry share goes
                        // from 0.7 at a fade of 1 up to 1 at 0, and the tail rings on over it.
                        outL = wet[u] * yL + (1.0f - mPrime * f) * dryL[u];
                        outR = wet[u] * yR + (1.0f - mPrime * f) * dryR[u];
                    }
                    else
                    {
                        const float g = gOut[u];
                        // At a fade of 1 the dry share is g * dry, as in the normal mix, and at 0
                        // it is 1, so the output gain lets go of the dry signal while it still
                        // scales the tail.
                        const float dryShare = (1.0f - f) + g * f * dry[u];
                        outL = g * wet[u] * yL + dryShare * dryL[u];
                        outR = g * wet[u] * yR + dryShare * dryR[u];
                    }
                }
                else
                {
                    outL = f * oL + (1.0f - f) * dryL[u];
                    outR = f * oR + (1.0f - f) * dryR[u];
                }
                l[i] = finiteOrZero(outL);
                r[i] = finiteOrZero(outR);
            }
        accumulatePeakBlock(outputPeak[idx], l, r, m);
    }
}

// Runs the lanes of the chosen routing, then the branch 2 slots in series on the joined signal.
// Those come last in each of the three routings, after the lanes have been summed and aligned.
void FxRack::processSlotRack(float& left, float& right) noexcept
{
    if (parameters.routingMode == 2)
        processSendReturn(left, right);
    else if (parameters.routingMode == 1)
        processParallelRack(left, right);
    else
        processLinearRack(left, right);
    for (int i = 0; i < slotCount; ++i)
    {
        const int k = parameters.order[static_cast<std::size_t>(i)];
        if (parameters.branch[static_cast<std::size_t>(k)] == 2)
            processSlot(k, left, right);
    }
}

// A single chain in the stored order. Branches 0 and 1 both belong to it, so changing the routing
// to linear does not drop the slots of the second lane.
void FxRack::processLinearRack(float& left, float& right) noexcept
{
    parallelMixSmoother.nextValue();
    for (int i = 0; i < slotCount; ++i)
    {
        const int k = parameters.order[static_cast<std::size_t>(i)];
        if (parameters.branch[static_cast<std::size_t>(k)] != 2)
            processSlot(k, left, right);
    }
    accumulatePeak(laneAPeak, left, right);
}

// Both lanes start from the same input and are crossfaded at the end. The lane peaks are read
// before the alignment delays and before the crossfade, so a lane mixed out still shows its level.
void FxRack::processParallelRack(float& left, float& right) noexcept
{
    float aL = left, aR = right, bL = left, bR = right;
    for (int i = 0; i < slotCount; ++i)
    {
        const int k = parameters.order[static_cast<std::size_t>(i)];
        const int b = parameters.branch[static_cast<std::size_t>(k)];
        if (b == 0)
            processSlot(k, aL, aR);
        else if (b == 1)
            processSlot(k, bL, bR);
    }
    accumulatePeak(laneAPeak, aL, aR);
    accumulatePeak(laneBPeak, bL, bR);
    // The lane with less latency waits for the other. With a mainLatency of 512 and branch
    // latencies of 512 and 128 the delays are 0 and 384; mainLatency must not be below either one,
    // or the delay would be negative.
    laneA.process(aL, aR, mainLatency - branchLatency[0]);
    laneB.process(bL, bR, mainLatency - branchLatency[1]);
    // 0 gives lane A alone and 1 lane B alone. The weights add to 1, so two equal lanes keep their
    // level.
    const float p = std::clamp(parallelMixSmoother.nextValue(), 0.0f, 1.0f);
    left = finiteOrZero(p * bL + (1.0f - p) * aL);
    right = finiteOrZero(p * bR + (1.0f - p) * aR);
}

// Branch 0 slots process the main signal first and the send is tapped after them. Branch 1 slots
// then run in series on the send, and the return is added to the delayed main signal.
void FxRack::processSendReturn(float& left, float& right) noexcept
{
    for (int i = 0; i < slotCount; ++i)
    {
        const int k = parameters.order[static_cast<std::size_t>(i)];
        if (parameters.branch[static_cast<std::size_t>(k)] == 0)
            processSlot(k, left, right);
    }
    const float s = sendSmoother.nextValue();
    const float r = returnSmoother.nextValue();
    const float d = drySmoother.nextValue();

    bool anyOn = false, holdTail = false;
    for (int k = 0; k < slotCount; ++k)
    {
        if (parameters.branch[static_cast<std::size_t>(k)] != 1)
            continue;
        const auto& sp = parameters.slots[static_cast<std::size_t>(k)];
        anyOn = anyOn || (sp.type != FxKind::empty && sp.enabled);
        holdTail = holdTail || holdsTail(k);
    }
    // When only a held tail is left in the return lane, the send is silenced. A switched-off slot
    // passes its dry input, so without this the send would come back as plain signal beside the
    // tail.
    float sendL = (holdTail && !anyOn) ? 0.0f : s * left;
    float sendR = (holdTail && !anyOn) ? 0.0f : s * right;
    bool returnActive = false;
    for (int i = 0; i < slotCount; ++i)
    {
        const int k = parameters.order[static_cast<std::size_t>(i)];
        if (parameters.branch[static_cast<std::size_t>(k)] != 1)
            continue;
        processSlot(k, sendL, sendR);
        const auto& sp = parameters.slots[static_cast<std::size_t>(k)];
        // With every return slot off or empty the lane would just hand the send back unprocessed,
        // so it is muted unless a slot is on or still holds a tail. The slots run regardless,
        // which keeps their fades and delay lines moving.
        returnActive = returnActive || (sp.type != FxKind::empty && (sp.enabled || holdsTail(k)));
    }
    float mainL = left, mainR = right;
    // The main signal waits for the return lane's latency, so the two line up when they are added.
    laneA.process(mainL, mainR, branchLatency[1]);
    accumulatePeak(laneAPeak, mainL, mainR);
    accumulatePeak(laneBPeak, sendL, sendR);
    left = finiteOrZero((returnActive ? r * sendL : 0.0f) + d * mainL);
    right = finiteOrZero((returnActive ? r * sendR : 0.0f) + d * mainR);
    // Not used by this routing, but stepped once per sample as in the other two so that its ramp
    // keeps time.
    parallelMixSmoother.nextValue();
}

// One sample of the graph path: left and right carry the main signal, a and b are the inputs of
// buses 1 and 2, and e is added at the very end without passing any slot. A bus runs before or
// after the main section depending on the flags.
void FxRack::processGraphSample(float& left, float& right, float aL, float aR, float bL, float bR, float eL,
                                float eR) noexcept
{
    graphInputs = {aL, aR, bL, bR};
    const auto& p = parameters;
    // With nothing active and no structure that changes the signal, only the direct input has to
    // be added. Before this shortcut applies, settleCount further samples take the full path, so
    // fades and tails there can still move.
    if (!anyActive && !p.graphBandSplit && !p.graphParallel && p.graphBusAlwaysReturn == 0 && !p.graphCascade
        && p.graphSendToA == 0.0f)
    {
        if (settleCount == 0)
        {
            left = finiteOrZero(left + p.graphDirectGain * eL);
            right = finiteOrZero(right + p.graphDirectGain * eR);
            accumulatePeak(rackPeak, left, right);
            return;
        }
        --settleCount;
    }

    // Unlike the test in processSendReturn, this one also counts an insert stage on an empty type
    // as active.
    auto slotActive = [&](int k) {
        const auto& sp = p.slots[static_cast<std::size_t>(k)];
        return sp.enabled && (sp.type != FxKind::empty || sp.insertMode != FxInsertMode::none);
    };
    auto runBus = [&](int bus, float& l, float& r) {
        bool active = false;
        for (int i = 0; i < slotCount; ++i)
        {
            const int k = p.order[static_cast<std::size_t>(i)];
            if (p.graphBus[static_cast<std::size_t>(k)] == bus)
            {
                // Slots that are off are processed too, so that their smoothers and fades advance;
                // the return value only says whether the bus has something to give back.
                processSlot(k, l, r);
                active = active || slotActive(k);
            }
        }
        return active;
    };

    const bool sendToA = p.graphSendToA > 0.0f;
    // Bit 1 of the bus masks stands for bus A and bit 2 for bus B. Bus A has to wait when the main
    // signal is sent into it, as that signal is not finished yet.
    if (!sendToA && (p.graphBusAfterMain & 1) == 0)
    {
        float l = aL, r = aR;
        // runBus has to stay on the left of the ||: on the right, a set flag would keep it from
        // being called and the bus's slots would stop.
        if (runBus(1, l, r) || (p.graphBusAlwaysReturn & 1) != 0)
        {
            left += p.graphBusAGain * l;
            right += p.graphBusAGain * r;
        }
    }
    if ((p.graphBusAfterMain & 2) == 0 && !p.graphCascade)
    {
        float l = bL, r = bR;
        if (runBus(2, l, r) || (p.graphBusAlwaysReturn & 2) != 0)
        {
            left += p.graphBusBGain * l;
            right += p.graphBusBGain * r;
        }
    }

    if (p.graphParallel)
    {
        // Both lanes copy the main signal as it stands, including any bus already returned to it.
        // They are summed at full level afterwards, not crossfaded as in processParallelRack, and
        // the branch 2 slots then run on the sum.
        float xL = left, xR = right, yL = left, yR = right;
        for (int i = 0; i < slotCount; ++i)
        {
            const int k = p.order[static_cast<std::size_t>(i)];
            if (p.graphBus[static_cast<std::size_t>(k)] != 0)
                continue;
            const int b = p.branch[static_cast<std::size_t>(k)];
            if (b == 0)
                processSlot(k, xL, xR);
            else if (b == 1)
                processSlot(k, yL, yR);
        }
        left = xL + yL;
        right = xR + yR;
        for (int i = 0; i < slotCount; ++i)
        {
            const int k = p.order[static_cast<std::size_t>(i)];
            if (p.graphBus[static_cast<std::size_t>(k)] == 0 && p.branch[static_cast<std::size_t>(k)] == 2)
                processSlot(k, left, right);
        }
    }
    else if (p.graphBandSplit)
    {
        auto runBand = [&](int band, float& l, float& r) {
            for (int i = 0; i < slotCount; ++i)
            {
                const int k = p.order[static_cast<std::size_t>(i)];
                if (p.graphBus[static_cast<std::size_t>(k)] == 0 && p.graphBand[static_cast<std::size_t>(k)] == band)
                    processSlot(k, l, r);
            }
        };
        runBand(0, left, right);
        // Each band is two filters in series per channel: 0 and 2 make the left low band, 1 and 3
        // the right, and 4 to 7 the high band in the same pattern. Every filter has its own state,
        // so an index must not be shared between channels. Band 0 slots run before the split and
        // band 3 slots after the sum.
        float lowL = crossover[2].processSample(crossover[0].processSample(left));
        float lowR = crossover[3].processSample(crossover[1].processSample(right));
        float highL = crossover[6].processSample(crossover[4].processSample(left));
        float highR = crossover[7].processSample(crossover[5].processSample(right));
        runBand(1, lowL, lowR);
        runBand(2, highL, highR);
        left = lowL + highL;
        right = lowR + highR;
        runBand(3, left, right);
    }
    else
    {
        for (int i = 0; i < slotCount; ++i)
        {
            const int k = p.order[static_cast<std::size_t>(i)];
            if (p.graphBus[static_cast<std::size_t>(k)] == 0)
                processSlot(k, left, right);
        }
    }

    if (p.graphCascade)
    {
        // In cascade the whole main signal goes through bus B together with the bus's own input.
        // The main output is therefore cleared and comes back only through the bus gain.
        float l = bL + left, r = bR + right;
        left = right = 0.0f;
        // The result is ignored here: a bus B without active slots must still pass the signal on,
        // or the main path would fall silent.
        runBus(2, l, r);
        left += p.graphBusBGain * l;
        right += p.graphBusBGain * r;
    }

    if (sendToA)
    {
        float gain;
        const float v = isFiniteValue(p.graphSendToA) ? p.graphSendToA : 0.0f;
        if (p.graphSendLinear)
            gain = v;
        else
        {
            // The power and exponential are costly per sample, so the gain is worked out again
            // only when the amount changes.
            if (v != cachedSendAmount)
            {
                cachedSendAmount = v;
                // Maps the amount to decibels along a curve that rises fast at first: 0 gives -70
                // dB, 0.5 about -22.5 dB and 1 gives 0 dB. Amounts above 1 are held at 0 dB,
                // unlike the linear case, which uses the amount as the gain.
                const double curve = 70.0 * std::expm1(-1.5 * std::min(static_cast<double>(v), 1.0)) / std::expm1(-1.5) - 70.0;
                cachedSendGain = static_cast<float>(std::pow(10.0, 0.05 * curve));
            }
            gain = cachedSendGain;
        }
        // The send is added to bus A's own input, which is why bus A must not have run earlier in
        // this sample.
        aL += gain * left;
        aR += gain * right;
    }
    if (sendToA || (p.graphBusAfterMain & 1) != 0)
    {
        float l = aL, r = aR;
        if (runBus(1, l, r) || (p.graphBusAlwaysReturn & 1) != 0)
        {
            left += p.graphBusAGain * l;
            right += p.graphBusAGain * r;
        }
    }
    // In cascade bus B has already run above. Running it again would step its slots twice in one
    // sample.
    if ((p.graphBusAfterMain & 2) != 0 && !p.graphCascade)
    {
        float l = bL, r = bR;
        if (runBus(2, l, r) || (p.graphBusAlwaysReturn & 2) != 0)
        {
            left += p.graphBusBGain * l;
            right += p.graphBusBGain * r;
        }
    }
    left = finiteOrZero(left + p.graphDirectGain * eL);
    right = finiteOrZero(right + p.graphDirectGain * eR);
    accumulatePeak(rackPeak, left, right);
}

// Collects what stays constant for a slot over a block, so the decibel conversions and level laws
// are not repeated per sample in the block path. It changes no state; k must already be in range.
FxRack::SlotHeld FxRack::slotHeld(int k) const noexcept
{
    const auto idx = static_cast<std::size_t>(k);
    const auto& p = parameters.slots[idx];
    SlotHeld h;
    h.inGain = decibelsToGain(modulation.fxInput[idx]);
    h.outGain = decibelsToGain(modulation.fxOutput[idx]);
    const float levelMod = modulation.fxOutputSquared[idx];
    if (p.levelLaw)
    {
        // The level law is 4 times the square of the level: 0.5 gives a factor of 1, and 1 gives
        // 4, about 12 dB up. Modulation moves the level before squaring, clamped to 0..1.
        const float l = std::clamp(p.level + levelMod, 0.0f, 1.0f);
        h.levelMode = 1;
        h.levelFactor = 4.0f * l * l;
    }
    else if (levelMod != 0.0f)
    {
        // Without the level law, modulation scales the gain by the ratio of the squared levels. A
        // level of 0.5 moved by 0.25 gives 0.5625 / 0.25 = 2.25. The divisor is kept apart so the
        // callers can handle a level of 0.
        const float l = std::clamp(p.level + levelMod, 0.0f, 1.0f);
        h.levelMode = 2;
        h.levelFactor = l * l;
        h.levelSquared = p.level * p.level;
    }
    h.mixModulation = modulation.fxMix[idx];
    // A slot in the return lane is made fully wet, since the main path already carries the dry
    // signal and a second copy would be added to it.
    h.forceWet = parameters.routingMode == 2 && parameters.branch[idx] == 1;
    h.tail = holdsTail(k);
    // 1.25 ms in whole samples less one, and never below 0: at 48000 Hz this is 60 - 1 = 59.
    h.outputLineDelay = std::max(1, static_cast<int>(std::floor(0.00125 * sampleRate))) - 1;
    h.copiesControls = p.type != FxKind::impulse && p.insertMode == FxInsertMode::none && isExpandedType(p.type)
                       && slots[idx].expanded != nullptr;
    return h;
}

// The effect reads the control modulation only while it runs, so it may be
// handed over once for a block.
void FxRack::processSlot(int k, float& left, float& right) noexcept
{
    if (k < 0 || k >= slotCount)
        return;
    const auto& p = parameters.slots[static_cast<std::size_t>(k)];
    if (p.type == FxKind::empty && p.insertMode == FxInsertMode::none)
    {
        // An empty slot only steps its smoothers (processSlotHeld's first
        // case), which read nothing of the held values.
        processSlotHeld(k, SlotHeld {}, left, right);
        return;
    }
    const SlotHeld held = slotHeld(k);
    if (held.copiesControls)
        for (int i = 0; i < 16; ++i)
            slots[static_cast<std::size_t>(k)].expanded->controlModulation[static_cast<std::size_t>(i)] = slotParameter(k, i);
    processSlotHeld(k, held, left, right);
}

// One sample of one slot with its settings already gathered. The early exits differ in what they
// move: an empty slot steps only its smoothers, an impulse slot without its response only the dry
// line and output meter, and a skipped effect all of these.
void FxRack::processSlotHeld(int k, const SlotHeld& held, float& left, float& right) noexcept
{
    const auto idx = static_cast<std::size_t>(k);
    const auto& p = parameters.slots[idx];
    auto& s = slots[idx];
    const int type = p.type;

    if (type == FxKind::empty && p.insertMode == FxInsertMode::none)
    {
        s.inputGain.nextValue();
        s.outputGain.nextValue();
        s.mix.nextValue();
        s.onOff.nextValue();
        return;
    }
    s.touched[static_cast<std::size_t>(type)] = 1;

    float dryL = left, dryR = right;
    int dryDelay = 0;
    if (type == FxKind::impulse)
        dryDelay = convolutionLatency;
    else if (isExpandedType(type) && p.insertMode == FxInsertMode::none && s.expanded != nullptr)
        dryDelay = s.expanded->latencySamples();
    // Comes before the exits below, so the line keeps filling while the effect waits and holds
    // current audio when the slot returns. left and right stay undelayed for the effect.
    s.dryLine.process(dryL, dryR, dryDelay);

    if (type == FxKind::impulse && s.impulse == nullptr)
    {
        left = dryL;
        right = dryR;
        accumulatePeak(outputPeak[idx], left, right);
        return;
    }
    const bool enabled = p.enabled;
    if (!enabled && skipsEffect(k, s)) [[unlikely]]
    {
        // Off, faded out and nothing left to ring: the effect waits. The slot's
        // smoothers, dry alignment and meters move as they would, and the dry
        // signal is what the fade leaves (a negative zero comes out positive).
        if (isExpandedType(type) && s.expanded != nullptr)
            s.expanded->setShimmerSlotDisabled(true);
        const float gIn = s.inputGain.nextValue() * held.inGain;
        s.outputGain.nextValue();
        s.mix.nextValue();
        s.onOff.nextValue();
        accumulatePeak(inputPeak[idx], left * gIn, right * gIn);
        left = finiteOrZero(dryL + 0.0f);
        right = finiteOrZero(dryR + 0.0f);
        accumulatePeak(outputPeak[idx], left, right);
        return;
    }

    const float gIn = s.inputGain.nextValue() * held.inGain;
    float gOut = s.outputGain.nextValue() * held.outGain;
    if (held.levelMode == 1)
        gOut *= held.levelFactor;
    else if (held.levelMode == 2)
    {
        // A level of 0 silences the wet signal (the ratio has no finite value).
        gOut = p.level > 0.0f ? gOut * held.levelFactor / held.levelSquared : 0.0f;
    }

    float m = std::clamp(s.mix.nextValue() + held.mixModulation, 0.0f, 1.0f);
    if (!isFiniteValue(m))
        m = 0.0f;
    if (held.forceWet)
        m = 1.0f;

    const float f = s.onOff.nextValue();
    // Must follow the last change of m and come before the weights are used in the mix below,
    // because it leaves them in the slot state.
    followMixLaw(s, m);

    float xL = left * gIn, xR = right * gIn;
    accumulatePeak(inputPeak[idx], xL, xR);
    if (!enabled)
        xL = xR = 0.0f;
    else if (s.resting && (xL != 0.0f || xR != 0.0f))
    {
        s.resting = false;
        s.quietSamples = 0;
    }

    float activityValue = 0.0f;
    if (type == FxKind::impulse)
        s.impulse->process(lane, xL, xR);
    else if (p.insertMode != FxInsertMode::none)
        processInsert(k, s, xL, xR);
    else if (isExpandedType(type))
    {
        // Without its state (not prepared yet) the slot passes its input through.
        if (ExpandedFx* e = s.expanded; e != nullptr)
        {
            e->setShimmerSlotDisabled(!p.enabled);
            // The effect gets the modulated mix sample by sample, which the block path does
            // through the array given to processRun.
            e->slotMix = m;
            if (type == FxKind::vocoder)
                e->vocoderInput = {{{graphInputs[0], graphInputs[1]}, {graphInputs[2], graphInputs[3]}}};
            e->processSample(xL, xR);
            activityValue = e->reductionMeter;
        }
    }
    else if (type >= FxKind::vortrix && type <= FxKind::glowmelt)
    {
        // Off but still fading, the unit keeps running on silence so that its tail fades with the
        // slot; at a fade of 0 it is suspended instead of processed.
        if (p.enabled || f > 0.0f)
        {
            if (type == FxKind::vortrix)
            {
                s.vortrix.setModulation(modulation.vortrixTwist[idx], modulation.vortrixBody[idx],
                                        modulation.vortrixBite[idx], modulation.vortrixCoupling[idx]);
                s.vortrix.processSample(xL, xR);
            }
            else if (type == FxKind::ferrix)
            {
                s.ferrix.setModulation(modulation.ferrixMetal[idx], modulation.ferrixTone[idx],
                                       modulation.ferrixAttack[idx], modulation.ferrixRaw[idx]);
                s.ferrix.processSample(xL, xR);
            }
            else
            {
                s.glowmelt.setModulation(modulation.glowmeltHeat[idx], modulation.glowmeltBody[idx],
                                         modulation.glowmeltPressure[idx], modulation.glowmeltTone[idx]);
                s.glowmelt.processSample(xL, xR);
            }
        }
        else if (type == FxKind::vortrix)
            s.vortrix.suspend();
        else if (type == FxKind::ferrix)
            s.ferrix.suspend();
        else
            s.glowmelt.suspend();
        if (type == FxKind::glowmelt)
            activityValue = s.glowmelt.activity();
    }
    // Holds the highest value seen so far, so a later, quieter sample does not lower the meter. A
    // non-finite reading is ignored.
    if (isFiniteValue(activityValue) && activityValue > activity[idx])
        activity[idx] = activityValue;
    if (!enabled && !s.resting)
    {
        // Fed silence, the effect rests once its output has stayed below
        // -140 dB for restSamples.
        constexpr float quiet = 1.0e-7f;
        if (std::fabs(xL) < quiet && std::fabs(xR) < quiet)
        {
            if (++s.quietSamples >= restSamples)
                s.resting = true;
        }
        else
            s.quietSamples = 0;
    }

    const float wetGain = p.gainOnWholeMix ? 1.0f : gOut;
    const float yL = finiteOrZero(xL * wetGain), yR = finiteOrZero(xR * wetGain);
    const float whole = p.gainOnWholeMix ? gOut : 1.0f;
    float oL = whole * (s.wetWeight * yL + s.dryWeight * dryL);
    float oR = whole * (s.wetWeight * yR + s.dryWeight * dryR);

    // The blocker works on the finished mix, dry part included, and then delays it through the
    // output line; the fade below joins this result with the dry signal.
    if (s.outputDcBlockOn)
        blockOutputDc(s, dcCoefficient, held.outputLineDelay, oL, oR);

    float outL, outR;
    if (held.tail)
    {
        const bool explicitLaw = p.mixLawOverride >= 0 || p.mixLaw > 0 || p.sineSquaredLaw;
        const float mPrime = explicitLaw ? 1.0f - s.dryWeight : m;
        if (!p.gainOnWholeMix)
        {
            outL = s.wetWeight * yL + (1.0f - mPrime * f) * dryL;
            outR = s.wetWeight * yR + (1.0f - mPrime * f) * dryR;
        }
        else
        {
            const float dryShare = (1.0f - f) + gOut * f * s.dryWeight;
            outL = gOut * s.wetWeight * yL + dryShare * dryL;
            outR = gOut * s.wetWeight * yR + dryShare * dryR;
        }
    }
    else
    {
        outL = f * oL + (1.0f - f) * dryL;
        outR = f * oR + (1.0f - f) * dryR;
    }
    left = finiteOrZero(outL);
    right = finiteOrZero(outR);
    accumulatePeak(outputPeak[idx], left, right);
}

// Recomputes the filter settings of the insert stages from the current modulation. processInsert
// calls it once every 16 samples, so one-step smoothing in here advances at that slower rate.
// Parameter index 2, the drive amount, is read per sample there.
void FxRack::updateInsertCoefficients(int k, SlotRuntime& s) noexcept
{
    const auto& p = parameters.slots[static_cast<std::size_t>(k)];
    const float p1 = slotParameter(k, 0), p2 = slotParameter(k, 1), p4 = slotParameter(k, 3), p5 = slotParameter(k, 4);
    switch (p.insertMode)
    {
        case storedCode(FxInsertMode::filter):
        {
            float t = 0.0f;
            if (p.type == FxKind::toneFilter && std::clamp(p.bank(FxKind::toneFilter).mode, 0, 6) == 6)
            {
                // Glides towards the key offset scaled by the tracking amount. The state is in
                // semitones and is divided by 12 to get octaves, so an offset of 12 at full
                // tracking ends up doubling the cutoff.
                s.toneTrackState += (keyOffset * std::clamp(p.toneTrack + p4, 0.0f, 1.0f) - s.toneTrackState)
                                    * toneTrackCoefficient;
                t = s.toneTrackState / 12.0f;
            }
            else if (p.type == FxKind::toneFilter)
                s.toneTrackState = 0.0f;
            // Modulation works in octaves: 0 leaves the cutoff alone, and 1 raises it by 11.4
            // octaves before the limits apply.
            float cutoff = p.cutoffHz * std::exp2(t + 11.4f * p1);
            // Written as a negated comparison so that a NaN cutoff also lands on 10 Hz. The upper
            // limit keeps the cutoff below half the sample rate.
            if (!(cutoff >= 10.0f))
                cutoff = 10.0f;
            else
                cutoff = std::min(cutoff, static_cast<float>(0.45 * sampleRate));
            const float resonance = std::clamp(p.resonance + p2, 0.0f, 1.0f);
            s.filterLeft->setCutoffAndResonance(cutoff, resonance);
            s.filterRight->setCutoffAndResonance(cutoff, resonance);
            break;
        }
        case storedCode(FxInsertMode::softDrive):
        case storedCode(FxInsertMode::tanhDrive):
        case storedCode(FxInsertMode::hardDrive):
            // toneModulated remembers that the last update was modulated. When the modulation
            // returns to 0 the section is therefore set once more to its plain cutoff, and after
            // that it is left alone.
            if (p.eqPlacement != 0 && (s.overdriveSelected || p1 != 0.0f || s.toneModulated))
                s.band1.set(sampleRate, p.filterMode == 1 ? ParametricSection::highPass : ParametricSection::lowPass,
                            p.cutoffHz * std::exp2(11.4f * p1), 0.0f, std::max(p.resonance * 10.0f, 0.05f));
            s.toneModulated = p1 != 0.0f;
            break;
        case storedCode(FxInsertMode::equaliser):
        {
            const auto& eq = p.bank(FxKind::parametricEq);
            const int shape1 = std::clamp(p.eqBand1Type, 0, 2);
            const int type1 = shape1 == 0 ? ParametricSection::lowShelf
                                          : (shape1 == 1 ? ParametricSection::peak : ParametricSection::highPass);
            const int type2 = p.eqBand2Type <= 0 ? ParametricSection::highShelf
                                                 : (p.eqBand2Type == 1 ? ParametricSection::peak : ParametricSection::lowPass);
            // The first modulation value of each band shifts its frequency in octaves and the
            // second its gain by up to 24 dB. Band 1 uses parameters 0 and 1, band 2 parameters 3
            // and 4; the third control of each band is not modulated.
            s.band1.set(sampleRate, type1, eq.controls[0] * std::exp2(11.4f * p1), eq.controls[1] + 24.0f * p2,
                        eq.controls[2]);
            s.band2.set(sampleRate, type2, eq.controls[3] * std::exp2(11.4f * p4), eq.controls[4] + 24.0f * p5,
                        eq.controls[5]);
            break;
        }
        default: break;
    }
}

namespace
{
// Built-in drive curves of the soft, tanh and hard drive inserts.
double builtInCurve(int mode, double x, double a) noexcept
{
    if (mode == FxInsertMode::tanhDrive)
        return std::tanh(x * (1.585 * a * a + 0.515)) * 0.97;
    if (mode == FxInsertMode::hardDrive)
    {
        // The eighth power keeps the gain low until the amount is near its top: at 0.5 the slope
        // is about 0.756, at 1 it is 2.5.
        const double a2 = a * a, a4 = a2 * a2;
        return std::clamp(x * (0.5 + 0.5 * a + 1.5 * a4 * a4), -0.8333333, 0.8333333);
    }
    // For amounts from 0 to 1 the denominator is at least 0.01, so there is no division by zero.
    // At an amount of 1 the slope near zero is 50 and large inputs approach 0.5 / 0.6, about
    // 0.833, close to the hard drive's limit.
    return 0.5 * x / (1.0 - 0.99 * a + 0.6 * a * std::fabs(x));
}
} // namespace

// 4x oversampled shaper: two 2x half-band stages up, the curve on each of the
// four values (shape 0 or less: the mode's built-in curve; 1..16: that family
// of the reference shape table; above 16: identity), the same stages down.
float FxRack::shapeSample(SlotRuntime& s, int channel, float x, int mode, int shape, float a) noexcept
{
    // Stages 0 and 1 go up, 2 and 3 come down. Each channel has its own set, and the stages carry
    // filter history, so none may be shared or called out of order.
    auto& stages = s.shaper[static_cast<std::size_t>(channel)];
    double u0, u1, v[4];
    upsample(stages[0], x, u0, u1);
    // One stage handles both halves in time order, u0 before u1, since its states run on from one
    // call to the next. v then holds four consecutive samples.
    upsample(stages[1], u0, v[0], v[1]);
    upsample(stages[1], u1, v[2], v[3]);
    // Table families count from 0, so shape 1 reads entry 0. Shapes above the last family match
    // neither case and leave the four values unchanged.
    if (shape <= DriveShape::builtIn)
        for (double& value : v)
            value = builtInCurve(mode, value, a);
    else if (shape <= DriveShape::softKnee)
        for (double& value : v)
            value = referenceFxShapeValue(shape - 1, value, a);
    // The pairs go down in time order too, because the stage holds the odd sample of one pair for
    // the next.
    const double w0 = downsample(stages[2], v[0], v[1]);
    const double w1 = downsample(stages[2], v[2], v[3]);
    return static_cast<float>(downsample(stages[3], w0, w1));
}

// Runs the slot's insert stage on one stereo sample in place. Coefficients are refreshed at a
// slower pace than the audio, while drive amounts are read on each call.
void FxRack::processInsert(int k, SlotRuntime& s, float& left, float& right) noexcept
{
    const auto& p = parameters.slots[static_cast<std::size_t>(k)];
    // The count runs from 15 down through 0 and the update falls on the call that takes it below
    // 0, so one call in 16 updates. Setting the count to 0 makes the next call update at once.
    if (--s.updateCountdown < 0)
    {
        s.updateCountdown = 15;
        updateInsertCoefficients(k, s);
    }
    switch (p.insertMode)
    {
        case storedCode(FxInsertMode::filter):
        {
            const float p3 = slotParameter(k, 2);
            // Without modulation the stored drive is used as it is; the limits of 0 and 24 dB
            // apply only once modulation moves it. A modulation of 0.5 adds 9 dB.
            const float drive = p3 == 0.0f ? p.driveDb : std::clamp(p.driveDb + 18.0f * p3, 0.0f, 24.0f);
            const float driveGain = decibelsToGain(drive);
            left = s.filterLeft->processSample(left, driveGain, DriveStyle::tanh);
            right = s.filterRight->processSample(right, driveGain, DriveStyle::tanh);
            if (p.filterOutputScale != 1.0f)
            {
                left *= p.filterOutputScale;
                right *= p.filterOutputScale;
            }
            break;
        }
        case storedCode(FxInsertMode::softDrive):
        case storedCode(FxInsertMode::tanhDrive):
        case storedCode(FxInsertMode::hardDrive):
        {
            const float a = std::clamp(p.amount + slotParameter(k, 2), 0.0f, 1.0f);
            // Placement 1 filters before the drive and 2 after it, using the same section and the
            // same states, so only one of the two may run per sample.
            if (p.eqPlacement == 1)
            {
                left = s.band1.process(left, 0);
                right = s.band1.process(right, 1);
            }
            if (s.overdriveSelected)
            {
                s.overdrive.applyDrive(a);
                s.overdrive.process(left, right);
            }
            else
            {
                left = shapeSample(s, 0, left, p.insertMode, p.shape, a);
                right = shapeSample(s, 1, right, p.insertMode, p.shape, a);
            }
            if (p.shape == DriveShape::exponentialDiode || p.shape == DriveShape::asymmetricFoldback)
            {
                float io[2] = {left, right};
                for (int c = 0; c < 2; ++c)
                {
                    const auto ci = static_cast<std::size_t>(c);
                    // These two shapes get a blocker straight after the curve, before any filter
                    // in placement 2. It has its own state, apart from the slot's output DC
                    // blocker.
                    const float out = flush(io[c] - s.dcIn[ci] + static_cast<float>(dcBlocker5Hz) * s.dcOut[ci]);
                    s.dcIn[ci] = io[c];
                    s.dcOut[ci] = out;
                    io[c] = out;
                }
                left = io[0];
                right = io[1];
            }
            if (p.eqPlacement == 2)
            {
                left = s.band1.process(left, 0);
                right = s.band1.process(right, 1);
            }
            break;
        }
        case storedCode(FxInsertMode::width):
        {
            // Splits the signal into mid and side and scales only the side. With left 1, right 0
            // and width 2, mid is 0.5 and side 1, giving 1.5 and -0.5 before widthGain; a width of
            // 0 gives mono and 1 leaves the image unchanged.
            const float mid = 0.5f * (left + right);
            const float side = p.width * 0.5f * (left - right);
            left = (mid + side) * s.widthGain;
            right = (mid - side) * s.widthGain;
            break;
        }
        case storedCode(FxInsertMode::equaliser):
            left = s.band2.process(s.band1.process(left, 0), 0);
            right = s.band2.process(s.band1.process(right, 1), 1);
            break;
        case storedCode(FxInsertMode::allpass):
        {
            // A stored count of 0 stands for 32 stages. The upper limit of 128 bounds the index
            // into the state array below.
            const int n = p.phaseStages == 0 ? 32 : std::clamp(p.phaseStages, 1, 128);
            const float c = s.allpassCoefficient;
            float io[2] = {left, right};
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& state = s.allpassState[static_cast<std::size_t>(ch)];
                float x = io[ch];
                for (int i = 0; i < n; ++i)
                {
                    // The same first-order all-pass step as in allpassChain, with one coefficient
                    // for all stages. Each stage keeps the level at every frequency and turns the
                    // phase, so more stages add more phase shift. y must be computed before the
                    // state is overwritten.
                    const float y = state[static_cast<std::size_t>(i)] + c * x;
                    state[static_cast<std::size_t>(i)] = flush(x - c * y);
                    x = y;
                }
                io[ch] = x;
            }
            left = io[0];
            right = io[1];
            break;
        }
        case storedCode(FxInsertMode::delay): s.delay.process(left, right); break;
        default: break;
    }
}
} // namespace tembra
