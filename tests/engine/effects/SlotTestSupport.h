// Small helpers for tests that drive one expanded type through the FX slot.
#pragma once

#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxDetailControls.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace tembra::test
{
inline constexpr double slotRate = 48000.0;

// A slot prepared at 48 kHz running `type` with `record`, freshly reset.
inline std::unique_ptr<ExpandedFx> makeSlot(int type, const ExpandedFxParameters& record, double rate = slotRate)
{
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    fx->setParameters(type, record);
    fx->reset();
    return fx;
}

inline ExpandedFxParameters slotRecord(int type, int mode)
{
    ExpandedFxParameters p = expandedFxDefaults(type);
    p.mode = mode;
    return p;
}

struct StereoBuffer
{
    std::vector<float> left, right;
};

// Runs `input` (left, right) through the slot; returns the output pair.
inline StereoBuffer runSlot(ExpandedFx& fx, const std::vector<float>& left, const std::vector<float>& right)
{
    StereoBuffer out {left, right};
    for (std::size_t i = 0; i < left.size(); ++i)
        fx.processSample(out.left[i], out.right[i]);
    return out;
}

inline std::vector<float> sine(double hz, int samples, float amplitude = 0.5f, double rate = slotRate)
{
    std::vector<float> x(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

inline std::vector<float> noise(int samples, unsigned seed, float amplitude = 0.5f)
{
    std::vector<float> x(static_cast<std::size_t>(samples));
    std::uint32_t s = seed * 2654435761u + 1u;
    for (auto& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

// Magnitude of the Goertzel bin at `hz` over x[begin, end).
inline double toneMagnitude(const std::vector<float>& x, double hz, std::size_t begin, std::size_t end, double rate = slotRate)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / static_cast<double>(end - begin);
}

// Level of everything between lo and hi Hz: the root of the summed Goertzel
// powers in 0.5 Hz steps (a shifted tone spreads into crossfade sidebands).
inline double bandLevel(const std::vector<float>& x, double lo, double hi, std::size_t begin, std::size_t end,
                        double rate = slotRate)
{
    double power = 0.0;
    for (double f = lo; f <= hi; f += 0.5)
    {
        const double m = toneMagnitude(x, f, begin, end, rate);
        power += m * m;
    }
    return std::sqrt(power);
}

// The strongest frequency between lo and hi Hz (step Hz) over x[begin, end).
inline double strongestFrequency(const std::vector<float>& x, double lo, double hi, double step, std::size_t begin,
                                 std::size_t end, double rate = slotRate)
{
    double best = lo, bestMagnitude = -1.0;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = toneMagnitude(x, f, begin, end, rate);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    return best;
}

// Pitch by autocorrelation near `expectedHz`: the median over 2048-sample
// windows of x[begin, end) of the best lag between 0.8 and 1.25 periods
// (parabolic peak). Robust to the slow level changes of crossfading heads.
inline double periodicFrequency(const std::vector<float>& x, double expectedHz, std::size_t begin, std::size_t end,
                                double rate = slotRate)
{
    const double period = rate / expectedHz;
    const int lo = static_cast<int>(0.8 * period), hi = static_cast<int>(1.25 * period) + 1;
    std::vector<double> estimates;
    for (std::size_t w = begin; w + 2048 + static_cast<std::size_t>(hi) + 1 <= end; w += 1024)
    {
        const auto corr = [&](int lag) {
            double xy = 0.0, xx = 0.0, yy = 0.0;
            for (std::size_t n = w; n < w + 2048; ++n)
            {
                const double a = x[n], b = x[n + static_cast<std::size_t>(lag)];
                xy += a * b;
                xx += a * a;
                yy += b * b;
            }
            return xy / std::sqrt(std::max(xx * yy, 1e-30));
        };
        int best = lo;
        double bestValue = -2.0;
        for (int lag = lo; lag <= hi; ++lag)
        {
            const double c = corr(lag);
            if (c > bestValue)
            {
                bestValue = c;
                best = lag;
            }
        }
        const double a = corr(best - 1), b = bestValue, c = corr(best + 1);
        const double denominator = a - 2.0 * b + c;
        const double shift = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        estimates.push_back(rate / (best + shift));
    }
    if (estimates.empty())
        return 0.0;
    std::sort(estimates.begin(), estimates.end());
    return estimates[estimates.size() / 2];
}

inline double rms(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}
} // namespace tembra::test
