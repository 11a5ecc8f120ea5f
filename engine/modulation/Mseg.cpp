// Multi-segment envelope: parameters, caches, cycle length and line value.
#include "engine/modulation/Mseg.h"

#include "engine/core/ClampedAssign.h"
#include "engine/modulation/LfoPhaseSteps.h"
#include "engine/modulation/LfoSyncLengths.h"
#include "engine/modulation/MsegShapes.h"

#include <algorithm>
#include <cstring>

namespace tembra
{
namespace
{
// A non-finite input falls back to the value already in use, so one bad number can't reach the
// phase or level arithmetic.
float finiteOr(float value, float previous) noexcept
{
    return std::isfinite(value) ? value : previous;
}

using Lanes = float __attribute__((vector_size(16)));

// Copying through memcpy lets x have any float alignment; dereferencing a Lanes pointer would
// require 16-byte alignment.
Lanes loadLanes(const float* x) noexcept
{
    Lanes v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

// out[i] = std::clamp(finiteOr(in[i], previous[i]), lo, hi), four at a time
// (every refresh of the generators sets the whole record again).
void finiteOrClamped(const float* in, const float* previous, float* out, int n, float lo, float hi) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Lanes v = loadLanes(in + i);
        const Lanes zero = {};
        // v - v is 0 for a finite lane and NaN for an infinite or NaN one, so the comparison picks
        // the previous value only in the bad lanes. This depends on strict IEEE arithmetic: a
        // build that assumes finite math could fold the test away.
        const Lanes kept = (v - v) == zero ? v : loadLanes(previous + i); // finite
        const Lanes low = {lo, lo, lo, lo}, high = {hi, hi, hi, hi};
        const Lanes y = kept < low ? low : (high < kept ? high : kept);
        std::memcpy(out + i, &y, sizeof y);
    }
    // The up to three elements left over go through the scalar form of the same rule.
    for (; i < n; ++i)
        out[i] = std::clamp(finiteOr(in[i], previous[i]), lo, hi);
}

// out[i] = finiteOr(in[i], previous[i]), four at a time.
void finiteOrKept(const float* in, const float* previous, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Lanes v = loadLanes(in + i);
        const Lanes zero = {};
        const Lanes y = (v - v) == zero ? v : loadLanes(previous + i);
        std::memcpy(out + i, &y, sizeof y);
    }
    for (; i < n; ++i)
        out[i] = finiteOr(in[i], previous[i]);
}
} // namespace

// The point times are built before the held times, which are read from that cache. With 8 evenly
// spaced points, point i lies at i/7, so the loop covers 0 to 1 and the sustain point sits at 4/7.
MSEG::MSEG() noexcept
{
    params.mode = 0;
    params.tempoSync = 0;
    params.syncDivision = 2;
    params.cycleSeconds = 2.0f;
    params.rateContour = -1.0f;
    params.syncContour = -1.0f;
    params.syncGrid = 1;
    params.noteRetrigger = true;
    params.sustainEnabled = true;
    params.retriggerMode = 1;
    params.unipolar = false;
    params.pointCount = 8;
    params.customTimes = false;
    params.exponentialCurves = false;
    params.allowEqualTimes = false;
    params.loopStart = 0;
    params.loopEnd = 7;
    params.sustainPoint = 4;
    const float defaultLevels[] = {0.0f, 1.0f, 0.6f, 0.2f, 0.75f, 0.35f, 0.55f, 0.0f};
    for (int i = 0; i < 8; ++i)
        params.levels[static_cast<size_t>(i)] = defaultLevels[i];
    updateIncrement();
    updatePointTimes();
    updateHeldTimes();
}

void MSEG::prepare(double newSampleRate) noexcept
{
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, 1.0, 768000.0) : 44100.0;
    updateIncrement();
}

void MSEG::reset() noexcept
{
    phase = 0.0;
    released = false;
}

void MSEG::setTempoBpm(double bpm) noexcept
{
    if (assignClamped(tempoBpm, bpm, 20.0, 400.0))
        updateIncrement();
}

// The release flag is cleared in every retrigger mode, so mode 2 stops at its sustain point again.
// Only retriggerMode 1 also restarts the phase; otherwise the envelope carries on from where it
// was.
void MSEG::noteOn() noexcept
{
    released = false;
    if (params.retriggerMode == 1)
        phase = 0.0;
}

void MSEG::transportStart() noexcept
{
    released = false;
    if (params.retriggerMode == 2)
        phase = 0.0;
}

double MSEG::quarterNotesPerCycle() const noexcept
{
    // A negative contour means off; from 0 upwards it takes precedence over syncDivision.
    if (params.syncContour >= 0.0f)
        return syncContourQuarterNotes(std::min(params.syncContour, 1.0f), params.syncGrid);
    return msegDivisionQuarterNotes(params.syncDivision);
}

// Tempo sync wins over the rate contour, which wins over cycleSeconds. For example, 4 quarter
// notes at 120 BPM last 4 * 60 / 120 = 2 seconds.
double MSEG::durationSeconds() const noexcept
{
    if (params.tempoSync != 0)
        return quarterNotesPerCycle() * 60.0 / tempoBpm;
    if (params.rateContour >= 0.0f)
        return 1.0 / msegFunctionRateHz(params.rateContour);
    return params.cycleSeconds;
}

void MSEG::updateIncrement() noexcept
{
    // Phase runs from 0 to 1 over one cycle: 2 seconds at 48000 Hz gives 1/96000 per sample. The
    // 0.001 second floor keeps the divisor above zero.
    phaseIncrement = 1.0 / (sampleRate * std::max(durationSeconds(), 0.001));
}

double MSEG::uncachedPointTime(int index) const noexcept
{
    const int n = count();
    const int i = std::clamp(index, 0, n - 1);
    if (!params.customTimes)
        return static_cast<double>(i) / static_cast<double>(n - 1);
    return std::clamp(static_cast<double>(params.times[static_cast<size_t>(i)]), 0.0, 1.0);
}

double MSEG::pointTime(int index) const noexcept
{
    return pointTimes[static_cast<size_t>(std::clamp(index, 0, count() - 1))];
}

void MSEG::updatePointTimes() noexcept
{
    // Entries past the last point repeat its time, because uncachedPointTime clamps the index.
    // Their segments, and those between coincident points, would have zero length; the 1e-6 floor
    // keeps the division in valueAtPhase defined.
    for (int i = 0; i < msegMaximumPoints; ++i)
        pointTimes[static_cast<size_t>(i)] = uncachedPointTime(i);
    for (int i = 0; i < msegMaximumPoints - 1; ++i)
        segmentDurations[static_cast<size_t>(i)] =
            std::max(pointTimes[static_cast<size_t>(i + 1)] - pointTimes[static_cast<size_t>(i)], 1.0e-6);
}

int MSEG::segmentForPhase(double x) const noexcept
{
    const int n = count();
    if (params.customTimes)
    {
        // The first point strictly later than x ends the segment, so a phase exactly on a point
        // belongs to the segment starting there. With times 0, 0.5, 0.5, 1 and x = 0.5 the result
        // is segment 2, skipping the empty one.
        for (int j = 1; j < n; ++j)
            if (pointTimes[static_cast<size_t>(j)] > x)
                return j - 1;
        return n - 2;
    }
    // Even spacing needs no search: with 8 points, x = 0.5 gives floor(3.5) = 3. The cap just
    // below 1 and the clamp keep the result at most n - 2, so point i + 1 exists.
    const int i = static_cast<int>(std::floor(std::min(x, 0.999999999) * (n - 1)));
    return std::clamp(i, 0, n - 2);
}

float MSEG::shapeSegment(float t, float curve) noexcept
{
    const float c = std::clamp(curve, -1.0f, 1.0f);
    // Written as a negated comparison so that a NaN curve also returns the straight line.
    if (!(std::fabs(c) >= 1.0e-5f))
        return t;
    // The exponent runs from 1 to 6. At t = 0.5, a curve of 0.5 gives 0.5^3.5, about 0.09, and
    // -0.5 gives the mirrored 0.91.
    const float k = 1.0f + 5.0f * std::fabs(c);
    return c > 0.0f ? std::pow(t, k) : 1.0f - std::pow(1.0f - t, k);
}

float MSEG::valueAtPhase(double x) const noexcept
{
    const int n = count();
    x = std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0;
    // The end of the cycle returns the last level itself, even where the final segment is of type
    // 2 and would still hold its starting level.
    if (x >= 1.0)
        return params.levels[static_cast<size_t>(n - 1)];
    const auto i = static_cast<size_t>(segmentForPhase(x));
    // With the default points, x = 0.25 falls in segment 1 at t = 0.75; a straight segment from
    // 1.0 to 0.6 then yields 0.7.
    double t = std::clamp((x - pointTimes[i]) / segmentDurations[i], 0.0, 1.0);
    switch (params.segmentTypes[i])
    {
        case 2:
            t = 0.0;
            break;
        case 1:
            break;
        default:
            if (params.exponentialCurves)
                t = msegExponentialShape(t, params.curves[i]);
            else
            {
                t = shapeSegment(static_cast<float>(t), params.curves[i]);
            }
            break;
    }
    const float a = params.levels[i];
    const float b = params.levels[i + 1];
    return a + (b - a) * static_cast<float>(t);
}

// Sanitises the whole record against the previous one, commits it, then refreshes only the caches
// whose inputs changed. The phase is kept, so a running envelope continues through an edit.
void MSEG::setParameters(const MsegParameters& in) noexcept
{
    const MsegParameters old = params;
    MsegParameters p = old;

    p.mode = std::clamp(in.mode, 0, 2);
    p.tempoSync = in.tempoSync > 0 ? 1 : 0;
    p.syncDivision = in.syncDivision;
    p.cycleSeconds = std::clamp(finiteOr(in.cycleSeconds, old.cycleSeconds), 0.01f, 60.0f);
    p.rateContour = std::clamp(finiteOr(in.rateContour, old.rateContour), -1.0f, 1.0f);
    p.syncContour = std::clamp(finiteOr(in.syncContour, old.syncContour), -1.0f, 1.0f);
    p.syncGrid = std::clamp(in.syncGrid, 0, 3);
    p.sustainEnabled = in.sustainEnabled;
    p.retriggerMode = std::clamp(in.retriggerMode, 0, 2);
    // Derived from retriggerMode; the incoming noteRetrigger is ignored.
    p.noteRetrigger = p.retriggerMode == 1;
    p.unipolar = in.unipolar;
    p.customTimes = in.customTimes;
    p.exponentialCurves = in.exponentialCurves;
    p.allowEqualTimes = in.allowEqualTimes;

    const int n = std::clamp(in.pointCount, 2, msegMaximumPoints);
    p.pointCount = n;
    // The start leaves at least one point after it and the end always lies beyond the start, so
    // the loop spans at least one segment. With 8 points, a start of 7 becomes 6 and the end
    // becomes 7.
    p.loopStart = std::clamp(in.loopStart, 0, n - 2);
    p.loopEnd = in.loopEnd > p.loopStart ? std::min(in.loopEnd, n - 1) : p.loopStart + 1;
    p.sustainPoint = std::clamp(in.sustainPoint, 0, n - 2);

    finiteOrClamped(in.levels.data(), old.levels.data(), p.levels.data(), msegMaximumPoints, -1.0f, 1.0f);
    finiteOrClamped(in.curves.data(), old.curves.data(), p.curves.data(), msegMaximumPoints - 1, -1.0f, 1.0f);
    for (size_t i = 0; i < p.segmentTypes.size(); ++i)
        p.segmentTypes[i] = std::clamp(in.segmentTypes[i], 0, 2);
    finiteOrKept(in.times.data(), old.times.data(), p.times.data(), msegMaximumPoints);
    if (p.customTimes)
    {
        // Each interior time lies in [previous + g, 1 - g (n - 1 - i)], which
        // leaves room for the points after it. Computed in double so that
        // float rounding never empties the interval; a missing time falls
        // back to even spacing, kept inside the interval so the times still
        // increase.
        const double g = p.allowEqualTimes ? 0.0 : 0.0005;
        // The ends are pinned to 0 and 1. With 4 points and g = 0.0005, interior times of 0.9 and
        // 0.3 become 0.9 and 0.9005: a point out of order is pushed just behind its predecessor.
        p.times[0] = 0.0f;
        p.times[static_cast<size_t>(n - 1)] = 1.0f;
        double previous = 0.0;
        for (int i = 1; i <= n - 2; ++i)
        {
            const auto k = static_cast<size_t>(i);
            const double hi = 1.0 - g * static_cast<double>(n - 1 - i);
            const double lo = std::min(previous + g, hi);
            const double wanted = std::isfinite(in.times[k]) ? static_cast<double>(in.times[k])
                                                             : static_cast<double>(i) / static_cast<double>(n - 1);
            previous = std::clamp(wanted, lo, hi);
            p.times[k] = static_cast<float>(previous);
        }
    }
    // Committed before the updates below, which read params rather than p.
    params = p;

    phase = std::clamp(phase, 0.0, 1.0);

    if (p.cycleSeconds != old.cycleSeconds || p.rateContour != old.rateContour || p.syncContour != old.syncContour
        || p.syncGrid != old.syncGrid || p.tempoSync != old.tempoSync || p.syncDivision != old.syncDivision)
        updateIncrement();

    // Times matter only while customTimes is on; switching it on rebuilds the cache, so edits made
    // while it was off are picked up then.
    bool rebuild = p.pointCount != old.pointCount || p.customTimes != old.customTimes;
    if (!rebuild && p.customTimes)
        rebuild = p.times != old.times;
    if (rebuild)
        updatePointTimes();
    // Runs every time, since the loop and sustain indices can move without a rebuild, and after
    // it, so that it reads the new times.
    updateHeldTimes();
}

void MSEG::updateHeldTimes() noexcept
{
    loopStartTime = pointTime(params.loopStart);
    loopEndTime = pointTime(params.loopEnd);
    sustainTime = pointTime(params.sustainPoint);
}

void MSEG::advanceUnobserved(int n) noexcept
{
    // Sums that stay inside one binade and below the loop end, sustain point
    // or cycle end are taken at once; the rest sample by sample.
    const double increment = phaseIncrement;
    switch (params.mode)
    {
        case 1:
            advanceClockInRuns(phase, increment, n, loopEndTime, [this] {
                advancePhase();
                return true;
            });
            return;
        case 2:
            if (!released)
            {
                // Once at the sustain point the phase stays there.
                const double hold = sustainTime;
                advanceClockInRuns(phase, increment, n, hold, [&] {
                    // A phase already past the sustain point is pulled back to it. Both branches
                    // yield hold itself, so the exact comparison reliably detects arrival.
                    phase = phase >= hold ? hold : std::min(phase + increment, hold);
                    return phase != hold;
                });
                return;
            }
            // Once released, mode 2 runs on from its current phase to the end, exactly like the
            // one-shot default.
            [[fallthrough]];
        default:
            // Once at the end the phase stays there.
            advanceClockInRuns(phase, increment, n, 1.0, [&] {
                phase = std::min(phase + increment, 1.0);
                return phase != 1.0;
            });
            return;
    }
}
} // namespace tembra
