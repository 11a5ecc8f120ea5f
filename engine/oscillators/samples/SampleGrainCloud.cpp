// Sample mode 2 of SamplePlayback: a cloud of windowed grains read from the
// sample or its grain slots, at the sample's grain rate or on the Zaded
// clock (free-running or synced to the host tempo).
#include "engine/oscillators/samples/SamplePlayback.h"

#include "engine/oscillators/samples/SampleMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
using sampleMath::roundHalfAway;
using sampleMath::wrapNonNegative;
namespace
{
// The allowed interval (mask bit i mod 12) nearest to t, the lower on ties.
double snapToMask(double t, std::uint32_t mask) noexcept
{
    // The clamp keeps the integer cast below in range. The loop tries one octave each side of
    // base, so a mask with at least one bit set yields a candidate. With only bit 0 set and t = 6,
    // both 0 and 12 lie 6 away; upward search with a strict comparison keeps 0.
    const double base = std::floor(std::clamp(t, -2400.0, 2400.0));
    // When nothing beats this starting distance, as with an empty mask, t comes back unchanged.
    double best = 100.0, winner = t;
    for (int d = -12; d <= 12; ++d)
    {
        const double i = base + d;
        // The second modulo brings negative intervals into 0 to 11: -1 becomes 11.
        const int pc = ((static_cast<int>(i) % 12) + 12) % 12;
        if ((mask >> pc & 1u) == 0u)
            continue;
        const double distance = std::abs(t - i);
        if (distance < best)
        {
            best = distance;
            winner = i;
        }
    }
    return winner;
}
} // namespace

double SamplePlayback::grainRate(const SamplePlaybackData& data) noexcept
{
    // A negative density control means the sample's own rate applies; zero or above selects the
    // Zaded clock.
    if (densityControl_ < 0.0f)
        return data.grainsPerSecond;
    if (data.zadedClockMode < 1)
        return freeGrainRate_;
    // The cached rate is checked against steps and mode only. The density control and tempo also
    // feed it, so a change to either takes effect only once syncedValid_ is cleared.
    if (!syncedValid_ || syncedSteps_ != data.zadedSyncSteps || syncedMode_ != data.zadedClockMode)
    {
        // Density 50 with 5 steps gives k = 2. At 120 BPM the base is 120 / 480 = 0.25 grains per
        // second, so mode 1 yields 1 grain per second and mode 2 yields 1.5.
        const double k = roundHalfAway(densityControl_ * 0.01 * (data.zadedSyncSteps - 1));
        const double m = data.zadedClockMode == 2 ? 1.5 : (data.zadedClockMode == 3 ? 2.0 / 3.0 : 1.0);
        syncedRate_ = tempoBpm_ / 480.0 * std::exp2(k) * m;
        syncedSteps_ = data.zadedSyncSteps;
        syncedMode_ = data.zadedClockMode;
        syncedValid_ = true;
    }
    return syncedRate_;
}

void SamplePlayback::startGrain(const SamplePlaybackData& data, double frequencyHz, double fs, double step,
                                double start, float startPosition, double period, double rate, float pitchRange,
                                int note, int pool) noexcept
{
    // A record is free when its remaining count is zero or less. The search ends before any random
    // draw or slot advance, so a skipped grain leaves both sequences untouched.
    Grain* g = nullptr;
    for (int i = 0; i < pool && g == nullptr; ++i)
        if (grains_[static_cast<std::size_t>(i)].remaining <= 0)
            g = &grains_[static_cast<std::size_t>(i)];
    if (g == nullptr)
        return; // no free record: the grain is skipped
    const bool zaded = densityControl_ >= 0.0f;
    const int n = data.frameCount();
    const float u0 = std::isfinite(startPosition) ? std::clamp(startPosition, 0.0f, 1.0f) : 0.0f;

    // Slot and relative start.
    const GrainSlot* slot = nullptr;
    // c is the span in frames the grain may start in, and k the start relative to that span's
    // first frame. Without slots these are the whole sample and the caller's start.
    double c = n, k = start;
    if (data.grainSlotCount > 0)
    {
        // Slots are used in turn, one per started grain, and no more than six take part.
        const auto count = static_cast<std::uint32_t>(std::min(data.grainSlotCount, 6));
        slot = &data.grainSlots[slotCounter_ % count];
        ++slotCounter_;
        c = slot->end - slot->first;
        k = u0 * (c - 1.0);
    }
    // Scan.
    if (data.grainScanMode != 0)
    {
        // If the scan end lies before the scan start, lo equals e and len is 0, so the clamp
        // branch below handles it and no modulo by zero occurs.
        const double s = data.grainScanStart * (c - 1.0), e = data.grainScanEnd * (c - 1.0);
        const double lo = std::min(s, e), len = e - lo;
        k += scanOffset_;
        // Until the position passes the boundary it is travelling towards, it is only clamped to
        // the span, so a start outside the scan range can run into it. Looping begins after that.
        if (data.grainScanMode == 3 || len < 1.0)
            k = std::clamp(k, 0.0, std::max(e, 0.0));
        else if ((data.grainScanRate >= 0.0f && k <= e) || (data.grainScanRate < 0.0f && k >= lo))
            k = std::clamp(k, 0.0, c - 1.0);
        else
        {
            // Mode 2 folds back and forth, other modes jump back. With lo = 100, len = 50 and k =
            // 170, mode 2 has p = 100 and w = 70, giving 130; a plain loop gives 120.
            const double p = data.grainScanMode == 2 ? 2.0 * len : len;
            const double w = wrapNonNegative(k - lo, p);
            k = lo + (w > len ? p - w : w);
        }
    }
    // Random offset.
    if (data.grainOffsetRandom > 0.0f)
    {
        const double u = drawSigned();
        // Direction 0 scatters both ways; otherwise the draw is mapped to one side, so u = -0.5
        // becomes 0.25 forwards or -0.25 backwards.
        const double r = data.grainOffsetDirection == 0 ? u : (data.grainOffsetDirection > 0 ? (u + 1.0) / 2.0
                                                                                               : -(u + 1.0) / 2.0);
        k = std::clamp(k + data.grainOffsetRandom * r * (c - 1.0), 0.0, c - 1.0);
    }
    // Phase lock.
    if (period > 1.0)
    {
        // Shifts k by at most half a period so that it sits a whole number of periods from the
        // running phase. With period 100, phase point 30 and k = 270, the result is 230. A result
        // outside the sample is discarded.
        const double locked = k + std::remainder(start + phaseLockPhase_ - k, period);
        if (locked >= 0.0 && locked < n)
            k = locked;
    }
    // Length.
    const double v = 1.0 + data.grainLengthRandom * static_cast<double>(drawSigned());
    // A positive ratio sets the length in grain intervals: ratio 2 at 10 grains per second lasts
    // 0.2 s, so about two grains overlap. The 120 s cap also catches a rate of zero.
    const double ratio = overrides.grainRatio > 0.0f ? overrides.grainRatio : (zaded ? data.zadedGrainRatio : 0.0f);
    double seconds = ratio > 0.0 ? std::min(ratio / rate, 120.0) : data.grainLengthMs / 1000.0;
    seconds *= v;
    if (data.zadedWindow == 3)
        seconds = std::min(seconds, 2.0);
    // The cap keeps the cast within 32 bits, NaN and negative lengths fall to 0, and the minimum
    // of 1 protects the later divisions by length.
    const double samples = std::min(fs * seconds, 2.0e9);
    g->length = std::max(static_cast<std::int32_t>(samples > 0.0 ? samples : 0.0), 1);
    // Shape.
    const float y = overrides.envelope >= 0.0f ? overrides.envelope : (zaded ? data.zadedDecayShape : -1.0f);
    g->shape = y >= 0.0f ? y : data.zadedTukeyShape;
    g->decayEnvelope = y >= 0.0f && data.zadedWindow == 0;
    g->envelopeLevel = 1.0f;
    g->envelopeCoefficient = 1.0f;
    g->decayFloor = g->decayNormaliser = 0.0f;
    // Over the whole grain the level falls to exp(-3), about 0.05, for y = 1, and to exp(-8) for y
    // = 0.
    if (g->decayEnvelope)
        g->envelopeCoefficient = static_cast<float>(std::exp((-5.0 * (1.0 - y) - 3.0) / g->length));
    else if (data.zadedWindow == 3)
    {
        // The floor and normaliser rescale the exponential so that it runs from 1 down to 0. For d
        // near 0 that would divide by almost nothing, so a normaliser of 0 tells the renderer to
        // use a straight fade.
        const double d = 10.0 * std::max(y, 0.0f);
        g->envelopeCoefficient = static_cast<float>(std::exp(-d / g->length));
        g->decayFloor = static_cast<float>(std::exp(-d));
        g->decayNormaliser = d > 1.0e-4 ? static_cast<float>(1.0 / (1.0 - std::exp(-d))) : 0.0f;
    }
    g->remaining = g->length;
    ++grainsStarted_;
    g->step = step;
    // A slotEnd of 0 marks a grain that reads the whole sample; the renderer tests it to choose
    // bounds and gain.
    g->slotFirst = slot != nullptr ? slot->first : 0;
    g->slotEnd = slot != nullptr ? slot->end : 0;
    g->position = k + g->slotFirst;
    g->gain = slot != nullptr ? slot->gain : 1.0f;
    // Pan.
    g->pan = std::clamp(data.grainPanRandom * drawSigned() + (slot != nullptr ? slot->pan : 0.0f), -1.0f, 1.0f);
    // Pitch.
    double q = 0.0;
    if (pitchRange > 0.0f)
    {
        q = pitchRange * static_cast<double>(drawSigned());
        if (overrides.quantizeGrainPitch && (overrides.intervalMask & 0xFFFu) != 0u)
        {
            // The random pitch is snapped relative to the reference note, not to the played pitch.
            // With a = 7, q = 1.2 and a mask allowing 7 and 9, t = 8.2 snaps to 9 and q becomes 2.
            // A non-finite t leaves q unsnapped.
            const double reference = note >= 0 ? 440.0 * std::exp2((note - 69) / 12.0) : data.rootFrequency;
            const double a = roundHalfAway(12.0 * std::log2(frequencyHz / reference));
            const double t = q + a;
            if (std::isfinite(t))
                q = snapToMask(t, overrides.intervalMask & 0xFFFu) - a;
        }
    }
    const float slotRatio = slot != nullptr ? slot->pitchRatio : 1.0f;
    g->pitchRatio = pitchRange > 0.0f ? static_cast<float>(slotRatio * std::exp2(q / 12.0)) : slotRatio;
    // Reverse.
    if (data.grainReverseChance > 0.0f && drawUnit() < data.grainReverseChance)
        g->pitchRatio = -g->pitchRatio;
    // Stereo partner.
    const float w = overrides.startWidth >= 0.0f ? overrides.startWidth : data.zadedStartWidth;
    g->stereoPartner = w > 0.0f && data.grainOffsetRandom > 0.0f;
    if (g->stereoPartner)
    {
        // The right channel gets its own start, and cubing the width keeps small settings subtle:
        // 0.5 gives one eighth of the random offset range.
        const double u = drawSigned();
        g->partnerPosition =
            g->slotFirst
            + std::clamp((g->position - g->slotFirst) + data.grainOffsetRandom * w * w * w * u * (c - 1.0), 0.0,
                         c - 1.0);
    }
}

float SamplePlayback::processGrainCloud(const SamplePlaybackData& data, double frequencyHz, double fs,
                                        float startPosition, std::optional<bool> phaseLockOverride, int note,
                                        float& left, float& right) noexcept
{
    const int n = data.frameCount();
    // Source frames per output frame: 440 Hz on a 220 Hz root at equal sample rates gives 2.
    const double step = frequencyHz * data.sampleRate / (fs * data.rootFrequency);
    const double start =
        static_cast<double>(std::isfinite(startPosition) ? std::clamp(startPosition, 0.0f, 1.0f) : 0.0f) * (n - 1);
    const bool zaded = densityControl_ >= 0.0f;
    const double rate = grainRate(data);
    const float pitchRange = overrides.pitchRandom >= 0.0f ? overrides.pitchRandom : data.grainPitchRandom;
    const bool lock = phaseLockOverride.value_or(data.grainPhaseLock);
    // Locking needs grains that share one period, so slots, random pitch or reversal turn it off
    // by leaving the period at 0.
    const double period = data.grainSlotCount == 0 && lock && pitchRange == 0.0f && data.grainReverseChance == 0.0f
                              ? data.sampleRate / data.rootFrequency
                              : 0.0;
    // Records beyond the chosen pool are neither rendered nor counted down here; they stay frozen
    // until the larger pool is selected again.
    const int pool = data.grainScanMode != 0 || data.grainOffsetRandom > 0.0f || data.grainSlotCount > 0
                             || data.grainReverseChance > 0.0f || pitchRange > 0.0f
                         ? maxGrains
                         : smallGrainPool;

    // Scheduling.
    if (grainClock_ <= 0.0)
    {
        const float j = jitterOverride_ < 0.0f ? data.zadedClockJitter
                                                : (data.zadedJitterSlower ? jitterOverride_ : -jitterOverride_);
        bool dropped = false;
        // The first grain is exempt, so a note does not open with a dropout.
        if (data.zadedWindow == 3 && zaded && j > 0.0f && firstGrainDone_ != 0)
            dropped = drawUnit() < 0.95 * std::pow(static_cast<double>(j), 1.5);
        if (zaded)
            firstGrainDone_ = 1;
        if (!dropped)
            startGrain(data, frequencyHz, fs, step, start, startPosition, period, rate, pitchRange, note, pool);
        // The Zaded clock counts in intervals and the other in output samples. Adding to the clock
        // rather than setting it carries the fractional overshoot forward. Negative jitter
        // shortens the interval: j = -0.5 with a draw of 1 gives 0.5.
        if (zaded)
            grainClock_ += (j == 0.0f || dropped) ? 1.0 : std::exp2(2.0 * j * drawUnit());
        else
            grainClock_ += fs / data.grainsPerSecond;
    }
    grainClock_ -= zaded ? rate / fs : 1.0;
    if (period > 1.0)
        phaseLockPhase_ = std::fmod(phaseLockPhase_ + step, period);
    if (data.grainScanMode != 0)
        scanOffset_ += data.grainScanRate * (data.grainScanKeyTrack ? step : data.sampleRate / fs);

    // Rendering.
    double l = 0.0, r = 0.0, weights = 0.0;
    const double k = 2000.0 / fs;
    for (int i = 0; i < pool; ++i)
    {
        Grain& g = grains_[static_cast<std::size_t>(i)];
        if (g.remaining < 1)
            continue;
        const double p = 1.0 - static_cast<double>(g.remaining) / g.length;
        double w;
        if (g.decayEnvelope)
        {
            // Ramps of 0.5 ms, 24 frames at 48 kHz, soften both ends of the decay; the first frame
            // has weight 0.
            w = std::min(k * g.remaining, 1.0) * std::min(k * (g.length - g.remaining), 1.0) * g.envelopeLevel;
            g.envelopeLevel *= g.envelopeCoefficient;
        }
        else if (data.zadedWindow == 1)
        {
            // A triangle whose peak moves from 5% to 95% of the grain as the shape goes from 0 to
            // 1, so neither divisor reaches zero.
            const double a = 0.9 * g.shape + 0.05;
            w = std::min((1.0 - p) / (1.0 - a), p / a);
        }
        else if (data.zadedWindow == 2)
        {
            // Shape 0.5 tapers the first and last quarter and holds 1 between. Shape 0 takes the
            // flat branch throughout, which avoids dividing by zero.
            const double q = std::min(p, 1.0 - p), half = g.shape / 2.0;
            w = q >= half ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * q / half);
        }
        else if (data.zadedWindow == 3)
        {
            w = g.decayNormaliser != 0.0f ? std::max(g.decayNormaliser * (g.envelopeLevel - g.decayFloor), 0.0f)
                                          : 1.0 - p;
            g.envelopeLevel *= g.envelopeCoefficient;
        }
        else
            w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * p);

        float a, b;
        if (g.slotEnd < 1)
        {
            a = data.read(0, g.position, 0);
            b = data.read(1, g.stereoPartner ? g.partnerPosition : g.position, 0);
        }
        else
        {
            const int usable = std::min(n, g.slotEnd);
            a = data.read(0, g.position, usable);
            b = data.read(1, g.stereoPartner ? g.partnerPosition : g.position, usable);
            w *= g.gain;
        }
        // Panning only lowers the opposite side: 0.5 halves the left and leaves the right at full
        // level.
        l += w * (1.0 - std::max(g.pan, 0.0f)) * a;
        r += w * (1.0 + std::min(g.pan, 0.0f)) * b;

        // Window 3 keeps the step captured at the grain's start; the other windows follow the
        // current frequency.
        const double advance = (data.zadedWindow == 3 ? g.step : step) * g.pitchRatio;
        const auto wrap = [&](double x) {
            if (g.slotEnd >= 1)
            {
                if (x < g.slotFirst || x >= g.slotEnd)
                    x = g.slotFirst + wrapNonNegative(x - g.slotFirst, std::max(g.slotEnd - g.slotFirst, 1));
                return x;
            }
            if (x >= n || x < 0.0)
                x = wrapNonNegative(x, n);
            return x;
        };
        g.position = std::isfinite(advance) ? wrap(g.position + advance) : g.position;
        if (g.stereoPartner && std::isfinite(advance))
            g.partnerPosition = wrap(g.partnerPosition + advance);
        --g.remaining;
        weights += w;
    }

    float outL = static_cast<float>(l), outR = static_cast<float>(r);
    if (!overrides.applyZadedLevel)
    {
        // Dividing only when the weights sum above 1 evens out overlaps, 1.6 for two grains at
        // 0.8, while a lone grain keeps its fades.
        const float d = static_cast<float>(std::max(weights, 1.0));
        outL /= d;
        outR /= d;
    }
    if (sampleLevelControl_ >= 0.0f || engineLevelControl_ >= 0.0f)
    {
        outL *= zadedGain_ * data.zadedSlotGain;
        outR *= zadedGain_ * data.zadedSlotGain;
    }
    if (overrides.applyNormalisation)
    {
        outL *= data.normalisationGain;
        outR *= data.normalisationGain;
    }

    // Auxiliary oscillator.
    if (data.zadedAuxFrequency > 0.0f || data.zadedAuxRatio > 0.0f)
    {
        const double inc = (data.zadedAuxFrequency > 0.0f ? data.zadedAuxFrequency : frequencyHz * data.zadedAuxRatio)
                           / fs;
        if (auxAmplitude_ > 0.0f && inc < 0.5)
        {
            const double phi = auxPhase_;
            double wave;
            if (data.zadedAuxWave == 2)
            {
                // Smooths the sawtooth's jump over one increment on each side. At phi = 0, t is -1
                // and the correction -1, so the wave is 0, midway through the jump.
                double blep = 0.0;
                if (phi < inc)
                {
                    const double t = phi / inc - 1.0;
                    blep = -(t * t);
                }
                else if (phi > 1.0 - inc)
                {
                    const double t = (phi - 1.0) / inc + 1.0;
                    blep = t * t;
                }
                wave = 2.0 * phi - 1.0 - blep;
            }
            else if (data.zadedAuxWave == 1)
                wave = 1.0 - 4.0 * std::abs(phi - 0.5);
            else
                wave = std::sin(2.0 * std::numbers::pi * phi);
            outL += static_cast<float>(auxAmplitude_ * wave);
            outR += static_cast<float>(auxAmplitude_ * wave);
        }
        // The phase runs on even while the oscillator is silent; a non-finite increment is skipped
        // so it cannot corrupt the stored phase.
        if (std::isfinite(inc))
            auxPhase_ = auxPhase_ + inc - std::floor(auxPhase_ + inc);
    }
    left = outL;
    right = outR;
    return 0.5f * (outL + outR);
}
} // namespace tembra
