/*
 * Produces a stereo reverb from an eight-line feedback delay network. processSample() takes the
 * input through the hold loop, pitch shifter, filters, pre-delay and all-pass diffusers into the
 * network, then shapes the network's taps with gate, ducking, width and level. With the cascade
 * on, a pitch-shifted part of the network's signal returns to the lines under a limiter.
 * setParameters() sets targets that are smoothed per sample, while filter and line settings are
 * renewed every 32 samples. prepare() allocates the buffers and must run before audio; until then
 * samples pass unchanged.
 */
#include "engine/effects/DarknessShimmer.h"

#include "engine/core/DspFlush.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double decayLaw = -6.907755278982137; // ln(10^-3): 60 dB
constexpr double diffuserSeconds[4] = {0.0047, 0.0079, 0.0113, 0.0171};
// The right channel's diffusers are 7.1 % longer than the left's, so the echoes of the two sides
// don't line up.
constexpr double diffuserSpread[2] = {1.0, 1.071};
constexpr double networkSeconds[8] = {0.0297, 0.0371, 0.0411, 0.0437, 0.0533, 0.0599, 0.0677, 0.0719};
// 1/sqrt(8), which makes the eight-way Hadamard mix preserve energy. The loop's loss then comes
// from lineGain and the filters; a larger scale could let the network grow.
constexpr float hadamardScale = 0.35355339f;
// The left and right sign patterns are orthogonal: their products sum to zero, which keeps the two
// output sums different from each other.
constexpr float zadedLeft[8] = {1, 1, -1, -1, 1, 1, -1, -1};
constexpr float zadedRight[8] = {1, -1, -1, 1, 1, -1, -1, 1};

// The values index the stored control record and its specifications, so the order can't change
// independently of them.
enum Control
{
    decay, size, damping, diffusion, width, predelay, freeze, lowCut, duck,
    pitch, shiftMix, modShape, modRate, gateThresh, gateAttackMs, gateReleaseMs
};

float followerCoefficient(double rate, double seconds) noexcept
{
    // One-pole step that covers about 63 % of a jump in `seconds`. Example: 1 ms at 48 kHz gives
    // about 0.0206.
    return static_cast<float>(1.0 - std::exp(-1.0 / (rate * seconds)));
}

double flushState(double x) noexcept
{
    return flushBelow(x, 1.0e-25);
}
} // namespace

// ---- building blocks

float DarknessShimmer::Biquad::process(float x) noexcept
{
    const double y = b0 * x + z1;
    // z1 takes the old z2, so it has to be updated before z2 is overwritten on the next line.
    z1 = flushState(b1 * x - a1 * y + z2);
    z2 = flushState(b2 * x - a2 * y);
    return sanitiseFxSample(static_cast<float>(y));
}

namespace
{
// Shared part of the two Butterworth (Q 1/sqrt 2) designs: cos w, alpha, a0.
struct ButterworthTerms
{
    double cw, alpha, a0;
};

ButterworthTerms butterworthTerms(double rate, float cutoff) noexcept
{
    // Keeps the corner between 5 Hz and 0.45 of the rate, 21600 Hz at 48 kHz, clear of the Nyquist
    // frequency where the design degenerates.
    const double f = cutoff < 5.0f ? 5.0 : std::min(static_cast<double>(cutoff), 0.45 * rate);
    const double w = twoPi * f / rate;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    return {std::cos(w), alpha, 1.0 + alpha};
}
} // namespace

void DarknessShimmer::Biquad::lowpass(double rate, float cutoff) noexcept
{
    const auto [cw, alpha, a0] = butterworthTerms(rate, cutoff);
    // The numerator makes the gain 1 at DC. Only coefficients change here and in highpass(), so
    // the filter can be retuned while it runs without losing its state.
    b0 = b2 = (1.0 - cw) / 2.0 / a0;
    b1 = (1.0 - cw) / a0;
    a1 = -2.0 * cw / a0;
    a2 = (1.0 - alpha) / a0;
}

void DarknessShimmer::Biquad::highpass(double rate, float cutoff) noexcept
{
    const auto [cw, alpha, a0] = butterworthTerms(rate, cutoff);
    b0 = b2 = (1.0 + cw) / 2.0 / a0;
    b1 = -(1.0 + cw) / a0;
    a1 = -2.0 * cw / a0;
    a2 = (1.0 - alpha) / a0;
}

float DarknessShimmer::Delay::read(double delay) const noexcept
{
    const std::int32_t n = length();
    // Returns silence until the line has taken enough samples to reach that far back. `filled`
    // stops at n - 1, so the longest delay that can pass is n - 2, the same bound as the clamp
    // below.
    if (!std::isfinite(delay) || n == 0 || delay + 1.0 > static_cast<double>(filled))
        return 0.0f;
    const double d = std::clamp(delay, 0.0, static_cast<double>(n - 2));
    // writeIndex is the next slot to write, so delay 1 is the newest sample. Adding n keeps the
    // position positive before the modulo. Example: writeIndex 10 and delay 2.5 read halfway
    // between slots 7 and 8.
    const double pos = static_cast<double>(writeIndex) - d + n;
    const double fl = std::floor(pos);
    const std::int32_t i0 = static_cast<std::int32_t>(fl) % n;
    const std::int32_t i1 = i0 + 1 == n ? 0 : i0 + 1;
    const auto f = static_cast<float>(pos - fl);
    const float y0 = buffer[static_cast<std::size_t>(i0)];
    return y0 + f * (buffer[static_cast<std::size_t>(i1)] - y0);
}

void DarknessShimmer::Delay::push(float x) noexcept
{
    const std::int32_t n = length();
    if (n == 0)
        return;
    buffer[static_cast<std::size_t>(writeIndex)] = sanitiseFxSample(x);
    writeIndex = writeIndex + 1 == n ? 0 : writeIndex + 1;
    filled = std::min(n - 1, filled + 1);
}

// ---- lifecycle

DarknessShimmer::DarknessShimmer() : parameters(expandedFxDefaults(fxType(FxKind::space)))
{
    controls = parameters.controls;
}

void DarknessShimmer::prepare(double rate)
{
    sampleRate = std::clamp(std::isfinite(rate) ? rate : 48000.0, 8000.0, 384000.0);
    const double r = sampleRate;
    for (auto& line : predelayLines)
        line.buffer.assign(static_cast<std::size_t>(std::ceil(0.185 * r)) + 8u, 0.0f);
    // processSample() reads these lines at length - 2, so the extra 3 samples make the delay one
    // more than the rounded-up time. Example: the first left diffuser at 48 kHz needs 225.6
    // samples, gets a buffer of 229 and delays by 227.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
            diffusers[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)].buffer.assign(
                static_cast<std::size_t>(std::ceil(diffuserSpread[c] * (r * diffuserSeconds[k]))) + 3u, 0.0f);
    // The 3.02 covers the largest size scale of 3.0 in updateCoefficients(), plus some room for
    // interpolation.
    for (int k = 0; k < 8; ++k)
        networkLines[static_cast<std::size_t>(k)].buffer.assign(static_cast<std::size_t>(std::ceil(r * networkSeconds[k] * 3.02)) + 8u, 0.0f);
    const auto holdLength = static_cast<std::size_t>(std::max(1.0, std::round(0.15 * r)));
    for (auto& b : holdBuffers)
        b.assign(holdLength, 0.0f);
    inputShifter.prepare(r);
    feedbackShifter.prepare(r);

    // Index 0 is the coefficient for a rising level, index 1 for a falling one.
    gateFollowerCoefficients = {followerCoefficient(r, 0.001), followerCoefficient(r, 0.02)};
    duckFollowerCoefficients = {followerCoefficient(r, 0.004), followerCoefficient(r, 0.15)};
    // The time constant is 1/(4 pi) seconds, which puts the DC blocker's corner at 2 Hz.
    dcCoefficient = followerCoefficient(r, 0.0795774715);

    for (auto& s : controlSmoothers)
        s.prepare(r, 0.03f);
    holdMix.prepare(r, 0.008f);
    sizeSmoother.prepare(r, 0.01f);
    outputLevel.prepare(r, 0.01f);
    cascadeLevel.prepare(r, 0.03f);

    // A copy, because setParameters() overwrites `parameters` while reading its argument. It runs
    // before reset(), which jumps the smoothers to the validated values.
    const ExpandedFxParameters stored = parameters;
    setParameters(stored);
    reset();
}

void DarknessShimmer::setParameters(const ExpandedFxParameters& record) noexcept
{
    parameters = record;
    cascadeLevel.setTarget(record.shimmerCascade ? 1.0f : 0.0f);
    const ExpandedFxSpec& spec = expandedFxSpec(fxType(FxKind::space));
    for (std::size_t i = 0; i < 16; ++i)
    {
        // The validated value replaces the raw one in `parameters`, so reset() and the unsmoothed
        // freeze control read limited values too.
        const float v = validateFxControl(spec.controls[i], record.controls[i]);
        parameters.controls[i] = v;
        controlSmoothers[i].setTarget(v);
    }
}

void DarknessShimmer::reset() noexcept
{
    clearNetwork();
    coefficientCountdown = 0;
    // Makes the next coefficient update set the line lengths at once instead of gliding from the
    // zeros written below.
    coefficientsReady = false;
    captureIndex = loopIndex = 0;
    capturing = looping = holdEngaged = clearRequested = false;
    capturedPeak = gateFollower = duckFollower = 0.0f;
    modPhase = 0.0;
    lineLength = {};
    lineLengthStep = {};
    lineGain = {};

    cascadeLevel.reset(parameters.shimmerCascade ? 1.0f : 0.0f);
    // With the gate enabled it starts closed, so it opens at its attack rate on the first input
    // above the threshold.
    gateLevel = parameters.shimmerGate ? 0.0f : 1.0f;
    // A fixed seed repeats the same random modulation after each reset; it must be set before the
    // first draw below.
    randomState = 0x73A4261Du;
    sampleHold = randomBipolar();
    outputLevel.reset(1.0f);
    holdMix.reset(0.0f);
    sizeSmoother.reset(parameters.controls[size] * 0.01f);
    for (std::size_t i = 0; i < 16; ++i)
    {
        controlSmoothers[i].reset(parameters.controls[i]);
        controls[i] = parameters.controls[i];
    }
}

std::size_t DarknessShimmer::memoryBytes() const noexcept
{
    std::size_t floats = holdBuffers[0].capacity() + holdBuffers[1].capacity();
    for (const auto& line : predelayLines)
        floats += line.buffer.capacity();
    for (const auto& side : diffusers)
        for (const auto& line : side)
            floats += line.buffer.capacity();
    for (const auto& line : networkLines)
        floats += line.buffer.capacity();
    return floats * sizeof(float) + inputShifter.memoryBytes() + feedbackShifter.memoryBytes();
}

void DarknessShimmer::clearNetwork() noexcept
{
    // Clears the sound in the reverb path but leaves the hold buffers, gate and control smoothers
    // alone, because processSample() also calls this after a silent hold while the hold is still
    // engaged.
    for (auto& line : predelayLines)
        line.clear();
    for (auto& side : diffusers)
        for (auto& line : side)
            line.clear();
    for (auto& line : networkLines)
        line.clear();
    for (auto& pair : lineFilters)
        for (auto& f : pair)
            f.clear();
    for (auto& f : cascadeFilters)
        f.clear();
    dcState = {};
    inputShifter.reset();
    feedbackShifter.reset();
    limiterReference = 0.0f;
    limiterPrimed = false;
}

// ---- control

float DarknessShimmer::randomBipolar() noexcept
{
    return xorshiftBipolar(randomState);
}

void DarknessShimmer::updateControls() noexcept
{
    const ExpandedFxSpec& spec = expandedFxSpec(fxType(FxKind::space));
    for (int i = 0; i < 16; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const float lo = spec.controls[k].minimum, hi = spec.controls[k].maximum;
        float m = controlModulation[k];
        m = isFiniteValue(m) ? std::clamp(m, -1.0f, 1.0f) : 0.0f;
        float v = 0.0f;
        // Freeze skips the smoother so that a press reaches inputHold() on the same sample.
        if (i == freeze)
        {
            v = parameters.controls[k] + m * (hi - lo);
        }
        else
        {
            const float base = controlSmoothers[k].nextValue();
            // Frequency-like controls move by up to four octaves each way, so modulation of 0.5
            // turns 1000 Hz into 4000 Hz before clamping. The others move by a fraction of their
            // range.
            if ((i == damping || i == lowCut || i == modRate) && m != 0.0f)
                v = base * std::exp2(4.0f * m);
            else
                v = base + m * (hi - lo);
        }
        controls[k] = std::clamp(v, lo, hi);
    }
}

void DarknessShimmer::updateCoefficients(float sizeValue) noexcept
{
    const double r = sampleRate;
    const bool zaded = parameters.shimmerWidthLaw;
    const double c = std::min(static_cast<double>(sizeValue), 1.0);
    double scale = 0.0;
    if (zaded)
    {
        // The width law also selects much shorter lines: scale 0.1203 to 0.5096, against 0.45 to
        // 3.0 below. Example for the other law: size 0.5 gives 1.725, so the first line at 48 kHz
        // is about 2459 samples.
        scale = sizeValue < 0.0f ? 0.1203 : 0.1203 + 0.3893 * c;
        zadedDamping = static_cast<float>(1.1 / std::max(1.0 - std::cos(twoPi * 6000.0 / r), 0.01));
    }
    else
    {
        scale = sizeValue < 0.0f ? 0.45 : 0.45 + 2.55 * c;
    }

    // The floor of 10 microseconds avoids a division by zero at 0 ms.
    gateAttack = static_cast<float>(1.0 - std::exp(-1.0 / (r * std::max(controls[gateAttackMs] * 0.001, 1.0e-5))));
    gateRelease = static_cast<float>(1.0 - std::exp(-1.0 / (r * std::max(controls[gateReleaseMs] * 0.001, 1.0e-5))));
    gateThreshold = static_cast<float>(std::pow(10.0, controls[gateThresh] * 0.05));

    // With the control at the open end of its range the filter is bypassed, not run at an extreme
    // corner.
    lowCutOn = controls[lowCut] > 20.01f;
    dampingOn = controls[damping] < 17999.0f;
    // Pairs 0 to 7 belong to the network lines, 8 and 9 to the left and right input.
    for (auto& pair : lineFilters)
    {
        pair[0].highpass(r, controls[lowCut]);
        pair[1].lowpass(r, controls[damping]);
    }

    const double decaySeconds = std::clamp(static_cast<double>(controls[decay]), 0.1, 30.0);
    // Testing the current level as well keeps the cascade filters tuned while the cascade fades
    // out after being switched off.
    if (parameters.shimmerCascade || cascadeLevel.current > 0.0f)
    {
        limiterDecay = static_cast<float>(std::exp(decayLaw / (r * decaySeconds)));
        cascadeFilters[0].highpass(r, std::max(controls[lowCut], 35.0f));
        cascadeFilters[2].highpass(r, std::max(controls[lowCut], 35.0f));
        cascadeFilters[1].lowpass(r, std::min(controls[damping], 14000.0f));
        cascadeFilters[3].lowpass(r, std::min(controls[damping], 14000.0f));
    }

    // With no size modulation, whole-sample lengths avoid the treble loss of linear interpolation,
    // which would build up on every pass through the loop.
    const bool wholeSamples = !zaded && std::fabs(controls[modShape]) < 1.0e-4f;
    for (int k = 0; k < 8; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        double len = r * networkSeconds[k] * scale;
        if (wholeSamples)
            len = std::round(len);
        const double v = std::clamp(len, 2.0, static_cast<double>(networkLines[u].length() - 3));
        if (coefficientsReady)
        {
            // 1/32 of the distance per sample, so the glide ends as the next update is due. A jump
            // in length would click.
            lineLengthStep[u] = static_cast<float>((v - lineLength[u]) * 0.03125);
        }
        else
        {
            lineLength[u] = static_cast<float>(v);
            lineLengthStep[u] = 0.0f;
        }
        // Loss per pass that gives 60 dB over the decay time whatever the line's length. Example:
        // a 0.05 s line with a 2 s decay gets about 0.841.
        lineGain[u] = static_cast<float>(std::exp(decayLaw * v / (r * decaySeconds)));
        if (zaded)
        {
            // Replaces the low-pass set above with a one-pole of unity DC gain, so it has to come
            // after that loop. Longer lines pass less often and therefore get more damping per
            // pass, up to 0.25.
            const double kd = std::clamp(zadedDamping * v / r, 0.0, 0.25);
            Biquad& lp = lineFilters[u][1];
            lp.b0 = 1.0 - kd;
            lp.b1 = lp.b2 = 0.0;
            lp.a1 = -kd;
            lp.a2 = 0.0;
        }
    }
    coefficientsReady = true;
}

// ---- HOLD

void DarknessShimmer::inputHold(float& left, float& right) noexcept
{
    const bool hold = controls[freeze] >= 0.5f;
    // A press waits while the slot is disabled: the rack feeds silence then.
    const bool pressWaits = hold && !holdEngaged && slotDisabled;
    // While a press waits, holdEngaged stays false, so the press is still seen as new once the
    // slot is enabled.
    if (!pressWaits)
    {
        if (hold && !holdEngaged)
        {
            capturing = true;
            looping = false;
            capturedPeak = 0.0f;
            captureIndex = loopIndex = 0;
            holdMix.reset(0.0f);
            outputLevel.setTarget(1.0f);
            clearRequested = false;
        }
        else if (!hold && holdEngaged)
        {
            // Looping stays on here so the loop can fade out; the end of this function stops it
            // when the mix reaches zero.
            capturing = false;
            holdMix.setTarget(0.0f);
            outputLevel.setTarget(1.0f);
            clearRequested = false;
        }
        holdEngaged = hold;
    }

    const auto n = static_cast<std::int32_t>(holdBuffers[0].size());
    if (capturing && !slotDisabled)
    {
        capturedPeak = std::max({capturedPeak, std::fabs(left), std::fabs(right)});
        holdBuffers[0][static_cast<std::size_t>(captureIndex)] = left;
        holdBuffers[1][static_cast<std::size_t>(captureIndex)] = right;
        // Until the buffer is full the live input keeps sounding; then the loop fades in over it.
        if (++captureIndex >= n)
        {
            capturing = false;
            looping = true;
            loopIndex = 0;
            holdMix.setTarget(1.0f);
            // A hold captured from silence means silence: the output fades out, and
            // processSample() clears the network when the fade ends.
            if (capturedPeak < 1.0e-7f)
            {
                outputLevel.setTarget(0.0f);
                clearRequested = true;
            }
        }
    }

    float loopL = 0.0f, loopR = 0.0f;
    if (looping)
    {
        const std::int32_t i = loopIndex;
        const auto u = static_cast<std::size_t>(i);
        const std::int32_t splice = std::max(1, static_cast<std::int32_t>(0.006 * sampleRate));
        loopL = holdBuffers[0][u];
        loopR = holdBuffers[1][u];
        // Hides the seam over the first 6 ms, 288 samples at 48 kHz. At i = 0 the correction is
        // full and the output equals the buffer's last sample; it then eases to nothing. Example:
        // last 0.5 and first 0.2 start at 0.5, not 0.2.
        if (i < splice)
        {
            const float t = static_cast<float>(i) / static_cast<float>(splice);
            const float a = 1.0f - t * t * (3.0f - 2.0f * t);
            const auto last = static_cast<std::size_t>(n - 1);
            loopL += a * (holdBuffers[0][last] - holdBuffers[0][0]);
            loopR += a * (holdBuffers[1][last] - holdBuffers[1][0]);
        }
        loopIndex = i + 1 >= n ? 0 : i + 1;
    }

    const float x = holdMix.nextValue();
    left += x * (loopL - left);
    right += x * (loopR - right);
    if (x <= 0.0f && !hold)
        looping = false;
}

// ---- per sample

void DarknessShimmer::processSample(float& left, float& right) noexcept
{
    if (holdBuffers[0].empty())
        return;

    // Comes first because inputHold() and the modulator read this sample's control values.
    updateControls();
    float l = sanitiseFxSample(left), r = sanitiseFxSample(right);
    inputHold(l, r);

    // Input followers.
    const float peak = std::max(std::fabs(l), std::fabs(r));
    gateFollower += (peak > gateFollower ? gateFollowerCoefficients[0] : gateFollowerCoefficients[1]) * (peak - gateFollower);
    duckFollower += (peak > duckFollower ? duckFollowerCoefficients[0] : duckFollowerCoefficients[1]) * (peak - duckFollower);

    // Size modulator: triangle, or a sample-and-hold value renewed every cycle.
    const double previousPhase = modPhase;
    modPhase += controls[modRate] / sampleRate;
    modPhase -= std::floor(modPhase);
    // A phase lower than before means it wrapped, which starts a new cycle.
    if (modPhase < previousPhase)
        sampleHold = randomBipolar();
    // The sign of the shape picks the waveform and its size sets the depth used below. The
    // triangle runs from -1 at phase 0 through 0 at 0.25 to 1 at 0.5.
    const float mod = controls[modShape] < 0.0f ? sampleHold : 1.0f - 4.0f * std::fabs(static_cast<float>(modPhase) - 0.5f);

    if (coefficientCountdown-- < 1)
    {
        // Example: size 50 % and shape 40 with mod = 1 give 0.5 + 0.2 = 0.7.
        const float target = std::clamp(controls[size] * 0.01f + std::fabs(controls[modShape]) * 0.005f * mod, 0.0f, 1.0f);
        sizeSmoother.setTarget(target);
        updateCoefficients(sizeSmoother.current);
        coefficientCountdown = 31;
    }
    sizeSmoother.nextValue();

    // Input pitch shifter; its output is the network input.
    float inL = l, inR = r;
    inputShifter.processSample(inL, inR, controls[pitch], controls[shiftMix] * 0.01f, parameters.quality);

    // Input conditioning, pre-delay and diffusion per channel.
    std::array<float, 2> networkIn {};
    // Diffuser gain runs from 0.15 to 0.70 for 0 to 100 %, below 1 so the all-passes stay stable.
    const float g = 0.15f + 0.0055f * controls[diffusion];
    // The extra sample is needed because the line is read after its push, where delay 1 is the
    // sample just written; 0 ms then adds no delay.
    const double predelaySamples = controls[predelay] * 0.001 * sampleRate + 1.0;
    for (int c = 0; c < 2; ++c)
    {
        const auto u = static_cast<std::size_t>(c);
        float x = c == 0 ? inL : inR;
        dcState[u] = flush(dcState[u] + dcCoefficient * (x - dcState[u]));
        x -= dcState[u];
        if (lowCutOn)
            x = lineFilters[8 + u][0].process(x);
        if (dampingOn)
            x = lineFilters[8 + u][1].process(x);
        predelayLines[u].push(x);
        const float p = predelayLines[u].read(predelaySamples);
        float y = p;
        for (auto& line : diffusers[u])
        {
            // Schroeder all-pass: the stored value includes the fed-back output, so echoes
            // multiply while the magnitude stays flat. The read has to precede the push for the
            // delay to be right.
            const float d = line.read(line.length() - 2);
            const float out = d - g * y;
            line.push(y + g * out);
            y = out;
        }
        networkIn[u] = p + (y - p) * controls[diffusion] * 0.01f;
    }

    // Network read.
    const bool zaded = parameters.shimmerWidthLaw;
    std::array<float, 8> tap {};
    for (int k = 0; k < 8; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        lineLength[u] += lineLengthStep[u];
        float t = 0.0f;
        if (!zaded)
        {
            t = networkLines[u].read(lineLength[u]);
            if (lowCutOn)
                t = lineFilters[u][0].process(t);
            if (dampingOn)
                t = lineFilters[u][1].process(t);
        }
        else
        {
            // First-order all-pass interpolation; its memories live in the
            // (unused) high-pass of the pair.
            Biquad& memory = lineFilters[u][0];
            // Splits the length so that the fraction lies in 0.5 to 1.5 and eta between about -0.2
            // and 0.33, well inside stability. Example: 100.7 gives D = 100, f = 0.7 and eta of
            // about 0.176.
            const double D = std::floor(static_cast<double>(lineLength[u]) - 0.5);
            const double f = lineLength[u] - D;
            const double eta = (1.0 - f) / (1.0 + f);
            const double raw = networkLines[u].read(D);
            const double y = flushState(eta * (raw - memory.z2) + memory.z1);
            memory.z1 = raw;
            memory.z2 = y;
            t = lineFilters[u][1].process(sanitiseFxSample(static_cast<float>(y)));
        }
        tap[u] = sanitiseFxSample(t);
    }

    // Walsh-Hadamard mixing (unnormalised), natural order.
    std::array<float, 8> h = tap;
    // Three passes with spans 1, 2 and 4 mix all eight lines using sums and differences; the scale
    // is applied afterwards.
    for (int span = 1; span < 8; span <<= 1)
        for (int i = 0; i < 8; i += span << 1)
            for (int j = i; j < i + span; ++j)
            {
                const float a = h[static_cast<std::size_t>(j)], b = h[static_cast<std::size_t>(j + span)];
                h[static_cast<std::size_t>(j)] = a + b;
                h[static_cast<std::size_t>(j + span)] = a - b;
            }
    const float s = hadamardScale;

    // Cascade: pitch-shifted feedback under the peak limiter.
    std::array<float, 8> v {};
    const float amount = cascadeLevel.nextValue() * std::clamp(controls[shiftMix] * 0.0055f, 0.0f, 0.55f);
    if (amount > 0.0f)
    {
        const float fL = 0.5f * s * (h[0] + h[2] + h[4] + h[6]);
        const float fR = 0.5f * s * (h[1] + h[3] + h[5] + h[7]);
        float gL = fL, gR = fR;
        feedbackShifter.processSample(gL, gR, controls[pitch], 1.0f, parameters.quality);
        gL = cascadeFilters[1].process(cascadeFilters[0].process(gL));
        gR = cascadeFilters[3].process(cascadeFilters[2].process(gR));
        // Removes a share of the four even lines' common part and puts the shifted version in its
        // place. Replacing instead of adding, with 0.95 on the shifted part, limits what the
        // cascade feeds into the loop.
        const float jL = 0.5f * amount * (0.95f * gL - fL);
        const float jR = 0.5f * amount * (0.95f * gR - fR);
        float mx = 0.0f;
        for (int k = 0; k < 8; ++k)
        {
            const auto u = static_cast<std::size_t>(k);
            v[u] = s * h[u] + ((k & 1) == 0 ? jL : jR);
            mx = std::max(mx, std::fabs(v[u]));
        }
        // On the first cascade sample the reference starts at the network's present peak, so a
        // ringing tail isn't squashed when the cascade is switched on. Later it falls at the decay
        // rate, held up by the input peak.
        const float ref = limiterPrimed ? limiterReference : std::max(limiterReference, mx);
        limiterReference = std::max(ref * limiterDecay, std::max(std::fabs(inL), std::fabs(inR)));
        const float limit = std::max(2.0f * limiterReference, 1.0e-9f);
        if (mx > limit)
        {
            // One factor for all eight lines keeps their balance. Example: reference 0.2 gives
            // limit 0.4, so a peak of 0.5 scales by 0.8.
            const float k = limit / mx;
            for (float& x : v)
                x *= k;
        }
        limiterPrimed = true;
    }
    else
    {
        for (std::size_t u = 0; u < 8; ++u)
            v[u] = s * h[u];
        // Runs once after the cascade has faded out, so a later start doesn't replay old shifted
        // sound.
        if (limiterPrimed)
        {
            feedbackShifter.reset();
            for (auto& f : cascadeFilters)
                f.clear();
            limiterReference = 0.0f;
            limiterPrimed = false;
        }
    }

    // Network write.
    for (std::size_t u = 0; u < 8; ++u)
        networkLines[u].push(v[u] * lineGain[u] + 0.22f * networkIn[u & 1]);

    // Output taps.
    float aL = 0.0f, aR = 0.0f;
    if (!zaded)
    {
        aL = 0.25f * (tap[0] + tap[2] + tap[4] + tap[6]);
        aR = 0.25f * (tap[1] + tap[3] + tap[5] + tap[7]);
    }
    else
    {
        for (std::size_t u = 0; u < 8; ++u)
        {
            aL += zadedLeft[u] * tap[u];
            aR += zadedRight[u] * tap[u];
        }
        // Half of 1/sqrt(8), applied to a signed sum of eight taps.
        aL *= 0.17677669f;
        aR *= 0.17677669f;
    }

    // Gate, duck, width, level.
    const float target = !parameters.shimmerGate ? 1.0f : (gateFollower >= gateThreshold ? 1.0f : 0.0f);
    gateLevel += (target > gateLevel ? gateAttack : gateRelease) * (target - gateLevel);
    // Example: a follower level of 0.5 with duck at 100 gives 1/6 of the level.
    const float duckGain = 1.0f / (1.0f + 0.1f * duckFollower * controls[duck]);
    const float w = controls[width] * 0.01f;
    float mid = (aL + aR) * 0.5f, side = (aL - aR) * 0.5f;
    if (!zaded)
    {
        side *= w;
    }
    else
    {
        // Width 0 leaves mono at full mid level; width 50 % gives mid and side the same factor,
        // about 0.707; width 100 % gives about 0.577 and 1.155.
        const float q = 1.0f / std::sqrt(1.0f + 2.0f * w);
        mid *= q;
        side *= 2.0f * w * q;
    }
    const float level = outputLevel.nextValue();
    // Replaces the input with the reverb alone, raised by 6 dB; no dry signal is added here.
    left = sanitiseFxSample((mid + side) * gateLevel * duckGain * level * 1.9952623f);
    right = sanitiseFxSample((mid - side) * gateLevel * duckGain * level * 1.9952623f);

    // Waits for the fade to reach zero so that clearing the network can't click. The level then
    // stays at zero until a hold release or a new press raises its target.
    if (level <= 0.0f && clearRequested)
    {
        clearNetwork();
        clearRequested = false;
    }
}
} // namespace tembra
