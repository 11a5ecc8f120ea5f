// Tuned resonance (FX type 30). Controls: 0 TIME ms, 1 RESONANCE %, 2 DECAY s,
// 3 ROOT (MIDI), 4-6 VOICE 2-4 st, 7 RHYTHM %, 8 FEEDBACK %, 9 DAMPING Hz,
// 10 WIDTH %, 11 DIFFUSION %, 12-15 VOICE 1-4 dB. Modes Harmonic, Hollow
// (half-length inverted loops: odd harmonics of the same fundamental),
// Dispersed (four all-passes in each loop).
//
// Four comb loops, each fed from the history at a rhythmic offset of TIME,
// tuned by subtracting the phase delay of the damping low-pass (and the
// all-passes) from the loop length so they ring at the voice's pitch; the
// loop gain falls by 60 dB in DECAY. Every transcendental runs at the 32-
// sample control rate.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double dispersion[ResonanceState::dispersionStages] = {0.13, 0.24, 0.35, 0.46};
constexpr double rhythm[ResonanceState::voices] = {0.0, 0.25, 0.625, 0.875};

enum ResonanceMode
{
    harmonic = 0,
    hollow = 1,
    dispersed = 2
};
} // namespace

void ExpandedFx::resonance(float& left, float& right) noexcept
{
    ResonanceState& s = resonanceState;
    const int mode = parameters.mode;
    const double fs = sampleRate;
    const float J = controls[1] / 98.0f;

    if (--s.countdown < 0)
    {
        s.countdown = 31;
        const double fd = std::min(static_cast<double>(controls[9]), 0.4 * fs);
        const double c = std::exp(-twoPi * fd / fs);
        s.dampingCoefficient = static_cast<float>(1.0 - c);
        const double scale = mode == hollow ? 0.5 : 1.0;
        const double e = controls[1] / 98.0;
        double sumLeft = 0.0, sumRight = 0.0;
        for (int k = 0; k < ResonanceState::voices; ++k)
        {
            const auto u = static_cast<std::size_t>(k);
            const double offset = k == 0 ? 0.0 : controls[3 + u];
            const double f = std::min(440.0 * std::exp2((controls[3] + offset - 69.0) / 12.0), 0.2 * fs);
            const double w = twoPi * f / fs;
            double phaseDelay = std::atan2(c * std::sin(w), 1.0 - c * std::cos(w)) / w;
            if (mode == dispersed)
                for (const double a : dispersion)
                    phaseDelay += 2.0 * std::atan((1.0 + a) / (1.0 - a) * std::tan(0.5 * w)) / w;
            const double length = scale * fs / f;
            s.loopDelay[u] = static_cast<float>(std::max(length - phaseDelay, 2.0));
            const double G = std::exp(std::log(0.001) * length / (controls[2] * fs));
            s.loopGain[u] = static_cast<float>(G);
            s.inputGain[u] = static_cast<float>(std::sqrt(std::max(1.0 - G * G, 1e-6)));
            const double A = std::pow(10.0, controls[12 + u] / 20.0);
            s.level[u] = static_cast<float>(A);
            const double g = A * (e * std::sqrt((G + 1.0) / std::max(1.0 - G, 1e-6)) + 1.0 - e) * 0.25;
            const double p = (2.0 * k / 3.0 - 1.0) * controls[10] / 100.0;
            s.placement[u] = static_cast<float>(p);
            sumLeft += g * (1.0 - 0.8 * p);
            sumRight += g * (1.0 + 0.8 * p);
        }
        s.normalisation = static_cast<float>(1.0 / std::max({1.0, sumLeft, sumRight}));
    }

    const double timeSamples = controls[0] * controls[7] / 100.0 * fs / 1000.0;
    const float sign = mode == hollow ? -1.0f : 1.0f;
    float sumL = 0.0f, sumR = 0.0f;
    for (int k = 0; k < ResonanceState::voices; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        const float p = s.placement[u];
        const double delay = timeSamples * rhythm[k];
        const float x = 0.5f * (read(0, delay) * (1.0f - 0.5f * p) + read(1, delay) * (1.0f + 0.5f * p));

        FxDelayLine& line = s.lines[u];
        float y = line.readLinear(static_cast<double>(s.loopDelay[u]));
        if (mode == dispersed)
            for (int j = 0; j < ResonanceState::dispersionStages; ++j)
            {
                float& z = s.dispersion[u][static_cast<std::size_t>(j)];
                const auto a = static_cast<float>(dispersion[j]);
                const float v = z - a * y;
                z = sanitiseFxSample(y + a * v);
                y = v;
            }
        float& h = s.damping[u];
        h = sanitiseFxSample(h + s.dampingCoefficient * (y - h));
        line.write(sign * s.loopGain[u] * h + x * s.inputGain[u]);

        const float out = s.level[u] * (x * (1.0f - J) + y * J) * 0.25f;
        sumL += out * (1.0f - 0.8f * p);
        sumR += out * (1.0f + 0.8f * p);
    }

    const float amount = controls[11] / 100.0f;
    const float dl = diffuseEcho(0, sumL, amount);
    const float dr = diffuseEcho(1, sumR, amount);
    const auto lowpassCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.45 * fs, 8.0) / fs));
    const float feedback = controls[8] / 100.0f * s.normalisation;
    const float diffused[2] = {dl, dr};
    for (int c = 0; c < 2; ++c)
    {
        float& lp = s.feedbackLowpass[static_cast<std::size_t>(c)];
        lp = sanitiseFxSample(lp + lowpassCoefficient * (diffused[c] - lp));
        float& written = (c == 0 ? historyLeft : historyRight)[static_cast<std::size_t>(historyWrite)];
        written = sanitiseFxSample(written + feedback * (diffused[c] - lp));
    }
    const float mid = 0.5f * (dl + dr), side = controls[10] / 100.0f * 0.5f * (dl - dr);
    left = mid + side;
    right = mid - side;
}
} // namespace tembra
