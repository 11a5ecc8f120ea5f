/*
 * Plays the recent input backwards at a shifted pitch through two heads, each an overlapping set
 * of windowed grains reading its own delay line. Every sample is first written to both lines
 * together with the heads' feedback from the previous sample, then the grains are read, smeared by
 * three all-passes and filtered into the next feedback. The result replaces the input, so no dry
 * signal remains in the output. prepare() must size the lines before process() runs.
 */
#include "engine/effects/ReversePitchCloud.h"

#include "engine/core/DspFlush.h"
#include "engine/effects/FxPitchKernel.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double smearSeconds[3] = {0.0053, 0.0117, 0.0191};
} // namespace

void ReversePitchCloud::prepare(double rate)
{
    (void) FxPitchKernel::table();
    sampleRate = static_cast<float>(rate);
    for (auto& line : headLines)
        line.prepare(static_cast<std::size_t>(6.1 * rate) + 32u);
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 3; ++j)
        {
            // The second head's lines are 1.137 times longer, so the two smears do not coincide:
            // at 48 kHz the first pair asks for 254 + 32 and 289 + 32 samples.
            const double t = smearSeconds[j] * (h == 0 ? 1.0 : 1.137);
            smearLines[static_cast<std::size_t>(h)][static_cast<std::size_t>(j)].prepare(static_cast<std::size_t>(rate * t) + 32u);
        }
    reset();
}

void ReversePitchCloud::reset() noexcept
{
    for (auto& line : headLines)
        line.clear();
    for (auto& head : smearLines)
        for (auto& line : head)
            line.clear();
    // Different starting phases keep the two heads' grains from starting together.
    grainPhase = {0.07, 0.43};
    feedbackState = {};
    toneState = {};
    dcState = {};
    // Zero makes the next process() call recompute the ratios and filter coefficients.
    countdown = 0;
}

std::size_t ReversePitchCloud::memoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& line : headLines)
        bytes += line.buffer.capacity();
    for (const auto& head : smearLines)
        for (const auto& line : head)
            bytes += line.buffer.capacity();
    return bytes * sizeof(float);
}

float ReversePitchCloud::kernelRead(const FxDelayLine& line, double delay, int set) const noexcept
{
    // Casting a NaN or infinite delay to an integer below would be undefined.
    if (!std::isfinite(delay))
        return 0.0f;
    // The distance up to the next whole sample picks one of 64 rows: a delay of 100.25 gives k =
    // 101, row 48 and a first tap of 108, with later taps counting down.
    const double k = std::ceil(delay);
    const int row = std::clamp(static_cast<int>((k - delay) * 64.0), 0, 63);
    const auto& coefficients = FxPitchKernel::table()[static_cast<std::size_t>(set)][static_cast<std::size_t>(row)];
    const auto base = static_cast<std::int32_t>(k) + 7;
    float sum = 0.0f;
    for (int t = 0; t < FxPitchKernel::taps; ++t)
        sum += coefficients[static_cast<std::size_t>(t)] * line.tap(base - t);
    return sum;
}

void ReversePitchCloud::process(float& left, float& right, const std::array<float, 16>& p, const std::array<float, 24>& d,
                                bool quality) noexcept
{
    // Control-rate update: 31 calls count down and the next one recomputes, so changed pitch
    // settings take effect within 32 samples.
    if (countdown-- < 1)
    {
        pitchRatio[0] = std::exp2(p[0] / 12.0);
        pitchRatio[1] = std::exp2(d[0] / 12.0);
        const double rate = sampleRate;
        // The corner is 10 kHz, or 0.4 of the rate when the rate is below 25 kHz.
        toneCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.4 * rate, 10000.0) / rate));
        dcCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * 10.0 / rate));
        countdown = 31;
    }

    const float fb = p[6] / 100.0f, fbB = d[3] / 100.0f, cf = d[5] / 100.0f;
    // cf moves feedback from a head's own line to the other one: at 0 each head feeds itself, at 1
    // they swap. Both writes happen before the loop below changes feedbackState.
    headLines[0].write(0.85f * left + 0.15f * right + (1.0f - cf) * fb * feedbackState[0] + cf * fbB * feedbackState[1]);
    headLines[1].write(0.85f * right + 0.15f * left + (1.0f - cf) * fbB * feedbackState[1] + cf * fb * feedbackState[0]);

    const int grains = quality ? 4 : 2;
    const float shape = (p[3] - 15.0f) / 105.0f;
    float out[2] = {0.0f, 0.0f};
    for (int h = 0; h < 2; ++h)
    {
        const auto u = static_cast<std::size_t>(h);
        const float grainMs = h == 0 ? d[9] : d[10];
        const float delayMs = h == 0 ? d[1] : d[2];
        // The minimum of 16 samples bounds the phase step 1 / g at 1/16.
        const double g = std::max(static_cast<double>(grainMs) * sampleRate * 0.001, 16.0);
        const double base = static_cast<double>(delayMs) * sampleRate * 0.001 + 10.0;
        const double ratio = pitchRatio[u];
        // Above this ratio the read skips noticeably over input samples, so the kernel set chosen
        // for the ratio replaces linear interpolation.
        const bool kernel = ratio > 1.02;
        const int set = FxPitchKernel::setForRatio(ratio);

        float weightSum = 0.0f, weighted = 0.0f;
        for (int n = 0; n < grains; ++n)
        {
            double phi = static_cast<double>(n) / grains + grainPhase[u];
            phi -= std::floor(phi);
            const auto o = static_cast<float>(std::sin(pi * phi));
            const float q = o * o;
            // The window morphs with shape from sin at 0 through sin squared at 0.5 to its fourth
            // power at 1. It is zero at the grain's ends, which hides the jump of the read
            // position.
            const float w = shape < 0.5f ? o + 2.0f * shape * (q - o) : q + (2.0f * shape - 1.0f) * (q * q - q);
            // The delay grows by ratio + 1 each sample while the write position advances by 1, so
            // the read point moves backwards by ratio: at ratio 2 the delay grows by 3 and the
            // read moves back 2.
            const double at = g * phi * (ratio + 1.0) + base;
            const float t = kernel ? kernelRead(headLines[u], at, set) : headLines[u].readLinear(at);
            weightSum += w;
            weighted += w * t;
        }
        // Dividing by the summed weights keeps the level steady as the windows overlap; the floor
        // prevents a division by zero.
        const float m = weighted / std::max(weightSum, 0.001f);

        // Smear: three all-passes at the full length of their lines.
        float x = m;
        for (auto& line : smearLines[u])
        {
            const float dl = line.tap(line.length() - 3);
            const float y = dl - 0.57f * x;
            line.write(x + 0.57f * y);
            x = y;
        }
        out[u] = m + (x - m) * d[6] / 100.0f;

        // The low-pass and DC removal shape only the feedback; the output uses out directly. The
        // clamp to 8 bounds what can recirculate.
        toneState[u] = flush(toneState[u] + toneCoefficient * (out[u] - toneState[u]));
        dcState[u] = flush(dcState[u] + dcCoefficient * (toneState[u] - dcState[u]));
        feedbackState[u] = std::clamp(toneState[u] - dcState[u], -8.0f, 8.0f);

        grainPhase[u] += 1.0 / g;
        grainPhase[u] -= std::floor(grainPhase[u]);
    }

    // At d[4] = 50 the angle is a quarter of pi, where the factor 1.4142 brings both channels to
    // unity gain.
    const float theta = std::round(p[1]) >= 2.0f ? d[4] / 100.0f * 1.5707964f : 0.0f;
    left = 1.4142135f * out[0] * std::cos(theta);
    right = 1.4142135f * out[1] * std::sin(theta);
}
} // namespace tembra
