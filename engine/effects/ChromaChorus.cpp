// Spectrum motion: two opposed all-pass-interpolated lines per channel.
#include "engine/effects/ChromaChorus.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double pi = 3.141592653589793;
// Each of a channel's two lines enters the sum at 1/sqrt 2, so two uncorrelated outputs together
// keep the power of one.
constexpr double lineWeight = 0.7071067811865476;

inline double clampedOr(double v, double lo, double hi, double fallback) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
} // namespace

void SpectrumChorus::prepare(double newSampleRate)
{
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 1000.0) : 48000.0;
    // The longest delay set() allows is 20 + 10 + about 5 ms, so 50 ms always suffices: at 48 kHz
    // a line holds 2408 samples and line B reaches at most 960 + 480 + 241 = 1681.
    const auto length = static_cast<std::size_t>(std::ceil(0.05 * sampleRate)) + 8u;
    for (auto& line : lines)
        line.samples.assign(length, 0.0);
    // Corner frequencies stop at 0.45 of the rate because tan grows without bound toward half the
    // rate; at 1000 Hz the 10 kHz tone corner becomes 450 Hz.
    const double u = std::tan(pi * std::min(0.45 * sampleRate, 160.0) / sampleRate);
    lfoSmoothing = u / (u + 1.0);
    const double t = std::tan(pi * std::min(0.45 * sampleRate, 10000.0) / sampleRate);
    toneCoefficient = t / (t + 1.0);
    reset();
}

void SpectrumChorus::reset() noexcept
{
    for (auto& line : lines)
    {
        std::fill(line.samples.begin(), line.samples.end(), 0.0);
        line.write = 0;
        line.allpass = 0.0;
        line.tone = 0.0;
    }
    lfoStates = {};
    phase = 0.0;
}

std::size_t SpectrumChorus::memoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& line : lines)
        bytes += line.samples.capacity() * sizeof(double);
    return bytes;
}

// Times are stored in samples and the rate in cycles per sample, so call this after prepare(), and
// again whenever the sample rate changes.
void SpectrumChorus::set(double delayMs, double depthMs, double rateHz, double newFeedback, bool newStereo,
                         bool newTriangle, double startPhaseDeg) noexcept
{
    delaySamples = sampleRate * 0.001 * clampedOr(delayMs, 0.6, 20.0, 13.1);
    depthSamples = sampleRate * 0.001 * clampedOr(depthMs, 0.0, 10.0, 2.2);
    rate = clampedOr(rateHz, 0.1, 5.0, 0.58) / sampleRate;
    feedback = clampedOr(newFeedback, 0.0, 0.9, 0.0);
    startPhase = clampedOr(startPhaseDeg, -360.0, 360.0, 0.0) / 360.0;
    stereo = newStereo;
    triangle = newTriangle;
}

void SpectrumChorus::process(float& left, float& right) noexcept
{
    const auto length = static_cast<std::int64_t>(lines[0].samples.size());
    if (length == 0)
        return;
    const double bOffset = std::floor(0.005 * sampleRate) + 1.0;
    const double hi = static_cast<double>(length - 3);
    float* io[2] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
        const auto cc = static_cast<std::size_t>(c);
        const double x = std::isfinite(*io[c]) ? static_cast<double>(*io[c]) : 0.0;

        // Smoothed LFO.
        const double o = (c == 1 && stereo) ? 0.25 : 0.0;
        double w = std::sin(2.0 * pi * (phase + startPhase + o));
        // arcsin of a sine is a triangle reaching +-pi/2; the factor 2/pi brings it back to +-1.
        if (triangle)
            w = std::asin(w) * 0.6366197723675814;
        // Four trapezoidal one-poles in series: each state advances by twice v, and each output
        // feeds the next stage. They round the triangle's corners.
        for (double& s : lfoStates[cc])
        {
            const double v = (w - s) * lfoSmoothing;
            const double out = s + v;
            s = out + v;
            w = out;
        }
        const double m = w;

        double sum = 0.0;
        for (int k = 0; k < 2; ++k)
        {
            Line& line = lines[cc * 2 + static_cast<std::size_t>(k)];
            const double wanted = k == 0 ? delaySamples + depthSamples * m : delaySamples + bOffset - depthSamples * m;
            // A depth above the delay can ask for a negative time. The minimum is 1 because the
            // current sample is not written yet; the maximum keeps the read at n + 1 inside the
            // line.
            const double d = std::clamp(wanted, 1.0, hi);
            const double n = std::floor(d);
            const double f = d - n;
            // The all-pass adds the fraction f to the n whole samples at low frequencies; f = 0.5
            // gives e = 1/3.
            const double e = (1.0 - f) / (1.0 + f);
            const auto delayed = [&line, length](std::int64_t back) {
                std::int64_t p = line.write - back;
                if (p < 0)
                    p += length;
                return line.samples[static_cast<std::size_t>(p)];
            };
            const auto ni = static_cast<std::int64_t>(n);
            const double y = e * delayed(ni) + delayed(ni + 1) - e * line.allpass;
            line.allpass = y;

            const double v = (y - line.tone) * toneCoefficient;
            const double out = line.tone + v;
            line.tone = out + v;

            const double q = x - feedback * out;
            // A runaway or non-finite loop value clears all four lines and silences both channels,
            // even if the left was already computed.
            if (!std::isfinite(q) || std::fabs(q) > 1.0e12)
            {
                reset();
                left = 0.0f;
                right = 0.0f;
                return;
            }
            // Tiny values are stored as 0 so that a decaying tail does not linger in subnormal
            // numbers.
            line.samples[static_cast<std::size_t>(line.write)] = std::fabs(q) < 1.0e-28 ? 0.0 : q;
            line.write = line.write + 1 == length ? 0 : line.write + 1;
            sum += lineWeight * out;
        }
        *io[c] = static_cast<float>(sum);
    }
    const double next = phase + rate;
    phase = next - std::floor(next);
}
} // namespace tembra
