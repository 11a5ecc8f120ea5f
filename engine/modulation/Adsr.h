// ADSR envelope: optional delay, attack, hold, decay, sustain and release.
//
// Stage times are counted in whole samples (at least one per stage) and the
// curved stages (attack, decay, release) bend under one of two curve laws
// (shape01): a power law t^(1 + 5|c|) / 1 - (1 - t)^(1 + 5|c|), or an
// exponential law expm1(10 c t) / expm1(10 c). A positive curve starts slowly
// and finishes fast whatever the direction of the stage.
//
// AD mode decays to 0 instead of sustaining and ignores the note-off; loop
// mode replaces the sustain by a release and restarts the cycle while the
// key is held, with every stage time scaled by 2^(-2 loopSpeed).
//
// A parameter or sample-rate change never restarts the envelope: the
// running stage is retimed so that it continues from the present level over
// the proportionally remaining samples, with its curve laid afresh over that
// remainder. Used by every voice (amplitude and extra envelopes) and by each
// FM operator. Audio thread only; nothing allocates.
//
// advanceUnobservedSample() moves an envelope whose output nobody reads
// through its stages without evaluating the curve; the level of a curved
// stage is worked out only when something needs it, so every output is the
// same whether or not the samples in between were computed.
//
// Block entries: advanceUnobserved(n) and processBlock(out, n) leave exactly
// the state (and write exactly the values) of n per-sample calls. Stages are
// counted through in one step where no level is needed (delay, hold, curved
// stages unobserved, settled sustain, idle); a curved stage's levels come
// from the same per-sample expression in a tight loop. The curve of the
// running stage (law, exponent, exponential scale and denominator) is laid
// when the stage or the parameters change, not per sample.
#pragma once

#include "engine/modulation/AdsrParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tembra
{
class ADSR
{
public:
    using Parameters = AdsrParameters;

    enum class Stage : std::int32_t
    {
        idle = 0,
        attack = 1,
        hold = 2,
        decay = 3,
        sustain = 4,
        release = 5,
        delay = 6
    };

    ADSR() noexcept;

    void prepare(double newSampleRate) noexcept;        // [audio]
    void reset() noexcept;                              // [audio]
    void setParameters(const Parameters& p) noexcept;   // [audio]
    void noteOn(bool fromZero) noexcept;                // [audio]
    void noteOff() noexcept;                            // [audio]
    inline float processSample() noexcept;              // [audio]
    inline void advanceUnobservedSample() noexcept;     // [audio]
    // n calls of advanceUnobservedSample() (n <= 0: none).
    void advanceUnobserved(int n) noexcept;             // [audio]
    // n calls of processSample(), their outputs in out[0..n-1] (n <= 0: none).
    // Returns how many samples ran until the envelope was idle after one of
    // them (the first such count), or n if it is active after each; 0 for n <= 0.
    int processBlock(float* out, int n) noexcept;       // [audio]
    // In the settled sustain (no glide, no loop) every sample gives the
    // sustain level: takes the state n > 0 calls of processSample() leave and
    // returns true with that level in `held`; otherwise changes nothing.
    bool holdSustain(float& held) noexcept              // [audio]
    {
        if (stage != Stage::sustain || sustainGlideSamples > 0 || looping())
            return false;
        level = params.sustainLevel;
        held = level;
        return true;
    }

    bool isActive() const noexcept { return stage != Stage::idle; }
    bool isReleasing() const noexcept { return stage == Stage::release && !gate; }
    float getCurrentLevel() const noexcept { return levelStale ? curvedLevel() : level; }
    Stage getStage() const noexcept { return stage; }
    float getStageProgress() const noexcept;
    const Parameters& getParameters() const noexcept { return params; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Curve law of the envelope (also used by the editor's drawings).
    float shape01(float progress, float curve) const noexcept { return shapeForLaw(progress, curve, params.curveLaw); }
    static float shapeForLaw(float progress, float curve, std::uint8_t curveLaw) noexcept;
    int durationSamples(float seconds) const noexcept;
    float stageSeconds(float seconds) const noexcept { return seconds * timeScale; }

    // Times at or below this count as zero (the stage is skipped).
    static constexpr float zeroTime = 1.0e-5f;

    // Same settings and state, member by member (block entries are tested against it).
    friend bool operator==(const ADSR&, const ADSR&) = default;

private:
    enum class CurveKind : std::uint8_t
    {
        linear,
        power,         // p^k
        powerInverted, // 1 - (1 - p)^k
        exponential    // expm1(s p) / expm1(s)
    };

    // Lays the curve of the running stage from the parameters (stage entry, setParameters).
    void layCurve() noexcept;
    // shape01 of the running stage's curve.
    inline float stageShape(float p) const noexcept;
    // Samples of the running stage that pass before the one that ends it, at most n.
    int samplesBeforeStageEnd(int n) const noexcept
    {
        const int left = stageLength - 1 - stageSample;
        return left < 0 ? 0 : (left < n ? left : n);
    }
    void writeCurvedLevels(float* out, int count) noexcept;
    // Level of a curved stage at the present sample (deferred by advanceUnobservedSample).
    float curvedLevel() const noexcept;
    void syncLevel() noexcept
    {
        if (levelStale)
        {
            level = curvedLevel();
            levelStale = false;
        }
    }
    float stageCurve() const noexcept
    {
        return stage == Stage::attack ? params.attackCurve : stage == Stage::decay ? params.decayCurve : params.releaseCurve;
    }
    static bool isZeroTime(float seconds) noexcept { return seconds <= zeroTime; }
    float decayTarget() const noexcept { return params.adMode ? 0.0f : params.sustainLevel; }
    bool looping() const noexcept { return params.loop && gate; }

    void goIdle() noexcept;
    void enterStage(Stage s, float seconds, float target) noexcept;
    void startCycle() noexcept;
    void startAttack() noexcept;
    void enterHoldOrDecay() noexcept;
    void enterDecay() noexcept;
    void finishDecay() noexcept;
    void finishRelease() noexcept;
    void finishDelay() noexcept;
    void restartLoop() noexcept;
    void enterSustainOrLoopRelease() noexcept;
    void retimeStage() noexcept;

    // Settings
    double sampleRate = 44100.0;
    Parameters params {};
    // Audio state
    Stage stage = Stage::idle;
    float level = 0.0f;
    float startLevel = 0.0f;
    float targetLevel = 1.0f;
    std::int32_t stageSample = 0;
    std::int32_t stageLength = 1;
    std::int32_t curveOrigin = 0;
    std::int32_t sustainGlideSamples = 0;
    bool gate = false;
    bool loopRelease = false;
    bool levelStale = false; // a curved stage advanced without evaluating its level
    float timeScale = 1.0f;
    // Curve of the running stage (a function of stage and parameters)
    CurveKind curveKind = CurveKind::linear;
    float curveExponent = 1.0f;         // power law: 1 + 5|c|
    float curveScale = 0.0f;            // exponential law: 10 c
    float curveDenominator = 1.0f;      // exponential law: expm1(10 c)
};

inline float ADSR::stageShape(float p) const noexcept
{
    p = std::clamp(p, 0.0f, 1.0f);
    switch (curveKind)
    {
        case CurveKind::linear:
            return p;
        case CurveKind::power:
            return std::pow(p, curveExponent);
        case CurveKind::powerInverted:
            return 1.0f - std::pow(1.0f - p, curveExponent);
        case CurveKind::exponential:
            return std::expm1(curveScale * p) / curveDenominator;
    }
    return p;
}

inline float ADSR::shapeForLaw(float p, float c, std::uint8_t curveLaw) noexcept
{
    p = std::clamp(p, 0.0f, 1.0f);
    if (std::fabs(c) <= 1.0e-5f)
        return p;
    if (curveLaw == 1)
        return std::expm1(10.0f * c * p) / std::expm1(10.0f * c);
    const float k = 1.0f + 5.0f * std::fabs(c);
    return c > 0.0f ? std::pow(p, k) : 1.0f - std::pow(1.0f - p, k);
}

inline float ADSR::curvedLevel() const noexcept
{
    const float p = static_cast<float>(stageSample - curveOrigin) / static_cast<float>(stageLength - curveOrigin);
    return startLevel + (targetLevel - startLevel) * stageShape(p);
}

inline void ADSR::advanceUnobservedSample() noexcept
{
    const bool curved = stage == Stage::attack || stage == Stage::decay || stage == Stage::release;
    if (curved && stageSample + 1 < stageLength) [[likely]]
    {
        ++stageSample;
        levelStale = true;
        return;
    }
    processSample(); // a settled sustain, a stage's end (a curved one at its target level) or a glide
}

inline float ADSR::processSample() noexcept
{
    if (stage == Stage::sustain && sustainGlideSamples <= 0 && !looping())
    {
        level = params.sustainLevel; // the settled sustain, tested first
        return level;
    }
    switch (stage)
    {
        case Stage::idle:
            return 0.0f;

        case Stage::delay:
        {
            const float held = level;
            if (++stageSample >= stageLength)
                finishDelay();
            return held;
        }

        case Stage::hold:
            level = 1.0f;
            if (++stageSample >= stageLength)
                enterDecay();
            return level;

        case Stage::sustain:
            if (sustainGlideSamples > 0)
            {
                level += (params.sustainLevel - level) / static_cast<float>(sustainGlideSamples);
                --sustainGlideSamples;
            }
            else
            {
                level = params.sustainLevel;
            }
            if (looping())
            {
                loopRelease = true;
                enterStage(Stage::release, params.releaseSeconds, 0.0f);
            }
            return level;

        case Stage::attack:
        case Stage::decay:
        case Stage::release:
        {
            ++stageSample;
            levelStale = false;
            const float p = static_cast<float>(stageSample - curveOrigin)
                          / static_cast<float>(stageLength - curveOrigin);
            level = startLevel + (targetLevel - startLevel) * stageShape(p);
            if (stageSample >= stageLength)
            {
                level = targetLevel;
                if (stage == Stage::attack)
                    enterHoldOrDecay();
                else if (stage == Stage::decay)
                    finishDecay();
                else
                    finishRelease();
            }
            return level;
        }
    }
    return level;
}
} // namespace tembra
