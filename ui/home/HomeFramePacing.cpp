/*
 * Decides which display ticks run a frame, and turns one telemetry scope into smoothed values for
 * drawing. A frame granted by frameDue leaves a flag that framePainted consumes; the measured
 * paint time then holds back the next grant, while surelyNotDue makes the same tests without
 * changing state. Separately, advanceAnimation moves the caller's HomeAnimation on by one time
 * step, using analyseScope for band targets and follow for smoothing. Nothing here locks, so one
 * thread should own each pacer and animation.
 */
#include "ui/home/HomeFramePacing.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::home
{
namespace
{
constexpr double resyncSeconds = 0.25;
constexpr double earlyTolerance = 0.03; // of a period
constexpr double scopeBaseRate = 12000.0;
constexpr float twoPi = 6.283185307179586f;
constexpr float lowSplitHz = 250.0f, highSplitHz = 2500.0f;
constexpr int bandStart = 32; // the first 32 samples settle the low-passes
constexpr float bandCount = static_cast<float>(VisualTelemetry::scopeSize - bandStart);

// Exponential approach, so two steps of dt/2 land where one step of dt does and the motion doesn't
// depend on frame rate. At rate 24 and dt 1/60 a step covers about 33 % of the gap.
float follow(float level, float target, float rateUp, float rateDown, float dt) noexcept
{
    const float rate = target > level ? rateUp : rateDown;
    return level + (target - level) * (1.0f - std::exp(-rate * dt));
}

float bandLevel(float sum) noexcept
{
    const float meanSquare = sum / bandCount;
    // Maps -66 dB RMS to 0 and -6 dB to 1: an RMS of 0.1 is -20 dB, giving 46/60 = 0.77. A zero
    // sum skips the logarithm and ends at 0.
    const float db = meanSquare > 0.0f ? std::max(20.0f * std::log10(std::sqrt(meanSquare)), -72.0f) + 66.0f : -6.0f;
    return std::clamp(db / 60.0f, 0.0f, 1.0f);
}
} // namespace

bool HomeFramePacer::waitsAfterPaint(double t) const noexcept
{
    return t < paintEnd + std::min(paintSeconds, resyncSeconds) && t >= paintEnd;
}

bool HomeFramePacer::resynchronises(double t) const noexcept
{
    return nextFrameTime == 0.0 || t > nextFrameTime + resyncSeconds || t < nextFrameTime - resyncSeconds;
}

bool HomeFramePacer::frameDue(double t, int rateHz) noexcept
{
    // Tested before the resync, so a refused tick leaves the due time untouched.
    if (waitsAfterPaint(t))
        return false;
    if (resynchronises(t))
        nextFrameTime = t;
    const double period = 1.0 / std::max(rateHz, 1);
    if (t + earlyTolerance * period < nextFrameTime)
        return false;
    // Adding the period to the old due time keeps a steady grid despite jitter. If that lies over
    // a quarter period behind t, the grid restarts: at 60 Hz, due 1.000 and t 1.030 give 1.0467,
    // not 1.0167.
    nextFrameTime = nextFrameTime + period < t - 0.25 * period ? t + period : nextFrameTime + period;
    framePaintPending = true;
    return true;
}

bool HomeFramePacer::surelyNotDue(double t, int lowestRateHz) const noexcept
{
    if (waitsAfterPaint(t))
        return true;
    if (resynchronises(t))
        return false;
    // The lowest rate has the longest period and so the widest tolerance; a tick too early for it
    // is too early for higher rates.
    return t + earlyTolerance / std::max(lowestRateHz, 1) < nextFrameTime;
}

void HomeFramePacer::framePainted(double start, double end) noexcept
{
    if (!framePaintPending)
        return;
    framePaintPending = false;
    paintEnd = end;
    paintSeconds = end > start ? end - start : 0.0;
}

double scopeRate(double sampleRate) noexcept
{
    const double rate = std::max(std::isfinite(sampleRate) ? sampleRate : 0.0, scopeBaseRate);
    // Divides by a whole factor, so the result stays from 12000 to below 24000: 48000 gives 12000,
    // 44100 gives 14700.
    return rate / std::max(std::floor(rate / scopeBaseRate), 1.0);
}

ColourOrganTargets analyseScope(const std::array<float, VisualTelemetry::scopeSize>& scope, double sampleRate) noexcept
{
    constexpr int n = VisualTelemetry::scopeSize;
    float mean = 0.0f;
    for (const float s : scope)
        mean += s;
    // Without removing the mean, a constant offset would fill the low band and hide sign changes.
    mean /= static_cast<float>(n);

    const auto r = static_cast<float>(scopeRate(sampleRate));
    const float a = std::exp(-twoPi * lowSplitHz / r);
    const float b = std::exp(-twoPi * highSplitHz / r);
    float previous = scope[0] - mean;
    float p = (1.0f - a) * previous, q = (1.0f - b) * previous;
    float squares = previous * previous, differences = 0.0f;
    float low = 0.0f, mid = 0.0f, high = 0.0f;
    int signChanges = 0;
    for (int i = 1; i < n; ++i)
    {
        const float x = scope[static_cast<std::size_t>(i)] - mean;
        p += (1.0f - a) * (x - p);
        q += (1.0f - b) * (x - q);
        signChanges += (x > 0.0f) != (previous > 0.0f) ? 1 : 0;
        squares += x * x;
        differences += (x - previous) * (x - previous);
        if (i >= bandStart)
        {
            // The two low-passes split x into p, q - p and x - q, which add up to x again.
            low += p * p;
            mid += (q - p) * (q - p);
            high += (x - q) * (x - q);
        }
        previous = x;
    }

    ColourOrganTargets out;
    out.bands = { bandLevel(low), bandLevel(mid), bandLevel(high) };
    // Ten sign changes alone give 0.45. The tiny addend keeps silence at 0 instead of 0/0.
    out.texture[0] = std::min(0.045f * static_cast<float>(signChanges)
                                  + 0.45f * std::sqrt(differences / (squares + 1.0e-12f)),
                              1.0f);
    out.texture[1] = std::min(std::sqrt((0.25f * mid + high) / (low + mid + high + 1.0e-12f)), 1.0f);
    return out;
}

bool telemetryAudible(const VisualTelemetry& t) noexcept
{
    return t.activeVoiceCount >= 1 || t.outputPeak > 1.0e-4f;
}

bool scopeSilent(const VisualTelemetry& t) noexcept
{
    return std::all_of(t.scope.begin(), t.scope.end(), [](float s) { return std::abs(s) <= 1.0e-6f; });
}

void advanceAnimation(HomeAnimation& a, const AnimationInputs& in) noexcept
{
    const bool visuals = in.quality >= 1;
    const float dt = in.dt;
    const VisualTelemetry* t = in.live ? in.telemetry : nullptr;

    if (visuals)
        a.visualClock += 0.32 * dt;

    // Energy: velocity times the first envelope's level.
    const float energyTarget = t != nullptr ? std::clamp(t->velocity * t->envelopes[0].level, 0.0f, 1.0f) : 0.0f;
    a.outputEnergy = visuals && std::isfinite(energyTarget) ? follow(a.outputEnergy, energyTarget, 24.0f, 9.0f, dt) : 0.0f;

    ColourOrganTargets targets;
    if (visuals && t != nullptr && t->outputPeak > 1.0e-5f)
        targets = analyseScope(t->scope, in.sampleRate);
    for (std::size_t band = 0; band < 3; ++band)
    {
        const float level = follow(a.organLevels[band], targets.bands[band], 24.0f, 7.0f, dt);
        // Snapping to 0 ends the endless exponential tail; a NaN level also fails the comparison
        // and becomes 0.
        a.organLevels[band] = visuals && level >= 0.001f ? level : 0.0f;
    }

    if (visuals && in.prismRain)
        a.prismPhase += dt * (0.8 + 0.9 * a.visualDrive);

    const float bandsMax = std::max({ a.organLevels[0], a.organLevels[1], a.organLevels[2] });
    const float instantDrive =
        visuals && t != nullptr ? std::max(std::sqrt(std::max(a.outputEnergy, 0.0f)), bandsMax) : 0.0f;
    if (visuals)
    {
        // Must run before visualDrive is updated, since the pulse measures the jump above the old
        // drive: 0.2 to 0.5 gives 0.9.
        a.visualPulse = std::max(std::clamp(3.0f * (instantDrive - a.visualDrive), 0.0f, 1.0f),
                                 a.visualPulse * std::exp(-5.0f * dt));
        a.visualDrive = follow(a.visualDrive, instantDrive, 16.0f, 3.0f, dt);
    }
    else
    {
        a.visualPulse = 0.0f;
        a.visualDrive = 0.0f;
    }

    // Runs before the early return, so texture still fades out when visuals are off.
    for (std::size_t k = 0; k < 2; ++k)
        a.organTexture[k] += (targets.texture[k] - a.organTexture[k]) * (1.0f - std::exp(-8.0f * dt));

    if (!visuals)
    {
        a.organPeaks = {};
        return;
    }
    if (a.visualDrive > 0.002f)
        a.drivePhase += (0.4 + 2.1 * a.visualDrive) * dt;
    for (std::size_t band = 0; band < 3; ++band)
        a.organPeaks[band] = std::max(a.organPeaks[band] - 0.35f * dt, a.organLevels[band]);
    // Several frames may see the same telemetry; storing it once per sequence keeps repeats out of
    // the history. Afterwards the index points at the oldest slot.
    if (t != nullptr && t->sequence != a.historySequence)
    {
        a.historySequence = t->sequence;
        const auto slot = static_cast<std::size_t>(a.scopeHistoryIndex);
        a.scopeHistory[slot] = t->scope;
        a.scopeHistoryPeaks[slot] = t->outputPeak;
        a.scopeHistoryIndex = (a.scopeHistoryIndex + 1) % HomeAnimation::historyFrames;
    }
}
} // namespace tembra::ui::home
