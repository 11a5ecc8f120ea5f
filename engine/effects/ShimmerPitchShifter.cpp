/*
 * Shifts the pitch of a stereo signal by writing it into a circular history and summing a few
 * windowed read heads, whose delays all derive from one running phase. processSample is the hub:
 * it filters and stores the input, works out the head delays, fetches the samples through read,
 * and advances the phase and write position at the end. When a head's phase wraps, alignHead picks
 * a new offset for it by comparing stretches of the same history. prepare has to run first; until
 * then the buffers are empty and samples pass through untouched.
 */
#include "engine/effects/ShimmerPitchShifter.h"

#include "engine/core/DspFlush.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr int segment = 24;
} // namespace

void ShimmerPitchShifter::prepare(double rate)
{
    sampleRate = std::clamp(std::isfinite(rate) ? rate : 48000.0, 8000.0, 384000.0);
    // At 48000 Hz this is 8400 + 16 samples. The deepest head reaches 4800 (window) + 1204
    // (shortest) + 1200 (offset) = 7204, so a longer window or search radius needs a longer
    // history too.
    const auto length = static_cast<std::size_t>(std::ceil(0.175 * sampleRate)) + 16u;
    for (auto& b : buffers)
        b.assign(length, 0.0f);
    const int radius = std::max(4, static_cast<int>(0.025 * sampleRate));
    // alignHead uses 2 * radius + segment values per channel, 4848 of the 4850 floats at 48000 Hz.
    // Its radius formula has to stay the same as this one, or its fill loop could run past the
    // end.
    alignWindow.assign(2u * static_cast<std::size_t>(2 * radius + segment + 1), 0.0f);
    reset();
}

void ShimmerPitchShifter::reset() noexcept
{
    writeIndex = filled = coefficientCountdown = 0;
    windowPhase = 0.0;
    readRatio = 1.0;
    lastSemitones = 99.0f;
    antiAliasCoefficient = 1.0f;
    for (auto& channel : antiAliasState)
        channel.fill(0.0f);
    headOffset = {};
    lastHeadPhase = {};
}

std::size_t ShimmerPitchShifter::memoryBytes() const noexcept
{
    return (buffers[0].capacity() + buffers[1].capacity() + alignWindow.capacity()) * sizeof(float);
}

float ShimmerPitchShifter::read(int channel, double delay, bool cubic) const noexcept
{
    const auto& b = buffers[static_cast<std::size_t>(channel & 1)];
    // Written as a negated comparison so that a NaN delay also returns 0. With filled = 100 the
    // largest delay served is 98.
    if (b.empty() || !(delay + 2.0 <= static_cast<double>(filled)))
        return 0.0f;
    const auto length = static_cast<std::int32_t>(b.size());
    // A visible delay is at most filled - 2 < length, so pos > 0: truncation
    // is the floor, and for delays >= 0 pos < 2 length wraps with one
    // subtraction (the remainder serves negative delays).
    const double pos = static_cast<double>(writeIndex) - delay + length;
    const auto whole = static_cast<std::int64_t>(pos);
    const auto fl = static_cast<double>(whole);
    std::int32_t i0 = whole < 2 * static_cast<std::int64_t>(length) ? static_cast<std::int32_t>(whole)
                                                                     : static_cast<std::int32_t>(whole % length);
    if (i0 >= length)
        i0 -= length;
    const std::int32_t i1 = i0 + 1 == length ? 0 : i0 + 1;
    const auto f = static_cast<float>(pos - fl);
    const float y0 = b[static_cast<std::size_t>(i0)];
    const float y1 = b[static_cast<std::size_t>(i1)];
    if (delay < 2.0 || !cubic || static_cast<double>(filled) < delay + 3.0)
        return y0 + f * (y1 - y0);
    const float ym1 = b[static_cast<std::size_t>(i0 == 0 ? length - 1 : i0 - 1)];
    const float y2 = b[static_cast<std::size_t>(i1 + 1 == length ? 0 : i1 + 1)];
    return y0 + 0.5f * f * ((y1 - ym1) + f * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) + f * (3.0f * (y0 - y1) + y2 - ym1)));
}

float ShimmerPitchShifter::linearAt(int channel, double delay) const noexcept
{
    return read(channel, delay, false);
}

// Measures how well stretches around `centre` match the one at `reference` and returns the best
// shift, positive meaning a longer delay. It fills the shared alignWindow despite being const, so
// two searches on one object must not overlap.
double ShimmerPitchShifter::alignHead(double centre, double reference) const noexcept
{
    if (buffers[0].empty())
        return 0.0;
    // Reference segment of both channels.
    std::array<float, 2 * segment> r {};
    double er = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < segment; ++i)
        {
            const float v = linearAt(c, reference + i);
            r[static_cast<std::size_t>(c * segment + i)] = v;
            er += static_cast<double>(v) * v;
        }
    if (er < 1.0e-12)
        return 0.0;

    const int radius = std::max(4, static_cast<int>(0.025 * sampleRate));
    // Candidate offset k reads delays centre + k + i: fill centre + j for
    // j = -radius .. radius + segment - 1 once per channel.
    const int span = 2 * radius + segment;
    float* window[2] = {alignWindow.data(), alignWindow.data() + span};
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < span; ++j)
            window[c][j] = linearAt(c, centre + (j - radius));
    // Score of offset k: normalised cross-correlation of the candidate segment
    // with the reference, -2 where the candidate leaves the written history.
    // Each sum runs in index order; `batch` candidates are scored side by side
    // so their independent sums overlap in the processor.
    constexpr int batch = 4;
    const auto scoreBatch = [&](const int (&offsets)[batch], double (&scores)[batch]) noexcept {
        double cross0 = 0.0, cross1 = 0.0, cross2 = 0.0, cross3 = 0.0;
        double energy0 = 0.0, energy1 = 0.0, energy2 = 0.0, energy3 = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* ref = r.data() + ch * segment;
            const float* x0 = window[ch] + (offsets[0] + radius);
            const float* x1 = window[ch] + (offsets[1] + radius);
            const float* x2 = window[ch] + (offsets[2] + radius);
            const float* x3 = window[ch] + (offsets[3] + radius);
            for (int i = 0; i < segment; ++i)
            {
                const double rv = ref[i];
                const double v0 = x0[i], v1 = x1[i], v2 = x2[i], v3 = x3[i];
                cross0 += v0 * rv;
                energy0 += v0 * v0;
                cross1 += v1 * rv;
                energy1 += v1 * v1;
                cross2 += v2 * rv;
                energy2 += v2 * v2;
                cross3 += v3 * rv;
                energy3 += v3 * v3;
            }
        }
        const double cross[batch] = {cross0, cross1, cross2, cross3};
        const double energy[batch] = {energy0, energy1, energy2, energy3};
        for (int b = 0; b < batch; ++b)
        {
            // Real correlations lie between -1 and 1, so -2 cannot beat the starting best, and a
            // search with no valid candidate returns 0. The floor of 1e-24 makes a silent
            // candidate score 0 instead of dividing by zero.
            const double c = centre + offsets[b];
            scores[b] = (c < 3.0 || c + 27.0 > static_cast<double>(filled))
                            ? -2.0
                            : cross[b] / std::sqrt(std::max(energy[b] * er, 1.0e-24));
        }
    };
    // Candidates from `first` to `last` in steps of `step`, in order; a score
    // strictly greater than the best replaces it, so among equals the earliest stays.
    double best = -2.0;
    int bestOffset = 0;
    const auto search = [&](int first, int last, int step) noexcept {
        int offsets[batch];
        double scores[batch];
        for (int k = first; k <= last;)
        {
            // A short last batch repeats its final candidate (never counted).
            int count = 0;
            for (; count < batch && k <= last; ++count, k += step)
                offsets[count] = k;
            for (int b = count; b < batch; ++b)
                offsets[b] = offsets[count - 1];
            scoreBatch(offsets, scores);
            for (int b = 0; b < count; ++b)
                if (scores[b] > best)
                {
                    best = scores[b];
                    bestOffset = offsets[b];
                }
        }
    };
    search(-radius, radius, 4);
    search(std::max(bestOffset - 3, -radius), std::min(bestOffset + 3, radius), 1);
    return static_cast<double>(bestOffset);
}

void ShimmerPitchShifter::processSample(float& left, float& right, float semitones, float mix, bool quality) noexcept
{
    if (buffers[0].empty())
        return;

    float st = isFiniteValue(semitones) ? std::clamp(semitones, -12.0f, 12.0f) : 0.0f;
    const float mx = isFiniteValue(mix) ? std::clamp(mix, 0.0f, 1.0f) : 0.0f;
    if (st != lastSemitones)
    {
        readRatio = std::exp2(static_cast<double>(st) / 12.0);
        lastSemitones = st;
    }
    // Runs on the first sample after a reset and then every 32nd, so after a pitch change the
    // filter may lag readRatio by up to 31 samples.
    if (coefficientCountdown-- < 1)
    {
        // An octave up halves the cutoff: the coefficient falls from about 0.93 at ratio 1 to 0.74
        // at ratio 2. Ratios below 1 are held at 1, since lowering the pitch does not fold
        // anything over.
        antiAliasCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * 0.43 / std::max(readRatio, 1.0)));
        coefficientCountdown = 31;
    }

    const float l = sanitiseFxSample(left), r = sanitiseFxSample(right);
    const float in[2] = {l, r};
    for (std::size_t c = 0; c < 2; ++c)
    {
        float x = in[c];
        // The poles run on down-shifts too, though their output is not stored then, so their state
        // is current when the shift turns upward.
        for (float& s : antiAliasState[c])
        {
            s = flush(sanitiseFxSample(s + antiAliasCoefficient * (x - s)));
            x = s;
        }
    }
    const auto length = static_cast<std::int32_t>(buffers[0].size());
    const bool up = st > 0.001f;
    buffers[0][static_cast<std::size_t>(writeIndex)] = up ? antiAliasState[0][3] : l;
    buffers[1][static_cast<std::size_t>(writeIndex)] = up ? antiAliasState[1][3] : r;
    filled = std::min(filled + 1, length - 1);

    const double window = (quality ? 0.1 : 0.08) * sampleRate;
    const float m = mx * std::min(std::fabs(st) / 0.05f, 1.0f);
    if (m == 0.0f)
    {
        left = l;
        right = r;
    }
    else
    {
        const int heads = quality ? 4 : 2;
        // An offset can pull a head 0.025 s closer (1200 samples at 48000 Hz); starting from 1204
        // leaves 4, still far enough back for cubic reads.
        const double shortest = 0.025 * sampleRate + 4.0;
        // Demands enough history for the deepest candidate: 1200 + 4800 + 1204 + 32 = 7236 samples
        // with quality at 48000 Hz. Until then a jumping head keeps its old offset.
        const bool canAlign = static_cast<double>(filled) > 0.025 * sampleRate + window + shortest + 32.0;
        float sumL = 0.0f, sumR = 0.0f;
        for (int n = 0; n < heads; ++n)
        {
            const auto u = static_cast<std::size_t>(n);
            double p = static_cast<double>(n) / heads + windowPhase;
            p -= std::floor(p);
            // In steady running the phase moves by at most 1 / window per sample, so a change
            // above one half means a wrap. The head's weight is almost 0 there, which hides the
            // change of offset.
            if (std::fabs(p - lastHeadPhase[u]) > 0.5 && canAlign)
            {
                const auto q = static_cast<std::size_t>((n + 1) % heads);
                double pq = static_cast<double>(q) / heads + windowPhase;
                pq -= std::floor(pq);
                const double partner = pq * window + shortest + headOffset[q];
                headOffset[u] = alignHead(p * window + shortest, partner);
            }
            lastHeadPhase[u] = p;
            const auto sine = static_cast<float>(std::sin(pi * p));
            // Four heads at phases 0, 0.25, 0.5 and 0.75 have sine squares 0, 0.5, 1 and 0.5;
            // times 2 / 4 they sum to 1.
            const float w = (2.0f / static_cast<float>(heads)) * (sine * sine);
            const double d = p * window + shortest + headOffset[u];
            if (d + 2.0 > static_cast<double>(filled))
                continue;
            sumL += w * read(0, d, quality);
            sumR += w * read(1, d, quality);
        }
        left = sanitiseFxSample(l + m * (sumL - l));
        right = sanitiseFxSample(r + m * (sumR - r));
    }

    // A head's delay thus changes by 1 - readRatio per sample and its read point advances by
    // readRatio. One octave up, the delay shrinks by one sample per sample and the phase runs
    // downward; the floor below then brings -0.001 back to 0.999.
    windowPhase += (1.0 - readRatio) / window;
    windowPhase -= std::floor(windowPhase);
    writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
}
} // namespace tembra
