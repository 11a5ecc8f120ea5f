// Stereo tools (FX type 17) and motion / ring (type 18).
//
// Stereo controls: 0 WIDTH %, 1 DELAY ms, 2 BALANCE %, 3 BASS Hz, 4 DETUNE ct,
// 5 ROTATION deg, 6 OUTPUT dB. Modes Width, Haas, Doubler, Mono Bass, Mid /
// Side and Polarity shape the pair in mid/side, then every mode rotates the
// field and applies the output gain with BALANCE as a left/right balance. The
// level utility circuit replaces the whole type with one smoothed level.
//
// Motion controls: 0 RATE Hz, 1 DEPTH %, 2 FREQUENCY Hz, 3 FEEDBACK %, 4 SHAPE,
// 5 STEREO deg, 6 DRIVE / SHIFT %. Modes: tremolo, harmonic tremolo, auto pan,
// vibrato, rotary (slewed rotor, drum and horn bands), auto wah (envelope-
// swept band-pass), ring modulator and a quadrature frequency shifter (63-tap
// windowed Hilbert transformer).
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tembra
{
namespace
{
// Shapes a stereo pair in place, one frame per call, by one of three routes: a smoothed level, a
// mid/side and rotation stage, or a stage driven by an LFO and a carrier. All three keep running
// values in stereoMotion, and the delay-based modes also read the history.
// StereoMotionState::prepare has to run before motion, since the Hilbert taps and rotor slew are
// derived there from constants and the sample rate. In motion the phases advance only after both
// channels are computed, so left and right share one instant.
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// stereo compares parameters.mode with these numbers. widthMode has no branch of its own: it takes
// the final else, plain side scaling, which polarity also passes through.
enum StereoMode
{
    widthMode = 0,
    haas = 1,
    stereoDoubler = 2,
    monoBass = 3,
    midSide = 4,
    polarity = 5
};

enum MotionMode
{
    tremolo = 0,
    harmonicTremolo = 1,
    autoPan = 2,
    vibrato = 3,
    rotary = 4,
    autoWah = 5,
    ringMod = 6,
    frequencyShifter = 7
};
} // namespace

void StereoMotionState::prepare(double sampleRate) noexcept
{
    for (int i = 0; i < hilbertLength; ++i)
    {
        const int n = i - 31;
        // Odd-symmetric taps around index 31 under a Hamming window; even n gives exactly 0. For i
        // = 30, n = -1: -0.637 times a window of 0.998 is about -0.635.
        const double c = (n % 2 == 0) ? 0.0 : 2.0 / (pi * n);
        const double w = (n % 2 == 0) ? 0.0 : 0.54 - 0.46 * std::cos(twoPi * i / 62.0);
        hilbertTaps[static_cast<std::size_t>(i)] = static_cast<float>(c * w);
    }
    // One-pole step with a 0.65 s time constant: the rotor covers about 63% of a speed change in
    // that time.
    rotorSlew = 1.0 - std::exp(-1.0 / (0.65 * sampleRate));
    reset();
}

void StereoMotionState::reset() noexcept
{
    sideLowpass = 0.0f;
    // Zero makes the next mixerCircuit call work out its gain at once instead of holding the 1.0
    // set below.
    mixerCountdown = 0;
    mixerGain = 1.0f;
    lfoPhase = carrierPhase = 0.0;
    rotorSpeed = 0.0;
    state = {};
    hilbertHistory = {};
}

void ExpandedFx::mixerCircuit(float& left, float& right) noexcept
{
    StereoMotionState& s = stereoMotion;
    const float v = mixerLevelSmoother.nextValue();
    // A NaN here would pass through the clamp below and into the gain, so non-finite modulation
    // counts as none.
    const float m = isFiniteValue(controlModulation[0]) ? controlModulation[0] : 0.0f;
    // The level smoother advances every frame, but the gain is renewed on one call in 16 and held
    // in between.
    if (s.mixerCountdown-- <= 0)
    {
        s.mixerCountdown = 15;
        const float l = std::clamp(v + m, 0.0f, 1.0f);
        if (l <= 0.0f)
        {
            s.mixerGain = 0.0f;
        }
        else
        {
            // Maps level to -70..+12 dB along a curve that rises fastest at the bottom: 0.5 gives
            // about -10 dB, a gain of 0.31. Level 0 is handled above as true silence, since the
            // curve would leave -70 dB.
            const double g = 82.0 * std::expm1(-2.0 * l) / std::expm1(-2.0) - 70.0;
            s.mixerGain = static_cast<float>(std::pow(10.0, g / 20.0));
        }
    }
    // The circuit skips the frame, so it keeps the slot's input rule itself.
    left = sanitiseFxSample(left) * s.mixerGain;
    right = sanitiseFxSample(right) * s.mixerGain;
}

void ExpandedFx::stereo(float& left, float& right) noexcept
{
    const int mode = parameters.mode;
    const float W = controls[0] / 100.0f, B = controls[2] / 100.0f;
    if (mode == haas || mode == stereoDoubler)
    {
        if (mode == haas)
        {
            right = read(1, controls[1] * (sampleRate * 0.001));
        }
        else
        {
            const float cents = controls[4];
            left = pitch(0, 0, -cents / 100.0f, 35.0f, 0.0f);
            right = pitch(1, 1, cents / 100.0f, 35.0f, 0.0f);
            const double n = 35.0 * (sampleRate * 0.001);
            auto& p = harmonyState.headPhase;
            // The heads drift by the pitch ratio's distance from 1, over the same 35 ms window
            // given to pitch. At 10 cents and 48 kHz the left head takes about 6 s per cycle; the
            // right one runs backwards and relies on the wrap.
            p[0] = wrapFxPhase(p[0] + (1.0 - std::exp2(-cents / 1200.0)) / n);
            p[1] = wrapFxPhase(p[1] + (1.0 - std::exp2(cents / 1200.0)) / n);
        }
        const float mid = 0.5f * (left + right), side = 0.5f * (left - right) * W;
        left = mid + side;
        right = mid - side;
    }
    else
    {
        float mid = 0.5f * (left + right), side = 0.5f * (left - right);
        if (mode == monoBass)
        {
            // The call updates sideLowpass, which is then subtracted, so the side loses its
            // content below BASS and the low end becomes mono.
            lowpass(side, controls[3], stereoMotion.sideLowpass);
            side = W * (side - stereoMotion.sideLowpass);
        }
        else if (mode == midSide)
        {
            // Negative BALANCE fades the side and positive fades the mid: -100% leaves only mid,
            // +100% only side.
            side = W * side * (1.0f + std::min(B, 0.0f));
            mid = mid * (1.0f - std::max(B, 0.0f));
        }
        else
        {
            side = W * side;
        }
        left = mid + side;
        right = mid - side;
        if (mode == polarity)
        {
            // WIDTH has already scaled the side; here it also picks the inverted channel, with
            // exactly 100 falling to the right.
            if (controls[0] < 100.0f)
                left = -left;
            else
                right = -right;
        }
    }

    // The rotation's cosine and sine and the output gain are taken again only
    // when their control's bits change (the same calls, the same values).
    StereoMotionState& kept = stereoMotion;
    if (controls[5] != 0.0f)
    {
        const auto& turn = kept.rotation.at(controls[5], [](float degrees) noexcept {
            const double a = degrees * pi / 180.0;
            return StereoMotionState::Rotation {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
        });
        const float c = turn.cos, s = turn.sin;
        // Kept in a temporary because the next line still needs the unrotated left.
        const float l = left * c - right * s;
        right = left * s + right * c;
        left = l;
    }
    const float gain = kept.outputGain.at(
        controls[6], [](float db) noexcept { return static_cast<float>(std::pow(10.0, db / 20.0)); });
    // Balance only attenuates: +50% halves the left and leaves the right at the output gain.
    left *= gain * (1.0f - std::max(B, 0.0f));
    right *= gain * (1.0f + std::min(B, 0.0f));
}

void ExpandedFx::motion(float& left, float& right) noexcept
{
    StereoMotionState& s = stereoMotion;
    const int mode = parameters.mode;
    const double fs = sampleRate, ms = fs * 0.001;
    const float W = controls[1] / 100.0f;
    const int shape = static_cast<int>(std::round(controls[4]));
    const double offset = controls[5] / 360.0;
    if (mode == rotary)
        s.rotorSpeed += (controls[0] - s.rotorSpeed) * s.rotorSlew;

    const float in[2] = {left, right};
    float out[2];
    const auto slot = static_cast<std::size_t>(sampleCounter % StereoMotionState::hilbertLength);
    for (int c = 0; c < 2; ++c)
    {
        const auto k = static_cast<std::size_t>(c);
        // The four cells are shared between modes with different meanings: st[1] is a horn filter
        // in rotary but an integrator in autoWah.
        auto& st = s.state[k];
        const float x = in[c];
        const float L = lfo(s.lfoPhase + c * offset, shape);
        float y = x;
        switch (mode)
        {
            case tremolo: y = x * (1.0f - W * (0.5f + 0.5f * L)); break;
            case harmonicTremolo:
            {
                // The high band is the remainder x - l, so the bands sum back to x at zero depth.
                // Their gains move in opposite directions.
                const float l = lowpass(x, controls[2], st[0]);
                y = l * (1.0f - W * (0.5f + 0.5f * L)) + (x - l) * (1.0f - W * (0.5f - 0.5f * L));
                break;
            }
            case autoPan:
            {
                // Ignores the STEREO offset: both channels need the same LFO value for their gains
                // to mirror. P = 0.5 at full depth gives 0.5 and 1.5.
                const float P = lfo(s.lfoPhase, shape);
                y = c == 0 ? x * (1.0f - W * P) : x * (1.0f + W * P);
                break;
            }
            case vibrato: y = read(c, (6.0 * W * L + 8.0) * ms); break;
            case rotary:
            {
                // The drum turns on carrierPhase, which advances at 0.731 of the rotor speed,
                // while the horn follows lfoPhase.
                const auto D = static_cast<float>(std::sin(twoPi * wrapFxPhase(s.carrierPhase + c * offset)));
                const float d = lowpass(read(c, (0.7 * W * D + 6.0) * ms), controls[2], st[0]);
                const float h0 = read(c, (1.5 * W * L + 3.0) * ms);
                const float h = h0 - lowpass(h0, controls[2], st[1]);
                const float m = 1.0f + 0.03f * controls[6];
                // Dividing by m keeps quiet signals near unity gain while drive lowers the
                // ceiling: at 100%, m = 4 and the output stays within 0.25.
                y = std::tanh(m * (d * (1.0f - 0.12f * W * (D + 1.0f)) + h * (1.0f - 0.32f * W * (L + 1.0f)))) / m;
                const float f = lowpass(y, static_cast<float>(std::min(0.45 * fs, 10000.0)), st[3]);
                auto& line = c == 0 ? historyLeft : historyRight;
                float& written = line[static_cast<std::size_t>(historyWrite)];
                // Feedback is added to what the current history slot already holds, so later
                // delayed reads pick it up; 100% scales it by 0.45.
                written = sanitiseFxSample(written + controls[3] * f * 0.0045f);
                break;
            }
            case autoWah:
            {
                // The envelope raises the centre by up to 6 octaves per unit at full depth: a
                // follower value of 0.5 multiplies it by 8. The upper clamp keeps the tangent
                // below away from its pole.
                const double fc = std::clamp(controls[2] * std::exp2(6.0 * W * peakFollowerSlow), 40.0, 0.4 * fs);
                const auto g = static_cast<float>(std::tan(pi * fc / fs));
                const float r = 0.3f + 0.7f * (1.0f - W);
                float& s1 = st[1];
                float& s2 = st[2];
                // Solves the state-variable filter's feedback in closed form, so s1 and s2 must
                // still hold the previous frame's values here.
                const float bp = (g * (x - s2) + s1) / (1.0f + g * (r + g));
                y = bp;
                s1 = sanitiseFxSample(2.0f * bp - s1);
                s2 = sanitiseFxSample(2.0f * (s2 + g * bp) - s2);
                break;
            }
            case ringMod:
                y = x * (1.0f - W) + W * x * static_cast<float>(std::sin(twoPi * (s.carrierPhase + c * offset)));
                break;
            case frequencyShifter:
            {
                auto& ring = s.hilbertHistory[k];
                ring[slot] = x;
                float q = 0.0f;
                const int newest = static_cast<int>(slot);
                // Odd-indexed taps are zero, so stepping by two skips them. The newest sample
                // pairs with tap 0.
                for (int i = 0; i < StereoMotionState::hilbertLength; i += 2)
                {
                    int at = newest - i;
                    if (at < 0)
                        at += StereoMotionState::hilbertLength;
                    q += ring[static_cast<std::size_t>(at)] * s.hilbertTaps[static_cast<std::size_t>(i)];
                }
                // The in-phase part is taken 31 samples back, matching the transformer's delay;
                // otherwise the unwanted sideband would not cancel.
                int centre = newest - 31;
                if (centre < 0)
                    centre += StereoMotionState::hilbertLength;
                const float I = ring[static_cast<std::size_t>(centre)];
                const double theta = twoPi * s.carrierPhase;
                const float shifted = I * static_cast<float>(std::cos(theta)) - q * static_cast<float>(std::sin(theta));
                y = x * (1.0f - W) + W * shifted;
                break;
            }
            default: break;
        }
        out[c] = y;
    }
    left = out[0];
    right = out[1];

    const double rate = mode == rotary ? s.rotorSpeed : static_cast<double>(controls[0]);
    s.lfoPhase = wrapFxPhase(s.lfoPhase + rate / fs);
    const double F = std::min(static_cast<double>(controls[2]), 0.4 * fs);
    double carrier = F;
    // The carrier phase has a different rate per mode. With continuousShift, control 6 at 0, 50
    // and 100 gives +F, 0 and -F; without it, values below 50 give -F and the rest +F.
    if (mode == rotary)
        carrier = s.rotorSpeed * 0.731;
    else if (mode == frequencyShifter)
        carrier = parameters.continuousShift ? F * (50.0 - controls[6]) * 0.02 : (controls[6] < 50.0f ? -F : F);
    s.carrierPhase = wrapFxPhase(s.carrierPhase + carrier / fs);
}
} // namespace tembra
