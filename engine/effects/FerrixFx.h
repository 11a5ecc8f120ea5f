// Ferrix character unit (FX type 12).
//
// A transient detector (fast 0.8 ms against slow 25 ms peak followers) lifts
// attacks by up to x7; each channel then runs an ADAA soft shaper driven by
// raw, smooths the result and excites a bank of modal resonators tuned to
// inharmonic ratios of the tone frequency (4 with quality off, 8 with it on),
// mixed with the smoothed signal ring-modulated by a two-sine carrier; metal
// blends from the shaped signal to this metallic signal. Resonator
// coefficients follow modulation every 16 samples.
#pragma once

#include "engine/core/LinearSmoother.h"
#include "engine/effects/CharacterUnitCommon.h"
#include "engine/effects/FerrixFxParameters.h"

#include <algorithm>
#include <array>

namespace tembra
{
// Runs the whole effect one stereo sample at a time and in place. processSample advances the
// control smoothers and modulation, decides on bypass, refreshes the resonators when the countdown
// expires, derives one attack gain and one carrier value for both channels, then passes each side
// through processChannel. Filter, shaper and resonator memory is kept per channel, while the peak
// followers, carrier phases and coefficients are common. prepare has to run again whenever the
// sample rate changes, because followers, smoothers and resonators are all derived from it.
class FerrixFx : private character::UnitCore
{
public:
    FerrixFx() noexcept;

    void prepare(double sampleRate) noexcept;                    // [audio]
    void setParameters(const FerrixFxParameters& p) noexcept;   // [audio]
    void reset() noexcept;                                      // [audio]
    // [audio] Offsets: metal +-1, tone +-4 octaves, attack +-1, raw +-1.
    void setModulation(float metal, float toneOctaves, float attack, float raw) noexcept;
    void suspend() noexcept;
    void clear() noexcept;
    void updateCoefficients(float toneHz, float quality) noexcept;

    const FerrixFxParameters& parameters() const noexcept { return params; }

    void processSample(float& left, float& right) noexcept
    {
        suspended = false;
        // Every smoother advances before the bypass test, so controls keep gliding while the unit
        // is bypassed and can bring it back.
        const float metalControl = metalSmoother.nextValue();
        const float toneControl = log2ToneSmoother.nextValue();
        const float attackControl = attackSmoother.nextValue();
        const float rawControl = rawSmoother.nextValue();
        const float keepLow = keepLowSmoother.nextValue();
        const float quality = qualitySmoother.nextValue();
        followModulation();

        const float m = character::clamp(metalControl + modulation[0], 0.0f, 1.0f);
        const float a = character::clamp(attackControl + modulation[2], 0.0f, 1.0f);
        const float w = character::clamp(rawControl + modulation[3], 0.0f, 1.0f);
        // At these settings the full path would return its input anyway: the low part subtracted
        // before the shaper is added back at the output. The return leaves left and right
        // untouched. The clamps produce exact zeros, which makes the equality test workable.
        if (m == 0.0f && a == 0.0f && w == 0.0f)
        {
            // The state is wiped when the latch reports true, so old resonator ringing is not
            // heard when processing resumes.
            if (latchBypass())
                clear();
            return;
        }
        bypassed = false;

        // Once the quality fade has reached zero, modes 4 to 7 stop being computed. Zeroing them
        // at that transition makes a later fade-in start from silence, not from a frozen tail.
        if (quality <= 0.0f && qualityWasOn)
            for (auto& ch : channels)
                for (int i = 4; i < 8; ++i)
                    ch.y1[static_cast<std::size_t>(i)] = ch.y2[static_cast<std::size_t>(i)] = 0.0;
        qualityWasOn = quality > 0.0f;

        // The smoother runs in octaves, so modulation simply adds: 1100 Hz with +1 gives 2200 Hz,
        // and +4 would give 17600 Hz but is held to 5000 Hz.
        const float tone = character::clamp(static_cast<float>(std::exp2(toneControl + modulation[1])), 80.0f, 5000.0f);
        if (--countdown < 0)
        {
            countdown = 15;
            updateCoefficients(tone, quality);
        }

        const float inL = character::clamp(character::sanitise(left), -8.0f, 8.0f);
        const float inR = character::clamp(character::sanitise(right), -8.0f, 8.0f);
        // The louder side drives the detector, so both channels receive the same gain and the
        // stereo balance holds.
        const float peak = std::fabs(inL) > std::fabs(inR) ? std::fabs(inL) : std::fabs(inR);
        fast = flush(fast + (peak - fast) * fastCoefficient);
        slow = flush(slow + (peak - slow) * slowCoefficient);
        // The small constant keeps the division defined in silence. With fast 0.3 and slow 0.1 the
        // result is about 1.9; at attack 0.5 the gain becomes about 3.86. The limit of 2 is what
        // caps the gain at 7.
        const float transient = character::clamp((fast - slow) / (slow + 0.005f), 0.0f, 2.0f);
        const float attackGain = 1.0f + 3.0f * a * transient;

        const float carrier = 0.65f * std::sin(phase1) + 0.35f * std::sin(phase2);
        // The cap is 3360 Hz at 48 kHz. It keeps both phase steps far below one turn, so a single
        // subtraction is enough to wrap each phase.
        const float carrierHz = std::min(static_cast<float>(0.07 * sampleRate), tone);
        phase1 += twoPi * carrierHz / static_cast<float>(sampleRate);
        phase2 += twoPi * carrierHz * 1.414213562f / static_cast<float>(sampleRate);
        if (phase1 >= twoPi)
            phase1 -= twoPi;
        if (phase2 >= twoPi)
            phase2 -= twoPi;

        // Shaper drive and its level compensation are shared by both channels.
        const double d = 1.0 + 31.0 * static_cast<double>(w) * w;
        // Raw at 1 gives a drive of 32 and a divisor of about 2.83; raw at 0 gives 1 for both. The
        // divisor grows more slowly than the drive, so the level rise is only partly compensated.
        const Drive drive {d, std::pow(d, 0.3)};
        left = processChannel(channels[0], inL, attackGain, m, w, drive, keepLow, quality, carrier);
        right = processChannel(channels[1], inR, attackGain, m, w, drive, keepLow, quality, carrier);
    }

private:
    static constexpr float twoPi = 6.283185307179586f;

    // Memory carried between samples: the low-pass state, the last shaper input needed by the
    // antiderivative method, the smoothed shaper output, and one two-component vector per
    // resonator.
    struct Channel
    {
        float low = 0.0f;
        double previous = 0.0;
        float smooth = 0.0f;
        std::array<double, 8> y1 {}, y2 {};
    };

    struct Drive
    {
        double gain, makeup;
    };

    float processChannel(Channel& ch, float x, float attackGain, float m, float w, const Drive& drive, float keepLow,
                         float quality, float carrier) noexcept
    {
        ch.low = flush(ch.low + keepLowCoefficient * (x - ch.low));
        // With keepLow at 1 the low band skips both attack gain and shaper; at 0 the full signal
        // is processed. Values between crossfade the two.
        const float e = attackGain * (x - keepLow * ch.low);
        const double z = character::clamp(drive.gain * e, -4096.0, 4096.0);
        const double shaped = character::adaa(z, ch.previous, 0) / drive.makeup;
        // Must follow the adaa call, which needs the preceding sample's input, and must store the
        // clamped value that was actually shaped.
        ch.previous = z;
        const float s = character::blend(e, static_cast<float>(shaped), w);
        ch.smooth = flush(ch.smooth + (s - ch.smooth) * smoothCoefficient);
        const double excitation = character::clamp(static_cast<double>(ch.smooth), -8.0, 8.0);

        // All eight modes run during a quality fade, so both bank sizes are available to blend.
        const int active = quality > 0.0f ? 8 : 4;
        double sum4 = 0.0, sum8 = 0.0;
        for (int i = 0; i < active; ++i)
        {
            const auto k = static_cast<std::size_t>(i);
            // Both old components are copied first because each new one depends on both.
            const double a1 = ch.y1[k], a2 = ch.y2[k];
            // Each mode is a vector turned by its frequency angle and shrunk by radius. Scaling
            // the input by 1 - radius offsets the larger build-up of slowly decaying modes.
            ch.y1[k] = flushBelow(radius[k] * (cosine[k] * a1 - sine[k] * a2) + (1.0 - radius[k]) * excitation, 1.0e-30);
            ch.y2[k] = flushBelow(radius[k] * (sine[k] * a1 + cosine[k] * a2), 1.0e-30);
            if (i < 4)
                sum4 += ch.y2[k];
            sum8 += ch.y2[k];
        }
        // Each sum is divided by its number of modes, which limits the level change when quality
        // switches.
        const float bank = character::blend(static_cast<float>(0.25 * sum4), static_cast<float>(0.125 * sum8), quality);
        const float metalSignal = 2.2f * bank + 1.15f * ch.smooth * carrier;
        const float out = keepLow * ch.low + character::blend(s, metalSignal, m);
        return isFiniteValue(out) ? out : 0.0f;
    }

    void snapControls() noexcept;
    // Each control smoother with the record value it follows.
    template <typename Visit>
    void forEachControl(Visit visit) noexcept
    {
        visit(metalSmoother, params.metal);
        // Needs a positive toneHz, which the 80 Hz floor in setParameters ensures. Gliding in log2
        // makes equal times cover equal pitch intervals.
        visit(log2ToneSmoother, std::log2(params.toneHz));
        visit(attackSmoother, params.attack);
        visit(rawSmoother, params.raw);
        visit(keepLowSmoother, params.keepLow ? 1.0f : 0.0f);
        visit(qualitySmoother, params.quality ? 1.0f : 0.0f);
    }

    // Settings
    FerrixFxParameters params;
    LinearSmoother metalSmoother, log2ToneSmoother, attackSmoother, rawSmoother, keepLowSmoother, qualitySmoother;
    // Coefficients
    float fastCoefficient = 0.0f, slowCoefficient = 0.0f;
    float smoothCoefficient = 0.0f;
    std::array<double, 8> cosine {}, sine {}, radius {};
    bool qualityWasOn = true;
    // Audio state
    float fast = 0.0f, slow = 0.0f;
    float phase1 = 0.0f, phase2 = 0.0f;
    std::array<Channel, 2> channels {};
};
} // namespace tembra
