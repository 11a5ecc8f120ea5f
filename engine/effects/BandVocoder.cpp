// Band vocoder: band layout at control rate, per-sample analysis and synthesis.
#include "engine/effects/BandVocoder.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr float sentinel = -1.0e30f;

inline float sanitised(float x) noexcept
{
    if (!std::isfinite(x))
        return 0.0f;
    return std::clamp(x, -32.0f, 32.0f);
}

// Zero-delay state-variable band-pass step; returns k x bp.
inline double bandPass(double x, double a1, double a2, double a3, double k, std::array<double, 2>& s) noexcept
{
    const double bp = a1 * s[0] + a2 * (x - s[1]);
    const double lp = s[1] + a2 * s[0] + a3 * (x - s[1]);
    s[0] = 2.0 * bp - s[0];
    s[1] = 2.0 * lp - s[1];
    return k * bp;
}
} // namespace

void BandVocoder::prepare(double newSampleRate) noexcept
{
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 8000.0) : 48000.0;
    reset();
}

void BandVocoder::clearBands() noexcept
{
    for (auto& b : bandStates)
    {
        b.states = {};
        b.envelopes = {};
        b.level = 1.0f;
    }
}

void BandVocoder::reset() noexcept
{
    for (auto& b : bandStates)
        b = Band {};
    clearBands();
    broadband = {};
    sibilanceState = {};
    cached.fill(sentinel);
    mode = -1;
}

double BandVocoder::bandCentreHz(int band) const noexcept
{
    return lowEdge * std::exp2(spanOctaves * (band + 0.5) / bands);
}

void BandVocoder::set(const std::array<float, 32>& c, int newMode) noexcept
{
    if (newMode == mode && std::equal(c.begin(), c.end(), cached.begin()))
        return;

    const float bandsValue = std::isfinite(c[6]) ? c[6] : 20.0f;
    const auto n = static_cast<std::int32_t>(4 * std::clamp(static_cast<int>(std::round(bandsValue / 4.0f)), 1, 10));
    bool recompute = newMode != mode;
    if (n != bands)
    {
        clearBands();
        recompute = true;
    }
    for (const std::size_t i : {0u, 1u, 3u, 7u, 8u})
        recompute = recompute || c[i] != cached[i];
    bands = n;
    mode = std::clamp(newMode, 0, 2);

    const double fs = sampleRate;
    const double decay = std::isfinite(c[2]) ? std::max(static_cast<double>(c[2]), 0.1) : 100.0;
    release = static_cast<float>(1.0 - std::exp(-1000.0 / (fs * decay)));
    const double attackMs = mode == static_cast<int>(Mode::vintage) ? 4.0 : 1.0;
    attack = static_cast<float>(1.0 - std::exp(-1000.0 / (attackMs * fs)));
    carrierCoefficient = static_cast<float>(1.0 - std::exp(-1000.0 / (14.0 * fs)));
    sibilanceCoefficient = static_cast<float>(1.0 - std::exp(-2.0 * pi * 4200.0 / fs));
    gateThreshold = !(c[4] > 0.0f) ? 0.0f : static_cast<float>(std::pow(10.0, (0.72 * c[4] - 80.0) / 20.0));
    sibilanceGain = std::isfinite(c[5]) ? c[5] / 100.0f : 0.0f;
    carrierEnhance = c[9] >= 0.5f;
    source = std::clamp(static_cast<int>(std::round(std::isfinite(c[10]) ? c[10] : 0.0f)), 0, 2);
    cached = c;

    if (recompute)
        computeBands(c);
}

void BandVocoder::computeBands(const std::array<float, 32>& c) noexcept
{
    const double fs = sampleRate;
    const auto finite = [](float v, double fallback) { return std::isfinite(v) ? static_cast<double>(v) : fallback; };
    const double fmax = 0.455 * fs;
    const double fl = std::clamp(finite(c[7], 20.0), 20.0, fmax / 1.05);
    const double fh = std::clamp(finite(c[8], 20000.0), 1.05 * fl, fmax);
    const double span = std::log2(fh / fl);
    const double bandwidth = finite(c[0], 100.0);
    const double b = std::clamp(bandwidth / 100.0, 0.1, 4.0);
    const double k = std::clamp(2.0 * std::sinh(std::log(2.0) / 2.0 * b * span / bands), 0.025, 2.0);
    const double r = std::exp2(finite(c[1], 0.0) / 12.0);
    makeup = static_cast<float>(std::min(0.82 / std::max(bandwidth / 100.0, 0.3), 2.0));
    const double tilt = finite(c[3], 0.0);
    lowEdge = fl;
    spanOctaves = span;

    for (int j = 0; j < bands; ++j)
    {
        Band& band = bandStates[static_cast<std::size_t>(j)];
        const double f = fl * std::exp2(span * (j + 0.5) / bands);
        const double gm = std::tan(pi * f / fs);
        band.ma1 = 1.0 / (1.0 + gm * (gm + k));
        band.ma2 = gm * band.ma1;
        band.ma3 = gm * band.ma2;
        band.mk = k;
        const double gc = std::tan(pi * std::min(r * f, fmax) / fs);
        band.ca1 = 1.0 / (1.0 + gc * (gc + k));
        band.ca2 = gc * band.ca1;
        band.ca3 = gc * band.ca2;
        band.ck = k;
        band.level = r * f > fmax ? 0.0f
                                  : static_cast<float>(std::exp2(((j + 0.5) / bands - 0.5) * tilt * 0.04));
    }
}

void BandVocoder::process(float& left, float& right, const AuxInput& aux) noexcept
{
    const float carrier[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch)
        broadband[static_cast<std::size_t>(ch)] +=
            carrierCoefficient * (std::fabs(carrier[ch]) - broadband[static_cast<std::size_t>(ch)]);

    float modulator[2] = {left, right};
    if (source == 1 || source == 2)
    {
        const auto& row = aux[static_cast<std::size_t>(source - 1)];
        modulator[0] = sanitised(row[0]);
        modulator[1] = sanitised(row[1]);
    }

    const bool dirty = mode == static_cast<int>(Mode::dirty);
    double sum[2] = {0.0, 0.0};
    for (int j = 0; j < bands; ++j)
    {
        Band& band = bandStates[static_cast<std::size_t>(j)];
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const double m = bandPass(modulator[ch], band.ma1, band.ma2, band.ma3, band.mk, band.states[ch]);
            float& e = band.envelopes[ch];
            const auto am = static_cast<float>(std::fabs(m));
            e += (am - e) * (am > e ? attack : release);

            double p = bandPass(carrier[ch], band.ca1, band.ca2, band.ca3, band.ck, band.states[2 + ch]);
            float& ce = band.envelopes[2 + ch];
            ce += carrierCoefficient * (static_cast<float>(std::fabs(p)) - ce);
            const float d = carrierEnhance ? std::max(ce, 0.012f) : std::max(broadband[ch], 0.04f);
            if (dirty)
                p = p / (1.0 + 2.0 * std::fabs(p));
            const float gain = std::min(std::max(e - gateThreshold, 0.0f) / d, 18.0f);
            sum[ch] += p * band.level * gain;
        }
    }

    float out[2] = {};
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        sibilanceState[ch] += sibilanceCoefficient * (modulator[ch] - sibilanceState[ch]);
        const float high = modulator[ch] - sibilanceState[ch];
        out[ch] = static_cast<float>(sum[ch] * makeup) + sibilanceGain * high;
    }
    left = out[0];
    right = out[1];
}
} // namespace tembra
