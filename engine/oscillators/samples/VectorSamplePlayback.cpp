/*
 * Turns a stereo sample into one output value per call, either through a single moving read head
 * or through a cloud of overlapping grains. Both process functions turn away unusable data first,
 * convert the played frequency to a step in source frames, make linear reads and then advance. A
 * position that has run past a loop or the end is dealt with by the next call. Half the channel
 * sum is returned and half the difference stays in side_ until the next call overwrites it.
 */
#include "engine/oscillators/samples/VectorSamplePlayback.h"

#include "engine/oscillators/samples/SampleMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
using sampleMath::wrapNonNegative;
using sampleMath::finiteOr;
namespace
{
// Linear read of one channel; 0 outside [0, n).
float readAt(const std::vector<float>& s, double q) noexcept
{
    const auto n = static_cast<double>(s.size());
    // The negated test also rejects NaN, and an empty channel fails it too, so size() - 1 below
    // cannot wrap.
    if (!(q >= 0.0 && q < n))
        return 0.0f;
    const auto i = static_cast<std::size_t>(q);
    // Between the last frame and n both indices name the last frame, so its value is held.
    const std::size_t j = std::min(i + 1, s.size() - 1);
    const float f = static_cast<float>(q - static_cast<double>(i));
    return s[i] + f * (s[j] - s[i]);
}
} // namespace

float VectorSamplePlayback::process(const SamplePlaybackData& data, const VectorSampleParameters& p,
                                    double frequencyHz, double sampleRate, float startPosition,
                                    double phaseOffsetCycles) noexcept
{
    side_ = 0.0f;
    const int n = data.frameCount();
    if (n < 2 || static_cast<int>(data.right.size()) != n || !std::isfinite(frequencyHz) || !(sampleRate > 0.0)
        || !std::isfinite(sampleRate) || !(data.rootFrequency > 0.0))
        return 0.0f;
    // Source frames per output sample: 440 Hz on a 220 Hz root, with a 44100 Hz sample at 48000 Hz
    // output, gives 1.8375. A negative frequency counts as 0 and holds the head still.
    const double step = std::max(frequencyHz, 0.0) * data.sampleRate / (sampleRate * data.rootFrequency);
    const double last = n - 1.0;
    const double s = std::clamp(finiteOr(p.loopStart, 0.0), 0.0, 1.0);
    const double e = std::max(std::clamp(finiteOr(p.loopEnd, 1.0), 0.0, 1.0), s);
    const double lo = s * last, hi = e * last, len = hi - lo;
    // Swapped loop points give len 0 and play straight through. The minimum of one frame also
    // keeps the fmod divisors below nonzero.
    const bool looping = len >= 1.0 && p.loopMode >= 1;

    // reset() leaves -1 to mark a pending start, so the start settings are taken at the first
    // valid call. With randomStart 0.5, start 0.25 and a draw of 0.5 the head begins halfway.
    if (position_ < 0.0)
    {
        const double r = static_cast<double>(next() >> 8) / 16777216.0;
        const double rs = std::clamp(finiteOr(p.randomStart, 0.0), 0.0, 1.0);
        const double sp = std::clamp(finiteOr(startPosition, 0.0), 0.0, 1.0);
        position_ = last * std::clamp(rs * r + sp, 0.0, 1.0);
    }
    if (ended_)
        return 0.0f;
    if (looping)
    {
        if (position_ >= hi)
        {
            // Ping-pong folds over twice the length: with lo 100, len 50 and position 160, a is 60
            // and the head turns back at 140. The forward loop would continue at 110.
            if (p.loopMode == 2)
            {
                const double a = wrapNonNegative(position_ - lo, 2.0 * len);
                direction_ = a <= len ? 1 : -1;
                position_ = lo + (a <= len ? a : 2.0 * len - a);
            }
            else
                position_ = lo + std::fmod(position_ - hi, len);
        }
        // Only a returning head is reflected, so a start below lo plays forward into the loop.
        // With lo 100, a head at 90 turns forward at 110.
        if (direction_ < 0 && position_ < lo)
        {
            const double b = std::fmod(lo - position_, 2.0 * len);
            direction_ = b <= len ? 1 : -1;
            position_ = lo + (b <= len ? b : 2.0 * len - b);
        }
    }
    if (!(position_ < n) || position_ < 0.0)
    {
        // The end is latched: silence lasts until reset(), even if a loop is switched on later.
        ended_ = true;
        return 0.0f;
    }
    double q = position_;
    if (std::isfinite(phaseOffsetCycles) && phaseOffsetCycles != 0.0)
    {
        // The offset moves this read but not position_. One cycle is sampleRate / rootFrequency
        // source frames, so a quarter cycle of a 441 Hz root at 44100 Hz is 25 frames.
        q = position_ + phaseOffsetCycles * data.sampleRate / std::max(data.rootFrequency, 1.0e-6);
        if (looping && lo <= position_)
        {
            // fmod keeps the sign of its argument, so a read before lo needs one len added to land
            // inside the loop.
            q = lo + std::fmod(q - lo, len);
            if (q < lo)
                q += len;
        }
    }
    float left = readAt(data.left, q), right = readAt(data.right, q);
    if (looping && p.loopMode == 1)
    {
        const double fade = std::clamp(finiteOr(p.loopFade, 0.0), 0.0, 1.0) * 0.5 * len;
        if (fade > 0.0 && position_ >= hi - fade && position_ != hi - fade)
        {
            const double d = position_ - (hi - fade);
            const float w = static_cast<float>(d / fade);
            const float l2 = data.read(0, lo + d, 0), r2 = data.read(1, lo + d, 0);
            left += w * (l2 - left);
            right += w * (r2 - right);
        }
    }
    position_ += direction_ * step;
    side_ = (left - right) * 0.5f;
    return (left + right) * 0.5f;
}

int VectorGrainPlayback::soundingGrains() const noexcept
{
    int count = 0;
    for (const Grain& g : grains_)
        count += g.remaining >= 1 ? 1 : 0;
    return count;
}

float VectorGrainPlayback::process(const SamplePlaybackData& data, const VectorGrainParameters& g,
                                   const VectorSampleParameters& p, double frequencyHz, double sampleRate,
                                   float startPosition, double phaseOffsetCycles) noexcept
{
    side_ = 0.0f;
    const int n = data.frameCount();
    if (n < 2 || static_cast<int>(data.right.size()) != n || !std::isfinite(sampleRate) || !(sampleRate > 0.0)
        || !std::isfinite(frequencyHz) || !(data.rootFrequency > 0.0))
        return 0.0f;
    const double last = n - 1.0;
    const double step = std::max(frequencyHz, 0.0) * data.sampleRate / (sampleRate * data.rootFrequency);
    const double t = std::clamp(finiteOr(g.lengthSeconds, 0.125), 0.001, 32.0);
    const double d = std::clamp(finiteOr(g.density, 4.0), 0.001, 2000.0);
    // Outside per-second mode the density is an overlap count: 4 grains of 0.125 s need 32 starts
    // per second.
    const double perSecond = g.grainsPerSecondMode ? d : d / t;
    const double u0 = std::clamp(finiteOr(startPosition, 0.0), 0.0, 1.0);
    const double v = p.freeze ? 0.0 : std::clamp(finiteOr(p.scanRate, 0.0), -4.0, 4.0);
    const double w = g.keyTrackScan ? step : data.sampleRate / sampleRate;

    if (!started_)
    {
        scanPosition_ = last * u0;
        started_ = true;
        // Priming fills the cloud as if it had already been running. Slot 0 stays idle for the
        // grain that the zero clock starts below. At 48000 Hz, density 4 and 0.125 s leave 4500,
        // 3000 and 1500 of 6000 samples to play.
        if (g.prime && !g.grainsPerSecondMode && std::floor(d) >= 2.0)
        {
            const int count = static_cast<int>(std::min(std::floor(d), 64.0));
            const auto length = static_cast<std::int32_t>(std::max(std::floor(std::min(sampleRate * t, 2.0e9)), 1.0));
            for (int k = 1; k < count; ++k)
            {
                Grain& grain = grains_[static_cast<std::size_t>(k)];
                const auto o = static_cast<std::int32_t>(
                    std::min(std::floor(sampleRate * k / perSecond), static_cast<double>(length - 1)));
                grain.remaining = length - o;
                grain.length = length;
                // A grain born o samples ago began v * w * o frames back along the scan and has
                // since read step * o frames.
                grain.position = scanPosition_ + (step - v * w) * o;
                grain.rate = 1.0;
                grain.pan = 0.0f;
            }
        }
    }

    double base = scanPosition_;
    const double loLoop = std::clamp(finiteOr(p.loopStart, 0.0), 0.0, 1.0) * last;
    const double hiLoop = std::clamp(finiteOr(p.loopEnd, 1.0), 0.0, 1.0) * last;
    const double loopLength = hiLoop - loLoop;
    const bool looped = p.loopMode > 0 && loopLength > 1.0;
    // Only the local base is folded; scanPosition_ runs on unwrapped. The test follows the scan
    // direction, so a start outside the loop can first travel into it.
    if (looped && ((p.scanRate >= 0.0f && hiLoop <= base) || (p.scanRate < 0.0f && base < loLoop)))
    {
        const double period = p.loopMode == 2 ? 2.0 * loopLength : loopLength;
        const double m = wrapNonNegative(base - loLoop, period);
        base = loLoop + (m <= loopLength ? m : period - m);
    }

    // The clock counts output samples to the next start. Adding the interval keeps its fraction,
    // and the min holds it to one sample or more. With all slots busy, that start is dropped.
    if (grainClock_ <= 0.0)
    {
        for (Grain& grain : grains_)
        {
            if (grain.remaining >= 1)
                continue;
            const double x = std::clamp(static_cast<double>(data.grainLengthRandom), 0.0, 0.999);
            // All five draws are made for each new grain even where an amount is zero, so changing
            // one amount does not shift the random sequence of the others.
            const double u1 = drawSigned();
            grain.length = grain.remaining =
                static_cast<std::int32_t>(std::max(std::floor(std::min(sampleRate * t * (1.0 + x * u1), 2.0e9)), 1.0));
            const double u2 = drawSigned();
            grain.position = std::clamp(base + last * u2 * data.grainOffsetRandom, 0.0, last);
            const double u3 = drawSigned();
            grain.pan = static_cast<float>(std::clamp(static_cast<double>(data.grainPanRandom), 0.0, 1.0) * u3);
            const double u4 = drawSigned();
            const double range = std::clamp(finiteOr(g.pitchRandom, 0.0), 0.0, 48.0);
            grain.rate = std::exp2(u4 * range / 12.0);
            const double u5 = drawSigned();
            if ((u5 + 1.0) / 2.0 < data.grainReverseChance)
                grain.rate = -grain.rate;
            break;
        }
        grainClock_ += sampleRate / std::min(perSecond, sampleRate);
    }
    grainClock_ -= 1.0;

    if (!p.freeze)
    {
        scanPosition_ += w * v;
        // Without a loop the scan parks at either end of the sample.
        if (p.loopMode <= 0)
            scanPosition_ = std::clamp(scanPosition_, 0.0, last);
    }
    else
        scanPosition_ = last * u0;

    const double offset = std::isfinite(phaseOffsetCycles) ? phaseOffsetCycles * data.sampleRate / data.rootFrequency
                                                           : 0.0;
    const double apex = 0.5 + 0.005 * std::clamp(finiteOr(g.skew, 0.0), -100.0, 100.0);
    double sumL = 0.0, sumR = 0.0;
    for (Grain& grain : grains_)
    {
        if (grain.remaining < 1)
            continue;
        const double q = std::clamp(1.0 - static_cast<double>(grain.remaining) / grain.length, 0.0, 1.0);
        double weight;
        // Skew -100 puts the apex at 0 and 100 puts it at 1. Neither divides by zero, because q is
        // never negative and stays below 1 while a sample remains.
        if (g.window == 1)
            weight = q < apex ? q / apex : (apex < 1.0 ? (1.0 - q) / (1.0 - apex) : 1.0);
        else
            weight = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * q);
        const double at = grain.position + offset;
        sumL += readAt(data.left, at) * weight * (1.0 - std::max(grain.pan, 0.0f));
        sumR += readAt(data.right, at) * weight * (1.0 + std::min(grain.pan, 0.0f));
        grain.position += grain.rate * step;
        --grain.remaining;
    }
    // Both windows average one half, so the sum is divided by half the expected overlap: 4 grains
    // give 2. The floor of 1 keeps sparse clouds from being boosted.
    const double m = std::max(std::min(perSecond * t, 64.0) * 0.5, 1.0);
    const double k = std::clamp(finiteOr(g.outputGain, 1.0), 0.0, 16.0);
    const auto left = static_cast<float>(sumL * k / m), right = static_cast<float>(sumR * k / m);
    side_ = (left - right) * 0.5f;
    return (left + right) * 0.5f;
}
} // namespace tembra
