/*
 * Renders one stereo sample of a reverb with many modes, working from the parameters, controls and
 * input history held by the ExpandedFx slot it is given. runCircuit handles the circuits that
 * replace the whole path and returns true when one has finished the sample. space does the rest:
 * it reads taps from the history, feeds a late network, adds early reflections, then applies gate
 * or ducker, tone and width. planReads works out the tap positions, which are kept until a value
 * that moves them changes. prepare has to run first, as it supplies the sample rate and creates
 * the shimmer.
 */
#include "engine/effects/SpaceReverb.h"

#include "engine/core/DspFlush.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxSampleRules.h"
#include "engine/effects/FxWarpedModulation.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float halfPi = 1.5707964f;

// The order gives the index into slot.controls, from decay = 0 to duck = 8; inserting a name in
// the middle shifts the ones after it.
enum Control
{
    decay, size, damping, diffusion, width, predelay, freeze, lowCut, duck
};

enum Detail
{
    lowDecay, highDecay, lowCrossoverHz, highCrossoverHz, earlyLate, modDepth, modRate, buildup, springTension,
    springs, gateHoldMs, gateFadeMs, reverseRise, earlySpread, dualBalance, dualDecay, lowLevelDb, midLevelDb,
    highLevelDb, earlyTone, tankDrive, highCutHz
};

// Early reflection times (ms) and the mode's spacing factor.
constexpr float earlyTimes[12] = {7.13f, 11.71f, 17.33f, 23.89f, 31.13f, 41.71f, 53.17f, 67.91f, 83.23f, 103.7f, 127.1f, 151.3f};

float earlyFactor(SpaceReverb::Mode mode) noexcept
{
    switch (mode)
    {
        case SpaceReverb::Mode::room: return 0.55f;
        case SpaceReverb::Mode::plate: return 0.73f;
        case SpaceReverb::Mode::cave: return 3.1f;
        case SpaceReverb::Mode::cosmic: return 4.7f;
        default: return 1.0f;
    }
}

float onePole(double hz, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-twoPi * hz / rate));
}

// Comparing bits lets a NaN equal itself, so such a control value does not force a new plan on
// every sample.
bool sameBits(float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
} // namespace

void SpaceReverb::prepare(double rate)
{
    sampleRate = rate;
    spaceTank.prepare(rate);
    spaceReverb.prepare(rate);
    dualReverb.prepare(rate);
    movingSpaceNetwork.prepare(rate);
    springNetwork.prepare(rate);
    // Until this line has run there is no shimmer: the setters below drop what they are given, and
    // shimmer mode falls through in runCircuit.
    shimmers.resize(1);
    shimmers.front().prepare(rate);
    reset();
}

void SpaceReverb::reset() noexcept
{
    spaceReverb.reset();
    dualReverb.reset();
    springNetwork.clear();
    spaceTank.clear();
    movingSpaceNetwork.clear();
    for (auto& s : shimmers)
        s.reset();
    toneLowState = {};
    toneHighState = {};
    earlyToneState = {};
    highCutState = {};
    highCutCountdown = 0;
    tankCountdown = 0;
    gateGain = 0.0f;
    gateHold = 0;
    // No history has a length of -1, so the next plan check in space fails and the taps are worked
    // out afresh.
    planLength = -1;
}

std::size_t SpaceReverb::memoryBytes() const noexcept
{
    std::size_t bytes = spaceTank.memoryBytes() + spaceReverb.memoryBytes() + dualReverb.memoryBytes()
                        + movingSpaceNetwork.memoryBytes() + springNetwork.memoryBytes();
    for (const auto& s : shimmers)
        bytes += sizeof(DarknessShimmer) + s.memoryBytes();
    return bytes;
}

void SpaceReverb::setShimmerParameters(const ExpandedFxParameters& record) noexcept
{
    if (!shimmers.empty())
        shimmers.front().setParameters(record);
}

void SpaceReverb::setShimmerSlotDisabled(bool disabled) noexcept
{
    if (!shimmers.empty())
        shimmers.front().setSlotDisabled(disabled);
}

// ---- circuits that take the whole sample

bool SpaceReverb::runCircuit(ExpandedFx& slot, float& left, float& right) noexcept
{
    // Tested first, so the tank wins even when the mode is shimmer.
    if (slot.parameters.tankCircuit)
    {
        tankPath(slot, left, right);
        return true;
    }
    if (slot.parameters.mode == static_cast<int>(Mode::shimmer) && !shimmers.empty())
    {
        DarknessShimmer& s = shimmers.front();
        s.controlModulation = slot.controlModulation;
        s.processSample(left, right);
        slot.details[highCutHz] = slot.detailSmoothers[highCutHz].nextValue();
        highCut(left, right, slot.details[highCutHz]);
        return true;
    }
    return false;
}

void SpaceReverb::tankPath(ExpandedFx& slot, float& left, float& right) noexcept
{
    const auto& specs = fxTankControlSpecs();
    for (std::size_t k = 0; k < tankValues.size(); ++k)
    {
        // The smoothers step on every sample although the tank takes the values only every 16th,
        // so smoothing times do not depend on that interval.
        const float v = slot.tankSmoothers[k].nextValue();
        const float raw = slot.controlModulation[k];
        // Non-finite modulation counts as none. For a linear control m is a share of the full
        // range: 40 on a 0..100 scale with m = 0.5 becomes 90, and m = 1 stops at 100.
        const float m = isFiniteValue(raw) ? raw : 0.0f;
        const float lo = specs[k].minimum, hi = specs[k].maximum;
        if (k == 0)
            tankValues[k] = warpedModulation(v, m, 0.0f, 200.0f, 3.0f);
        else if (k == 3 || k == 4)
            tankValues[k] = warpedModulation(v, m, lo, hi, 6.0f);
        else
            tankValues[k] = std::clamp(v + m * (hi - lo), lo, hi);
    }

    if (--tankCountdown < 0)
    {
        tankCountdown = 15;
        spaceTank.set(DiffusionTank::fromControls(tankValues.data(), slot.parameters.tankWidthLaw));
    }

    left = sanitiseFxSample(left);
    right = sanitiseFxSample(right);
    spaceTank.process(left, right);
}

// ---- common path

void SpaceReverb::movingSpace(const ExpandedFx& slot, float& left, float& right) noexcept
{
    const auto& c = slot.controls;
    const auto& d = slot.details;
    // Size, damping, predelay and the two modulation details steer this network; the remaining
    // fields are constants. The block is rebuilt and handed over on every sample, so control moves
    // need no separate update.
    VectorSpace186::Parameters p;
    p.sizeFraction = c[size] / 100.0;
    p.modDepthMs = d[modDepth];
    p.modRateHz = d[modRate];
    p.toneHz = c[damping];
    p.outputDelayMs = c[predelay];
    p.allpassPhaseA = 0.5;
    p.allpassPhaseB = 0.5;
    p.tapPhase = 0.0;
    p.allpassModScale = 0.5;
    p.outputGain = 0.9778905829623638;
    p.allpassDelayFloor = -1.0e12;
    p.feedbackSelectedGain = 0.3535533905932738;
    p.silenceThreshold = 0.0;
    p.silenceReleaseMs = 20.0;
    p.feedbackFromTap = false;
    p.feedbackTapGain = 0.0;
    p.feedbackFirstAllpassGain = 0.0;
    p.feedbackSecondAllpassGain = 0.0;
    p.allpassWindowStart = 0.0;
    p.tapWindowStart = 48.0;
    p.tapRingLength = 8192.0;
    p.feedbackDelaySamples = 0.0;
    p.secondTapOffset = 43.0 * d[modDepth] / 0.928798;
    p.feedbackLowpassHz = 4000.0;
    p.feedbackAllpassOrder = false;
    p.allpassRingLengthA = 8192.0;
    p.allpassRingLengthB = 8192.0;
    p.tapInterpolation = 2;
    p.allpassInterpolation = 1;
    p.outputInterpolation = 2;
    p.initialAllpassDelayA = 1601.3378717051735;
    p.initialAllpassDelayB = 2581.0372529225583;
    p.initialTapDelay = 5618.748666815547;
    movingSpaceNetwork.set(p);
    movingSpaceNetwork.process(left, right);
}

void SpaceReverb::updateToneCoefficients(const std::array<float, 24>& d) noexcept
{
    // Crossovers stay at or below 0.45 of the rate, 21600 Hz at 48000, and so under Nyquist.
    // Levels go from dB to gain: -6 dB becomes about 0.501.
    const double lim = 0.45 * sampleRate;
    lowCrossover = onePole(std::min(lim, static_cast<double>(d[lowCrossoverHz])), sampleRate);
    highCrossover = onePole(std::min(lim, static_cast<double>(d[highCrossoverHz])), sampleRate);
    lowLevel = static_cast<float>(std::pow(10.0, d[lowLevelDb] / 20.0));
    midLevel = static_cast<float>(std::pow(10.0, d[midLevelDb] / 20.0));
    highLevel = static_cast<float>(std::pow(10.0, d[highLevelDb] / 20.0));
    earlyToneCoefficient = onePole(std::min(lim, static_cast<double>(d[earlyTone])), sampleRate);
}

SpaceReverb::HistoryTap SpaceReverb::planTap(int channel, double delaySamples, std::int32_t historyLength) noexcept
{
    // FxHistoryView::read's clamp and split.
    HistoryTap tap;
    tap.channel = channel;
    if (!std::isfinite(delaySamples) || historyLength == 0)
    {
        tap.silent = true;
        return tap;
    }
    // The limit leaves room for two older samples: with a length of 1000 a delay stops at 997, and
    // the cubic then reaches 999. A delay of 12.75 splits into index 12 and fraction 0.75 towards
    // the older neighbour.
    const double hi = static_cast<double>(historyLength - 3);
    const double delay = delaySamples < 0.0 ? 0.0 : (delaySamples > hi ? hi : delaySamples);
    tap.index = static_cast<int>(delay);
    tap.fraction = static_cast<float>(delay - tap.index);
    return tap;
}

float SpaceReverb::readTap(const FxHistoryView& history, const HistoryTap& tap) noexcept
{
    if (tap.silent)
        return 0.0f;
    const float* line = tap.channel == 0 ? history.left : history.right;
    const int i = tap.index;
    const float t = tap.fraction;
    const float x0 = history.at(line, i);
    const float x1 = history.at(line, i + 1);
    // The cubic wants one sample newer than x0 and one older than x1; where either is missing the
    // read is linear. readInside has to choose the same way, or the two paths would differ.
    if (history.quality && i >= 1 && i + 2 < history.fill)
    {
        const float xm1 = history.at(line, i - 1);
        const float x2 = history.at(line, i + 2);
        return x0 + 0.5f * t * (x1 - xm1 + t * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + t * (3.0f * (x0 - x1) + x2 - xm1)));
    }
    return x0 + t * (x1 - x0);
}

namespace
{
// FxHistoryView::read for a tap whose four points all lie in the written
// history; without `Wraps` none of them lies across the history's end.
template <bool Quality, bool Wraps>
inline float readInside(const float* const* lines, std::int32_t write, std::int32_t n, std::int32_t i, float t,
                        std::int32_t channel) noexcept
{
    const float* line = lines[channel];
    // Larger delays lie at lower positions. With n = 1000 and write = 5, i = 10 gives -5, wrapped
    // to 995; one addition is enough because i is less than n.
    int p0 = write - i;
    if constexpr (Wraps)
        p0 += p0 < 0 ? n : 0;
    int p1 = p0 - 1;
    if constexpr (Wraps)
        p1 += p1 < 0 ? n : 0;
    const float x0 = line[p0];
    const float x1 = line[p1];
    if (Quality && i >= 1)
    {
        int pm1 = p0 + 1;
        int p2 = p1 - 1;
        if constexpr (Wraps)
        {
            pm1 -= pm1 >= n ? n : 0;
            p2 += p2 < 0 ? n : 0;
        }
        const float xm1 = line[pm1];
        const float x2 = line[p2];
        return x0 + 0.5f * t * (x1 - xm1 + t * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + t * (3.0f * (x0 - x1) + x2 - xm1)));
    }
    return x0 + t * (x1 - x0);
}

template <bool Quality, bool Wraps, typename Tap>
void readAllInside(const FxHistoryView& h, const Tap* taps, float* out, int count) noexcept
{
    const float* const lines[2] = {h.left, h.right};
    for (int k = 0; k < count; ++k)
        out[k] = readInside<Quality, Wraps>(lines, h.write, h.length, taps[k].index, taps[k].fraction, taps[k].channel);
}
} // namespace

// `inside`: every tap's points lie in the written history (no bounds to
// check); `deepest` is at least the deepest tap's whole delay.
void SpaceReverb::readTaps(const FxHistoryView& h, const HistoryTap* taps, float* out, int count, bool inside,
                           std::int32_t deepest) noexcept
{
    if (!inside)
    {
        for (int k = 0; k < count; ++k)
            out[k] = readTap(h, taps[k]);
        return;
    }
    // Points span write - deepest - 2 .. write + 1.
    const bool wraps = h.write < deepest + 2 || h.write + 1 >= h.length;
    // The choice covers the whole batch: in a history of 1000 with deepest = 300, write = 500
    // needs no wrapping, while write = 100 or 999 does.
    if (h.quality)
        wraps ? readAllInside<true, true>(h, taps, out, count) : readAllInside<true, false>(h, taps, out, count);
    else
        wraps ? readAllInside<false, true>(h, taps, out, count) : readAllInside<false, false>(h, taps, out, count);
}

void SpaceReverb::planReads(const FxHistoryView& history, Mode mode, float pre, float ms, float sizeControl, float rise) noexcept
{
    const std::int32_t n = history.length;
    // These copies are the key that space compares. A new input to the delays below has to be
    // added both here and there, or stale taps will be read.
    planLength = n;
    planMode = mode;
    planPre = pre;
    planMs = ms;
    planSize = sizeControl;
    planRise = rise;

    // Late input.
    if (mode == Mode::reverse)
    {
        // Thirty-two taps per channel spread over the rise time. A rise of 320 ms puts them 10 ms
        // apart on the left and 10.19 ms on the right, so the two sides do not line up.
        const float r = rise * ms;
        for (int i = 1; i <= 32; ++i)
        {
            const float t = static_cast<float>(i) / 32.0f;
            lateTaps[static_cast<std::size_t>(2 * i - 2)] = planTap(0, pre + r * t, n);
            lateTaps[static_cast<std::size_t>(2 * i - 1)] = planTap(1, pre + r * t * 1.019f, n);
        }
        lateTapCount = 64;
    }
    else
    {
        lateTaps[0] = planTap(0, pre, n);
        lateTaps[1] = planTap(1, pre, n);
        lateTapCount = 2;
    }
    dualTaps[0] = planTap(0, pre + 7.0f * ms, n);
    dualTaps[1] = planTap(1, pre + 11.0f * ms, n);

    // Early reflections.
    const auto plan = [&](int k, float u, float g) noexcept {
        // space relies on this order: direct and cross tap of the left output, then direct and
        // cross tap of the right. For u = 1000 samples they lie 1000, 1071, 1113 and 953 past the
        // predelay.
        const auto e = static_cast<std::size_t>(4 * k);
        earlyTaps[e] = planTap(0, pre + u, n);
        earlyTaps[e + 1] = planTap(1, pre + 1.071f * u, n);
        earlyTaps[e + 2] = planTap(1, pre + 1.113f * u, n);
        earlyTaps[e + 3] = planTap(0, pre + 0.953f * u, n);
        earlyGains[static_cast<std::size_t>(k)] = g;
    };
    if (mode == Mode::reverse)
    {
        for (int i = 1; i <= 12; ++i)
        {
            const float t = static_cast<float>(i) / 12.0f;
            plan(i - 1, t * rise * ms, 0.075f * t * t);
        }
    }
    else
    {
        // Size 50 gives 0.35 + 0.65 = 1, so a room puts the first reflection at 7.13 * 0.55 = 3.92
        // ms. The gains start 0.22, -0.079, 0.122: the middle one of each three is inverted and
        // has half the numerator.
        const float scale = (0.35f + 0.013f * sizeControl) * earlyFactor(mode);
        for (int i = 0; i < 12; ++i)
            plan(i, earlyTimes[i] * scale * ms, (i % 3 == 1 ? -0.11f : 0.22f) / (1.0f + 0.4f * static_cast<float>(i)));
    }

    planDeepest = 0;
    planSilent = false;
    const auto note = [&](const HistoryTap& tap) noexcept {
        planDeepest = std::max(planDeepest, tap.index);
        planSilent = planSilent || tap.silent;
    };
    for (std::int32_t k = 0; k < lateTapCount; ++k)
        note(lateTaps[static_cast<std::size_t>(k)]);
    for (const auto& tap : dualTaps)
        note(tap);
    for (const auto& tap : earlyTaps)
        note(tap);
}

void SpaceReverb::space(const ExpandedFx& slot, float& left, float& right) noexcept
{
    // This network replaces the whole path, so the early reflections, gate, ducker, tone and width
    // below do not apply to it.
    if (slot.parameters.movingSpace)
    {
        movingSpace(slot, left, right);
        return;
    }

    const auto& c = slot.controls;
    const auto& d = slot.details;
    const FxHistoryView history = slot.historyView();
    const auto mode = static_cast<Mode>(std::clamp(slot.parameters.mode, 0, 11));
    const bool frozen = c[freeze] >= 0.5f;
    const bool quality = slot.parameters.quality;

    if (slot.sampleCounter % 32u == 0u)
        updateToneCoefficients(d);

    const float ms = static_cast<float>(sampleRate) * 0.001f;
    const float pre = c[predelay] * static_cast<float>(sampleRate) * 0.001f;
    const float rise = d[reverseRise];
    if (planLength != history.length || planMode != mode || !sameBits(planPre, pre) || !sameBits(planMs, ms)
        || !sameBits(planSize, c[size]) || !sameBits(planRise, rise))
        planReads(history, mode, pre, ms, c[size], rise);
    // Every read's points lie in the written history: no read needs its bounds checked.
    const bool inside = !planSilent && planDeepest + 2 < history.fill;

    // Late input.
    std::array<float, 64> late;
    readTaps(history, lateTaps.data(), late.data(), lateTapCount, inside, planDeepest);
    float inL = 0.0f, inR = 0.0f;
    if (mode == Mode::reverse)
    {
        for (int i = 1; i <= 32; ++i)
        {
            const float t = static_cast<float>(i) / 32.0f;
            // Older taps weigh more, so a click returns as a swell. The 32 weights sum to about
            // 1.05, which keeps a steady input near its level.
            const float w = 0.09375f * t * t;
            inL += late[static_cast<std::size_t>(2 * i - 2)] * w;
            inR += late[static_cast<std::size_t>(2 * i - 1)] * w;
        }
    }
    else
    {
        inL = late[0];
        inR = late[1];
    }

    // Late network.
    float lateL = inL, lateR = inR;
    if (mode == Mode::spring)
    {
        springNetwork.process(lateL, lateR, c, d);
    }
    else
    {
        spaceReverb.process(lateL, lateR, c, mode == Mode::dual ? static_cast<int>(Mode::hall) : static_cast<int>(mode), quality, d);
        if (mode == Mode::dual)
        {
            // In dual mode the hall above is joined by a plate with its own decay and size: size
            // 50 becomes 53.5, and the range 0..100 shrinks to 17..90. Working on a copy leaves c
            // unchanged for the code below.
            std::array<float, 16> second = c;
            second[decay] = std::clamp(c[decay] * d[dualDecay], 0.025f, 120.0f);
            second[size] = std::clamp(c[size] * 0.73f + 17.0f, 0.0f, 100.0f);
            std::array<float, 2> dualIn;
            readTaps(history, dualTaps.data(), dualIn.data(), 2, inside, planDeepest);
            float dualL = dualIn[0], dualR = dualIn[1];
            dualReverb.process(dualL, dualR, second, static_cast<int>(Mode::plate), quality, d);
            // Equal-power balance: 0 leaves the hall alone, 100 the plate, and 50 gives both a
            // gain of 0.707.
            const float theta = d[dualBalance] / 100.0f * halfPi;
            const float cs = std::cos(theta), sn = std::sin(theta);
            lateL = lateL * cs + dualL * sn;
            lateR = lateR * cs + dualR * sn;
        }
    }

    // Early reflections.
    float eL = 0.0f, eR = 0.0f;
    if (!frozen)
    {
        const float s = d[earlySpread] * 0.0035f;
        std::array<float, 48> taps;
        readTaps(history, earlyTaps.data(), taps.data(), 48, inside, planDeepest);
        for (std::size_t i = 0; i < 12; ++i)
        {
            const float g = earlyGains[i];
            eL += (taps[4 * i] * (1.0f - s) + taps[4 * i + 1] * s) * g;
            eR += (taps[4 * i + 2] * (1.0f - s) + taps[4 * i + 3] * s) * g;
        }
        if (d[earlyTone] < 19999.0f)
        {
            earlyToneState[0] = flush(earlyToneState[0] + earlyToneCoefficient * (eL - earlyToneState[0]));
            earlyToneState[1] = flush(earlyToneState[1] + earlyToneCoefficient * (eR - earlyToneState[1]));
            eL = earlyToneState[0];
            eR = earlyToneState[1];
        }
    }

    // Early / late blend.
    const float theta = frozen ? 0.0f : d[earlyLate] / 100.0f * halfPi;
    // Freezing sets theta to 0, so the late sound passes at full level with no early part.
    // Otherwise 0 is late only, 50 gives both 0.707 and 100 is early only.
    const float cs = std::cos(theta), sn = std::sin(theta);
    float l = lateL * cs + eL * sn;
    float r = lateR * cs + eR * sn;

    // Gate (open while the input is present and GATE HOLD after it).
    if (mode == Mode::gated && !frozen)
    {
        // The counter is reloaded while the input is loud and runs down after it; 100 ms at 48000
        // Hz is 4800 samples. The target is taken before the decrement, so the gate stays open for
        // the whole count.
        if (slot.peakFollowerSlow > 0.002f)
            gateHold = static_cast<std::int32_t>(d[gateHoldMs] * ms);
        const float target = gateHold > 0 ? 1.0f : 0.0f;
        if (gateHold >= 1)
            --gateHold;
        // Opening has a fixed time constant of 2 ms, 96 samples at 48000 Hz or about 0.0104 per
        // sample; closing follows the fade detail.
        const float time = target > gateGain ? 2.0f : d[gateFadeMs];
        gateGain += (target - gateGain) * static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(time) * ms)));
        l *= gateGain;
        r *= gateGain;
    }

    // Ducker.
    if (mode == Mode::ducked)
    {
        // With a follower value of 0.5 and duck at 100 the gain is 1 / (1 + 8), about 0.11; duck
        // at 0 leaves the signal alone.
        const float g = 1.0f / (1.0f + slot.peakFollowerSlow * c[duck] * 0.16f);
        l *= g;
        r *= g;
    }

    // Three-band output tone (0 dB everywhere returns x unchanged).
    float x[2] = {l, r};
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        toneLowState[ch] = flush(toneLowState[ch] + lowCrossover * (x[ch] - toneLowState[ch]));
        toneHighState[ch] = flush(toneHighState[ch] + highCrossover * (x[ch] - toneHighState[ch]));
        // Both corrections are differences from the mid level. Deep bass passes the first low-pass
        // and cancels in the last term, leaving lowLevel; high treble is held back by both
        // low-passes, leaving highLevel.
        x[ch] = midLevel * x[ch] + (lowLevel - midLevel) * toneLowState[ch] + (highLevel - midLevel) * (x[ch] - toneHighState[ch]);
    }

    // Width.
    const float mid = (x[0] + x[1]) * 0.5f;
    // A width of 0 gives mono, 100 keeps the stereo image and 200 doubles the side signal.
    const float side = (x[0] - x[1]) * 0.5f * c[width] / 100.0f;
    left = mid + side;
    right = mid - side;
}

void SpaceReverb::highCut(float& left, float& right, float cutoffHz) noexcept
{
    const float f = std::clamp(isFiniteValue(cutoffHz) ? cutoffHz : 20000.0f, 20.0f, 20000.0f);
    if (--highCutCountdown < 0)
    {
        highCutCountdown = 15;
        // Two-pole state-variable low-pass with Butterworth damping (the square root of 2),
        // recomputed every 16 samples and shared by both channels. Limiting the cutoff to 0.45 of
        // the rate keeps the tangent finite.
        const double g = std::tan(3.141592653589793 * std::min(static_cast<double>(f), 0.45 * sampleRate) / sampleRate);
        const double a1 = 1.0 / (1.0 + g * (g + std::sqrt(2.0)));
        const double a2 = g * a1;
        highCutA1 = static_cast<float>(a1);
        highCutA2 = static_cast<float>(a2);
        highCutA3 = static_cast<float>(g * a2);
    }
    // Fades the filter in over the top 1000 Hz: 20000 gives 0, 19500 gives 0.5, and 19000 or below
    // gives 1.
    const float amount = std::clamp((20000.0f - f) * 0.001f, 0.0f, 1.0f);
    float* samples[2] = {&left, &right};
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        float& ic1 = highCutState[ch][0];
        float& ic2 = highCutState[ch][1];
        const float in = *samples[ch];
        const float bp = highCutA1 * ic1 + highCutA2 * (in - ic2);
        const float lp = ic2 + highCutA2 * ic1 + highCutA3 * (in - ic2);
        // The states may change only after bp and lp are both computed, because each uses the old
        // pair. They update at a zero blend as well, so the filter has followed the signal when
        // the cutoff comes down.
        ic1 = flush(2.0f * bp - ic1);
        ic2 = flush(2.0f * lp - ic2);
        if (amount != 0.0f)
            *samples[ch] = in + amount * (lp - in);
    }
}
} // namespace tembra
