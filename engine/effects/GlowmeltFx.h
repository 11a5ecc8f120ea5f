// Glowmelt character unit (FX type 13).
//
// A unit-wide compressor (4 ms attack, 120 ms release; threshold and ratio
// from pressure, detector gain from body) sets the drive into a biased soft or
// hard ADAA shaper (mode blends the two); a 10 Hz DC tracker removes the bias,
// heat blends the shaped signal in, and two cascaded one-poles at the tone
// frequency close in over 16..18 kHz. Its gain reduction in dB is the slot's
// activity meter.
#pragma once

#include "engine/core/KeptByBits.h"
#include "engine/core/LinearSmoother.h"
#include "engine/effects/CharacterUnitCommon.h"
#include "engine/effects/GlowmeltFxParameters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace tembra
{
class GlowmeltFx : private character::UnitCore
{
public:
    GlowmeltFx() noexcept;

    void prepare(double sampleRate) noexcept;                    // [audio]
    void setParameters(const GlowmeltFxParameters& p) noexcept; // [audio]
    void reset() noexcept;                                      // [audio]
    // [audio] Offsets: heat +-1, body +-1, pressure +-1, tone +-4 octaves.
    void setModulation(float heat, float body, float pressure, float toneOctaves) noexcept;
    void suspend() noexcept;
    void clear() noexcept;

    const GlowmeltFxParameters& parameters() const noexcept { return params; }
    // Current gain reduction in dB (0 or more).
    float activity() const noexcept { return gainReductionDb; }

    void processSample(float& left, float& right) noexcept
    {
        suspended = false;
        const float heatControl = heatSmoother.nextValue();
        const float bodyControl = bodySmoother.nextValue();
        const float pressureControl = pressureSmoother.nextValue();
        const float toneControl = log2ToneSmoother.nextValue();
        const float keepLow = keepLowSmoother.nextValue();
        const float mode = modeSmoother.nextValue();
        followModulation();

        const float h = character::clamp(heatControl + modulation[0], 0.0f, 1.0f);
        const float b = character::clamp(bodyControl + modulation[1], 0.0f, 1.0f);
        const float p = character::clamp(pressureControl + modulation[2], 0.0f, 1.0f);
        const float tone = toneTerm(toneControl + modulation[3]);
        if (h == 0.0f && b == 0.0f && p == 0.0f && tone >= 17999.0f)
        {
            if (latchBypass())
                clear();
            return;
        }
        bypassed = false;

        if (--countdown < 0)
        {
            countdown = 15;
            const double j = std::min(0.42 * sampleRate, static_cast<double>(tone));
            toneCoefficient = static_cast<float>(1.0 - std::exp(-6.283185307179586 * j / sampleRate));
        }

        const float inL = character::clamp(character::sanitise(left), -8.0f, 8.0f);
        const float inR = character::clamp(character::sanitise(right), -8.0f, 8.0f);
        const float level = (1.0f + 2.0f * b) * std::max(std::fabs(inL), std::fabs(inR));
        envelope = flush(envelope + (level - envelope) * (level > envelope ? attackCoefficient : releaseCoefficient));
        const Pressure& pressure = pressureTerms(p);
        const float over = std::max(envelope / pressure.threshold, 1.0f);
        // pow(1, y) is 1 and log10(1) is 0 for every y.
        const float g = over == 1.0f ? 1.0f : std::pow(over, pressure.exponent);
        const float logG = g == 1.0f ? 0.0f : std::log10(std::max(g, 1.0e-9f));
        gainReductionDb = std::max(-20.0f * logG, 0.0f);
        const float drive = pressure.lift * g;
        const float openness = character::clamp((18000.0f - tone) / 2000.0f, 0.0f, 1.0f);

        // Heat drive and the shapes' level compensation are shared by both channels.
        const Heat& heat = heatTerms(h);
        left = processChannel(channels[0], inL, h, b, heat, drive, keepLow, mode, openness);
        right = processChannel(channels[1], inR, h, b, heat, drive, keepLow, mode, openness);
    }

private:
    struct Channel
    {
        float low = 0.0f;
        float tone1 = 0.0f, tone2 = 0.0f;
        float dc = 0.0f;
        double previous = 0.0;
    };

    // ADAA of the soft shape (x + 0.16) / sqrt(1 + (x + 0.16)^2) and of the
    // hard clip at x + 0.28; the bias is subtracted so that 0 maps to 0.
    static double softShape(double z, double z1) noexcept
    {
        return character::adaa(z + 0.16, z1 + 0.16, 0) - 0.15799050110667284;
    }
    static double hardShape(double z, double z1) noexcept
    {
        return character::adaa(z + 0.28, z1 + 0.28, 1) - 0.28;
    }

    struct Heat
    {
        double gain, softMakeup, hardMakeup;
    };
    struct Pressure
    {
        float threshold, exponent, lift;
    };

    // The terms of one control each are worked out again only when that
    // control's bits change: the same calls on the same inputs, so the same
    // values, without a library pow, exp2 and log a sample while it holds.
    float toneTerm(float octaves) noexcept
    {
        return toneNow.at(octaves, [](float o) noexcept {
            return character::clamp(static_cast<float>(std::exp2(o)), 400.0f, 18000.0f);
        });
    }
    const Pressure& pressureTerms(float p) noexcept
    {
        return pressureNow.at(p, [](float q) noexcept {
            return Pressure {std::pow(10.0f, (-12.0f - 18.0f * q) / 20.0f), 1.0f / (1.0f + 11.0f * q) - 1.0f,
                             std::exp2(q)};
        });
    }
    const Heat& heatTerms(float h) noexcept
    {
        return heatNow.at(h, [](float g) noexcept {
            const double d = 1.0 + 63.0 * static_cast<double>(g) * g;
            return Heat {d, std::pow(d, 0.28), std::pow(d, 0.22)};
        });
    }

    float processChannel(Channel& ch, float x, float h, float b, const Heat& heat, float drive, float keepLow,
                         float mode, float openness) noexcept
    {
        ch.low = flush(ch.low + keepLowCoefficient * (x - ch.low));
        const float e = drive * (x - keepLow * ch.low + 2.0f * b * (1.0f - keepLow) * ch.low);
        const double z = character::clamp(heat.gain * e, -4096.0, 4096.0);
        const double soft = softShape(z, ch.previous) / heat.softMakeup;
        const double hard = hardShape(z, ch.previous) / heat.hardMakeup;
        ch.previous = z;
        float sh = static_cast<float>(character::blend(soft, hard, static_cast<double>(mode)));
        ch.dc = flush(ch.dc + (sh - ch.dc) * dcCoefficient);
        sh -= ch.dc;
        float y = character::blend(e, sh, h);
        ch.tone1 = flush(ch.tone1 + (y - ch.tone1) * toneCoefficient);
        ch.tone2 = flush(ch.tone2 + (ch.tone1 - ch.tone2) * toneCoefficient);
        y = character::blend(y, ch.tone2, openness);
        const float out = keepLow * ch.low + y;
        return isFiniteValue(out) ? out : 0.0f;
    }

    void snapControls() noexcept;
    // Each control smoother with the record value it follows.
    template <typename Visit>
    void forEachControl(Visit visit) noexcept
    {
        visit(heatSmoother, params.heat);
        visit(bodySmoother, params.body);
        visit(pressureSmoother, params.pressure);
        visit(log2ToneSmoother, std::log2(params.toneHz));
        visit(keepLowSmoother, params.keepLow ? 1.0f : 0.0f);
        visit(modeSmoother, params.mode ? 1.0f : 0.0f);
    }

    // Settings
    GlowmeltFxParameters params;
    LinearSmoother heatSmoother, bodySmoother, pressureSmoother, log2ToneSmoother, keepLowSmoother, modeSmoother;
    // Coefficients
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, dcCoefficient = 0.0f, toneCoefficient = 1.0f;
    // Audio state
    float envelope = 0.0f;
    float gainReductionDb = 0.0f;
    std::array<Channel, 2> channels {};
    // Kept terms, with the bits of the control they were taken at.
    KeptByBits<float> toneNow;
    KeptByBits<Pressure> pressureNow;
    KeptByBits<Heat> heatNow;
};
} // namespace tembra
