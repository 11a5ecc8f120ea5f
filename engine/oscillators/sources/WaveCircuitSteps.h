// The steps the wave circuit and the Spectrum table core share: level laws,
// modulator waves, the noise source, phase shaping, the pulse-width bend,
// the wave folder and the two-stage DC cut. Internal to the oscillator's
// source files.
#pragma once

#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tembra::waveCircuit
{
// The forty controls by role (index into the record's waveCircuit array).
enum Control : int
{
    phaseSkew = 0, fold = 1, phaseMod = 2, freqMod = 3, modRatio = 4, modHz = 5, modTuning = 6, modCoarse = 7,
    modFine = 8, phaseShape = 9, foldShape = 10, modWave = 11, modType = 12, tableMorph = 13, sourceLevel = 14,
    keyFollow = 15, mixerLevel = 16, modLevel = 17, pulseWidth = 18, tuneOffset = 19, widthShape = 20, fmRange = 21,
    modPhase = 22, modRandom = 23, noiseMod = 24, noiseTone = 25, noiseLevel = 26, linkPhase = 28, skewMod = 29,
    foldMod = 30, dcCut = 31, modReset = 32, modInput = 38,
};

// 32-bit integer hash (the seeds of the modulator's random start and the noise).
inline std::uint32_t lowbias32(std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// std::round(x) (half away from zero) for |x| < 2^23, inline: the
// truncation, and one step away from zero where the dropped part (exact
// there) is at least a half. Outside that range, and for NaN, std::round.
inline float roundedFloat(float x) noexcept
{
    if (!(std::abs(x) < 0x1p23f)) [[unlikely]]
        return std::round(x);
    auto t = static_cast<std::int32_t>(x);
    const float dropped = x - static_cast<float>(t);
    if (dropped >= 0.5f)
        ++t;
    else if (dropped <= -0.5f)
        --t;
    return std::copysign(static_cast<float>(t), x);
}

inline int rounded(float x) noexcept
{
    return static_cast<int>(roundedFloat(x)); // half away from zero
}

// L(x; k, R) = 10^((R (e^(-k x) - 1) / (e^(-k) - 1) - 70) / 20); 0 at or below 1e-6.
inline float levelLaw(float x, double k, double range) noexcept
{
    if (x <= 1.0e-6f)
        return 0.0f;
    const double shaped = range * (std::exp(-k * x) - 1.0) / (std::exp(-k) - 1.0);
    return static_cast<float>(std::pow(10.0, (shaped - 70.0) / 20.0));
}
inline float level70(float x) noexcept { return levelLaw(x, 1.5, 70.0); }
inline float level82(float x) noexcept { return levelLaw(x, 2.0, 82.0); }

inline double linearFmRange(float depth, float range) noexcept
{
    return range * 4000.0 * std::expm1(4.0 * depth) / std::expm1(4.0);
}
inline float noiseModulation(float amount) noexcept
{
    return static_cast<float>(std::expm1(4.0 * amount) / std::expm1(4.0));
}

inline double wrap(double x) noexcept
{
    return x - std::floor(x);
}

// Carrier pitch ratio around note 60; note -1 means none.
inline double pitchRatio(int note, float keyFollow, float tune) noexcept
{
    const double keys = note >= 0 ? 60.0 - note : 0.0;
    return std::exp2((keys * (1.0 - 0.01 * keyFollow) + tune) / 12.0);
}

// Modulator: a fixed frequency in Hz (fixed true) or a ratio to the carrier.
struct ModulatorTuning
{
    double value;
    bool fixed;
};
inline ModulatorTuning modulatorTuning(const float* c, int note) noexcept
{
    const int tuning = rounded(c[modTuning]);
    const double cents = c[modCoarse] + 0.01 * c[modFine];
    if (tuning == 3)
        return {c[modRatio], false};
    if (tuning == 2)
        return {c[modHz], true};
    if (tuning == 1 && note >= 0)
        return {440.0 * std::exp2((note - 69 + cents) / 12.0), true};
    return {std::exp2(cents / 12.0), false};
}

// The modulator phase after a retriggering note start: "MOD RESET" restarts
// it, "MOD RANDOM" draws it from the voice's identity.
inline double retriggeredModPhase(const float* c, double current, std::uint32_t identity) noexcept;

// Modulator value at phase m (already offset and wrapped), or the external input.
inline float modulatorValue(double m, int wave, bool external, float input) noexcept
{
    if (external)
        return std::isfinite(input) ? std::clamp(input, -64.0f, 64.0f) : 0.0f;
    switch (wave)
    {
        case 1: return static_cast<float>(1.0 - 4.0 * std::abs(m - 0.5));
        case 2: return static_cast<float>(2.0 * m - 1.0);
        case 3: return m < 0.5 ? 1.0f : -1.0f;
        case 4: return static_cast<float>(1.0 - 2.0 * m);
        default: return sourceSine(m);
    }
}

inline double retriggeredModPhase(const float* c, double current, std::uint32_t identity) noexcept
{
    if (c[modReset] >= 0.5f)
        current = 0.0;
    if (c[modRandom] > 0.0f)
        current = static_cast<double>(lowbias32(identity ^ 0x6b735ca1u) >> 8) / 16777216.0 * c[modRandom] * 0.01;
    return current;
}

// Three-shift xorshift white noise through a 150 Hz low-pass (darker) or a
// first difference (brighter), blended by the tone.
struct Noise
{
    std::uint32_t state = 0x913724afu;
    float lowPass = 0.0f;
    float previous = 0.0f;

    float next(float coefficient, float gain, float tone) noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float white = static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f;
        lowPass += coefficient * (white - lowPass);
        float coloured;
        if (tone < 0.0f)
            coloured = lowPass * gain;
        else
            coloured = (white - previous) * 0.70710677f;
        previous = white;
        return white + std::abs(tone) * (coloured - white);
    }
};

// Phase-shaping laws 0 to 6 at depth D; the result is wrapped.
inline double shapePhase(double r, double D, int law) noexcept
{
    switch (law)
    {
        case 0:
        {
            const double g = std::clamp(r, 0.0, 1.0);
            const double h = 0.5 * (1.0 - std::exp(-36.0 * std::min(g, 1.0 - g))) / 0.9999999847700203;
            r = g + D * ((g < 0.5 ? h : 1.0 - h) - g);
            break;
        }
        case 1: r = r + D * 0.159154943 * (1.0 - std::cos(6.283185307 * r)); break;
        case 2: r = r < 0.5 ? r * (1.0 + D) : 0.5 * (1.0 + D) + (r - 0.5) * (1.0 - D); break;
        case 3: r = r * (1.0 + D); break;
        case 4: r = r < 0.499 * D ? 0.0 : (r - 0.499 * D) / (1.0 - 0.499 * D); break;
        case 5: r = r + 0.2 * D * sourceSine(wrap(3.0 * r)); break;
        case 6:
        {
            const double g = 0.5 - 0.49 * D;
            r = r < g ? 0.5 * r / g : 0.5 + 0.5 * (r - g) / (1.0 - g);
            break;
        }
        default: break;
    }
    return wrap(r);
}

// Pulse-width bend at breakpoint W (0.5 leaves the phase alone).
inline double bendWidth(double r, double W, bool centred) noexcept
{
    if (centred)
    {
        const double i = wrap(r + 0.5 * W);
        return wrap(i < W ? 0.5 * i / W - 0.25 : 0.5 * (i - W) / (1.0 - W) + 0.25);
    }
    return r < W ? 0.5 * r / W : 0.5 + 0.5 * (r - W) / (1.0 - W);
}

// Symmetric folder: 0 sine, 1 triangle, 2 sine with octave.
inline float foldWave(float y, float F, int shape) noexcept
{
    const float q = std::clamp(y, -1.0f, 1.0f);
    const double angle = std::max(F, 1.0f) * q * std::numbers::pi;
    double s = std::sin(angle);
    if (shape == 2)
        s = 0.75 * s + 0.25 * std::sin(2.0 * angle);
    else if (shape == 1)
        s = std::asin(s) * 0.636619772;
    return static_cast<float>(q + std::min(F, 1.0f) * (s - q));
}

// Two identical one-pole high-passes in series.
struct DcCut
{
    double x1 = 0.0, s1 = 0.0, x2 = 0.0, s2 = 0.0;

    float process(float y, double a) noexcept
    {
        const double h = (a + 1.0) / 2.0;
        double first = h * (y - x1) + a * s1;
        x1 = y;
        if (std::abs(first) < 1.0e-30)
            first = 0.0;
        s1 = first;
        double second = h * (first - x2) + a * s2;
        x2 = first;
        if (std::abs(second) < 1.0e-30)
            second = 0.0;
        s2 = second;
        return static_cast<float>(second);
    }
};

// Frame position snapped to the nearest frame ("TABLE MORPH" off).
inline float snappedPosition(float position, float morph, int frames) noexcept
{
    if (morph >= 0.5f || frames < 2)
        return position;
    const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
    return roundedFloat(p * static_cast<float>(frames - 1)) / static_cast<float>(frames - 1);
}
} // namespace tembra::waveCircuit
