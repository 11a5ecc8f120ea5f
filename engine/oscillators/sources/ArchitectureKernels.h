// Internal to the oscillator's source files: the source architectures
// ("Reed", "Ember", "Crosswind", "Foundry", "Prism", "Zaded"), one source
// kernel compiled per engine (architectureSource), shared by the per-sample
// dispatch (processArchitecture) and the model frame's block renderer.
#pragma once

#include "engine/oscillators/OscillatorSteps.h"

namespace tembra
{
namespace architectureSteps
{
// Makes one source sample per call for six engines, each compiled into its own branch. The basic
// wave is built from a phase, an increment and an amount without touching any state; the engine
// branches bend its phase, layer further waves and sub pulses over it, and pass the sum to the
// drive, except Prism, which filters its own mix. Secondary phases, sync corrections and envelopes
// live in the oscillator and are read before they advance, so a call must come once per sample and
// in order. The main phase is only read here, and its advance is left to the caller.
TEMBRA_OSC_INLINE double clampIncrement(double d) noexcept
{
    // The lower bound keeps the band-limited step's division by the increment finite.
    return clampTo(d, 1.0e-10, 0.49);
}

// Band-limited pulse of width w with its mean removed.
TEMBRA_OSC_INLINE double pulse(double t, double w, double d) noexcept
{
    // The naive pulse averages 2w - 1, which the last term takes out: at w = 0.08 the levels
    // become 1.84 and -0.16.
    return (t < w ? 1.0 : -1.0) + bandLimitedStep(t, d) - bandLimitedStep(frac(t - w), d) - (2.0 * w - 1.0);
}

TEMBRA_OSC_INLINE double sine(double x) noexcept
{
    return static_cast<double>(sourceSine(x));
}

// The Voltage engine's contour: its amount at an increment and the second
// detail, and the phase it bends (the amount also widens the band limit).
TEMBRA_OSC_INLINE double voltageContourAmount(double increment, float detail2) noexcept
{
    // Full up to an increment of about 0.0083 and gone at 0.0375; at 0.02 with detail 1 it is 0.6
    // * 0.12 = 0.072.
    return clampTo((0.45 - 12.0 * increment) / 0.35, 0.0, 1.0) * 0.12 * static_cast<double>(detail2);
}

TEMBRA_OSC_INLINE double voltageContoured(double phase, double amount) noexcept
{
    // Both terms are 0 at phase 0, so the cycle's start stays put. For amounts up to 0.12 the
    // slope stays positive and the phase never runs backwards. The result is not wrapped here.
    return phase + amount * (0.72 * sine(phase) + 0.28 * (sine(phase + 0.25) - 1.0));
}

TEMBRA_OSC_INLINE float voltageLevelScale(double amount) noexcept
{
    // The contour's steepest slope is about 1 + 4.85 * amount, so 6 leaves a margin: 1.72 against
    // 1.58 at an amount of 0.12.
    return static_cast<float>(1.0 + 6.0 * amount);
}
} // namespace architectureSteps

TEMBRA_OSC_INLINE void Oscillator::refreshPrismCoefficients(double P1, double P2, double inc, double fs) noexcept
{
    // P1 = 1 is 50 cents, a ratio of about 1.029; the reciprocal below detunes the other voice
    // down by the same interval.
    const double up = std::exp2(P1 * 50.0 / 1200.0);
    thirdRatio_ = up;
    secondRatio_ = 1.0 / up;
    if (bank_ != nullptr)
        prismLevel_ = WavetableBank::chooseMipLevel(up * inc * fs * (1.0 + 0.6 * P2), fs);
    // One-pole coefficient for a cutoff at four times the pitch, capped at 0.3 of the sample rate:
    // an increment of 0.01 gives about 0.222.
    prismLowPassCoefficient_ = static_cast<float>(1.0 - std::exp(-oscillatorSteps::twoPi * std::min(4.0 * inc, 0.3)));
}

TEMBRA_OSC_INLINE float Oscillator::architectureWaveInline(double phase, double increment, float amount,
                                                          SourceShape shape) const noexcept
{
    using namespace architectureSteps;
    const double d = clampIncrement(increment);
    const double t = wrapPhase(phase);
    // The harmonic's fade is 1 up to d of about 0.021 and 0 from about 0.064, before the gates on
    // h close, so those gates cause no jump in level.
    const float fade = clampTo(static_cast<float>((0.45 - 7.0 * d) / 0.3), 0.0f, 1.0f);
    const double a = amount;
    switch (shape)
    {
        case SourceShape::saw:
        {
            const double s = (2.0 * t - 1.0) - bandLimitedStep(t, d);
            const double h = 2.0 * d < 0.45 ? sine(frac(2.0 * t + 0.13)) : 0.0;
            return static_cast<float>((s + 0.5 * a * fade * h) / (1.0 + 0.16 * a));
        }
        case SourceShape::pulse: return static_cast<float>(pulse(t, 0.5 - 0.42 * a, d));
        case SourceShape::triangle:
        {
            // The factory triangle's rows as prepare took them (looked up
            // here only in an oscillator never prepared).
            const WavetableBank::Frame& rows =
                factoryTriangle_ != nullptr ? *factoryTriangle_ : WavetableBank::factory().frames()[1];
            // With a sample rate of 1 the increment itself serves as the frequency.
            const float* row = rows[static_cast<std::size_t>(WavetableBank::chooseMipLevel(d, 1.0))].data();
            const double s = readTableRows(row, row, false, 0.0f, t);
            const double h = 2.0 * d < 0.45 ? sine(frac(2.0 * t + 0.19)) : 0.0;
            return static_cast<float>((s + 0.36 * a * fade * h) / (1.0 + 0.08 * a));
        }
        case SourceShape::sine:
        // A stored shape value outside the enum's cases also sounds as the sine.
        default:
        {
            const double s = sine(t);
            const double h = 3.0 * d < 0.45 ? sine(frac(3.0 * t)) : 0.0;
            return static_cast<float>((s + 0.55 * a * fade * h) / (1.0 + 0.1 * a));
        }
    }
}

// One source sample of an architecture at the model frame's phase and
// increment (the engine fixed at compile time).
template <SourceEngine Engine, bool Deferred>
TEMBRA_OSC_INLINE float Oscillator::architectureSource(double phase, double increment, float position,
                                                       DeferredDrive* deferred) noexcept
{
    using namespace architectureSteps;
    const double inc = increment;
    const double r = phase;
    const double p = position;
    const auto shape = static_cast<SourceShape>(stored_.sourceShape);
    const double C = characterNow_, P1 = detailNow_[0], P2 = detailNow_[1], P3 = detailNow_[2];
    const double fs = sampleRate_;
    const double fadeA = clampTo((0.45 - 10.0 * inc) / 0.35, 0.0, 1.0);
    // Refreshes on a count of 0 or less, then every 32nd sample; between refreshes the engines run
    // on held coefficients, which may lag the controls by up to 31 samples.
    const bool refresh = architectureCountdown_-- <= 0;
    if (refresh)
        architectureCountdown_ = 31;
    const auto wave = [&](double x, double d, double amount) {
        return static_cast<double>(architectureWaveInline(x, d, static_cast<float>(amount), shape));
    };
    const auto driven = [&](double y, double amount, double bias, double scale) {
        // When deferred, the source returns undriven and the caller must apply the drive and scale
        // from the record, so the pointer must be valid.
        if constexpr (Deferred)
        {
            *deferred = {static_cast<float>(y), static_cast<float>(amount), static_cast<float>(bias), scale};
            return static_cast<float>(y);
        }
        return static_cast<float>(
            static_cast<double>(drive(static_cast<float>(y), static_cast<float>(amount), static_cast<float>(bias)))
        * scale);
    };

    if constexpr (Engine == SourceEngine::reed)
    {
        // The bend's slope adds at most 2 pi * 0.035, about 0.22, so the increment grows by that
        // much to keep the edges band-limited.
        const double main = wave(frac(r + 0.035 * C * fadeA * sine(r)), inc * (1.0 + 0.22 * C * fadeA), p);
        const double layer = pulse(frac(r + 0.11), 0.5 - 0.42 * (0.18 + 0.42 * C), clampIncrement(inc));
        const double d2 = clampIncrement(inc / 2.0), d4 = clampIncrement(inc / 4.0);
        const double sq1 = pulse(subPhase_, 0.5, d2);
        const double sq2 = pulse(thirdPhase_, 0.5, d4);
        const double pl2 = pulse(thirdPhase_, 0.248, d4);
        const double range = 2.0 * P2;
        // P2 moves from the octave-down square through the two-octave square to its narrow pulse:
        // 0.25 is an equal mix of the squares, 0.5 the second alone, 1 the pulse alone. Both
        // branches meet at range 1.
        const double sub = range < 1.0 ? sq1 + range * (sq2 - sq1) : sq2 + (range - 1.0) * (pl2 - sq2);
        subPhase_ = frac(subPhase_ + inc / 2.0);
        thirdPhase_ = frac(thirdPhase_ + inc / 4.0);
        const double y = main * (1.0 - 0.38 * P3) + 0.65 * P3 * layer + 0.64 * P1 * sub;
        return driven(y, 0.28 * C + 0.14, 0.025 * C, 0.86);
    }
    else if constexpr (Engine == SourceEngine::ember)
    {
        if (refresh)
        {
            accentCoefficient_ = static_cast<float>(std::exp(-1.0 / (fs * (0.025 + 0.975 * P1))));
            // The distance left falls to e^-5, under 1 percent, after 0.3 * P3 seconds. Near zero
            // P3 the coefficient is 1, which avoids dividing by zero.
            glideCoefficient_ = P3 > 1.0e-6 ? 1.0 - std::exp(-5.0 / (fs * 0.3 * P3)) : 1.0;
        }
        // Read before the decay below, so the first sample takes the accent at its full level.
        const double A = P2 * accentLevel_;
        accentLevel_ *= accentCoefficient_;
        const double b = (0.025 + 0.055 * C + 0.025 * A) * fadeA;
        const double bent =
            frac(r + b * (sine(r) + 0.17 * sine(frac(2.0 * r)) + 0.35 * (sine(r + 0.25) - 1.0)));
        const double main = wave(bent, std::min(inc * (1.0 + 12.0 * b), 0.49), p);
        const double h = 2.0 * inc < 0.45 ? sine(frac(2.0 * r + 0.09)) : 0.0;
        const double y = main + fadeA * h * (0.025 + 0.12 * C + 0.36 * A);
        return driven(y, 0.68 * C + 0.14, 0.1 * C + 0.035, 0.86 + 0.65 * A);
    }
    else if constexpr (Engine == SourceEngine::crosswind)
    {
        if (refresh)
            secondRatio_ = std::exp2((48.0 * P1 - 24.0) / 12.0);
        const double i2 = clampIncrement(inc * secondRatio_);
        // Taken from the unclamped increment, so the partner is silent by the time its step is
        // held at 0.49.
        const double syncFade = clampTo((0.49 - inc * secondRatio_) / 0.06, 0.0, 1.0);
        const double w1 = wave(r, inc, p);
        const double w2 = wave(partnerPhase_, i2, p);
        double w3 = wave(syncedPhase_, i2, p) + pendingSyncStep_;
        pendingSyncStep_ = 0.0f;
        // Tests the phase before its advance; a caller that advanced it first would miss or
        // misplace the reset.
        if (phase_ + inc >= 1.0)
        {
            // The fraction of this sample before the wrap: phase 0.98 at increment 0.05 gives 0.4.
            // The jump from B to A is then smoothed by 0.18 of its height now and -0.08 on the
            // next sample, and the synced phase restarts with the remaining 0.6 of a step.
            const double tau = clampTo((1.0 - phase_) / inc, 0.0, 1.0);
            const double A = wave(0.0, i2, p);
            const double B = wave(frac(syncedPhase_ + i2 * tau), i2, p);
            w3 += 0.5 * (A - B) * (1.0 - tau) * (1.0 - tau);
            pendingSyncStep_ = static_cast<float>(-0.5 * (A - B) * tau * tau);
            syncedPhase_ = frac(i2 * (1.0 - tau));
        }
        else
            syncedPhase_ = frac(syncedPhase_ + i2);
        partnerPhase_ = frac(partnerPhase_ + i2);
        const double second = syncFade * (w2 + P3 * (w3 - w2));
        const double mix = w1 * (1.0 - C) + C * second;
        // The product holds sum frequencies, so it fades out between increments of 0.1 and 0.3,
        // judged by the faster wave.
        const double ring = clampTo((0.3 - std::max(inc, i2)) / 0.2, 0.0, 1.0) * w1 * second;
        const double y = mix * (1.0 - 0.65 * P2) + 0.95 * P2 * ring;
        return driven(y, 0.15 * P2 + 0.12, 0.015, 0.9);
    }
    else if constexpr (Engine == SourceEngine::foundry)
    {
        if (refresh)
        {
            secondRatio_ = std::exp2((48.0 * P1 - 24.0) / 12.0);
            thirdRatio_ = std::exp2((48.0 * P2 - 24.0) / 12.0);
            sourceTone(static_cast<float>(std::min(0.35 * fs, 18000.0)), 0.0f);
        }
        const double i2 = clampIncrement(inc * secondRatio_), i3 = clampIncrement(inc * thirdRatio_);
        const double fade2 = clampTo((0.49 - inc * secondRatio_) / 0.06, 0.0, 1.0);
        const double fade3 = clampTo((0.49 - inc * thirdRatio_) / 0.06, 0.0, 1.0);
        const double w1 = wave(r, inc, p);
        const double w2 = fade2 * wave(partnerPhase_, i2, clampTo(p + 0.07, 0.0, 1.0));
        const double w3 = fade3 * wave(thirdPhase_, i3, clampTo(p - 0.05, 0.0, 1.0));
        partnerPhase_ = frac(partnerPhase_ + i2);
        thirdPhase_ = frac(thirdPhase_ + i3);
        // P3 trades the second wave against the third while the weights always sum to 1.04.
        const double mix = 0.52 * w1 + (0.08 + 0.36 * (1.0 - P3)) * w2 + (0.08 + 0.36 * P3) * w3;
        const double y = 1.8 * static_cast<double>(toneStep(static_cast<float>(mix)));
        // Divided in float and then widened; a double division would change the output's low bits.
        return driven(y, 0.88 * C + 0.12, 0.28 * C + 0.03, static_cast<double>(0.47f / 0.9f));
    }
    else if constexpr (Engine == SourceEngine::prism)
    {
        if (refresh)
            refreshPrismCoefficients(P1, P2, inc, fs);
        const double fadeP = clampTo((0.45 - 12.0 * inc) / 0.35, 0.0, 1.0);
        // One offset, taken before the third phase advances, shifts all three voices alike.
        const double cross = 0.055 * P2 * fadeP * sine(thirdPhase_);
        const double iLow = clampIncrement(inc * secondRatio_), iHigh = clampIncrement(inc * thirdRatio_);
        const double k = 1.0 + 0.6 * P2 * fadeP;
        const double T = P3;
        const FramePair* pair = bank_ != nullptr && T > 0.0 ? &framePair(position) : nullptr;
        const auto voice = [&](double x, double i) {
            const double e = frac(x + cross);
            double v = 0.0;
            if (T < 1.0)
                v = (1.0 - T) * wave(frac(e + 0.02 * fadeP * sine(e)), std::min(i * (1.0 + 0.13 * fadeP), 0.49), p);
            if (pair != nullptr)
                v += T * static_cast<double>(readFrames(*pair, prismLevel_, e));
            return v;
        };
        const double mix = 0.52 * voice(r, std::min(inc * k, 0.49)) + 0.24 * voice(partnerPhase_, std::min(iLow * k, 0.49))
            + 0.24 * voice(thirdPhase_, std::min(iHigh * k, 0.49));
        partnerPhase_ = frac(partnerPhase_ + iLow);
        thirdPhase_ = frac(thirdPhase_ + iHigh);
        prismLowPass_ += prismLowPassCoefficient_ * (static_cast<float>(mix) - prismLowPass_);
        // C = 0.35 leaves the mix untouched; below it the mix leans to the low-passed signal,
        // above it the part over the low-pass is boosted.
        const double D = std::max((0.35 - C) / 0.35, 0.0), B = std::max((C - 0.35) / 0.65, 0.0);
        const double low = prismLowPass_;
        // Prism bypasses the drive, so a deferred record is left unwritten.
        return static_cast<float>(mix * (1.0 - 0.65 * D) + 0.65 * D * low + 0.7 * B * (mix - low));
    }
    else if constexpr (Engine == SourceEngine::zaded)
    {
        // Must come before the drift phase is read. At P3 = 0 the motion is 0 whatever that phase
        // holds, so the catch-up can wait.
        if (P3 > 0.0)
            catchUpDriftForMotion();
        const double m = P3 * sine(driftA_);
        const double bent = frac(r + 0.025 * m * fadeA * sine(r));
        const double amount = shape == SourceShape::pulse ? clampTo(p + 0.14 * m, 0.0, 1.0) : p;
        const double main = wave(bent, inc * (1.0 + 0.16 * P3 * fadeA), amount);
        // The clamp bounds the width to 0.08 through 0.5.
        const double w = 0.5 - 0.42 * clampTo(0.15 + 0.52 * p + 0.12 * m, 0.0, 1.0);
        const double layer = pulse(frac(r + 0.125), w, clampIncrement(inc));
        const double sq = pulse(subPhase_, 0.5, clampIncrement(inc / 2.0));
        subPhase_ = frac(subPhase_ + inc / 2.0);
        const double h = 2.0 * inc < 0.45 ? 0.08 * sine(frac(2.0 * r + 0.13)) : 0.0;
        const double y = 0.82 * main + 0.57 * P2 * layer + 0.54 * P1 * sq + C * fadeA * h;
        return driven(y, 0.32 * C + 0.06, 0.012 * C, 0.88);
    }
    else
    {
        // Any other engine gives silence.
        return 0.0f;
    }
}
} // namespace tembra
