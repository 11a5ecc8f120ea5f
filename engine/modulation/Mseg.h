// Multi-segment envelope: a drawn line of 2..32 points played by a phase
// running 0..1 over one cycle.
//
// Each segment (point i to i + 1) is a curve (power law t^(1 + 5|c|) or,
// with exponentialCurves, expm1(1000 c t) / expm1(1000 c)), a straight line or
// a step that holds the start level. Points are evenly spaced, or placed at
// user times that setParameters keeps strictly increasing (gap 0.0005 unless
// allowEqualTimes). Modes: 0 one-shot (runs to the end and holds), 1 loop
// between two points forever, 2 sustain (waits at the sustain point until
// note-off, then runs to the end). The cycle is a time in seconds, a rate
// contour, or a tempo-synced length (note table, grid or division table).
//
// Point times and segment spans are cached and rebuilt only when the count,
// the time mode or a time changes, so a sample costs one segment search and
// at most one curve function; the loop and sustain times are kept beside
// them. advanceUnobserved(n) is n calls of advanceUnobservedSample(): the
// phase's sums are taken a binade at a time (LfoPhaseSteps.h), bit for bit,
// and stop once it rests at the sustain point or the end. Audio thread only;
// nothing allocates.
#pragma once

#include "engine/modulation/MsegParameters.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tembra
{
class MSEG
{
public:
    MSEG() noexcept;

    void prepare(double newSampleRate) noexcept;           // [audio]
    void reset() noexcept;                                 // [audio]
    void setTempoBpm(double bpm) noexcept;                 // [audio]
    void setParameters(const MsegParameters& p) noexcept;  // [audio]
    void noteOn() noexcept;                                // [audio]
    void noteOff() noexcept { released = true; }           // [audio]
    void transportStart() noexcept;                        // [audio]

    inline float processSample() noexcept;                 // [audio]
    void advanceUnobservedSample() noexcept { advancePhase(); } // [audio]
    void advanceUnobserved(int n) noexcept;                // [audio] n <= 0: none
    float currentValue() const noexcept { return mapPolarity(valueAtPhase(phase)); }
    double phase01() const noexcept { return phase; }

    float valueAtPhase(double x) const noexcept;
    double durationSeconds() const noexcept;
    double quarterNotesPerCycle() const noexcept;
    double pointTime(int index) const noexcept;
    double uncachedPointTime(int index) const noexcept;
    int segmentForPhase(double x) const noexcept;
    static float shapeSegment(float t, float curve) noexcept;

    // Same settings and state, member by member (block entries are tested against it).
    friend bool operator==(const MSEG&, const MSEG&) = default;

    const MsegParameters& getParameters() const noexcept { return params; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getTempoBpm() const noexcept { return tempoBpm; }
    double getPhaseIncrement() const noexcept { return phaseIncrement; }

private:
    void updateIncrement() noexcept;
    void updatePointTimes() noexcept;
    void updateHeldTimes() noexcept;
    inline void advancePhase() noexcept;
    float mapPolarity(float v) const noexcept { return params.unipolar ? std::clamp((v + 1.0f) * 0.5f, 0.0f, 1.0f) : v; }
    int count() const noexcept { return std::clamp(params.pointCount, 2, msegMaximumPoints); }

    // Settings
    double sampleRate = 44100.0;
    double tempoBpm = 120.0;
    // Audio state
    double phase = 0.0;
    bool released = false;
    // Settings (clamped copy) and caches
    MsegParameters params {};
    double phaseIncrement = 0.0;
    std::array<double, msegMaximumPoints> pointTimes {};
    std::array<double, msegMaximumPoints - 1> segmentDurations {};
    double loopStartTime = 0.0;
    double loopEndTime = 1.0;
    double sustainTime = 0.0;
};

inline void MSEG::advancePhase() noexcept
{
    switch (params.mode)
    {
        case 1:
        {
            phase += phaseIncrement;
            const double end = loopEndTime;
            if (phase >= end)
            {
                const double start = loopStartTime;
                phase = start + std::fmod(phase - start, std::max(end - start, 1.0e-6));
            }
            break;
        }
        case 2:
            if (!released)
            {
                const double hold = sustainTime;
                phase = phase >= hold ? hold : std::min(phase + phaseIncrement, hold);
                break;
            }
            [[fallthrough]];
        default:
            phase = std::min(phase + phaseIncrement, 1.0);
            break;
    }
}

inline float MSEG::processSample() noexcept
{
    const float v = mapPolarity(valueAtPhase(phase));
    advancePhase();
    return v;
}
} // namespace tembra
