// Vortrix character unit (FX type 11).
//
// Per channel: an optional keep-low split (the band below 180 Hz bypasses the
// unit), a coupling feedback path, a lattice of 16 all-pass stages whose
// corners spread from the body frequency (x0.7 .. x1.825) and whose rotation
// follows twist (twist 0 makes every stage transparent), then a shaper driven
// by bite with antiderivative anti-aliasing, its shape chosen by character
// (soft -> hard -> sine). Quality off runs only the first 8 stages; turning it
// off clears the upper eight. Coefficients follow modulation every 16 samples.
#pragma once

#include "engine/core/LinearSmoother.h"
#include "engine/effects/CharacterUnitCommon.h"
#include "engine/effects/VortrixFxParameters.h"

#include <array>

namespace tembra
{
class VortrixFx : private character::UnitCore
{
public:
    VortrixFx() noexcept;

    // [audio] Non-finite rate -> 48000, then 8000..384000 Hz; re-applies the
    // stored record and resets.
    void prepare(double sampleRate) noexcept;
    // [audio] Clamps a copy (non-finite values take the defaults) and
    // retargets the 30 ms control ramps.
    void setParameters(const VortrixFxParameters& p) noexcept;
    // [audio] Clears the audio state, snaps the controls to the record and
    // recomputes the coefficients.
    void reset() noexcept;
    // [audio] Offsets: twist +-1, body +-4 octaves, bite +-1, coupling +-1.
    void setModulation(float twist, float bodyOctaves, float bite, float coupling) noexcept;
    // [audio] Clears the audio state once while the slot is off.
    void suspend() noexcept;
    void clearAudioState() noexcept;
    void updateCoefficients(float twist, float log2Body) noexcept;

    const VortrixFxParameters& parameters() const noexcept { return params; }

    void processSample(float& left, float& right) noexcept
    {
        suspended = false;
        if (!params.enabled)
        {
            enterBypass();
            return;
        }
        const float twistControl = twistSmoother.nextValue();
        const float bodyControl = log2BodySmoother.nextValue();
        const float biteControl = biteSmoother.nextValue();
        const float couplingControl = couplingSmoother.nextValue();
        const float keepLow = keepLowSmoother.nextValue();
        const float character = characterSmoother.nextValue();
        const float quality = qualitySmoother.nextValue();
        followModulation();

        const float t = character::clamp(twistControl + modulation[0], 0.0f, 1.0f);
        const float b = character::clamp(biteControl + modulation[2], 0.0f, 1.0f);
        const float c = character::clamp(couplingControl + modulation[3], 0.0f, 1.0f);
        if (t == 0.0f && b == 0.0f && c == 0.0f)
        {
            enterBypass();
            return;
        }
        bypassed = false;

        if (quality <= 0.0f && qualityWasOn)
            for (auto& ch : channels)
                for (std::size_t i = 8; i < 16; ++i)
                    ch.lattice[i] = 0.0f;
        qualityWasOn = quality > 0.0f;

        if (--countdown < 0)
        {
            countdown = 15;
            updateCoefficients(t, bodyControl + modulation[1]);
        }

        // Bite drive and its level compensation are shared by both channels.
        const double r = 1.0 + 15.0 * static_cast<double>(b) * b;
        const double makeup = std::sqrt(r);
        left = processChannel(channels[0], character::sanitise(left), b, r, makeup, c, keepLow, character, quality);
        right = processChannel(channels[1], character::sanitise(right), b, r, makeup, c, keepLow, character, quality);
    }

private:
    struct Channel
    {
        std::array<float, 16> lattice {};
        float low = 0.0f;
        float feedback = 0.0f;
        double previous = 0.0;
    };

    float processChannel(Channel& ch, float x, float b, double r, double makeup, float c, float keepLow,
                         float characterValue, float quality) noexcept
    {
        ch.low = flush(ch.low + keepLowCoefficient * (x - ch.low));
        const float coupled = 0.65f * c;
        float u = (1.0f - coupled) * (x - keepLow * ch.low + coupled * ch.feedback);
        for (int i = 0; i < 8; ++i)
            u = stage(ch.lattice[static_cast<std::size_t>(i)], u, i);
        const float shortOut = u;
        float longOut = shortOut;
        if (quality > 0.0f)
        {
            for (int i = 8; i < 16; ++i)
                u = stage(ch.lattice[static_cast<std::size_t>(i)], u, i);
            longOut = u;
        }
        const float v = character::blend(shortOut, longOut, quality);
        ch.feedback = character::clamp(flush(v), -16.0f, 16.0f);

        const double z = character::clamp(r * v, -256.0, 256.0);
        const double shaped = character::antialiasedShape(z, ch.previous, characterValue) / makeup;
        ch.previous = z;
        const float out = keepLow * ch.low + character::blend(v, static_cast<float>(shaped), b);
        return isFiniteValue(out) ? out : 0.0f;
    }

    float stage(float& state, float in, int i) noexcept
    {
        const float k = reflection[static_cast<std::size_t>(i)], s = transmission[static_cast<std::size_t>(i)];
        const float out = k * in + s * state;
        state = flush(s * in - k * state);
        return out;
    }

    void enterBypass() noexcept
    {
        if (latchBypass())
            clearAudioState();
    }

    void snapControls() noexcept;
    // Each control smoother with the record value it follows.
    template <typename Visit>
    void forEachControl(Visit visit) noexcept
    {
        visit(twistSmoother, params.twist);
        visit(log2BodySmoother, std::log2(params.bodyHz));
        visit(biteSmoother, params.bite);
        visit(couplingSmoother, params.coupling);
        visit(keepLowSmoother, params.keepLow ? 1.0f : 0.0f);
        visit(characterSmoother, static_cast<float>(params.character));
        visit(qualitySmoother, params.quality ? 1.0f : 0.0f);
    }

    // Settings
    VortrixFxParameters params;
    LinearSmoother twistSmoother, log2BodySmoother, biteSmoother, couplingSmoother, keepLowSmoother,
        characterSmoother, qualitySmoother;
    // Coefficients
    std::array<float, 16> reflection {}, transmission {};
    bool qualityWasOn = true;
    // Audio state
    std::array<Channel, 2> channels {};
};
} // namespace tembra
