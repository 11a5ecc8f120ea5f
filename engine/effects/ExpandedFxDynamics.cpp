// Dynamics algorithms of the FX slot: the dynamics tools (type 27: gate,
// expander, three-band compressor, dynamic mid-band attenuation, transient
// shaper; or the transfer multiband; or the up/down bands circuit), the
// compressor (type 28: peak/RMS detector on a high-passed sidechain, optional
// level-dependent release; or the peak dynamics circuit) and the look-ahead
// limiter (type 29: 5 ms look-ahead, window maximum of the driven peak,
// instant attack, exponential release, optional inter-sample peak detection).
//
// Dynamics tools controls: 0 THRESHOLD dB, 1 RATIO, 2 ATTACK ms, 3 RELEASE ms,
// 4 LOW SPLIT Hz, 5 HIGH SPLIT Hz, 6 MAKEUP dB. Compressor: 0 THRESHOLD dB,
// 1 RATIO, 2 ATTACK ms, 3 RELEASE ms, 4 KNEE dB, 5 MAKEUP dB, 6 DETECTOR HP Hz.
// Limiter: 0 THRESHOLD dB, 1 CEILING dB, 2 RELEASE ms.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/ExpandedFxCircuits.h"
#include "engine/effects/FxSampleRules.h"

#include "engine/effects/FxDetailControls.h"
#include "engine/effects/WarpedModulation.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// The values are matched against the integer parameters.mode, so renumbering them changes which
// law a stored mode runs. transientShaper has no case of its own in dynamics(): it shares the
// default branch with every unlisted number.
enum DynamicsMode
{
    gate = 0,
    expander = 1,
    multibandCompressor = 2,
    dynamicEq = 3,
    transientShaper = 4
};

// std::clamp passes a NaN through unchanged, so a bad offset must become 0 here, before the range
// limits of the two circuits see it.
inline float finiteOffset(float m) noexcept
{
    return isFiniteValue(m) ? m : 0.0f;
}

// Reduction of the hard-knee downward law above the threshold (dB, negative).
inline float compressionGainDb(float over, float ratio) noexcept
{
    // 12 dB over at ratio 4 gives -12 x 0.75 = -9 dB, which leaves 3 dB above the threshold. Ratio
    // 1 gives no reduction.
    return over > 0.0f ? -over * (1.0f - 1.0f / ratio) : 0.0f;
}
} // namespace

void DynamicsToolsState::prepare(double sampleRate)
{
    // The limiter keeps at most one peak per sample of its look-ahead window, so the ring must
    // hold more than limiterLookAhead() + 1 entries. At 48 kHz that is 248 places for 241 peaks.
    lookAheadPeaks.assign(static_cast<std::size_t>(std::floor(0.005 * sampleRate)) + 8u, WindowPeak {});
    bands.prepare(sampleRate);
    peak.prepare(sampleRate);
    transfer.prepare(sampleRate);
    attack.forget();
    release.forget();
    compressorAttack.forget();
    compressorRelease.forget();
    limiterRelease.forget();
}

void DynamicsToolsState::reset() noexcept
{
    splitLow = splitHigh = {};
    followers = {};
    sidechain = {};
    compressorFollower = 0.0f;
    // Unity means no reduction; a zero here would make the limiter fade in from silence at its
    // release speed.
    limiterGain = 1.0f;
    sampleHistory = {};
    // Emptying the deque needs only its head and count; entries left in the ring are overwritten
    // before they are read.
    peaksHead = peaksCount = 0;
    // Zero makes the first decrement go negative, so both circuits compute their settings on the
    // first sample after a reset.
    bandsCountdown = peakCountdown = 0;
    bands.reset();
    peak.reset();
    transfer.reset();
}

// At 44.1 kHz, 220.5 rounds up to 221. limiter() uses the result as both window length and read
// delay; the two must agree, or a peak would leave the delay without its gain reduction.
int ExpandedFx::limiterLookAhead() const noexcept
{
    // 0.005 x rate rounded up; the tolerance keeps 48 kHz at exactly 240.
    return static_cast<int>(std::ceil(0.005 * sampleRate - 1.0e-9));
}

// ---- circuits (pre-sections: they take the whole sample)

void ExpandedFx::bandsCircuit(float& left, float& right) noexcept
{
    DynamicsToolsState& s = dynamicsState;
    // The smoothers step on every sample although the values are used only at a refresh, so the
    // glide time does not depend on the refresh interval.
    for (std::size_t i = 0; i < s.bandsValues.size(); ++i)
        s.bandsValues[i] = bandsSmoothers[i].nextValue();

    // Reloading with 15 gives one refresh every 16 samples.
    if (--s.bandsCountdown < 0)
    {
        s.bandsCountdown = 15;
        const auto& specs = fxBandsControlSpecs();
        std::array<float, 25> v {};
        for (std::size_t i = 0; i < v.size(); ++i)
        {
            const FxControlSpec& c = specs[i];
            // There are 25 controls but only 16 modulation slots; the index test keeps the last
            // nine from reading past the array.
            const float m = i < 16 ? finiteOffset(controlModulation[i]) : 0.0f;
            const bool ratio = i == 2 || i == 3 || i == 7 || i == 8 || i == 12 || i == 13;
            v[i] = ratio ? warpedModulation(s.bandsValues[i], m, c.minimum, c.maximum, 9.75f)
                         : std::clamp(s.bandsValues[i] + m * (c.maximum - c.minimum), c.minimum, c.maximum);
        }
        // slotMix goes into the circuit's own settings here, so a mix change takes effect at the
        // next refresh, up to 15 samples later.
        s.bands.set(UpDownDynamics::fromControls(v.data(), slotMix, parameters.bandsTopology));
    }

    left = sanitiseFxSample(left);
    right = sanitiseFxSample(right);
    s.bands.process(left, right);
    reductionMeter = s.bands.maxReductionDb;
}

void ExpandedFx::peakCircuit(float& left, float& right) noexcept
{
    DynamicsToolsState& s = dynamicsState;
    for (std::size_t i = 0; i < s.peakValues.size(); ++i)
        s.peakValues[i] = peakSmoothers[i].nextValue();

    if (--s.peakCountdown < 0)
    {
        s.peakCountdown = 15;
        const auto& specs = fxPeakControlSpecs();
        const auto offset = [&](std::size_t i) noexcept { return finiteOffset(controlModulation[i]); };
        const auto linear = [&](std::size_t i) noexcept {
            const FxControlSpec& c = specs[i];
            return std::clamp(s.peakValues[i] + offset(i) * (c.maximum - c.minimum), c.minimum, c.maximum);
        };
        // A full offset spans the 80 dB range: -20 dB with an offset of 0.5 lands on +20, and
        // larger offsets stay there.
        const float threshold = std::clamp(s.peakValues[0] + 80.0f * offset(0), -60.0f, 20.0f);
        const float ratio = warpedModulation(s.peakValues[1], offset(1), 1.0f, 100.0f, 9.0f);
        const float attack = warpedModulation(s.peakValues[2], offset(2), 0.01f, 1000.0f, 10.0f);
        const float release = warpedModulation(s.peakValues[3], offset(3), 1.0f, 2000.0f, 3.0f);
        // Control 6 acts as a switch on its glided and modulated value, so it flips when that
        // value crosses 0.5.
        s.peak.set(threshold, ratio, attack, release, linear(4), linear(5), linear(6) >= 0.5f);
    }

    left = sanitiseFxSample(left);
    right = sanitiseFxSample(right);
    s.peak.process(left, right);
    reductionMeter = s.peak.reductionDb;
}

// ---- main-path algorithms

void ExpandedFx::dynamics(float& left, float& right) noexcept
{
    DynamicsToolsState& s = dynamicsState;
    if (parameters.referenceMultiband)
    {
        s.transfer.silentStart = parameters.multibandSilentStart;
        s.transfer.process(left, right);
        return;
    }

    const float threshold = controls[0], ratio = controls[1];
    const float f1 = controls[4];
    // The upper split stays at least 1.2 times the lower one, so the bands keep their order: 1000
    // Hz with a high control of 500 Hz gives 1200 Hz.
    const float f2 = std::max(1.2f * f1, controls[5]);
    float low[2], mid[2], high[2];
    const float in[2] = {left, right};
    for (std::size_t c = 0; c < 2; ++c)
    {
        // The bands are differences of two lowpasses, so low + mid + high gives back the input
        // apart from rounding, and equal band gains leave the tone unchanged.
        const float a = lowpass(in[c], f1, s.splitLow[c]);
        const float b = lowpass(in[c], f2, s.splitHigh[c]);
        low[c] = a;
        mid[c] = b - a;
        high[c] = in[c] - b;
    }

    const int mode = parameters.mode;
    reductionMeter = 0.0f;
    const float attack = s.attack.get(sampleRate, controls[2]);
    const float release = s.release.get(sampleRate, controls[3]);
    // Moves the follower and returns its level in dB relative to the threshold. Because it changes
    // state, call it once per follower and sample. The 1e-8 floor (-160 dB) keeps log10 away from
    // zero.
    const auto follow = [&](float& e, float level) noexcept {
        e += (level > e ? attack : release) * (level - e);
        return 20.0f * std::log10(std::max(e, 1.0e-8f)) - threshold;
    };

    // The louder channel drives one gain for both, so reduction does not shift the stereo image.
    float level = std::max(std::fabs(left), std::fabs(right));
    if (mode == multibandCompressor)
        level = std::max(std::fabs(low[0]), std::fabs(low[1]));
    else if (mode == dynamicEq)
        level = std::max(std::fabs(mid[0]), std::fabs(mid[1]));
    const float over = follow(s.followers[0], level);

    float g = 0.0f;
    switch (mode)
    {
        // 3 dB below the threshold gives -30 dB; the -90 dB floor is reached 9 dB below.
        case gate: g = over < 0.0f ? std::max(10.0f * over, -90.0f) : 0.0f; break;
        case expander: g = over < 0.0f ? std::max((ratio - 1.0f) * over, -90.0f) : 0.0f; break;
        case multibandCompressor:
        case dynamicEq: g = compressionGainDb(over, ratio); break;
        default:
            // RATIO acts as the amount here and the threshold has no effect. A fast follower of
            // 0.4 over a slow one of 0.2 at ratio 2 gives +1.5 dB; a falling level gives a cut.
            // The 1e-4 floor limits the quotient near silence.
            g = std::clamp(0.75f * ratio * (peakFollowerFast - peakFollowerSlow) / std::max(peakFollowerSlow, 1.0e-4f),
                           -18.0f, 18.0f);
            break;
    }
    // Starting from zero, the maximum keeps transient boosts out of the meter.
    reductionMeter = std::max(reductionMeter, -g);
    // pow(10, +-0) is exactly 1: the common no-reduction case skips the call.
    const float G = g == 0.0f ? 1.0f : std::pow(10.0f, g / 20.0f);
    const float makeup = std::pow(10.0f, controls[6] / 20.0f);

    if (mode == multibandCompressor)
    {
        // Follower 0 already holds the low band in this mode; mid and high have their own, with
        // the same threshold, ratio and times.
        const float gMid = compressionGainDb(follow(s.followers[1], std::max(std::fabs(mid[0]), std::fabs(mid[1]))), ratio);
        const float gHigh = compressionGainDb(follow(s.followers[2], std::max(std::fabs(high[0]), std::fabs(high[1]))), ratio);
        reductionMeter = std::max({reductionMeter, -gMid, -gHigh});
        const float w1 = parameters.bandWeights[0] * G;
        const float w2 = parameters.bandWeights[1] * std::pow(10.0f, gMid / 20.0f);
        const float w3 = parameters.bandWeights[2] * std::pow(10.0f, gHigh / 20.0f);
        left = (low[0] * w1 + mid[0] * w2 + high[0] * w3) * makeup;
        right = (low[1] * w1 + mid[1] * w2 + high[1] * w3) * makeup;
    }
    else if (mode == dynamicEq)
    {
        left = (low[0] + mid[0] * G + high[0]) * makeup;
        right = (low[1] + mid[1] * G + high[1]) * makeup;
    }
    else
    {
        left = left * G * makeup;
        right = right * G * makeup;
    }
}

void ExpandedFx::compressor(float& left, float& right) noexcept
{
    DynamicsToolsState& s = dynamicsState;
    const int mode = parameters.mode;
    // Modes 1 and 3 detect RMS and modes 2 and 3 use the level-dependent release, so mode 3 has
    // both.
    const bool rms = mode == 1 || mode == 3;
    // Subtracting the lowpass leaves the highs for the detector only; the audio path keeps its
    // bass.
    const float hpL = left - lowpass(left, controls[6], s.sidechain[0]);
    const float hpR = right - lowpass(right, controls[6], s.sidechain[1]);
    // In RMS modes the follower smooths power, and the square root is taken only after smoothing.
    const float d = rms ? 0.5f * (hpL * hpL + hpR * hpR) : std::max(std::fabs(hpL), std::fabs(hpR));

    float& e = s.compressorFollower;
    if (d > e)
        e += s.compressorAttack.get(sampleRate, controls[2]) * (d - e);
    else
    {
        float releaseMs = controls[3];
        if (mode >= 2)
            releaseMs *= std::min(3.0f * peakFollowerSlow, 2.0f) + 0.5f;
        e += s.compressorRelease.get(sampleRate, releaseMs) * (d - e);
    }
    const float level = rms ? std::sqrt(std::max(e, 0.0f)) : e;
    const float over = 20.0f * std::log10(std::max(level, 1.0e-8f)) - controls[0];
    const float slope = 1.0f - 1.0f / controls[1];
    const float K = controls[4];
    float reduction = 0.0f;
    // The quadratic knee meets both straight parts: zero at -K/2 and slope x K/2 at +K/2. With K =
    // 6 and ratio 4, a level on the threshold loses 0.5625 dB. K = 0 skips the division.
    if (K > 0.0f && over > -0.5f * K && over < 0.5f * K)
        reduction = slope * (over + 0.5f * K) * (over + 0.5f * K) / (2.0f * K);
    else if (over > 0.0f)
        reduction = slope * over;
    reductionMeter = reduction;
    const float g = std::pow(10.0f, (controls[5] - reduction) / 20.0f);
    left *= g;
    right *= g;
}

void ExpandedFx::limiter(float& left, float& right) noexcept
{
    DynamicsToolsState& s = dynamicsState;
    const float ceiling = std::pow(10.0f, controls[1] / 20.0f);
    // Drive lifts a signal at the threshold to the ceiling: -12 dB and -1 dB give +11 dB.
    const float drive = std::pow(10.0f, (controls[1] - controls[0]) / 20.0f);
    const float a = left * drive, b = right * drive;
    float p = std::max(std::fabs(a), std::fabs(b));
    const float driven[2] = {a, b};
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& h = s.sampleHistory[c];
        h = {h[1], h[2], h[3], driven[c]};
    }

    if (parameters.mode == 1)
    {
        // Catmull-Rom between the two middle samples at a quarter, half and three quarters.
        for (const auto& h : s.sampleHistory)
            for (const float t : {0.25f, 0.5f, 0.75f})
            {
                // Samples 0, 1, 1, 0 give 1.125 at the midpoint, a peak the samples alone do not
                // show.
                const float v = h[1]
                                + 0.5f * t
                                      * (h[2] - h[0]
                                         + t * (2.0f * h[0] - 5.0f * h[1] + 4.0f * h[2] - h[3]
                                                + t * (3.0f * (h[1] - h[2]) + h[3] - h[0])));
                p = std::max(p, std::fabs(v));
            }
    }

    // Window maximum of the last B + 1 peaks: a monotonic deque in the ring.
    const int B = limiterLookAhead();
    const std::uint64_t now = sampleCounter;
    const auto capacity = static_cast<std::int32_t>(s.lookAheadPeaks.size());
    const auto at = [&](std::int32_t i) noexcept -> DynamicsToolsState::WindowPeak& {
        return s.lookAheadPeaks[static_cast<std::size_t>((s.peaksHead + i) % capacity)];
    };
    // Peaks exactly B samples old stay, because that sample is the one being output now.
    while (s.peaksCount > 0 && at(0).time + static_cast<std::uint64_t>(B) < now)
    {
        s.peaksHead = (s.peaksHead + 1) % capacity;
        --s.peaksCount;
    }
    // An older peak that is no louder cannot be the maximum again. Dropping it keeps values
    // falling from the head: 0.9, 0.5, 0.3 with a new 0.6 becomes 0.9, 0.6.
    while (s.peaksCount > 0 && at(s.peaksCount - 1).value <= p)
        --s.peaksCount;
    if (s.peaksCount < capacity)
    {
        at(s.peaksCount) = {p, now};
        ++s.peaksCount;
    }
    const float window = at(0).value;

    const float target = std::min(ceiling / std::max(window, 1.0e-8f), 1.0f);
    const float previous = sampleCounter == 0 ? 1.0f : s.limiterGain;
    // The gain drops at once but recovers gradually; the delay lets it fall before the peak comes
    // out.
    s.limiterGain = target < previous ? target
                                      : previous + s.limiterRelease.get(sampleRate, controls[2]) * (target - previous);

    // The history holds undriven input, so drive is applied again. The clamp holds the ceiling
    // when drive or ceiling glides after a peak was stored.
    left = std::clamp(drive * read(0, B) * s.limiterGain, -ceiling, ceiling);
    right = std::clamp(drive * read(1, B) * s.limiterGain, -ceiling, ceiling);
    reductionMeter = -20.0f * std::log10(std::max(s.limiterGain, 1.0e-8f));
}
} // namespace tembra
