/*
 * Simulates up to three parallel springs, each a feedback loop of a delay line, a chain of
 * all-pass stages that smears the pulse, an optional tanh drive and a three-band decay gain.
 * process() conditions the input, runs the loops and pans their signals to stereo, refreshing the
 * coefficients through recompute() once every 32 samples. prepare() must come first, since it
 * sizes the lines and sets the rate.
 */
#include "engine/effects/DispersiveSpring.h"

#include "engine/core/DspFlush.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr std::int32_t stageLength[6] = {1, 2, 3, 5, 7, 11};
constexpr float tension[24] = {0.65f, 0.99551815f, 0.5397664f, 0.33965054f, 0.85924697f, 0.8935916f,
                               0.3630379f, 0.4979603f, 0.9854685f, 0.6950123f, 0.30017075f, 0.71659696f,
                               0.9785823f, 0.4785732f, 0.37610948f, 0.9088089f, 0.8413206f, 0.33015284f,
                               0.56072295f, 0.99833006f, 0.6281463f, 0.308642f, 0.7807606f, 0.9496403f};
constexpr double springSeconds[3] = {0.03271, 0.04613, 0.06179};
} // namespace

void DispersiveSpring::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    // A quarter second is ample: the longest spring at p[1] = 100 needs 0.06179 * 1.35, about
    // 0.083 s.
    for (auto& line : springLines)
        line.prepare(static_cast<std::size_t>(0.25 * rate) + 32u);
    clear();
}

void DispersiveSpring::clear() noexcept
{
    for (auto& line : springLines)
        line.clear();
    for (auto& spring : dispersionStages)
        for (auto& stage : spring)
            stage.fill(0.0f);
    lowState = {};
    highState = {};
    driveMemory = {};
    dcState = {};
    lowCutState = {};
    // Zero makes the next process() call recompute, so no sample runs on stale coefficients.
    countdown = 0;
    stageIndex = 0;
}

std::size_t DispersiveSpring::memoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& line : springLines)
        bytes += line.buffer.capacity() * sizeof(float);
    return bytes;
}

void DispersiveSpring::recompute(const std::array<float, 16>& p, const std::array<float, 24>& d) noexcept
{
    const double rate = sampleRate;
    const double lim = 0.4 * rate;
    // Here the coefficient weighs the new input, and the corner is capped at 0.4 of the rate.
    const auto coefficient = [&](double hz) { return static_cast<float>(1.0 - std::exp(-twoPi * std::min(lim, hz) / rate)); };
    lowCrossover = coefficient(d[2]);
    highCrossover = coefficient(d[3]);
    lowCut = coefficient(p[7]);
    dc = coefficient(8.0);
    drive = static_cast<float>(std::pow(10.0, d[20] / 20.0));

    double groupDelay = 0.0;
    for (int j = 0; j < stageCount; ++j)
    {
        const float a = 0.45f + 0.48f * (d[8] / 100.0f) * tension[j];
        stageCoefficient[static_cast<std::size_t>(j)] = a;
        // Low-frequency group delay of an all-pass of this length, so a must stay below 1. With a
        // = 0.45 and length 1 it is about 2.64 samples.
        groupDelay += (1.0 + a) * stageLength[j % 6] / (1.0 - a);
    }
    // Logarithmic position of p[2] between 200 (0) and 18000 (1). The factor below then runs from
    // 0.08 to 1 and shortens the high band's decay.
    const double shape = std::min(1.0, std::log(std::max(static_cast<double>(p[2]), 200.0) / 200.0) / 4.4998097);
    const double dampingFactor = 0.08 + 0.92 * shape * shape;
    for (int i = 0; i < springCount; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        delays[k] = static_cast<float>(std::round(rate * springSeconds[i] * (0.45 + 0.009 * p[1])));
        // Gain per trip that gives -60 dB after p[0] seconds, counting the all-pass delay too. A
        // 0.05 s trip with p[0] = 2 gives about 0.841, and 40 trips reach 0.001.
        const double gm = std::exp(-6.9077554 * (delays[k] + groupDelay) / rate / p[0]);
        gainMid[k] = static_cast<float>(gm);
        // The exponent multiplies the decay time: d[0] = 2 makes the lows last twice as long.
        gainLow[k] = static_cast<float>(std::pow(gm, 1.0 / d[0]));
        gainHigh[k] = static_cast<float>(std::pow(gm, 1.0 / (d[1] * dampingFactor)));
    }
}

void DispersiveSpring::process(float& left, float& right, const std::array<float, 16>& p, const std::array<float, 24>& d) noexcept
{
    if (countdown-- < 1)
    {
        recompute(p, d);
        countdown = 31;
    }

    // Input conditioning: 8 Hz DC blocker and the LOW CUT high-pass.
    float in[2] = {left, right};
    for (std::size_t c = 0; c < 2; ++c)
    {
        dcState[c] = flush(dcState[c] + dc * (in[c] - dcState[c]));
        in[c] -= dcState[c];
        lowCutState[c] = flush(lowCutState[c] + lowCut * (in[c] - lowCutState[c]));
        in[c] -= lowCutState[c];
    }
    left = right = 0.0f;

    // Frozen loops recirculate at unity gain with no drive, damping or new input.
    const bool frozen = p[6] >= 0.5f;
    const bool driven = !frozen && drive > 1.00001f;
    const int count = std::clamp(static_cast<int>(std::round(d[9])), 1, 3);
    const float norm = 1.0f / std::sqrt(static_cast<float>(count));
    for (int i = 0; i < springCount; ++i)
    {
        const auto s = static_cast<std::size_t>(i);
        float k = springLines[s].readLinear(delays[s]);
        for (int j = 0; j < stageCount; ++j)
        {
            const float a = stageCoefficient[static_cast<std::size_t>(j)];
            // The slot holds what this stage stored its own length of samples ago.
            float& slot = dispersionStages[s][static_cast<std::size_t>(j)][static_cast<std::size_t>(stageIndex % stageLength[j % 6])];
            const float y = slot - a * k;
            slot = flush(k + a * y);
            k = y;
        }
        const float undriven = k;
        if (driven)
            k = adaaTanh(k, driveMemory[s], drive);
        // Stored even when the drive is off, so switching it on starts from the true previous
        // sample.
        driveMemory[s] = undriven;

        lowState[s] = flush(lowState[s] + lowCrossover * (k - lowState[s]));
        highState[s] = flush(highState[s] + highCrossover * (k - highState[s]));
        // The three bands add back up to k, so equal gains would only scale the signal.
        const float v = frozen ? k : gainHigh[s] * (k - highState[s]) + gainLow[s] * lowState[s] + gainMid[s] * (highState[s] - lowState[s]);
        const float fi = static_cast<float>(i);
        // Spring 0 favours the left input, spring 2 the right. Springs beyond the count get no
        // input and are not heard, but keep decaying.
        const float w = (frozen || i >= count) ? 0.0f : 0.22f * (in[0] * (1.0f - 0.25f * fi) + in[1] * (0.5f + 0.25f * fi));
        springLines[s].write(v + w);

        if (i < count)
        {
            // Three springs sit at -1, 0 and 1, two at the edges, one in the centre. At -1 the
            // gains are 1.75 left and 0.25 right.
            const float pan = count < 2 ? 0.0f : 2.0f * fi / static_cast<float>(count - 1) - 1.0f;
            left += k * (1.0f - 0.75f * pan) * norm;
            right += k * (1.0f + 0.75f * pan) * norm;
        }
    }
    // 2310 is the least common multiple of the stage lengths, so every ring position continues
    // unbroken across the wrap.
    stageIndex = stageIndex + 1 == 2310 ? 0 : stageIndex + 1;
}
} // namespace tembra
