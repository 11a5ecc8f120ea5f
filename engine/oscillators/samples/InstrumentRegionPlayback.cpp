// Sample mode 4 of SamplePlayback: a zoned instrument. At a note start up to
// eight regions matching key and velocity (and the voice's round-robin and
// choke choice) become region voices with their own gain, step, loop,
// envelope, release and release tail; their running state can be published
// as instrument grains for the voice's grain cloud.
#include "engine/oscillators/samples/SamplePlayback.h"

#include "engine/oscillators/samples/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using sampleMath::roundHalfAway;
using sampleMath::wrapNonNegative;
namespace
{
// Plays a zoned instrument one output sample at a time. processRegion drives it: when no selection
// exists or a restart is flagged it calls selectRegions, then for each region voice it applies
// choke, release and envelope, reads the recording, advances the position and adds to the sum. The
// voices keep their state in voices_ between calls, on clocks that processRegion advances last. On
// request it also copies their state into exports_, which readInstrumentGrain later reads at any
// time offset without moving a voice. playingRegion relies on the level processRegion left in each
// voice.
constexpr double minus80dB = 9.210340371976184; // ln(10^4)
// Equals ln(10^(72/20)). selectRegions spreads this fall over the release time as a per-sample
// factor.
constexpr double minus72dB = 8.28930633478;

// An empty or reversed loop range marks a one-shot.
bool loops(const SampleRegion& r) noexcept
{
    return r.loopEnd > r.loopStart;
}

// A group with no recorded entry reads as position 1, so the region at the first place of its
// round plays.
int recordedPosition(const SampleSequenceSelection& s, int group) noexcept
{
    for (int i = 0; i < s.sequenceCount && i < SampleSequenceSelection::maxEntries; ++i)
        if (s.sequenceGroups[static_cast<std::size_t>(i)] == group)
            return s.sequencePositions[static_cast<std::size_t>(i)];
    return 1;
}

// Looks up the choke count recorded for a group, with 0 when there is no entry. selectRegions
// stores it in the voice, and processRegion later compares it with the live count.
std::uint64_t recordedStamp(const SampleSequenceSelection& s, int group) noexcept
{
    for (int i = 0; i < s.offByCount && i < SampleSequenceSelection::maxEntries; ++i)
        if (s.offByGroups[static_cast<std::size_t>(i)] == group)
            return s.offByCounts[static_cast<std::size_t>(i)];
    return 0;
}

// Linear read of both channels inside [first, end).
void readPlain(const SamplePlaybackData& data, const SampleRegion& r, double position, float& left,
               float& right) noexcept
{
    // The position must already lie in the region, because the cast truncates and nothing is
    // checked here. The neighbour is capped at end - 1, so the last sample is held instead of
    // reading beyond the region.
    const int i = static_cast<int>(position);
    const int j = std::min(i + 1, r.end - 1);
    const float f = static_cast<float>(position - i);
    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
    left = data.left[a] + f * (data.left[b] - data.left[a]);
    right = data.right[a] + f * (data.right[b] - data.right[a]);
}

// A read position clamped into the region before any read.
double insideRegion(const SampleRegion& r, double p) noexcept
{
    // Written as a negation so that a NaN position also lands on the first frame.
    if (!(p >= r.first))
        return r.first;
    return std::min(p, static_cast<double>(r.end - 1));
}
} // namespace

void SamplePlayback::readRegionStereo(const SamplePlaybackData& data, const SampleRegion& r, double position,
                                      bool inLoop, float& left, float& right) noexcept
{
    position = insideRegion(r, position);
    readPlain(data, r, position, left, right);
    const double x = r.crossfade;
    if (x > 0.0 && !r.pingPong)
    {
        // Does not depend on inLoop, so the first approach to the loop end is blended as well. For
        // a loop of 1000 to 5000 with a crossfade of 400, position 4700 gives d = 100 and mixes in
        // 25 percent of position 1100. At the end the mix has fully become position 1400, where
        // processRegion resumes.
        if (position >= r.loopEnd - x)
        {
            const double d = position - (r.loopEnd - x);
            const float g = static_cast<float>(std::clamp(d / x, 0.0, 1.0));
            float l2, r2;
            readPlain(data, r, insideRegion(r, r.loopStart + d), l2, r2);
            left += g * (l2 - left);
            right += g * (r2 - right);
        }
    }
    else if (inLoop && r.seamSmoothingSamples > 0.0f)
    {
        // Adds the stored seam offset in full at the loop start and lets it fade out linearly;
        // with 64 smoothing samples, 16 samples in leaves 0.75 of it. It needs inLoop because the
        // first pass reaches the loop start without a jump.
        const double d = position - r.loopStart;
        if (d >= 0.0 && d < r.seamSmoothingSamples)
        {
            const float fade = static_cast<float>(1.0 - d / r.seamSmoothingSamples);
            left += r.seamOffsetLeft * fade;
            right += r.seamOffsetRight * fade;
        }
    }
}

// Rebuilds the voice list for the current key and velocity. Regions are taken in list order until
// maxRegionVoices is reached, so later matches are dropped. A region that was already sounding can
// keep its running voice.
void SamplePlayback::selectRegions(const SamplePlaybackData& data, double frequencyHz, double sampleRate,
                                   float startPosition, float velocity, int note, bool startFromPosition) noexcept
{
    previousFrequency_ = frequencyHz;
    previousSampleRate_ = sampleRate;
    const int previousCount = std::max(voiceCount_, 0);
    // The copy is needed because voices_ is refilled from index 0 while the old voices are still
    // being searched.
    previousVoices_ = voices_;
    restartFlag_ = false;
    voiceCount_ = 0;

    int key;
    if (data.selectRegionByMidiNote && note >= 0 && !data.pitchedRegionSelection)
        key = std::min(note, 127);
    else
    {
        // The floor of 1 Hz keeps the logarithm defined for zero, negative or non-finite
        // frequencies. 440 Hz maps to key 69.
        const double hz = std::isfinite(frequencyHz) ? std::max(frequencyHz, 1.0) : 1.0;
        key = static_cast<int>(std::clamp(roundHalfAway(12.0 * std::log2(hz / 440.0) + 69.0), 0.0, 127.0));
    }
    const double v = std::isfinite(velocity) ? velocity : 0.0;
    // Velocity never falls below 1. An input of 0.5 gives 63.5, which rounds away from zero to 64.
    const int vel = static_cast<int>(std::clamp(roundHalfAway(v * 127.0), 1.0, 127.0));
    const double u = std::isfinite(startPosition) ? std::clamp(startPosition, 0.0f, 1.0f) : 0.0;

    for (std::size_t index = 0; index < data.regions.size() && voiceCount_ < maxRegionVoices; ++index)
    {
        const SampleRegion& r = data.regions[index];
        if (key < r.lowKey || key > r.highKey || vel < r.lowVelocity || vel > r.highVelocity)
            continue;
        // Regions with a sequence length below 2 take no part in the round and play whenever key
        // and velocity match.
        if (data.hasSequences && r.sequenceLength >= 2 && r.sequencePosition != recordedPosition(selection_, r.sequenceGroup))
            continue;
        // Without a curve, a velocityTrack of 1 squares the velocity: 64 gives (64/127)^2, about
        // 0.25. A track of 0 gives 1 at any velocity.
        const double velocityGain = r.hasVelocityCurve ? r.velocityCurve[static_cast<std::size_t>(vel)]
                                                       : std::pow(vel / 127.0, 2.0 * r.velocityTrack);
        const double db = r.gainDb + r.keyTrackDb * (key - r.root);
        // The floor meets the curve without a step, as -60 dB is exactly 0.001. The top is held at
        // 24 dB.
        const double levelGain = db < -60.0 ? 0.001 : std::pow(10.0, std::min(db, 24.0) / 20.0);
        const float gain = static_cast<float>(levelGain * velocityGain);

        // A negative voiceRelease means no region release. With the contour enabled it stays
        // negative, because regionEnvelope then shapes the release.
        float voiceRelease = -1.0f, releaseCoefficient = 1.0f;
        if (!contour.enabled)
        {
            voiceRelease = r.releaseSeconds;
            if (voiceRelease == 0.0f && data.selectRegionByMidiNote)
                voiceRelease = 0.001f;
            // Multiplying by this once per sample falls 72 dB over the release: 0.5 s at 48000 Hz
            // is 24000 multiplications.
            if (voiceRelease > 0.0f)
                releaseCoefficient = static_cast<float>(std::exp(-minus72dB / (sampleRate * voiceRelease)));
        }
        double startFrame = r.first;
        if (startFromPosition || data.regionStartFromPosition)
        {
            // Leaves at least one sample to play. A one-shot of frames 0 to 1000 with a start of
            // 0.5 begins at 499.5; a looped region starts before its loop end.
            const double span = (loops(r) ? r.loopEnd : r.end) - r.first;
            startFrame = r.first + u * std::max(span - 1.0, 0.0);
        }
        const std::uint64_t stamp = recordedStamp(selection_, r.offBy);

        RegionVoice& voice = voices_[static_cast<std::size_t>(voiceCount_++)];
        bool carried = false;
        for (int p = 0; p < previousCount && !carried; ++p)
        {
            const RegionVoice& old = previousVoices_[static_cast<std::size_t>(p)];
            // A voice is carried over if its region still has material and its choke group has not
            // fired since the voice began. A differing stamp forces a fresh voice, so a choked one
            // cannot continue its fade under the new note.
            if (old.region == static_cast<std::int32_t>(index) && old.position < r.end
                && (r.offBy == 0 || old.chokeStamp == stamp))
            {
                voice = old;
                carried = true;
            }
        }
        if (!carried)
        {
            voice = RegionVoice {};
            voice.region = static_cast<std::int32_t>(index);
            // triggerPosition stays put while position moves; readInstrumentGrain uses it as the
            // lower limit for a voice that has not looped yet.
            voice.position = voice.triggerPosition = startFrame;
            voice.startTime = clockSeconds_;
            voice.chokeStamp = stamp;
            voice.voiceRelease = voiceRelease;
        }
        // Refreshed even for a carried voice, since key and velocity may have changed. Its
        // position, start time and release progress are kept.
        voice.gain = gain;
        voice.releaseCoefficient = releaseCoefficient;
        if (!carried)
            voice.voiceRelease = voiceRelease;
    }
}

// Computes the level directly from the clock rather than from stored state. A negative held time
// means the key is still down. With the contour enabled the release is included and the result may
// reach 2.828427; otherwise processRegion applies the release and the result stays within 0 to 1.
float SamplePlayback::regionEnvelope(const SampleRegion& r, const RegionVoice& v, double held) const noexcept
{
    const double t = clockSeconds_ - v.startTime;
    const double releaseTime = std::max(held, 0.0);
    if (contour.enabled)
    {
        const double a = contour.attackSeconds;
        const double dc = (r.contourFlags & 2) != 0 ? r.decaySeconds : contour.decaySeconds;
        const double sustain = (r.contourFlags & 4) != 0 ? r.sustainLevel : contour.sustainLevel;
        // h is the part of the elapsed time spent in the hold stage; subtracting it below stops
        // the envelope clock at the peak. With an attack of 0.01, a hold of 0.1 and t = 0.06, h is
        // 0.05 and tau stays at 0.01.
        const double h = (r.contourFlags & 1) != 0
                             ? std::min(std::max(std::max(t - releaseTime, 0.0) - a, 0.0),
                                        std::max(static_cast<double>(r.holdSeconds), 0.0))
                             : 0.0;
        // Removing the time since release freezes the envelope at its level on key-up, and the
        // release fall then scales that level.
        const double tau = std::max(t - h - releaseTime, 0.0);
        double level;
        if (a > 0.0 && tau < a)
            level = tau / a;
        else
            level = dc > 0.0 ? std::max(std::exp(-minus80dB * (tau - a) / dc), sustain) : sustain;
        if (held >= 0.0)
        {
            const double rel = contour.releaseSeconds;
            // Cutting to zero at the end is a small step, since the factor has already reached
            // 1/10000. The rel > 0 test also prevents a division by zero.
            level = rel > 0.0 && held < rel ? level * std::exp(-minus80dB * held / rel) : 0.0;
        }
        return static_cast<float>(std::clamp(level, 0.0, 1.0) * 2.828427);
    }
    // Without flags just the attack ramp applies, and the level then stays at 1.
    if (r.contourFlags == 0)
        return r.attackSeconds > 0.0f ? static_cast<float>(std::min(t / r.attackSeconds, 1.0)) : 1.0f;
    const double a = r.attackSeconds;
    const double dc = (r.contourFlags & 2) != 0 ? r.decaySeconds : 0.0;
    const double h = (r.contourFlags & 1) != 0
                         ? std::min(std::max(std::max(t, 0.0) - a, 0.0), std::max(static_cast<double>(r.holdSeconds), 0.0))
                         : 0.0;
    // Release time is not subtracted here, so decay keeps running after key-up while processRegion
    // fades the voice.
    const double tau = std::max(t - h, 0.0);
    const double sustain = (r.contourFlags & 4) != 0 ? r.sustainLevel : 1.0;
    double level;
    if (a > 0.0 && tau < a)
        level = tau / a;
    else
        level = dc > 0.0 ? std::max(std::exp(-minus80dB * (tau - a) / dc), sustain) : sustain;
    return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

// Must run once per output sample, because the release factors, choke timers and clocks all move
// one step per call. It returns the mid signal and leaves the side signal in lastSide_.
float SamplePlayback::processRegion(const SamplePlaybackData& data, double frequencyHz, double sampleRate,
                                    float startPosition, float velocity, int note, double phaseOffsetCycles,
                                    bool startFromPosition, bool exportGrains) noexcept
{
    if (exportGrains)
        exportCount_ = 0;
    // A voice carried over by a selection keeps its step only at an unchanged
    // pitch: a legato note in the same region plays at its own pitch.
    const bool retune = frequencyHz != previousFrequency_ || sampleRate != previousSampleRate_;
    // retune has to be computed before this call, as selectRegions overwrites the previous
    // frequency and rate with the current ones.
    if (voiceCount_ < 0 || restartFlag_)
        selectRegions(data, frequencyHz, sampleRate, startPosition, velocity, note, startFromPosition);
    previousFrequency_ = frequencyHz;
    previousSampleRate_ = sampleRate;

    double sumL = 0.0, sumR = 0.0;
    const int regionCount = static_cast<int>(data.regions.size());
    for (int i = 0; i < voiceCount_; ++i)
    {
        RegionVoice& v = voices_[static_cast<std::size_t>(i)];
        // Cleared before the early exits below, so a voice that has ended or been choked does not
        // look audible to playingRegion.
        v.level = 0.0f;
        if (v.region < 0 || v.region >= regionCount)
            continue;
        const SampleRegion& r = data.regions[static_cast<std::size_t>(v.region)];
        const double held = r.ignoreKeyRelease ? -1.0 : releaseSeconds_;
        // The step is source samples per output sample: 440 Hz from a 220 Hz root recorded at
        // 44100, played at 48000, gives 1.8375. A non-finite result becomes 0, so the voice stands
        // still and the step is tried again on the next sample.
        if (v.step == 0.0 || retune)
        {
            const double s = frequencyHz * r.rate / (sampleRate * r.rootFrequency);
            v.step = std::isfinite(s) ? s : 0.0;
        }
        if (v.position >= r.end)
            continue;
        // The negative tailPosition marks a tail that has not begun, so key-up starts it once.
        if (r.releaseStart > 0 && held >= 0.0 && v.tailPosition < 0.0)
            v.tailPosition = r.releaseStart;
        if (v.tailPosition >= r.end)
            continue;

        double c = 1.0;
        if (r.offBy > 0 && selection_.groupCountersLink != nullptr)
        {
            // The timer starts at the first mismatch and is not restarted by later changes of the
            // count, so a fade in progress runs through.
            if (v.chokeTime < 0.0 && v.chokeStamp != selection_.currentGroupCount(r.offBy))
                v.chokeTime = 0.0;
            if (v.chokeTime >= 0.0)
            {
                const double t = r.releaseSeconds >= 0.0f ? r.releaseSeconds : 0.5;
                // Also covers a release of 0, which stops the voice here before the division
                // below.
                if (v.chokeTime >= t)
                    continue;
                c = std::exp(-minus80dB * v.chokeTime / t);
                v.chokeTime += 1.0 / sampleRate;
            }
        }
        if (!contour.enabled && held >= 0.0 && v.voiceRelease >= 0.0f)
        {
            if (held >= v.voiceRelease)
                continue;
            // A release taken straight from the region decays exponentially through releaseLevel.
            // A substituted one, such as the 1 ms minimum, ramps linearly: 0.0005 s in gives 0.5.
            if (v.voiceRelease == r.releaseSeconds)
            {
                c *= v.releaseLevel;
                v.releaseLevel *= v.releaseCoefficient;
            }
            else
                c *= 1.0 - held / v.voiceRelease;
        }
        // The move from the body to the release tail takes 24 ms, so it is half done after 12 ms.
        const double tailMix = v.tailPosition >= 0.0 ? std::min(std::max(releaseSeconds_, 0.0) / 0.024, 1.0) : 0.0;

        double p = v.position;
        if (phaseOffsetCycles != 0.0 && std::isfinite(phaseOffsetCycles))
        {
            // One cycle at the root pitch spans rate / rootFrequency source samples: at 44100 and
            // 441 Hz that is 100, so an offset of 0.25 adds 25. It shifts this read alone, not the
            // stored position.
            p += phaseOffsetCycles * r.rate / r.rootFrequency;
            if (loops(r) && (p >= r.loopEnd || (v.inLoop && p < r.loopStart)))
                p = r.loopStart + wrapNonNegative(p - r.loopStart, r.loopEnd - r.loopStart);
        }
        p = insideRegion(r, p);

        const float e = regionEnvelope(r, v, held);
        if (exportGrains && exportCount_ < maxRegionVoices)
        {
            GrainExport& g = exports_[static_cast<std::size_t>(exportCount_++)];
            // Covers 1.5 ms of output measured in source samples, for example 72 at 48000 Hz with
            // a step of 1. The minimum of 1 keeps it usable as a divisor when the step is 0.
            g.edgeLength = std::max(sampleRate * v.step * 0.0015, 1.0);
            g.region = v.region;
            // A grain carries either the body or the tail, never a mix, and switches at the
            // midpoint of the crossfade.
            if (tailMix >= 0.5)
            {
                g.readPosition = v.tailPosition;
                g.velocity = v.step;
                g.triggerPosition = r.releaseStart;
                g.weight = static_cast<float>(c * e * v.gain);
                g.inLoop = false;
                g.releaseTail = true;
            }
            else
            {
                // A one-shot's grain loses weight as the voice nears its region end; a looped
                // voice has no such end.
                const double tailFade = loops(r) ? 1.0 : std::min((r.end - v.position) / g.edgeLength, 1.0);
                g.readPosition = p;
                g.velocity = v.step * v.direction;
                g.triggerPosition = v.triggerPosition;
                g.weight = static_cast<float>(tailFade * c * e * v.gain);
                g.inLoop = v.inLoop;
                g.releaseTail = false;
            }
        }

        float l, rr;
        readRegionStereo(data, r, p, v.inLoop, l, rr);
        l *= v.gain * e;
        rr *= v.gain * e;
        if (v.tailPosition >= 0.0)
        {
            float tl, tr;
            readPlain(data, r, insideRegion(r, v.tailPosition), tl, tr);
            const auto x = static_cast<float>(tailMix);
            l += x * (v.gain * tl * e - l);
            rr += x * (v.gain * tr * e - rr);
            v.tailPosition += v.step;
        }
        double f = 1.0;
        // Fades the last millisecond before the region end, which is 48 source samples at 48000 Hz
        // with a step of 1.
        if (r.needsEndFade)
            f = std::min((r.end - v.position) / std::max(sampleRate * v.step * 0.001, 1.0), 1.0);

        v.position += v.step * v.direction;
        // A ping-pong loop turns at loopEnd - 1, its last sample, while a forward loop runs up to
        // loopEnd itself.
        if (loops(r)
            && (v.position >= r.loopEnd - (r.pingPong ? 1 : 0) || (v.direction < 0 && v.position < r.loopStart)))
        {
            v.inLoop = true;
            if (r.pingPong)
            {
                const double s = r.loopEnd - r.loopStart - 1.0;
                if (s > 0.0)
                {
                    // Unfolds the back-and-forth path into one cycle of length 2s and folds it
                    // back, so steps longer than the loop still land inside. For a loop of 100 to
                    // 105, s is 4: reaching 105 gives d = 5, which turns the direction and lands
                    // on 103.
                    double d = v.position - r.loopStart;
                    if (v.direction < 0)
                        d = 2.0 * s - d;
                    const double m = wrapNonNegative(d, 2.0 * s);
                    v.direction = m < s ? 1 : -1;
                    v.position = r.loopStart + (m < s ? m : 2.0 * s - m);
                }
                else
                    v.position = r.loopStart;
            }
            else
            {
                const double x = r.crossfade;
                // Re-entry skips the crossfade part, because the blend in readRegionStereo has
                // already played it. The repeating length is therefore the loop minus the
                // crossfade.
                const double body = r.loopEnd - r.loopStart - x;
                double over = v.position - r.loopEnd;
                if (body > 0.0 && over >= body)
                    over = std::fmod(over, body);
                // Keeps the fractional overshoot so the pitch does not drift. With a loop of 1000
                // to 5000 and a crossfade of 400, position 5003 becomes 1403.
                v.position = r.loopStart + x + std::max(over, 0.0);
            }
        }
        sumL += f * c * l;
        sumR += f * c * rr;
        v.level = static_cast<float>(f * c * e * v.gain);
    }
    // Advanced after all voices, so they share the same time within one sample. The release clock
    // stands still while negative, meaning the key is down.
    clockSeconds_ += 1.0 / sampleRate;
    if (releaseSeconds_ >= 0.0)
        releaseSeconds_ += 1.0 / sampleRate;
    // Left is mid plus side and right is mid minus side, so the caller can restore both channels.
    lastSide_ = static_cast<float>((sumL - sumR) * 0.5);
    return static_cast<float>((sumL + sumR) * 0.5);
}

// Sums the exported voices as they would sound timeOffset output samples away from the moment of
// export, backwards if negative. It changes no state, and each position is extrapolated along a
// straight line, then wrapped or rejected.
void SamplePlayback::readInstrumentGrain(const SamplePlaybackData& data, double timeOffset, float& left,
                                         float& right) const noexcept
{
    left = right = 0.0f;
    const int regionCount = static_cast<int>(data.regions.size());
    for (int i = 0; i < exportCount_; ++i)
    {
        const GrainExport& g = exports_[static_cast<std::size_t>(i)];
        if (g.region < 0 || g.region >= regionCount)
            continue;
        const SampleRegion& r = data.regions[static_cast<std::size_t>(g.region)];
        double h = g.readPosition + g.velocity * timeOffset;
        if (!std::isfinite(h))
            continue;
        float l = 0.0f, rr = 0.0f;
        if (g.releaseTail)
        {
            // Distance to the nearer end of the tail. Zero or less lies outside it; inside, the
            // weight ramps over edgeLength, so 18 samples from an edge of 72 gives 0.25.
            const double m = std::min(h - r.releaseStart, r.end - h);
            if (m <= 0.0)
                continue;
            const double w = g.weight * std::min(m / g.edgeLength, 1.0);
            left += static_cast<float>(w * data.read(0, h, r.end));
            right += static_cast<float>(w * data.read(1, h, r.end));
            continue;
        }
        if (loops(r) && g.inLoop && !r.pingPong)
        {
            const double body = r.loopEnd - r.loopStart - r.crossfade;
            // Follows the same path as the wrap in processRegion: 5003 in a loop of 1000 to 5000
            // with a crossfade of 400 also gives 1403.
            if ((h < r.loopStart || h >= r.loopEnd) && body > 0.0)
                h = r.loopStart + r.crossfade + wrapNonNegative(h - r.loopEnd, body);
            if (h >= r.loopEnd || h < r.first)
                continue;
            readRegionStereo(data, r, h, true, l, rr);
            left += g.weight * l;
            right += g.weight * rr;
            continue;
        }
        double lower, upper;
        bool wrapped = false;
        double weight = g.weight;
        if (loops(r))
        {
            // A voice still on its first pass is not wrapped when the offset looks back before the
            // loop start, as that material really was played.
            if ((g.inLoop && h < r.loopStart) || h >= r.loopEnd - (r.pingPong ? 1 : 0))
            {
                const double len = r.loopEnd - r.loopStart;
                if (r.pingPong && len > 1.0)
                {
                    const double s = len - 1.0;
                    const double m = wrapNonNegative(h - r.loopStart, 2.0 * s);
                    h = r.loopStart + (m < s ? m : 2.0 * s - m);
                }
                else
                    h = r.loopStart + wrapNonNegative(h - r.loopStart, len);
                wrapped = true;
            }
            // On the first pass nothing before the note's own start may sound, so the trigger
            // position is the limit. Once looping, the loop start takes its place.
            lower = wrapped || g.inLoop ? r.loopStart : g.triggerPosition;
            upper = r.loopEnd;
        }
        else
        {
            lower = g.triggerPosition;
            upper = r.end;
        }
        if (!(h >= lower && h < upper) || h < r.first || h >= r.end)
            continue;
        // Ramps in from the lower limit, so a grain crossing the note's start does not begin with
        // a jump.
        if (!g.inLoop)
            weight *= std::clamp((h - lower) / g.edgeLength, 0.0, 1.0);
        if (!loops(r))
            weight *= std::clamp((r.end - h) / g.edgeLength, 0.0, 1.0);
        readRegionStereo(data, r, h, wrapped || g.inLoop, l, rr);
        left += static_cast<float>(weight * l);
        right += static_cast<float>(weight * rr);
    }
}

bool SamplePlayback::playingRegion(const SamplePlaybackData& data, std::int32_t& region, float& position) const noexcept
{
    for (int i = 0; i < voiceCount_; ++i)
    {
        const RegionVoice& v = voices_[static_cast<std::size_t>(i)];
        // The cast turns a negative region into a huge value, so one comparison rejects both bad
        // cases.
        if (static_cast<std::size_t>(v.region) >= data.regions.size())
            continue;
        const SampleRegion& r = data.regions[static_cast<std::size_t>(v.region)];
        const double at = v.position >= 0.0 ? v.position : v.triggerPosition;
        if (at >= r.end || !(v.level > 0.0f))
            continue;
        // A one-shot is shown while no fade runs, or while more than one
        // sample of its fade is left; a looped region whenever it sounds.
        const double limit = loops(r) ? -1.0 : 1.0 / std::max(previousSampleRate_, 1.0);
        const double timer = fadeTimeLeft(r, v);
        if (!(limit < 0.0 || timer < 0.0 || timer > limit))
            continue;
        region = v.region;
        // The divisor is held at 1 or more, so an empty region cannot divide by zero.
        position = static_cast<float>(std::clamp((at - r.first) / std::max(r.end - r.first, 1), 0.0, 1.0));
        return true;
    }
    return false;
}

// Seconds until the voice is silenced by a choke or its release, whichever comes sooner, or -1
// when neither runs. A choke with 0.3 s left and a release with 0.1 s left give 0.1.
double SamplePlayback::fadeTimeLeft(const SampleRegion& r, const RegionVoice& v) const noexcept
{
    double left = -1.0;
    // The 0.5 s used for a negative release must match the choke fade in processRegion, or the
    // time reported here would not fit what is heard.
    if (v.chokeTime >= 0.0)
        left = std::max((r.releaseSeconds >= 0.0f ? r.releaseSeconds : 0.5) - v.chokeTime, 0.0);
    const double held = r.ignoreKeyRelease ? -1.0 : releaseSeconds_;
    if (!contour.enabled && held >= 0.0 && v.voiceRelease >= 0.0f)
    {
        const double release = std::max(static_cast<double>(v.voiceRelease) - held, 0.0);
        left = left < 0.0 ? release : std::min(left, release);
    }
    return left;
}
} // namespace tembra
