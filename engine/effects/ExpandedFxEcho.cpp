// Character delay (FX type 15): one echo per channel read from the slot's
// shared input history in one of ten characters (Tape, BBD, Reverse,
// Multi-Tap, Modulated, Ducked, Band, Filter Pong, Clean Echo, Diffuse Taps),
// coloured by a tone filter and an anti-aliased tanh saturator, with its
// filtered and diffused repeat added back into the history sample the frame
// wrote this sample. "Feedback Bloom" (REGEN, RISE) raises the regeneration
// slowly towards 1.18 behind a soft limiter; with REGEN at 0 the plain
// feedback law s + fb x in holds exactly.
//
// Controls (catalogue units): 0 TIME ms, 1 FEEDBACK %, 2 TONE Hz,
// 3 CHARACTER %, 4 SPREAD %, 5 DUCK %, 6 TAPS. Details: 0 MOTION DEPTH ms,
// 1 MOTION RATE Hz, 2 REPEAT TONE Hz, 3 REPEAT LOW CUT Hz, 4 DRIVE dB,
// 5 FLUTTER %, 6 CROSS FEED %, 7 REPEAT DIFFUSION %, 8 REGEN %, 9 RISE ms.
#include "engine/effects/ExpandedFx.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{

// Runs once per sample on state held in echoState: it reads both channels' delayed signal, colours
// it, and writes the regenerated part back into the history slot at historyWrite. The input must
// already be in that slot when echo runs, because the feedback is added to what it holds.
// Preparation sizes the diffuser lines and drift coefficients for the sample rate and ends in a
// reset. Both wet samples are finished before either repeat is mixed, since cross feed and Filter
// Pong need the pair.
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double ln2 = 0.6931471805599453;

enum EchoMode
{
    tape = 0,
    bbd = 1,
    reverse = 2,
    multiTap = 3,
    modulated = 4,
    ducked = 5,
    band = 6,
    filterPong = 7,
    cleanEcho = 8,
    diffuseTaps = 9
};

inline float clampSample(float x) noexcept
{
    // The finite test comes first because NaN fails both range comparisons and would pass through
    // them into recursive state, where it would keep circulating.
    if (!isFiniteValue(x))
        return 0.0f;
    return x < -32.0f ? -32.0f : (x > 32.0f ? 32.0f : x);
}

// log(cosh(v)), the antiderivative of tanh, written to stay finite for large |v|.
inline double logCosh(double v) noexcept
{
    const double a = std::fabs(v);
    // cosh(a) is e^a (1 + e^-2a) / 2, so its log needs no large exponential. At v = 1000 cosh
    // would overflow, while this gives 1000 - 0.693 = 999.307; at v = 0 the two ln 2 terms cancel
    // to 0.
    return a + std::log1p(std::exp(-2.0 * a)) - ln2;
}

constexpr double echoDiffuserSeconds[3] = {0.0037, 0.0071, 0.0113};
constexpr double repeatDiffuserSeconds[3] = {0.004847, 0.009301, 0.014803};
// The right channel's diffuser lines are 11.3 % longer, so the two sides smear differently. At 48
// kHz the first echo line is 177 + 4 = 181 samples on the left and 197 + 4 = 201 on the right.
constexpr double rightChannelScale = 1.113;

// sin(2.3999631 k) for k = 1..8: the golden-angle offsets of the Diffuse Taps.
const std::array<double, 8> goldenSines = [] {
    std::array<double, 8> s {};
    for (int k = 1; k <= 8; ++k)
        s[static_cast<std::size_t>(k - 1)] = std::sin(2.3999631 * k);
    return s;
}();

} // namespace

// Sizes the lines, which may allocate. The padding must exceed the lag later given to delayed(): 4
// against 2 for the echo lines, 32 against 3 for the repeat lines.
void ExpandedFx::EchoDiffuser::prepare(double rate, double scale, const double (&seconds)[3], int padding)
{
    for (int i = 0; i < 3; ++i)
    {
        const auto length = static_cast<std::size_t>(std::floor(scale * seconds[i] * rate)) + static_cast<std::size_t>(padding);
        lines[static_cast<std::size_t>(i)].assign(length, 0.0f);
    }
    clearPositions();
}

// Empties the lines without touching their samples: with filled at 0, delayed() returns silence
// until enough new values have been pushed.
void ExpandedFx::EchoDiffuser::clearPositions() noexcept
{
    writeIndex = {};
    filled = {};
}

// Must be called before push() in the same sample. The write index then points at the oldest slot,
// so the result is length - lag pushes old. With length 181, lag 2 and w = 180, index 182 wraps to
// 1, which was written 179 pushes ago.
float ExpandedFx::EchoDiffuser::delayed(std::size_t s, std::int32_t lag) const noexcept
{
    const std::vector<float>& line = lines[s];
    const auto length = static_cast<std::int32_t>(line.size());
    const std::int32_t w = writeIndex[s];
    const std::int32_t readAt = w + lag >= length ? w + lag - length : w + lag;
    return filled[s] >= length - lag ? line[static_cast<std::size_t>(readAt)] : 0.0f;
}

void ExpandedFx::EchoDiffuser::push(std::size_t s, float value) noexcept
{
    std::vector<float>& line = lines[s];
    const auto length = static_cast<std::int32_t>(line.size());
    std::int32_t& w = writeIndex[s];
    line[static_cast<std::size_t>(w)] = value;
    w = (w + 1 == length) ? 0 : w + 1;
    filled[s] = std::min(filled[s] + 1, length);
}

void ExpandedFx::prepareEcho()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        const double scale = ch == 0 ? 1.0 : rightChannelScale;
        // Echo lines: floor(a x t x rate) + 4; repeat lines: floor(rate x a x t) + 32.
        echoState.echoDiffuser[static_cast<std::size_t>(ch)].prepare(sampleRate, scale, echoDiffuserSeconds, 4);
        echoState.repeatDiffuser[static_cast<std::size_t>(ch)].prepare(sampleRate, scale, repeatDiffuserSeconds, 32);
    }
    // The smoothing times sit close to the intervals at which echo() draws new targets, 120 ms
    // against 127 ms and 12 ms against 17 ms. The first drift therefore covers about 65 % of the
    // way to a target before the next one arrives, which keeps it wandering without steps.
    echoState.drift1.coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.12 * sampleRate)));
    echoState.drift2.coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.012 * sampleRate)));
    resetEcho();
}

void ExpandedFx::resetEcho() noexcept
{
    EchoState& e = echoState;
    e.wowPhase = e.flutterPhase = e.motionPhase = 0.0;
    for (EchoDrift* d : {&e.drift1, &e.drift2})
    {
        d->value = 0.0f;
        d->target = 0.0f;
        d->countdown = 0;
    }
    e.bloom = 0.0f;
    // These coefficients stay at zero until echo() next meets a sampleCounter that is a multiple
    // of 32; until then the filters and the bloom hold still.
    e.bloomRise = e.bloomFall = e.repeatLowpass = e.repeatHighpass = e.characterLowpass = 0.0f;
    e.driveGain = 1.0f;
    // No real cutoff is negative, so the next echoOnePole() call computes its coefficient afresh.
    // This also covers a new sample rate, which the cache does not compare.
    e.toneCutoff = e.bandCutoff = -1.0f;
    e.toneState = {};
    e.bandState = {};
    e.characterState = {};
    e.saturatorPrevious = {};
    e.previousLogCoshValid = {};
    // The tap count is clamped to 2..8, so 0 forces the shares to be rebuilt.
    e.tapSharesCount = 0;
    e.repeat1 = {};
    e.repeat2 = {};
    e.repeatHigh = {};
    for (int ch = 0; ch < 2; ++ch)
    {
        e.echoDiffuser[static_cast<std::size_t>(ch)].clearPositions();
        e.repeatDiffuser[static_cast<std::size_t>(ch)].clearPositions();
    }
}

// The frame's one-pole low-pass law (lowpass()) with its coefficient cached
// while the cutoff holds still, so a steady TONE costs no exp() per sample.
float ExpandedFx::echoOnePole(float input, float cutoffHz, float& cachedCutoff, float& coefficient, float& state) const noexcept
{
    // Both channels pass the same cutoff cache and coefficient but their own state, so the right
    // call reuses what the left one worked out.
    if (cutoffHz != cachedCutoff)
    {
        cachedCutoff = cutoffHz;
        float cutoff = std::min(cutoffHz, static_cast<float>(0.45 * sampleRate));
        // The negated test also catches a NaN cutoff, which takes the 5 Hz floor.
        if (!(cutoff >= 5.0f))
            cutoff = 5.0f;
        coefficient = 1.0f - static_cast<float>(std::exp(-twoPi * cutoff / sampleRate));
    }
    const float y = clampSample(state + coefficient * (input - state));
    state = y;
    return y;
}

float ExpandedFx::echoTap(int channel, double position) const noexcept
{
    if (!std::isfinite(position))
        return 0.0f;
    return read(channel, position); // read() clamps to the line and gates unwritten samples
}

float ExpandedFx::diffuseEcho(int channel, float input, float amount) noexcept
{
    EchoDiffuser& d = echoState.echoDiffuser[static_cast<std::size_t>(channel & 1)];
    // The resonance type borrows these lines with a different stage and a dry/wet blend. It keeps
    // running them at amount 0, where the blend returns the input, whereas the echo form bypasses
    // and empties them.
    const bool allpassForm = currentType == FxKind::resonance;
    if (!allpassForm && amount <= 0.0f)
    {
        d.clearPositions();
        return input;
    }

    float x = input;
    // As amount falls to 0, k nears -1 and u nears 0, so each stage's output tends to its input
    // and the bypass joins on smoothly. At amount 1, k is -0.45 and u about 0.893.
    const float k = std::max(0.55f * amount - 1.0f, -0.999999f);
    const float u = std::sqrt(1.0f - k * k);
    const float g = 0.15f + 0.5f * amount;
    for (std::size_t s = 0; s < 3; ++s)
    {
        const float z = d.delayed(s, 2);
        float next;
        if (allpassForm)
        {
            next = z - g * x;
            d.push(s, clampSample(x + g * next));
        }
        else
        {
            // Since u² + k² = 1, the stored value and the output are a rotation of x and z: their
            // energy is unchanged unless the clamp acts.
            d.push(s, clampSample(u * x + k * z));
            next = u * z - k * x;
        }
        x = next;
    }
    return allpassForm ? input + amount * (x - input) : x;
}

// Uses the same rotation stage as the echo form of diffuseEcho(). Here it sits inside the feedback
// loop, so preserving energy matters: diffusion spreads the repeats without raising the loop gain.
float ExpandedFx::diffuseRepeats(int channel, float input, float amount) noexcept
{
    EchoDiffuser& d = echoState.repeatDiffuser[static_cast<std::size_t>(channel & 1)];
    if (amount <= 0.0f)
    {
        d.clearPositions();
        return input;
    }
    float x = input;
    const float k = std::max(0.65f * amount - 1.0f, -0.999999f);
    const float u = std::sqrt(1.0f - k * k);
    for (std::size_t s = 0; s < 3; ++s)
    {
        const float z = d.delayed(s, 3);
        d.push(s, clampSample(u * x + k * z));
        x = u * z - k * x;
    }
    return x;
}

void ExpandedFx::echo(float& left, float& right) noexcept
{
    EchoState& st = echoState;
    const double fs = sampleRate;
    const int mode = parameters.mode;

    const float time = controls[0];
    const float fb = controls[1] * 0.01f;
    const float tone = controls[2];
    const float c = controls[3] * 0.01f;
    const float spread = controls[4];
    const float duck = controls[5];
    const float taps = controls[6];
    const float motionDepth = details[0];
    const float motionRate = details[1];
    const float repeatTone = details[2];
    const float crossFeed = details[6] * 0.01f;
    const float repeatDiffusion = details[7] * 0.01f;

    // Control-rate coefficients.
    if ((sampleCounter & 31u) == 0u)
    {
        // The factor ln 10 leaves a tenth of the distance after the given time, so the bloom
        // covers 90 % of a rise in RISE ms. The fall is fixed at 120 ms.
        st.bloomRise = static_cast<float>(1.0 - std::exp(-std::log(10.0) / (details[9] * fs / 1000.0)));
        st.bloomFall = static_cast<float>(1.0 - std::exp(-std::log(10.0) / (0.12 * fs)));
        st.repeatLowpass = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.45 * fs, static_cast<double>(repeatTone)) / fs));
        st.repeatHighpass = static_cast<float>(1.0 - std::exp(-twoPi * details[3] / fs));
        st.driveGain = static_cast<float>(std::pow(10.0, details[4] / 20.0));
        st.characterLowpass = static_cast<float>(1.0 - std::exp(-twoPi * (mode == bbd ? 2200.0 : 4200.0) / fs));
    }

    // Feedback Bloom.
    const float bloomTarget = details[8] * 0.01f;
    st.bloom += (bloomTarget - st.bloom) * (bloomTarget > st.bloom ? st.bloomRise : st.bloomFall);
    // An exponential decay only creeps towards zero; the snap lets the feedback return to its
    // plain branch.
    if (st.bloom < 1.0e-7f && bloomTarget < 1.0e-7f)
        st.bloom = 0.0f;

    // Drift.
    if (mode == tape || mode == bbd || mode == modulated)
    {
        for (int g = 0; g < 2; ++g)
        {
            EchoDrift& d = g == 0 ? st.drift1 : st.drift2;
            // A reset leaves the countdown at 0, so the first sample draws a target at once.
            if (--d.countdown < 0)
            {
                d.target = randomBipolar();
                d.countdown = static_cast<std::int32_t>(std::floor((g == 0 ? 0.127 : 0.017) * fs));
            }
            d.value += (d.target - d.value) * d.coefficient;
        }
    }

    // Mode constants.
    const float driveFactor = (mode == tape || mode == bbd) ? 1.0f + 2.0f * c : 1.0f;
    const float smear = mode == tape ? 0.16f * c : (mode == bbd ? 0.1f * c : 0.0f);
    const double bias = mode == tape ? 0.12 * c : 0.0;
    const float toneFactor = mode == bbd ? 0.55f : 1.0f;
    // Runs from 0.6 to 1.8 as CHARACTER goes from 0 to 100 %. Tap 2 of 4 then moves from 0.66 to
    // 0.29 of the delay; the last tap's share stays at 1.
    const double tapExponent = 0.6 + 1.2 * c;
    const double saturatorGain = static_cast<double>(driveFactor) * st.driveGain;
    if (!(bias == st.biasFor))
    {
        st.biasFor = bias;
        st.coshBias = bias != 0.0 ? std::cosh(bias) : 1.0;
        st.tanhBias = bias != 0.0 ? std::tanh(bias) : 0.0;
    }
    const double coshBias = st.coshBias;
    const double tanhBias = st.tanhBias;

    // Modulation terms shared by both channels (ms, before the CHARACTER scale).
    double tapeWobble = 0.0, wowSin = 0.0, wowCos = 0.0;
    if (mode == tape)
    {
        const double f = 0.56 * std::sin(twoPi * st.wowPhase) + 0.18 * st.drift1.value;
        const double g = details[5] * 0.0016 * (0.72 * std::sin(twoPi * st.flutterPhase) + 0.28 * st.drift2.value);
        tapeWobble = c * (f + g);
    }
    else if (mode == bbd || mode == modulated)
    {
        wowSin = std::sin(twoPi * st.wowPhase);
        wowCos = std::cos(twoPi * st.wowPhase); // sin(x + pi / 2) for the right channel
    }

    if (mode == diffuseTaps)
    {
        const int n = std::clamp(static_cast<int>(std::lround(taps)), 2, 8);
        if (n != st.tapSharesCount || tapExponent != st.tapSharesExponent)
        {
            st.tapSharesCount = n;
            st.tapSharesExponent = tapExponent;
            for (int tap = 1; tap <= n; ++tap)
                st.tapShares[static_cast<std::size_t>(tap - 1)] = std::pow(static_cast<double>(tap) / n, tapExponent);
        }
    }

    // The history is fed only after both channels have read it.
    const FxHistoryView view = historyView();
    std::array<float, 2> wet {};
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto k = static_cast<std::size_t>(ch);
        // SPREAD moves the channels in opposite directions. At 400 ms, 48 kHz and SPREAD 50 the
        // left delay is 14400 samples and the right 24000.
        const double delay = time * fs / 1000.0 * (ch == 0 ? 1.0 - 0.005 * spread : 1.0 + 0.005 * spread);

        // Read the echo.
        float e = 0.0f;
        if (mode == reverse)
        {
            // The 16-sample minimum also keeps the modulo below from dividing by zero.
            const auto n = static_cast<std::uint64_t>(std::max(16.0, std::floor(delay)));
            const std::uint64_t j = sampleCounter % n;
            const std::uint64_t j2 = (j + n / 2) % n;
            const double w1 = std::sin(pi * static_cast<double>(j) / static_cast<double>(n));
            const double w2 = std::sin(pi * static_cast<double>(j2) / static_cast<double>(n));
            // The delay grows by two samples while the history advances by one, so each grain
            // plays backwards at normal speed. Its jump from 2n - 1 back to 1 falls where its sine
            // is zero. The grains are half a period apart, so for even n the squared weights sum
            // to 1: with n = 16 and j = 4, delays 9 and 25 get 0.5 each.
            e = static_cast<float>(view.read(ch, 2.0 * static_cast<double>(j) + 1.0) * w1 * w1
                                   + view.read(ch, 2.0 * static_cast<double>(j2) + 1.0) * w2 * w2);
        }
        else if (mode == multiTap || mode == diffuseTaps)
        {
            const int n = std::clamp(static_cast<int>(std::lround(taps)), 2, 8);
            const double side = ch == 0 ? -0.007 : 0.007;
            double sum = 0.0;
            for (int tap = 1; tap <= n; ++tap)
            {
                const double position = mode == multiTap
                                            ? static_cast<double>(tap) / n * delay
                                            : st.tapShares[static_cast<std::size_t>(tap - 1)] * delay * (1.0 + side * goldenSines[static_cast<std::size_t>(tap - 1)]);
                sum += echoTap(ch, position);
            }
            // Dividing by the tap count keeps the level from growing with TAPS; four taps weigh
            // 0.225 each.
            e = static_cast<float>(0.9 / n * sum);
            if (mode == diffuseTaps)
                e = diffuseEcho(ch, e, c);
        }
        else
        {
            double wobble = 0.0; // ms
            if (mode == tape)
            {
                wobble = tapeWobble;
            }
            else if (mode == bbd || mode == modulated)
            {
                const double s = mode == bbd ? 2.0 : 12.0;
                wobble = c * (s * (ch == 0 ? wowSin : wowCos) + 0.18 * st.drift1.value);
            }
            // Only the single-read modes get this motion; the right channel leads by 0.73 radians.
            const double motion = motionDepth != 0.0f ? motionDepth * std::sin(twoPi * st.motionPhase + 0.73 * ch) : 0.0;
            e = view.read(ch, std::max(1.0, delay + (wobble + motion) * fs / 1000.0));
        }

        // Tone.
        if (!(mode == cleanEcho && tone >= 19999.0f))
            e = echoOnePole(e, tone * toneFactor, st.toneCutoff, st.toneCoefficient, st.toneState[k]);
        // Subtracting a low-pass leaves the highs. The lower edge follows TONE up to a cap: 2000
        // Hz gives 800 Hz, 5000 Hz gives 1200 Hz.
        if (mode == band || mode == filterPong)
            e -= echoOnePole(e, std::min(0.4f * tone, 1200.0f), st.bandCutoff, st.bandCoefficient, st.bandState[k]);

        // Character stage: first-order anti-aliased tanh with bias removed.
        const double x = static_cast<double>(e) + smear * st.characterState[k];
        const double previous = st.saturatorPrevious[k];
        // Stored even when the saturator is bypassed, so that it starts from the true previous
        // input when it engages.
        st.saturatorPrevious[k] = x;
        double y = x;
        if (saturatorGain > 1.00001)
        {
            const double q = saturatorGain * x;
            const double q0 = saturatorGain * previous;
            // The antiderivative at the previous input is last sample's value
            // while gain and bias hold still.
            const double lcNow = logCosh(q + bias);
            const bool reuse = st.previousLogCoshValid[k] && st.previousLogCoshGain[k] == saturatorGain
                               && st.previousLogCoshBias[k] == bias;
            double t;
            // For nearly equal inputs the quotient below would divide rounding error by almost
            // nothing, so tanh at the midpoint stands in for the average.
            if (std::fabs(q - q0) < 1.0e-5)
                t = std::tanh(0.5 * (q + q0) + bias);
            else
                t = (lcNow - (reuse ? st.previousLogCosh[k] : logCosh(q0 + bias))) / (q - q0);
            st.previousLogCosh[k] = lcNow;
            st.previousLogCoshGain[k] = saturatorGain;
            st.previousLogCoshBias[k] = bias;
            st.previousLogCoshValid[k] = true;
            // Removing tanh(bias) makes silence map to silence. The slope of tanh at the bias is 1
            // / cosh²(bias), so this scaling gives small signals unity gain at any drive.
            y = coshBias * coshBias * (t - tanhBias) / saturatorGain;
        }
        else
        {
            // The bypass does not update the stored antiderivative, so it must not be reused when
            // the drive returns.
            st.previousLogCoshValid[k] = false;
        }
        st.characterState[k] += (static_cast<float>(y) - st.characterState[k]) * st.characterLowpass;
        // The factor offsets the smear fed back into x. For a small steady input at smear 0.16, y
        // settles at e / 0.84 and the wet value comes back to e.
        wet[k] = (1.0f - smear) * static_cast<float>(y);
    }

    // Repeats.
    std::array<float, 2> repeat {};
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto k = static_cast<std::size_t>(ch);
        st.repeat1[k] += st.repeatLowpass * (wet[k] - st.repeat1[k]);
        st.repeat2[k] += st.repeatLowpass * (st.repeat1[k] - st.repeat2[k]);
        // The two poles run even when bypassed, so their state is current when REPEAT TONE comes
        // down.
        float z = repeatTone < 19999.0f ? st.repeat2[k] : wet[k];
        st.repeatHigh[k] += st.repeatHighpass * (z - st.repeatHigh[k]);
        z -= st.repeatHigh[k];
        repeat[k] = diffuseRepeats(ch, z, repeatDiffusion);
    }

    // Feedback into the history sample written this sample.
    const float own = 1.0f - crossFeed;
    float inLeft = own * repeat[0] + crossFeed * repeat[1];
    float inRight = own * repeat[1] + crossFeed * repeat[0];
    // Each side's repeat feeds the other, so successive echoes alternate between channels.
    if (mode == filterPong)
        std::swap(inLeft, inRight);
    if (!historyFrozen)
    {
        const float bloom = st.bloom;
        const auto feed = [&](std::vector<float>& line, float in) noexcept {
            float& s = line[static_cast<std::size_t>(historyWrite)];
            float v;
            if (bloom <= 0.0f)
            {
                v = s + fb * in;
            }
            else
            {
                // The feedback gain slides from fb to 1.18: fb 0.5 with bloom 0.5 gives 0.84. The
                // division then limits the whole slot, input included, to below 1 / (0.8 bloom),
                // which bounds the build-up once the gain passes 1.
                const float u = s + (fb + bloom * (1.18f - fb)) * in;
                v = u / (1.0f + 0.8f * bloom * std::fabs(u));
            }
            s = clampSample(v);
        };
        feed(historyLeft, inLeft);
        feed(historyRight, inRight);
    }

    // Output.
    const float gain = mode == ducked ? 1.0f / (1.0f + 0.2f * peakFollowerSlow * duck) : 1.0f;
    left = gain * wet[0];
    right = gain * wet[1];

    // Phases.
    const auto advance = [](double& phase, double increment) noexcept { phase = wrapFxPhase(phase + increment); };
    // Phases count cycles, not radians, and advance in every mode, including those that do not
    // read them.
    advance(st.wowPhase, (mode == modulated ? 0.6 : 0.35) / fs);
    advance(st.flutterPhase, 6.3 / fs);
    advance(st.motionPhase, motionRate / fs);
}

} // namespace tembra
