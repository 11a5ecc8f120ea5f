// Internal to the oscillator's source files: the scalar helpers and the
// per-sample steps every renderer shares (control smoothing, drift, frame
// reads, declick, phase advance, the colour stage's filter, DC block and
// drive). Forced inline: they are small and run once per sample per unison
// copy, in whichever renderer's file.
#pragma once

#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/TableRead.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#define TEMBRA_OSC_INLINE [[gnu::always_inline]] inline

namespace tembra
{
namespace oscillatorSteps
{
inline constexpr double twoPi = 2.0 * std::numbers::pi;
inline constexpr double driftCentScale = 0.00057762265; // ln 2 / 1200

// x - floor(x), bit for bit; between -1 and 2 the floor is a select (-0 for
// [0, 1), so that -0 gives +0 as there).
inline double frac(double x) noexcept
{
    if (x > -1.0 && x < 2.0)
        return x - (x < 0.0 ? -1.0 : (x >= 1.0 ? 1.0 : -0.0));
    return x - std::floor(x);
}

// Wraps into [0, 1) only when outside; a non-finite phase becomes 0.
inline double wrapPhase(double p) noexcept
{
    return wrapUnitPhase(p);
}

inline float clampUnit(float x, float fallback) noexcept
{
    return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : fallback;
}

template <typename T>
T clampTo(T x, T lo, T hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// The sine table read at x * 2048 for a phase x in [0, 2^20): there the
// product is exact, so its integer part I holds the wrapped phase's table
// index in its low 11 bits and scaled - I (exact as well) is the wrapped
// phase's 2048 p - index.
TEMBRA_OSC_INLINE float sineTableAt(double scaled) noexcept
{
    const int whole = static_cast<int>(scaled);
    const auto i = static_cast<std::size_t>(whole & 2047);
    const float t = static_cast<float>(scaled - static_cast<double>(whole));
    const float a = sourceSines[i];
    return a + (sourceSines[i + 1] - a) * t;
}

// sourceSine(wrapPhase(x)), bit for bit, without its branches for phases in
// [0, 2^20) (sineTableAt). Other phases take the general steps.
TEMBRA_OSC_INLINE float wrappedSine(double x) noexcept
{
    if (!(x >= 0.0 && x < 1048576.0)) [[unlikely]]
        return sourceSine(wrapPhase(x));
    return sineTableAt(x * 2048.0);
}

// Two-sample polynomial band-limited step residual at phase t for increment d.
TEMBRA_OSC_INLINE double bandLimitedStep(double t, double d) noexcept
{
    if (t < d)
    {
        const double u = t / d;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - d)
    {
        const double u = (t - 1.0) / d;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

// One sample's step of a drift phase kept in [0, 1].
TEMBRA_OSC_INLINE void stepDriftPhase(double& x, double increment) noexcept
{
    x += increment;
    if (x >= 1.0)
        x -= 1.0;
}

// The drift wave's steps, shared by the sample step (driftWave) and the
// block loop (settledIncrements): above 3 cents the wave of the first phase
// pair w1 fades towards the identity pair's w2, by a smoothstep that reaches
// 0.85 at 12 cents; the increment moves by depth (cents in octaves) times it.
TEMBRA_OSC_INLINE float driftPairFade(float driftCents) noexcept
{
    const float t = clampTo((driftCents - 3.0f) / 9.0f, 0.0f, 1.0f);
    return 0.85f * t * t * (3.0f - 2.0f * t);
}
TEMBRA_OSC_INLINE float driftPairMix(float w1, float w2, float fade) noexcept
{
    return w1 + (w2 - w1) * fade;
}
TEMBRA_OSC_INLINE double driftedIncrementBy(double base, double depth, float wave) noexcept
{
    return clampTo(base * (1.0 + depth * wave), 1.0e-10, 0.49);
}

TEMBRA_OSC_INLINE float driftWave(double a, double b, double c, double d, float driftCents) noexcept
{
    const float w1 = 0.65f * wrappedSine(a) + 0.35f * wrappedSine(b);
    if (!(driftCents > 3.0f))
        return w1;
    const float w2 = 0.65f * wrappedSine(c) + 0.35f * wrappedSine(d);
    return driftPairMix(w1, w2, driftPairFade(driftCents));
}
// One declick step: a pending source change takes the jump from the last
// output as its offset; the offset is added and decays by keep per sample.
TEMBRA_OSC_INLINE float declickStep(float sample, bool& changed, float& offset, float last, float keep) noexcept
{
    if (changed)
    {
        offset = last - sample;
        if (!std::isfinite(offset))
            offset = 0.0f;
        changed = false;
    }
    if (offset != 0.0f)
    {
        sample += offset;
        offset *= keep;
        if (std::abs(offset) < 1.0e-8f)
            offset = 0.0f;
    }
    return sample;
}
// The drive's terms of its own settings (amount, bias at gain g), kept
// while the settings hold.
TEMBRA_OSC_INLINE void refreshDriveTerms(float amount, float bias, double g, std::uint32_t& amountBits,
                                         std::uint32_t& biasBits, double& scale, float& biasTerm) noexcept
{
    const auto a = std::bit_cast<std::uint32_t>(amount);
    const auto b = std::bit_cast<std::uint32_t>(bias);
    if (a != amountBits || b != biasBits) [[unlikely]]
    {
        amountBits = a;
        biasBits = b;
        scale = std::sqrt(g * g + 1.0);
        biasTerm = bias / std::sqrt(bias * bias + 1.0f);
    }
}
} // namespace oscillatorSteps

// The oscillator's source files speak of these helpers unqualified.
using namespace oscillatorSteps;

// --- shared renderer steps -----------------------------------------------------

TEMBRA_OSC_INLINE void Oscillator::smoothControls() noexcept
{
    // Once a step leaves every value as it was, later steps would too: skip
    // them until a target or a value is set again (controlsChanged).
    if (controlsSettled_)
        return;
    const float c = smooth15ms_;
    const float character = characterNow_ + c * (characterTarget_ - characterNow_);
    const float drift = driftNow_ + c * (driftTarget_ - driftNow_);
    const float d0 = detailNow_[0] + c * (stored_.detail1 - detailNow_[0]);
    const float d1 = detailNow_[1] + c * (stored_.detail2 - detailNow_[1]);
    const float d2 = detailNow_[2] + c * (stored_.detail3 - detailNow_[2]);
    const auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    const bool settled = same(character, characterNow_) && same(drift, driftNow_) && same(d0, detailNow_[0])
        && same(d1, detailNow_[1]) && same(d2, detailNow_[2]);
    characterNow_ = character;
    driftNow_ = drift;
    detailNow_ = {d0, d1, d2};
    controlsSettled_ = settled;
    // The clean renderer's steady case: no drift, no detail-1 shaping and
    // the neutral colour setting, all staying so while nothing is set.
    cleanSteady_ = settled && plainTable_ && driftNow_ == 0.0f && driftTarget_ == 0.0f && characterNow_ == 0.35f
        && detailNow_[0] == 0.0f && detailNow_[1] == 0.0f;
}

TEMBRA_OSC_INLINE void Oscillator::advanceDriftPhases() noexcept
{
    if (driftLag_ != 0)
        settleDrift();
    stepDriftPhase(driftA_, driftIncA_);
    stepDriftPhase(driftB_, driftIncB_);
    stepDriftPhase(driftC_, driftIncC_);
    stepDriftPhase(driftD_, driftIncD_);
}

// Zaded's motion reads drift phase A: the phases caught up first. The usual
// lag there, one sample, is one inline step of each phase.
TEMBRA_OSC_INLINE void Oscillator::catchUpDriftForMotion() noexcept
{
    if (driftLag_ == 1)
    {
        stepDriftPhase(driftA_, driftIncA_);
        stepDriftPhase(driftB_, driftIncB_);
        stepDriftPhase(driftC_, driftIncC_);
        stepDriftPhase(driftD_, driftIncD_);
        driftLag_ = 0;
    }
    else if (driftLag_ != 0) // settled already: nothing to catch up
        settleDrift();
}

TEMBRA_OSC_INLINE void Oscillator::countDriftSamples(std::int64_t n) noexcept
{
    driftLag_ += n;
    if (driftLag_ >= driftLagLimit)
        settleDrift();
}

// m samples counted one by one, as a run of single steps counts them.
TEMBRA_OSC_INLINE void Oscillator::countDriftRun(int m) noexcept
{
    if (driftLag_ + m < driftLagLimit)
        driftLag_ += m;
    else
        for (int k = 0; k < m; ++k)
            countDriftSamples(1);
}

// The drift phases are read only while the drift is on (driftedIncrement):
// otherwise a step only counts, and the phases catch up when next read.
TEMBRA_OSC_INLINE void Oscillator::stepDriftPhases() noexcept
{
    if (driftNow_ > 0.0f)
        advanceDriftPhases();
    else
        countDriftSamples(1);
}

TEMBRA_OSC_INLINE double Oscillator::driftedIncrement(double base) noexcept
{
    if (!(driftNow_ > 0.0f))
        return base;
    const float w = driftWave(driftA_, driftB_, driftC_, driftD_, driftNow_);
    return driftedIncrementBy(base, driftNow_ * driftCentScale, w);
}

TEMBRA_OSC_INLINE const Oscillator::FramePair& Oscillator::framePair(float position) noexcept
{
    // The frame count changes only with the bank, and prepare() clears the
    // cached count. A new position between the same two frames keeps the
    // table rows.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(position);
    if (bits != cachedPositionBits_ || cachedFrameCount_ < 0)
    {
        const int count = bank_ != nullptr ? bank_->frameCount() : 0;
        const FramePair previous = pair_;
        const bool wasValid = cachedFrameCount_ >= 0;
        cachedPositionBits_ = bits;
        cachedFrameCount_ = count;
        pair_ = FramePair {};
        pair_.frameCount = count;
        if (count > 0)
        {
            const FrameSelection s = bank_->selectFrames(0, position); // NaN reads as 0
            pair_.frameA = s.lowerFrame;
            pair_.frameB = s.upperFrame;
            pair_.fraction = s.fraction;
        }
        if (!wasValid || count <= 0 || pair_.frameA != previous.frameA || pair_.frameB != previous.frameB)
            cachedTableLevel_ = -1;
    }
    return pair_;
}

TEMBRA_OSC_INLINE float Oscillator::readFrames(const FramePair& pair, int level, double r) noexcept
{
    if (pair.frameCount <= 0)
        return 0.0f;
    level = clampTo(level, 0, WavetableBank::mipLevelCount - 1);
    // The pair is always the cached pair_; its table rows are kept per level.
    if (level != cachedTableLevel_)
    {
        cachedTableA_ = bank_->table(pair.frameA, level);
        cachedTableB_ = bank_->table(pair.frameB, level);
        cachedTableLevel_ = level;
    }
    return readTableRows(cachedTableA_, cachedTableB_, pair.frameB != pair.frameA, pair.fraction, r);
}

TEMBRA_OSC_INLINE float Oscillator::declick(float sample) noexcept
{
    if (sourceChanged || declickOffset_ != 0.0f) [[unlikely]]
        sample = declickChange(sample);
    lastOutput = sample;
    return sample;
}

TEMBRA_OSC_INLINE void Oscillator::advancePhase(double inc) noexcept
{
    advanceUnitPhase(phase_, inc, phaseWrapped_);
}
TEMBRA_OSC_INLINE float Oscillator::toneStep(float x) noexcept
{
    const float e = x - toneIc2_;
    toneBandPass_ = toneA1_ * toneIc1_ + toneA2_ * e;
    toneLowPass_ = toneIc2_ + toneA2_ * toneIc1_ + toneA3_ * e;
    toneIc1_ = 2.0f * toneBandPass_ - toneIc1_;
    toneIc2_ = 2.0f * toneLowPass_ - toneIc2_;
    return toneLowPass_;
}

TEMBRA_OSC_INLINE float Oscillator::dcBlock(float y) noexcept
{
    dcState_ += smooth5Hz_ * (y - dcState_);
    return y - dcState_;
}
TEMBRA_OSC_INLINE float Oscillator::drive(float sample, float amount, float bias) noexcept
{
    if (!(amount > 0.0f))
    {
        driveHistoryValid_ = false;
        return sample;
    }
    const double g = 4.65 * amount + 0.35;
    refreshDriveTerms(amount, bias, g, driveAmountBits_, driveBiasBits_, driveScale_, driveBiasTerm_);
    const double u = g * sample + bias;
    const double root = std::sqrt(u * u + 1.0);
    if (!driveHistoryValid_)
    {
        drivePreviousU_ = u;
        drivePreviousRoot_ = root;
        driveHistoryValid_ = true;
    }
    const double s = (u + drivePreviousU_) / (root + drivePreviousRoot_);
    drivePreviousU_ = u;
    drivePreviousRoot_ = root;
    const double y = sample + amount * (driveScale_ * (s - driveBiasTerm_) / g - sample);
    return static_cast<float>(y);
}

// The drive amount of the Voltage engine's colour at a character and detail 1.
TEMBRA_OSC_INLINE float voltageDriveAmount(float character, float detail1) noexcept
{
    const float b = std::max((character - 0.35f) / 0.65f, 0.0f);
    return 0.75f * b + detail1 * (1.0f - 0.75f * b);
}

// The Voltage engine's colour: drive by character and detail 1, then the DC block.
TEMBRA_OSC_INLINE float Oscillator::voltageColour(float x) noexcept
{
    const float p2 = detailNow_[1];
    const float a = voltageDriveAmount(characterNow_, detailNow_[0]);
    if (a == 0.0f && p2 == 0.0f)
        return x;
    float y = x;
    if (a > 0.0f)
        y = drive(y, a, 0.12f * a);
    return dcBlock(y);
}
} // namespace tembra
