#include "engine/effects/SpatialReverb.h"

#include "engine/core/DspFlush.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;

constexpr double baseDelay[16] = {0.02971, 0.03713, 0.04111, 0.04373, 0.05333, 0.05989, 0.06769, 0.07193,
                                  0.03133, 0.03923, 0.04651, 0.05053, 0.05683, 0.06263, 0.06913, 0.07463};
constexpr float leftSign[16] = {1, 1, 1, -1, 1, -1, -1, -1, 1, -1, -1, 1, 1, -1, 1, -1};
constexpr float rightSign[16] = {1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, 1, 1, -1, -1};
constexpr int platePermutation[8] = {3, 6, 0, 7, 1, 4, 2, 5};
constexpr double diffuserSeconds[6] = {0.00179, 0.00317, 0.00473, 0.00719, 0.01087, 0.01613};
constexpr float outputScale = 0.35355338f;

// The two extra output taps' fractions of each line's delay.
constexpr auto tapFactors = [] {
    std::array<std::array<double, 16>, 2> f {};
    for (int i = 0; i < 16; ++i)
    {
        f[0][static_cast<std::size_t>(i)] = 0.37 + 0.013 * ((3 * i) % 7);
        f[1][static_cast<std::size_t>(i)] = 0.71 + 0.009 * ((5 * i) % 7);
    }
    return f;
}();

float onePoleCoefficient(double hz, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-twoPi * hz / rate));
}
} // namespace

const SpatialReverb::ModeConstants& SpatialReverb::modeConstants(int mode) noexcept
{
    static constexpr ModeConstants room {0.55f, 0.75f, 4, 1.0f, 1.0f, 1.0f, 1.0f, false};
    static constexpr ModeConstants plate {0.85f, 0.93f, 6, 0.73f, 1.0f, 1.0f, 1.0f, true};
    static constexpr ModeConstants cave {2.5f, 0.9f, 6, 1.0f, 1.0f, 1.0f, 1.0f, false};
    static constexpr ModeConstants cosmic {3.3f, 0.9f, 6, 1.0f, 1.6f, 1.8f, 1.0f, false};
    static constexpr ModeConstants distorted {1.4f, 0.9f, 6, 1.0f, 1.0f, 1.0f, 2.0f, false};
    static constexpr ModeConstants hall {1.4f, 0.9f, 6, 1.0f, 1.0f, 1.0f, 1.0f, false};
    switch (mode)
    {
        case 0: return room;
        case 2: return plate;
        case 4: return cave;
        case 5: return cosmic;
        case 11: return distorted;
        default: return hall;
    }
}

void SpatialReverb::prepare(double rate)
{
    sampleRate = rate;
    const auto mainLength = static_cast<std::size_t>(0.46 * rate) + 8u;
    for (auto& line : mainLines)
        line.prepare(mainLength);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 6; ++j)
        {
            const double spread = c == 0 ? 1.0 : 1.091;
            const auto nominal = static_cast<std::int32_t>(rate * diffuserSeconds[j] * spread) + 2;
            diffuserLengths[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)] = static_cast<float>(nominal);
            diffuserLines[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)].prepare(static_cast<std::size_t>(1.7 * nominal) + 8u);
        }
    for (int i = 0; i < maxLines; ++i)
    {
        const double seconds[2] = {0.00037 + 0.000073 * i, 0.00113 + 0.000109 * i};
        for (int k = 0; k < 2; ++k)
        {
            std::int32_t length = static_cast<std::int32_t>(std::round(seconds[k] * rate)) | 1;
            length = std::max(length, 3);
            allpassLengths[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = length;
            allpassPairs[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)].prepare(static_cast<std::size_t>(length) + 4u);
        }
    }
    dcCoefficient = onePoleCoefficient(8.0, rate);
    reset();
}

void SpatialReverb::reset() noexcept
{
    for (auto& line : mainLines)
        line.clear();
    for (auto& side : diffuserLines)
        for (auto& line : side)
            line.clear();
    for (auto& pair : allpassPairs)
        for (auto& line : pair)
            line.clear();
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        LineState& s = lines[i];
        s.lowBand = s.highSplit = 0.0f;
        s.delay = s.delayStep = 0.0f;
        s.gainMid = 0.0f;
        s.driveMemory = {};
        s.lfoPhase = 0.113 * static_cast<double>(i);
    }
    dcState = {};
    lowCutState = {};
    diffuserPlanned = {};
    written = false;
    recomputeCountdown = 0;
    activeLines = 0;
    firstRun = true;
}

std::size_t SpatialReverb::memoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& line : mainLines)
        bytes += line.buffer.capacity();
    for (const auto& side : diffuserLines)
        for (const auto& line : side)
            bytes += line.buffer.capacity();
    for (const auto& pair : allpassPairs)
        for (const auto& line : pair)
            bytes += line.buffer.capacity();
    return bytes * sizeof(float);
}

void SpatialReverb::clearUpperLines() noexcept
{
    for (int i = 8; i < maxLines; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        mainLines[k].clear();
        allpassPairs[k][0].clear();
        allpassPairs[k][1].clear();
        lines[k].lowBand = lines[k].highSplit = 0.0f;
        lines[k].driveMemory = {};
    }
    written = false;
}

void SpatialReverb::recompute(const std::array<float, 16>& p, const std::array<float, 24>& d, const ModeConstants& mc,
                              int n, bool quality, bool frozen) noexcept
{
    const double rate = sampleRate;
    lowCutCoefficient = onePoleCoefficient(p[7], rate);
    lowCrossover = onePoleCoefficient(d[2], rate);
    highCrossover = onePoleCoefficient(d[3], rate);

    const float diff = p[3] * 0.01f;
    g1 = mc.g1Factor * diff;
    g2 = 0.55f * diff;
    g3 = (quality ? 0.24f : 0.14f) * diff;
    c1 = std::sqrt(1.0f - g1 * g1);
    c2 = std::sqrt(1.0f - g2 * g2);
    c3 = std::sqrt(1.0f - 2.0f * g3 * g3);
    drive = static_cast<float>(std::pow(10.0, d[20] / 20.0)) * mc.driveFactor;

    const double shape = std::min(1.0, std::log(std::max(static_cast<double>(p[2]), 200.0) / 200.0) / 4.4998097);
    const double dampingFactor = 0.08 + 0.92 * shape * shape;
    const double sizeScale = 0.35 + 0.013 * static_cast<double>(p[1]);
    const bool modulated = d[5] > 0.0f && !frozen;

    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        LineState& s = lines[k];
        const double m = modulated ? mc.modulationFactor * rate * 0.001 * d[5] * std::sin(twoPi * s.lfoPhase) : 0.0;
        const double hi = static_cast<double>(mainLines[k].length() - 3);
        double t = rate * baseDelay[i] * sizeScale * mc.lengthFactor + m;
        t = std::max(2.0, std::min(t, hi));
        if (!modulated)
            t = std::round(t);
        if (firstRun)
        {
            s.delay = static_cast<float>(t);
            s.delayStep = 0.0f;
        }
        else
        {
            s.delayStep = static_cast<float>((t - s.delay) / 32.0);
        }

        if (frozen)
        {
            s.gainMid = s.gainLow = s.gainHigh = 1.0f;
        }
        else
        {
            const double loop = t + allpassLengths[k][0] + allpassLengths[k][1];
            const double gm = std::exp(-6.907755278982137 * loop / (mc.decayFactor * rate * p[0]));
            s.gainMid = static_cast<float>(gm);
            s.gainLow = static_cast<float>(std::pow(gm, 1.0 / std::max(static_cast<double>(d[0]), 0.25)));
            s.gainHigh = static_cast<float>(std::pow(gm, 1.0 / std::max(dampingFactor * d[1], 0.01)));
        }
    }
    firstRun = false;
}

float SpatialReverb::diffuse(int channel, float x, const ModeConstants& mc, float buildup) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    dcState[c] = flush(dcState[c] + dcCoefficient * (x - dcState[c]));
    x -= dcState[c];
    lowCutState[c] = flush(lowCutState[c] + lowCutCoefficient * (x - lowCutState[c]));
    x -= lowCutState[c];
    const float stretch = mc.diffuserDelayFactor * (0.35f + 0.013f * buildup);
    if (!diffuserPlanned[c] || diffuserStretch[c] != std::bit_cast<std::uint32_t>(stretch))
    {
        // FxDelayLine::readLinear's clamp and split, once while the stretch rests.
        diffuserPlanned[c] = std::isfinite(stretch);
        diffuserStretch[c] = std::bit_cast<std::uint32_t>(stretch);
        for (std::size_t j = 0; j < 6; ++j)
        {
            const double delay = stretch * diffuserLengths[c][j];
            const double hi = static_cast<double>(diffuserLines[c][j].length() - 3);
            const double a = delay < 1.0 ? 1.0 : (delay > hi ? hi : delay);
            diffuserIndex[c][j] = static_cast<std::int32_t>(a);
            diffuserFraction[c][j] = static_cast<float>(a - diffuserIndex[c][j]);
        }
    }
    if (!diffuserPlanned[c])
    {
        for (int j = 0; j < mc.inputStages; ++j)
        {
            FxDelayLine& line = diffuserLines[c][static_cast<std::size_t>(j)];
            const float d = line.readLinear(stretch * diffuserLengths[c][static_cast<std::size_t>(j)]);
            line.write(c1 * x + g1 * d);
            x = c1 * d - g1 * x;
        }
        return x;
    }
    for (int j = 0; j < mc.inputStages; ++j)
    {
        const auto k = static_cast<std::size_t>(j);
        FxDelayLine& line = diffuserLines[c][k];
        const std::int32_t i = diffuserIndex[c][k];
        const float a = line.tap(i);
        const float d = a + diffuserFraction[c][k] * (line.tap(i + 1) - a);
        line.write(c1 * x + g1 * d);
        x = c1 * d - g1 * x;
    }
    return x;
}

void SpatialReverb::process(float& left, float& right, const std::array<float, 16>& p, int mode, bool quality,
                            const std::array<float, 24>& d) noexcept
{
    const int n = quality ? 16 : 8;
    const bool frozen = p[6] >= 0.5f;
    const ModeConstants& mc = modeConstants(mode);

    if (n != activeLines)
    {
        clearUpperLines();
        activeLines = n;
        recomputeCountdown = 0;
        firstRun = true;
    }

    const bool recomputed = recomputeCountdown-- < 1;
    if (recomputed)
    {
        recompute(p, d, mc, n, quality, frozen);
        recomputeCountdown = 31;
    }

    written = written || linesWritten(n);
    if (quality)
        written ? runLines<16, true, true>(left, right, mc, frozen, recomputed, d)
                : runLines<16, true, false>(left, right, mc, frozen, recomputed, d);
    else
        written ? runLines<8, false, true>(left, right, mc, frozen, recomputed, d)
                : runLines<8, false, false>(left, right, mc, frozen, recomputed, d);
}

bool SpatialReverb::linesWritten(int n) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        if (!mainLines[k].full() || allpassPairs[k][0].filled < allpassLengths[k][0]
            || allpassPairs[k][1].filled < allpassLengths[k][1])
            return false;
    }
    return true;
}

template <int Lines, bool Quality, bool Full>
void SpatialReverb::runLines(float& left, float& right, const ModeConstants& mc, bool frozen, bool recomputed,
                             const std::array<float, 24>& d) noexcept
{
    constexpr int n = Lines;
    constexpr bool quality = Quality;
    // Input conditioning and diffusion (held while frozen).
    float inL = 0.0f, inR = 0.0f;
    if (!frozen)
    {
        inL = diffuse(0, left, mc, d[7]);
        inR = diffuse(1, right, mc, d[7]);
    }

    const bool driven = !frozen && drive > 1.00001f;
    std::array<float, maxLines> y {};
    std::array<float, maxLines> diffused {};
    for (int i = 0; i < n; ++i)
    {
        LineState& s = lines[static_cast<std::size_t>(i)];
        s.delay += s.delayStep;
        const double delay = s.delay;
        float x = readLine<Full>(i, delay, quality);
        float t1 = readLine<Full>(i, tapFactors[0][static_cast<std::size_t>(i)] * delay, quality);
        float t2 = readLine<Full>(i, tapFactors[1][static_cast<std::size_t>(i)] * delay, quality);
        if (driven)
        {
            x = s.driveMemory[0].process(x, drive);
            t1 = s.driveMemory[1].process(t1, drive);
            t2 = s.driveMemory[2].process(t2, drive);
        }
        else
        {
            // The memories follow the undriven values in every case.
            s.driveMemory[0].follow(x);
            s.driveMemory[1].follow(t1);
            s.driveMemory[2].follow(t2);
        }
        s.lowBand = flush(s.lowBand + lowCrossover * (x - s.lowBand));
        s.highSplit = flush(s.highSplit + highCrossover * (x - s.highSplit));
        diffused[static_cast<std::size_t>(i)] = c3 * x + g3 * (t1 + t2);

        if (recomputed)
        {
            const double e = 7.0 * i / (n - 1);
            s.lfoPhase += (0.43 + 0.117 * e + (quality ? 0.0188 * e * e : 0.0)) * d[6] * 32.0 / sampleRate;
            s.lfoPhase -= std::floor(s.lfoPhase);
        }

        // Feedback path: three-band decay, then the two lattice all-passes.
        float f = frozen ? x : s.gainHigh * (x - s.highSplit) + s.gainLow * s.lowBand + s.gainMid * (s.highSplit - s.lowBand);
        for (int k = 0; k < 2; ++k)
        {
            FxDelayLine& ap = allpassPairs[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            const std::int32_t length = allpassLengths[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            const float v = Full ? ap.tapWritten(length) : ap.tap(length);
            ap.write(c2 * f + g2 * v);
            f = c2 * v - g2 * f;
        }
        y[static_cast<std::size_t>(i)] = f;
    }

    // Mixing.
    if (mc.householder)
    {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += y[static_cast<std::size_t>(i)];
        const float k = (2.0f / static_cast<float>(n)) * sum;
        std::array<float, maxLines> h {};
        for (int i = 0; i < n; ++i)
            h[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)] - k;
        for (int j = 0; j < n; ++j)
            y[static_cast<std::size_t>(j)] = h[static_cast<std::size_t>(n == 16 ? (3 + 3 * j) % 16 : platePermutation[j])];
    }
    else
    {
#pragma GCC unroll 4
        for (int span = 1; span < n; span <<= 1)
#pragma GCC unroll 8
            for (int i = 0; i < n; i += span << 1)
#pragma GCC unroll 8
                for (int j = i; j < i + span; ++j)
                {
                    const float a = y[static_cast<std::size_t>(j)], b = y[static_cast<std::size_t>(j + span)];
                    y[static_cast<std::size_t>(j)] = a + b;
                    y[static_cast<std::size_t>(j + span)] = a - b;
                }
        const float norm = n == 16 ? 0.25f : outputScale;
        for (int i = 0; i < n; ++i)
            y[static_cast<std::size_t>(i)] *= norm;
    }

    // Injection, write-back and output.
    const float k = quality ? 0.17677669f : 0.25f;
    float outL = 0.0f, outR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto u = static_cast<std::size_t>(i);
        const float sign = i < n / 2 ? 1.0f : -1.0f;
        mainLines[u].write(y[u] + sign * k * ((i & 1) == 0 ? inL : inR));
        outL += diffused[u] * leftSign[i] * outputScale;
        outR += diffused[u] * rightSign[i] * outputScale;
    }
    left = outL;
    right = outR;
}
} // namespace tembra
