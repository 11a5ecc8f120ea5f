// ADSR envelope transitions, parameter application and retiming.
#include "engine/modulation/Adsr.h"

namespace tembra
{
namespace
{
// A NaN or infinite setting leaves the previous value in force instead of spreading through the
// envelope's state.
float finiteOr(float value, float previous) noexcept
{
    return std::isfinite(value) ? value : previous;
}
} // namespace

ADSR::ADSR() noexcept
{
    params.attackSeconds = 0.01f;
    params.decaySeconds = 0.15f;
    params.sustainLevel = 0.75f;
    params.releaseSeconds = 0.25f;
    // The curve fields are derived from the parameters, so they are laid only once these are set.
    layCurve();
}

void ADSR::prepare(double newSampleRate) noexcept
{
    const double rate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, 1.0, 768000.0) : 44100.0;
    if (rate == sampleRate)
        return;
    // The level is brought up to date while the sample counts still belong to the old rate;
    // retimeStage takes it as the new starting point.
    syncLevel();
    // A running glide keeps its remaining time: 100 samples at 48 kHz become 200 at 96 kHz. It is
    // converted here because retimeStage leaves the sustain stage alone.
    if (sustainGlideSamples > 0)
        sustainGlideSamples = std::max(1, static_cast<int>(std::round(rate * sustainGlideSamples / sampleRate)));
    sampleRate = rate;
    // Must follow the assignment of sampleRate, which durationSamples reads.
    retimeStage();
}

void ADSR::reset() noexcept
{
    goIdle();
}

// Clears the gate too, so a later noteOff returns at once. The stage length becomes 1 rather than
// 0 because it serves as a divisor.
void ADSR::goIdle() noexcept
{
    stage = Stage::idle;
    level = 0.0f;
    levelStale = false;
    startLevel = 0.0f;
    targetLevel = 1.0f;
    stageSample = 0;
    stageLength = 1;
    curveOrigin = 0;
    sustainGlideSamples = 0;
    gate = false;
    loopRelease = false;
}

// Even a time of 0 gives one sample, so a stage length is never a zero divisor, and the upper
// limit keeps the product within int range. At 44,100 Hz and time scale 1, 0.01 s gives 441
// samples.
int ADSR::durationSamples(float seconds) const noexcept
{
    const double samples = std::min(sampleRate * static_cast<double>(seconds) * timeScale, 2147483646.0);
    return std::max(1, static_cast<int>(std::round(samples)));
}

float ADSR::getStageProgress() const noexcept
{
    if (stage == Stage::idle)
        return 0.0f;
    if (stage == Stage::sustain)
        return 1.0f;
    return std::clamp(static_cast<float>(stageSample) / static_cast<float>(stageLength), 0.0f, 1.0f);
}

// The stage starts from the current level, whatever it is. Callers that skip an earlier stage
// therefore set level to that stage's end value first; set afterwards, it would not reach
// startLevel.
void ADSR::enterStage(Stage s, float seconds, float target) noexcept
{
    stage = s;
    startLevel = level;
    targetLevel = target;
    stageSample = 0;
    curveOrigin = 0;
    sustainGlideSamples = 0;
    stageLength = durationSamples(seconds);
    layCurve();
}

// Fixes the curve's form and constants once, so that the sample loops need not derive them. The
// neutral values set first stay in place for the linear case.
void ADSR::layCurve() noexcept
{
    const float c = stageCurve();
    curveExponent = 1.0f;
    curveScale = 0.0f;
    curveDenominator = 1.0f;
    // A curve this close to 0 is treated as a straight line; the exponential law would otherwise
    // divide by expm1(10 c), which goes to 0 with c.
    if (std::fabs(c) <= 1.0e-5f)
    {
        curveKind = CurveKind::linear;
    }
    else if (params.curveLaw == 1)
    {
        curveKind = CurveKind::exponential;
        curveScale = 10.0f * c;
        curveDenominator = std::expm1(curveScale);
    }
    else
    {
        // The sign chooses the side on which the curve bends. With c = 0.4 the exponent is 3 and
        // half the time covers 0.125 of the way; with c = -0.4 it covers 0.875.
        curveKind = c > 0.0f ? CurveKind::power : CurveKind::powerInverted;
        curveExponent = 1.0f + 5.0f * std::fabs(c);
    }
}

// In a loop a release to 0 takes the place of the sustain stage. loopRelease marks it, so that
// finishRelease can tell it from the release of a note.
void ADSR::enterSustainOrLoopRelease() noexcept
{
    if (looping())
    {
        loopRelease = true;
        enterStage(Stage::release, params.releaseSeconds, 0.0f);
    }
    else
    {
        enterStage(Stage::sustain, 0.0f, params.sustainLevel);
    }
}

// Enters the first stage whose time is not zero and gives level the value the skipped stages would
// have ended on. With delay, attack and hold at 0, level jumps to 1 and the decay starts there. A
// delay holds the level it finds.
void ADSR::startCycle() noexcept
{
    if (!isZeroTime(params.delaySeconds))
    {
        enterStage(Stage::delay, params.delaySeconds, level);
    }
    else if (!isZeroTime(params.attackSeconds))
    {
        enterStage(Stage::attack, params.attackSeconds, 1.0f);
    }
    else if (!isZeroTime(params.holdSeconds))
    {
        level = 1.0f;
        enterStage(Stage::hold, params.holdSeconds, 1.0f);
    }
    else if (!isZeroTime(params.decaySeconds))
    {
        level = 1.0f;
        enterStage(Stage::decay, params.decaySeconds, decayTarget());
    }
    else if (params.adMode)
    {
        if (looping())
        {
            level = 1.0f;
            // With all times zero, a decay of one sample from 1 to 0 makes each pass of the loop
            // use up time.
            enterStage(Stage::decay, 0.0f, 0.0f);
        }
        else
        {
            goIdle();
        }
    }
    else
    {
        level = params.sustainLevel;
        enterSustainOrLoopRelease();
    }
}

// Continues after a delay and does not look at the delay time again, as startCycle would; calling
// that here would repeat the delay.
void ADSR::startAttack() noexcept
{
    if (!isZeroTime(params.attackSeconds))
    {
        enterStage(Stage::attack, params.attackSeconds, 1.0f);
    }
    else
    {
        level = 1.0f;
        enterHoldOrDecay();
    }
}

void ADSR::finishDelay() noexcept
{
    startAttack();
}

void ADSR::enterHoldOrDecay() noexcept
{
    if (!isZeroTime(params.holdSeconds))
        enterStage(Stage::hold, params.holdSeconds, 1.0f);
    else
        enterDecay();
}

// A zero decay time is resolved on the spot: AD mode goes idle, or runs a one-sample decay while a
// loop is held, and ADSR mode jumps to the sustain level.
void ADSR::enterDecay() noexcept
{
    if (!isZeroTime(params.decaySeconds))
    {
        enterStage(Stage::decay, params.decaySeconds, decayTarget());
        return;
    }
    if (params.adMode)
    {
        if (!params.loop)
        {
            goIdle();
        }
        else if (gate)
        {
            enterStage(Stage::decay, 0.0f, 0.0f);
        }
        else
        {
            goIdle();
        }
        return;
    }
    level = params.sustainLevel;
    enterSustainOrLoopRelease();
}

// AD mode has no sustain, so the end of its decay is the end of the cycle: either a new pass or
// idle.
void ADSR::finishDecay() noexcept
{
    if (params.adMode)
    {
        if (looping())
            restartLoop();
        else
            goIdle();
        return;
    }
    enterSustainOrLoopRelease();
}

void ADSR::finishRelease() noexcept
{
    // Gate and loop are tested again because either may have changed during the release; the
    // envelope then ends instead of starting another pass.
    if (loopRelease && gate && params.loop)
        restartLoop();
    else
        goIdle();
}

// Goes through startCycle, so a delay is repeated on each pass.
void ADSR::restartLoop() noexcept
{
    loopRelease = false;
    startCycle();
}

// Without fromZero a retriggered note goes on from where the envelope stands: at level 0.6 the
// attack rises from 0.6 to 1. The level is synchronised first because startCycle copies it into
// the new stage.
void ADSR::noteOn(bool fromZero) noexcept
{
    syncLevel();
    if (fromZero)
        level = 0.0f;
    gate = true;
    loopRelease = false;
    startCycle();
}

void ADSR::noteOff() noexcept
{
    // The gate test makes a second noteOff harmless: it would otherwise restart the release at
    // full length.
    if (stage == Stage::idle || !gate)
        return;
    syncLevel();
    gate = false;
    // A release with the gate still held is the loop's own. It runs on from its present position,
    // and clearing loopRelease makes it end in idle.
    if (stage == Stage::release)
    {
        loopRelease = false;
        if (isZeroTime(params.releaseSeconds))
            goIdle();
        return;
    }
    if (params.adMode)
    {
        // An AD envelope without loop is a one-shot: the note's end only clears the gate, and
        // attack and decay run to their end.
        if (!params.loop)
            return;
        // A looped AD envelope falls from its current level to 0 over the decay time, as it has no
        // release stage of its own.
        if (!isZeroTime(params.decaySeconds))
            enterStage(Stage::decay, params.decaySeconds, 0.0f);
        else
            goIdle();
        return;
    }
    if (!isZeroTime(params.releaseSeconds))
        enterStage(Stage::release, params.releaseSeconds, 0.0f);
    else
        goIdle();
}

// Takes over new settings while a stage may be running. The level is synchronised before params is
// replaced, since a pending level belongs to the old curve and times; layCurve and retimeStage
// come after, as they read the new ones.
void ADSR::setParameters(const Parameters& in) noexcept
{
    syncLevel();
    const Parameters old = params;
    Parameters p = params;

    const float timeMax = in.extendedTimes ? 768.0f : 60.0f;
    auto time = [](float value, float previous, float maximum) {
        return std::clamp(finiteOr(value, previous), 0.0f, maximum);
    };
    auto unit = [](float value, float previous, float lo) {
        return std::clamp(finiteOr(value, previous), lo, 1.0f);
    };
    p.attackSeconds = time(in.attackSeconds, old.attackSeconds, timeMax);
    p.decaySeconds = time(in.decaySeconds, old.decaySeconds, timeMax);
    p.releaseSeconds = time(in.releaseSeconds, old.releaseSeconds, timeMax);
    p.holdSeconds = time(in.holdSeconds, old.holdSeconds, timeMax);
    // The delay keeps its limit of 60 s even with extended times.
    p.delaySeconds = time(in.delaySeconds, old.delaySeconds, 60.0f);
    p.sustainLevel = unit(in.sustainLevel, old.sustainLevel, 0.0f);
    p.attackCurve = unit(in.attackCurve, old.attackCurve, -1.0f);
    p.decayCurve = unit(in.decayCurve, old.decayCurve, -1.0f);
    p.releaseCurve = unit(in.releaseCurve, old.releaseCurve, -1.0f);
    p.loopSpeed = unit(in.loopSpeed, old.loopSpeed, -1.0f);
    p.loop = in.loop;
    p.adMode = in.adMode;
    p.curveLaw = in.curveLaw;
    p.extendedTimes = in.extendedTimes;
    params = p;
    layCurve();

    const float oldTimeScale = timeScale;
    // Loop speed 1 scales the stage times by 0.25 and speed -1 by 4, so 400 samples become 100 or
    // 1,600. Without loop the scale is 1.
    if (p.loopSpeed != old.loopSpeed || p.loop != old.loop)
        timeScale = (p.loop && p.loopSpeed != 0.0f) ? std::exp2(-2.0f * p.loopSpeed) : 1.0f;
    const bool scaleChanged = timeScale != oldTimeScale;

    // Only a change that concerns the running stage retimes it; other times and levels are picked
    // up when their stage is entered.
    bool retime = false;
    switch (stage)
    {
        case Stage::attack:
            retime = p.attackSeconds != old.attackSeconds || p.attackCurve != old.attackCurve;
            break;
        case Stage::hold:
            retime = p.holdSeconds != old.holdSeconds;
            break;
        case Stage::decay:
            retime = p.decaySeconds != old.decaySeconds || p.decayCurve != old.decayCurve
                  || (!p.adMode && p.sustainLevel != old.sustainLevel) || p.adMode != old.adMode;
            break;
        case Stage::release:
            retime = p.releaseSeconds != old.releaseSeconds || p.releaseCurve != old.releaseCurve;
            break;
        case Stage::delay:
            retime = p.delaySeconds != old.delaySeconds;
            break;
        // Switching to AD mode leaves sustain through a decay to 0. A new sustain level starts a 5
        // ms glide, 240 samples at 48 kHz, rather than a retiming.
        case Stage::sustain:
            if (p.adMode)
                enterStage(Stage::decay, p.decaySeconds, 0.0f);
            else if (p.sustainLevel != old.sustainLevel)
                sustainGlideSamples = std::max(1, static_cast<int>(std::round(sampleRate * 0.005)));
            return;
        case Stage::idle:
            return;
    }
    if (retime || scaleChanged)
        retimeStage();
}

// Keeps the fraction of the stage already done and lays the rest of the curve anew from the
// current level, so the level does not jump. Sample 250 of 1,000 becomes sample 100 of 400, and
// the remaining 300 samples run the whole curve from there to the target.
void ADSR::retimeStage() noexcept
{
    float seconds = 0.0f;
    float target = 0.0f;
    switch (stage)
    {
        case Stage::attack:  seconds = params.attackSeconds;  target = 1.0f; break;
        case Stage::hold:    seconds = params.holdSeconds;    target = 1.0f; break;
        case Stage::decay:   seconds = params.decaySeconds;   target = decayTarget(); break;
        case Stage::release: seconds = params.releaseSeconds; target = 0.0f; break;
        case Stage::delay:   seconds = params.delaySeconds;   target = level; break;
        case Stage::idle:
        case Stage::sustain:
            return;
    }
    const int newLength = durationSamples(seconds);
    const double position = std::round(static_cast<double>(stageSample) / stageLength * newLength);
    // Stopping one short of the new length leaves at least one sample to finish the stage and
    // keeps the span after curveOrigin above 0.
    const int clamped = static_cast<int>(std::clamp(position, 0.0, static_cast<double>(newLength - 1)));
    stageSample = clamped;
    curveOrigin = clamped;
    stageLength = newLength;
    startLevel = level;
    targetLevel = target;
}

// ---------------------------------------------------------------- blocks

void ADSR::advanceUnobserved(int n) noexcept
{
    while (n > 0)
    {
        switch (stage)
        {
            case Stage::idle:
                return;

            case Stage::sustain:
                // A glide or a loop can change the state at any sample, so these are stepped; a
                // settled sustain is constant and ends the call.
                if (sustainGlideSamples > 0 || looping())
                {
                    processSample();
                    --n;
                    break;
                }
                level = params.sustainLevel;
                return;

            case Stage::delay:
            case Stage::hold:
            case Stage::attack:
            case Stage::decay:
            case Stage::release:
            {
                const int k = samplesBeforeStageEnd(n);
                if (k > 0)
                {
                    stageSample += k;
                    n -= k;
                    if (stage == Stage::hold)
                        level = 1.0f;
                    else if (stage != Stage::delay)
                        levelStale = true;
                }
                if (n > 0)
                {
                    advanceUnobservedSample(); // the sample that ends the stage
                    --n;
                }
                break;
            }
        }
    }
}

// Needs count of at least 1, as the last value written becomes the level, and must stop before the
// stage's last sample.
void ADSR::writeCurvedLevels(float* out, int count) noexcept
{
    // The per-sample expression of processSample, sample by sample. Before
    // the stage's last sample, curveOrigin < stageSample < stageLength, so
    // the progress is a quotient of floats 0 < a <= b, in [0, 1]: the
    // curve's clamp never changes it and is left out (the loop vectorises).
    const float start = startLevel;
    const float delta = targetLevel - startLevel;
    const float span = static_cast<float>(stageLength - curveOrigin);
    // Each sample takes the progress reached at its end, hence the + 1. In a new stage of 4
    // samples the first three get 0.25, 0.5 and 0.75, and the fourth is left to processSample.
    const int first = stageSample + 1 - curveOrigin;
    switch (curveKind)
    {
        case CurveKind::linear:
            for (int i = 0; i < count; ++i)
            {
                const float p = static_cast<float>(first + i) / span;
                out[i] = start + delta * p;
            }
            break;
        case CurveKind::power:
        {
            const float k = curveExponent;
            for (int i = 0; i < count; ++i)
            {
                const float p = static_cast<float>(first + i) / span;
                out[i] = start + delta * std::pow(p, k);
            }
            break;
        }
        case CurveKind::powerInverted:
        {
            const float k = curveExponent;
            for (int i = 0; i < count; ++i)
            {
                const float p = static_cast<float>(first + i) / span;
                out[i] = start + delta * (1.0f - std::pow(1.0f - p, k));
            }
            break;
        }
        case CurveKind::exponential:
        {
            const float scale = curveScale;
            const float denominator = curveDenominator;
            for (int i = 0; i < count; ++i)
            {
                const float p = static_cast<float>(first + i) / span;
                out[i] = start + delta * (std::expm1(scale * p) / denominator);
            }
            break;
        }
    }
    stageSample += count;
    level = out[count - 1];
    levelStale = false;
}

// Fills runs within a stage in bulk and leaves the sample that ends it to processSample, after
// which the loop goes on in the new stage. Returns n, or fewer if the envelope went idle: idle
// after 40 of 128 samples returns 40, with zeros behind them.
int ADSR::processBlock(float* out, int n) noexcept
{
    int i = 0;
    while (i < n)
    {
        switch (stage)
        {
            case Stage::idle:
                // Idle calls write 0 and change nothing.
                std::fill(out + i, out + n, 0.0f);
                // An envelope already idle at the start of the block reports 1, not 0.
                return std::max(i, 1);

            case Stage::sustain:
                if (sustainGlideSamples > 0 || looping())
                {
                    out[i++] = processSample();
                    break;
                }
                level = params.sustainLevel;
                std::fill(out + i, out + n, level);
                return n;

            case Stage::delay:
            case Stage::hold:
            {
                const int k = samplesBeforeStageEnd(n - i);
                if (k > 0)
                {
                    if (stage == Stage::hold)
                        level = 1.0f;
                    std::fill(out + i, out + i + k, level);
                    stageSample += k;
                    i += k;
                }
                if (i < n)
                    out[i++] = processSample();
                break;
            }

            case Stage::attack:
            case Stage::decay:
            case Stage::release:
            {
                const int k = samplesBeforeStageEnd(n - i);
                if (k > 0)
                {
                    writeCurvedLevels(out + i, k);
                    i += k;
                }
                if (i < n)
                    out[i++] = processSample();
                break;
            }
        }
    }
    // An n of 0 or below writes nothing and returns 0.
    return std::max(n, 0);
}
} // namespace tembra
