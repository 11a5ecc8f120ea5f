// Phaser (FX type 24) and flanger (type 25).
//
// Phaser controls: 0 RATE Hz, 1 DEPTH %, 2 CENTER Hz, 3 FEEDBACK %, 4 STEREO
// deg, 5 SHAPE, 6 OUTPUT dB; details: 0 STAGE SPREAD oct, 1 FEEDBACK TONE Hz,
// 2 LOW CUT Hz, 3 DRIVE dB, 4 ENVELOPE DEPTH %, 5 DEPTH MOTION %, 6 RATE
// MOTION %, 7 MOTION RATE Hz. 2 to 16 first-order all-passes per channel,
// their coefficients set every 16 samples and ramped in between, mixed 50/50
// with the dry signal; band-limited feedback around the chain.
//
// Flanger controls: 0 RATE Hz, 1 DEPTH ms, 2 DELAY ms, 3 FEEDBACK %, 4 STEREO
// deg, 5 WIDTH %, 6 SHAPE; details: 0 FEEDBACK TONE Hz, 1 LOW CUT Hz, 2 DRIVE
// dB, 3 SECOND DEPTH ms, 4 SECOND RATE Hz, 5 TZ INVERT. A swept history tap
// mixed with the dry input (Classic, Negative) or with a fixed 10 ms tap that
// it crosses (Through Zero); band-limited feedback into the history. The
// alternative circuit outputs only the filtered swept tap.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxLaneSines.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembra
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr int phaserStages[5] = {2, 4, 8, 12, 16};

#if defined(__GNUC__)
// Left and right in lanes 0 and 1 (lanes 2 and 3 stay zero): each lane takes
// the scalar arithmetic, so the chain gives the bits of one channel at a time.
using PhaserLanes = float __attribute__((vector_size(16)));

inline PhaserLanes loadLanes(const std::array<float, 4>& a) noexcept
{
    PhaserLanes v;
    std::memcpy(&v, a.data(), sizeof(v));
    return v;
}

inline void storeLanes(std::array<float, 4>& a, PhaserLanes v) noexcept
{
    std::memcpy(a.data(), &v, sizeof(v));
}

// sanitiseFxSample in each lane: non-finite -> 0, else clamped to +-32.
inline PhaserLanes sanitiseLanes(PhaserLanes x) noexcept
{
    const PhaserLanes limit = {fxSampleLimit, fxSampleLimit, fxSampleLimit, fxSampleLimit};
    const PhaserLanes zero = {};
    const PhaserLanes clamped = x < -limit ? -limit : (x > limit ? limit : x);
    return (x - x) == zero ? clamped : zero;
}
#endif

enum FlangerMode
{
    classic = 0,
    throughZero = 1,
    negative = 2
};
} // namespace

void ExpandedFx::phaser(float& left, float& right) noexcept
{
    SweepState& s = sweepState;
    const double fs = sampleRate;
    const auto& d = details;
    const int N = phaserStages[std::clamp(parameters.mode, 0, 4)];
    // The motion sine only where a motion depth reads it: 1 + 0 x sin is 1 exactly.
    const bool motionRead = d[6] != 0.0f || (d[5] != 0.0f && sampleCounter % 16 == 0);
    const double motion = motionRead ? std::sin(twoPi * s.motionPhase) : 0.0;

    if (sampleCounter % 16 == 0)
    {
        s.feedbackToneCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.45 * fs, static_cast<double>(d[1])) / fs));
        s.lowCutCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * d[2] / fs));
        s.driveGain = static_cast<float>(std::pow(10.0, d[3] / 20.0));
        const double E = d[4] * std::clamp(12.0 * peakFollowerSlow, 0.0, 1.0) * 0.02;
        const double M = 1.0 + 0.005 * d[5] * motion;
        // 2^spread per stage depends on the stage count and SPREAD alone; 2^octave on the channel.
        if (N != s.spreadStages || !(d[0] == s.spreadFor))
        {
            s.spreadStages = N;
            s.spreadFor = d[0];
            for (int k = 0; k < N; ++k)
            {
                const double spread = (static_cast<double>(k) / (std::max(N, 2) - 1) - 0.5) * d[0];
                s.spreadFactor[static_cast<std::size_t>(k)] = std::exp2(spread);
            }
        }
        for (int c = 0; c < 2; ++c)
        {
            const auto u = static_cast<std::size_t>(c);
            const float v = lfo(s.sweepPhase + c * controls[4] / 360.0, static_cast<int>(controls[5]));
            const double octave = E + M * v * controls[1] * 0.025;
            const double sweep = controls[2] * std::exp2(octave);
            for (int k = 0; k < N; ++k)
            {
                const auto q = static_cast<std::size_t>(k);
                const double f = std::clamp(sweep * s.spreadFactor[q], 20.0, 0.4 * fs);
                const double t = std::tan(pi * f / fs);
                const auto target = static_cast<float>((t - 1.0) / (t + 1.0));
                if (sampleCounter == 0)
                    s.coefficient[q][u] = target;
                s.coefficientStep[q][u] = (target - s.coefficient[q][u]) / 16.0f;
            }
        }
    }

    const float feedback = controls[3] / 100.0f;
    if (!(controls[6] == s.outputGainFor))
    {
        s.outputGainFor = controls[6];
        s.outputGain = static_cast<float>(std::pow(10.0, controls[6] / 20.0));
    }
    const float gain = s.outputGain;
    float* io[2] = {&left, &right};
    float chain[2];
#if defined(__GNUC__)
    {
        PhaserLanes v = {left + s.feedback[0] * feedback, right + s.feedback[1] * feedback, 0.0f, 0.0f};
        for (int k = 0; k < N; ++k)
        {
            const auto q = static_cast<std::size_t>(k);
            const PhaserLanes a = loadLanes(s.coefficient[q]) + loadLanes(s.coefficientStep[q]);
            storeLanes(s.coefficient[q], a);
            const PhaserLanes y = loadLanes(s.allpass[q]) + a * v;
            storeLanes(s.allpass[q], sanitiseLanes(v - a * y));
            v = y;
        }
        chain[0] = v[0];
        chain[1] = v[1];
    }
#else
    for (int c = 0; c < 2; ++c)
    {
        const auto u = static_cast<std::size_t>(c);
        float v = *io[c] + s.feedback[u] * feedback;
        for (int k = 0; k < N; ++k)
        {
            const auto q = static_cast<std::size_t>(k);
            auto& a = s.coefficient[q][u];
            a += s.coefficientStep[q][u];
            const float y = s.allpass[q][u] + a * v;
            s.allpass[q][u] = sanitiseFxSample(v - a * y);
            v = y;
        }
        chain[c] = v;
    }
#endif
    for (int c = 0; c < 2; ++c)
    {
        const auto u = static_cast<std::size_t>(c);
        const float x = *io[c];
        float y = chain[c];
        if (s.driveGain > 1.00001f)
            y = s.drive[u].process(y, s.driveGain);
        auto& f = s.feedbackFilter[u];
        f[0] = sanitiseFxSample(f[0] + s.feedbackToneCoefficient * (y - f[0]));
        f[1] = sanitiseFxSample(f[1] + s.lowCutCoefficient * (f[0] - f[1]));
        s.feedback[u] = sanitiseFxSample(f[0] - f[1]);
        *io[c] = (x + y) * 0.5f * gain;
    }

    s.sweepPhase = wrapFxPhase(s.sweepPhase + controls[0] * (1.0 + 0.005 * d[6] * motion) / fs);
    s.motionPhase = wrapFxPhase(s.motionPhase + d[7] / fs);
}

void ExpandedFx::flanger(float& left, float& right) noexcept
{
    SweepState& s = sweepState;
    const double fs = sampleRate, ms = fs * 0.001;
    const auto& d = details;
    const int mode = parameters.mode;
    const int shape = static_cast<int>(controls[6]);
    const double offset = controls[4] / 360.0;
    const bool alternative = parameters.zadedFlanger != 0 && mode != throughZero;

    if (sampleCounter % 32 == 0)
    {
        if (alternative)
        {
            const double g1 = std::tan(pi * std::min(d[0] / fs, 0.49));
            const double g2 = std::tan(pi * std::min(d[1] / fs, 0.49));
            s.feedbackToneCoefficient = static_cast<float>(g1 / (1.0 + g1));
            s.lowCutCoefficient = static_cast<float>(g2 / (1.0 + g2));
        }
        else
        {
            s.feedbackToneCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.45 * fs, static_cast<double>(d[0])) / fs));
            s.lowCutCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * d[1] / fs));
        }
        s.driveGain = static_cast<float>(std::pow(10.0, d[2] / 20.0));
    }

    // Both channels' sweeps; the sine shape's two sines at once.
    float sweep[2];
    {
        const double q = alternative && shape == 1 ? 0.25 : 0.0;
        double phases[2];
        for (int c = 0; c < 2; ++c)
            phases[c] = alternative ? q + s.sweepPhase + c * offset : s.sweepPhase + c * offset;
        if (shape < 1 || shape > 3)
        {
            double arguments[2];
            for (int c = 0; c < 2; ++c)
                arguments[c] = fxLfoSineArgument(phases[c]);
            fxLaneSines(arguments, sweep, 2);
        }
        else
            for (int c = 0; c < 2; ++c)
                sweep[c] = lfo(phases[c], shape);
    }

    const float in[2] = {left, right};
    float wet[2];
    for (int c = 0; c < 2; ++c)
    {
        const auto u = static_cast<std::size_t>(c);
        // SECOND DEPTH 0 adds nothing to delays that are clamped above zero.
        const double second = d[3] != 0.0f ? d[3] * std::sin(twoPi * s.motionPhase + 0.93 * c) : 0.0;
        auto& f = s.feedbackFilter[u];
        float& written = (c == 0 ? historyLeft : historyRight)[static_cast<std::size_t>(historyWrite)];
        if (!alternative)
        {
            const float L = sweep[c];
            float reference;
            double delayMs;
            if (mode == throughZero)
            {
                reference = read(c, 10.0 * ms);
                delayMs = 10.0 + L * controls[1] + second;
            }
            else
            {
                reference = in[c];
                delayMs = controls[2] + L * controls[1] + second;
            }
            float v = read(c, std::max(delayMs, 0.1) * ms);
            if (s.driveGain > 1.00001f)
                v = s.drive[u].process(v, s.driveGain);
            f[0] = sanitiseFxSample(f[0] + s.feedbackToneCoefficient * (v - f[0]));
            f[1] = sanitiseFxSample(f[1] + s.lowCutCoefficient * (f[0] - f[1]));
            written = sanitiseFxSample(written + (f[0] - f[1]) * controls[3] / 100.0f);
            const float P = mode == negative ? -1.0f : (mode == throughZero ? 1.0f - 2.0f * d[5] : 1.0f);
            wet[c] = 0.5f * (reference + P * v);
        }
        else
        {
            const float L = sweep[c];
            const double D = std::max(ms * (controls[2] + (L + 1.0) * controls[1] + second), 2.0);
            float v = read(c, D);
            if (d[2] > 0.0f && s.driveGain > 1.00001f)
                v = s.drive[u].process(v, s.driveGain);
            const float t1 = (v - f[0]) * s.feedbackToneCoefficient;
            const float l1 = f[0] + t1;
            f[0] = sanitiseFxSample(l1 + t1);
            const float t2 = (l1 - f[1]) * s.lowCutCoefficient;
            const float l2 = f[1] + t2;
            f[1] = sanitiseFxSample(l2 + t2);
            const float band = l1 - l2;
            const float F = mode == negative ? -controls[3] : controls[3];
            written = sanitiseFxSample(written + band * F / 100.0f);
            wet[c] = band;
        }
    }
    const float mid = 0.5f * (wet[0] + wet[1]), side = controls[5] / 100.0f * 0.5f * (wet[0] - wet[1]);
    left = mid + side;
    right = mid - side;

    const double m = alternative && parameters.zadedFlanger == 2 && !parameters.sync ? parameters.tempoBpm / 120.0 : 1.0;
    s.sweepPhase = wrapFxPhase(s.sweepPhase + m * controls[0] / fs);
    s.motionPhase = wrapFxPhase(s.motionPhase + d[4] / fs);
}
} // namespace tembra
