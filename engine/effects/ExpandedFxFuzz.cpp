// Fuzz / drive (FX type 19). Controls: 0 DRIVE dB, 1 TONE Hz, 2 BIAS %,
// 3 SAG %, 4 LOW GAIN dB, 5 HIGH GAIN dB, 6 CROSSOVER Hz. Three paths, picked
// per sample by the record's circuit fields:
//   characteristic curves (driveCircuit 1..7): the curve at the smoothed
//     drive amount, optionally level-compensated, then the tone low-pass;
//   wave folder (mathFold 1 sine, 2 triangle): the two crossover bands fold
//     together, the drive lowered by SAG while the input is loud;
//   the catalogue modes Fuzz, Hard Clip, Rectifier and Multiband, each with
//     its zero-input reference subtracted (so bias never adds an offset), a
//     12 Hz DC tracker and the tone low-pass, at 0.75 gain.
// The quality switch evaluates the non-linearity at four sub-samples
// interpolated from the previous inputs through a 4x low-pass.
#include "engine/effects/CharacteristicDrive.h"
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/ExpandedFxCircuits.h"
#include "engine/effects/FxSampleRules.h"
#include "engine/core/LaneTanh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;

enum FuzzMode
{
    fuzzShape = 0,
    hardClip = 1,
    rectifier = 2,
    multiband = 3
};

// ExpandedFx::lowpassStep where the call inlines.
inline float fuzzLowpassStep(float input, float pole, float& state) noexcept
{
    const float y = sanitiseFxSample(state + (1.0f - pole) * (input - state));
    state = y;
    return y;
}

// The held values' keys, compared without a library call.
inline bool fuzzKeysEqual(const std::array<std::uint32_t, 4>& a, const std::array<std::uint32_t, 4>& b) noexcept
{
    return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
}

inline float fuzzShaper(float w) noexcept
{
    return std::tanh(4.0f * w) * (0.65f + 0.35f * std::tanh(2.0f * std::fabs(w)));
}

// fuzzShaper (fuzzShape) or 2 |tanh w| (rectifier) of w[0..n), n at most 4,
// into S: the same operations on the same operands, the library's tanh bits.
inline void fuzzShapesInLanes(int mode, const float* w, int n, float* S) noexcept
{
    alignas(16) float u[4] = {}, v[4] = {}, t[4], q[4];
    for (int i = 0; i < n; ++i)
    {
        u[i] = mode == fuzzShape ? 4.0f * w[i] : w[i];
        v[i] = 2.0f * std::fabs(w[i]);
    }
    _mm_store_ps(t, laneTanh(_mm_load_ps(u)));
    if (mode == fuzzShape)
    {
        _mm_store_ps(q, laneTanh(_mm_load_ps(v)));
        for (int i = 0; i < n; ++i)
            S[i] = t[i] * (0.65f + 0.35f * q[i]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            S[i] = 2.0f * std::fabs(t[i]);
    }
}
} // namespace

template <typename Shaper>
float ExpandedFx::oversampled(int channel, float low, float high, Shaper&& shaper) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    if (!parameters.quality)
        return shaper(low, high);
    auto& previous = fuzzPrevious[c];
    float y = 0.0f;
    for (int k = 1; k <= 4; ++k)
    {
        const float t = 0.25f * static_cast<float>(k);
        const float l = k == 4 ? low : previous[0] + t * (low - previous[0]);
        const float h = k == 4 ? high : previous[1] + t * (high - previous[1]);
        y = fuzzOversampler[c].process(shaper(l, h));
    }
    previous = {low, high};
    return y;
}

void ExpandedFx::fuzz(float& left, float& right) noexcept
{
    auto& state = fuzzLoFi.fuzz;
    const float tone = controls[1];
    float io[2] = {left, right};
    // The tone and DC poles follow TONE and the rate alone.
    auto& poles = fuzzLoFi.fuzzPoles;
    const auto toneBits = std::bit_cast<std::uint32_t>(tone);
    if (!(poles.rate == sampleRate) || poles.toneBits != toneBits)
    {
        poles.rate = sampleRate;
        poles.toneBits = toneBits;
        poles.tone = lowpassPole(tone);
        poles.dc = lowpassPole(static_cast<float>(std::min(0.45 * sampleRate, 12.0)));
    }
    const float tonePole = poles.tone;

    if (parameters.driveCircuit >= 1)
    {
        const float m = isFiniteValue(controlModulation[0]) ? controlModulation[0] : 0.0f;
        const float drive = std::clamp(driveAmountSmoother.nextValue() + 48.0f * m, 0.0f, 48.0f);
        const int curve = parameters.driveCircuit;
        const float K = parameters.driveCompensate ? characteristicDriveCompensationGain(std::min(curve, 7), drive) : 1.0f;
        const float g = characteristicDriveInputGain(drive);
        for (int c = 0; c < 2; ++c)
        {
            float y = oversampled(c, io[c], 0.0f,
                                  [&](float x, float) noexcept { return characteristicDriveTransferAt(x, drive, g, curve); });
            if (tone < 19999.0f)
                y = fuzzLowpassStep(y, tonePole, state[static_cast<std::size_t>(c)][3]);
            io[c] = K * y;
        }
        left = io[0];
        right = io[1];
        return;
    }

    // Crossover bands of both channels.
    // Functions of the controls (and the rate) alone: taken again when one moves.
    auto& held = fuzzLoFi.fuzzHeld;
    const std::array<std::uint32_t, 4> keys { std::bit_cast<std::uint32_t>(controls[6]),
                                              std::bit_cast<std::uint32_t>(controls[4]),
                                              std::bit_cast<std::uint32_t>(controls[5]),
                                              std::bit_cast<std::uint32_t>(controls[0]) };
    if (!held.valid || held.rate != sampleRate || !fuzzKeysEqual(held.keys, keys))
    {
        const double X = std::clamp(static_cast<double>(controls[6]), 5.0, 0.45 * sampleRate);
        held.crossover = static_cast<float>(1.0 - std::exp(-twoPi * X / sampleRate));
        held.lowGain = std::pow(10.0f, controls[4] / 20.0f);
        held.highGain = std::pow(10.0f, controls[5] / 20.0f);
        held.driveGain = std::pow(10.0f, controls[0] / 20.0f);
        held.keys = keys;
        held.rate = sampleRate;
        held.valid = true;
    }
    const float a = held.crossover;
    const float lowGain = held.lowGain;
    const float highGain = held.highGain;
    float Lb[2], Hb[2];
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& s = state[c];
        const float x = io[c];
        s[0] = sanitiseFxSample(s[0] + a * (x - s[0]));
        s[1] = sanitiseFxSample(s[1] + a * (x - s[1]));
        Lb[c] = s[0] * lowGain;
        Hb[c] = (x - s[1]) * highGain;
    }
    const float e = peakFollowerSlow;
    const float sag = controls[3];
    const float bias = controls[2] * 0.003f;

    if (parameters.mathFold >= 1)
    {
        const bool triangle = parameters.mathFold == 2;
        // The fold's gains and zero-input reference follow DRIVE, the sag
        // term and BIAS alone: taken again when one moves (each sample only
        // while SAG follows a moving input).
        auto& folder = fuzzLoFi.foldHeld;
        const float sagTerm = 1.0f + 0.025f * e * sag;
        const std::array<std::uint32_t, 4> foldKeys { std::bit_cast<std::uint32_t>(controls[0]),
                                                      std::bit_cast<std::uint32_t>(sagTerm),
                                                      std::bit_cast<std::uint32_t>(bias),
                                                      static_cast<std::uint32_t>(parameters.mathFold) };
        if (!folder.valid || !fuzzKeysEqual(folder.keys, foldKeys))
        {
            const float G = std::min(std::max(controls[0] - 20.0f * std::log10(sagTerm), 0.0f), 36.0f);
            const float g = std::pow(10.0f, G / 20.0f);
            folder.m = 0.1f * std::pow(g, 1.25f);
            folder.k = std::pow(g, -0.25f);
            const float s = std::sin(folder.m * (bias + 0.0f));
            folder.reference = triangle ? std::asin(s) : s;
            folder.keys = foldKeys;
            folder.valid = true;
        }
        const float m = folder.m;
        const float k = folder.k;
        const auto fold = [&](float u) noexcept {
            const float s = std::sin(m * (bias + u));
            return triangle ? std::asin(s) : s;
        };
        const float reference = folder.reference;
        for (int c = 0; c < 2; ++c)
        {
            float y = oversampled(c, Lb[c], Hb[c],
                                  [&](float l, float h) noexcept { return 10.0f * k * (fold(l + h) - reference); });
            if (tone < 19999.0f)
                y = fuzzLowpassStep(y, tonePole, state[static_cast<std::size_t>(c)][3]);
            io[c] = y;
        }
        left = io[0];
        right = io[1];
        return;
    }

    const float d = held.driveGain / (1.0f + 0.025f * e * sag);
    const int mode = parameters.mode;
    float reference = 0.0f;
    switch (mode)
    {
        case fuzzShape:
        case rectifier:
            // A function of the mode and the bias alone: taken again when either moves.
            if (fuzzLoFi.fuzzReferenceMode != mode || fuzzLoFi.fuzzReferenceBias != std::bit_cast<std::uint32_t>(bias))
            {
                fuzzLoFi.fuzzReferenceMode = mode;
                fuzzLoFi.fuzzReferenceBias = std::bit_cast<std::uint32_t>(bias);
                fuzzLoFi.fuzzReference = mode == fuzzShape ? fuzzShaper(bias) : 2.0f * std::fabs(std::tanh(bias));
            }
            reference = fuzzLoFi.fuzzReference;
            break;
        case hardClip: reference = std::clamp(bias, -1.0f, 1.0f); break;
        default: break;
    }
    const auto shape = [&](float l, float h) noexcept {
        const float w = d * (l + h) + bias;
        float S = 0.0f;
        switch (mode)
        {
            case fuzzShape: S = fuzzShaper(w); break;
            case hardClip: S = std::clamp(w, -1.0f, 1.0f); break;
            case rectifier: S = 2.0f * std::fabs(std::tanh(w)); break;
            default: S = 0.65f * std::tanh(d * l) + 0.35f * std::sin(d * h); break;
        }
        return S - reference;
    };
    float shaped[2];
    if (mode == fuzzShape || mode == rectifier)
    {
        // shape() of both channels (of each channel's four sub-samples) with
        // the tanh in lanes, then oversampled()'s steps on them.
        if (!parameters.quality)
        {
            const float w[2] = { d * (Lb[0] + Hb[0]) + bias, d * (Lb[1] + Hb[1]) + bias };
            float S[2];
            fuzzShapesInLanes(mode, w, 2, S);
            for (int c = 0; c < 2; ++c)
                shaped[c] = S[c] - reference;
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                auto& previous = fuzzPrevious[static_cast<std::size_t>(c)];
                float w[4], S[4];
                for (int k = 1; k <= 4; ++k)
                {
                    const float t = 0.25f * static_cast<float>(k);
                    const float l = k == 4 ? Lb[c] : previous[0] + t * (Lb[c] - previous[0]);
                    const float h = k == 4 ? Hb[c] : previous[1] + t * (Hb[c] - previous[1]);
                    w[k - 1] = d * (l + h) + bias;
                }
                fuzzShapesInLanes(mode, w, 4, S);
                float y = 0.0f;
                for (int k = 0; k < 4; ++k)
                    y = fuzzOversampler[static_cast<std::size_t>(c)].process(S[k] - reference);
                previous = { Lb[c], Hb[c] };
                shaped[c] = y;
            }
        }
    }
    for (int c = 0; c < 2; ++c)
    {
        auto& s = state[static_cast<std::size_t>(c)];
        const float v = mode == fuzzShape || mode == rectifier ? shaped[c] : oversampled(c, Lb[c], Hb[c], shape);
        const float z = fuzzLowpassStep(v, poles.dc, s[2]);
        io[c] = 0.75f * fuzzLowpassStep(v - z, tonePole, s[3]);
    }
    left = io[0];
    right = io[1];
}
} // namespace tembra
