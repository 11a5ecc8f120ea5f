// Parameter record of the multi-segment envelope (MSEG).
//
// Plain data with no defaults of its own; levels, times and curves arrive as
// host percentages divided by 100. MSEG::setParameters clamps every field.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
inline constexpr int msegMaximumPoints = 32;

struct MsegParameters
{
    std::int32_t mode;          // 0 one-shot, 1 loop, 2 sustain
    std::int32_t tempoSync;     // cycle length from tempo (stored as 0 or 1)
    std::int32_t syncDivision;  // synced length index; above 12 means one bar
    float cycleSeconds;         // free cycle length 0.01..60 s
    float rateContour;          // -1..1, below 0 off
    float syncContour;          // -1..1, below 0 off
    std::int32_t syncGrid;      // 0 note table, 1 straight, 2 triplet, 3 dotted
    bool noteRetrigger;         // set to (retriggerMode == 1) when applied
    bool sustainEnabled;        // read by the owners only
    std::int32_t retriggerMode; // 0 free, 1 note, 2 transport
    bool unipolar;              // output (v + 1) / 2
    std::int32_t pointCount;    // 2..32
    bool customTimes;           // use times, else evenly spaced
    bool exponentialCurves;     // exponential instead of power law
    bool allowEqualTimes;       // interior times may coincide
    std::int32_t loopStart;
    std::int32_t loopEnd;
    std::int32_t sustainPoint;
    std::array<float, msegMaximumPoints> levels;            // -1..1
    std::array<float, msegMaximumPoints> times;             // cycle fractions
    std::array<float, msegMaximumPoints - 1> curves;        // -1..1 per segment
    std::array<std::int32_t, msegMaximumPoints - 1> segmentTypes; // 0 curve, 1 line, 2 step
    std::int32_t scope;         // 0 global, else per voice (read by the owners only)

    friend bool operator==(const MsegParameters&, const MsegParameters&) = default;
};
} // namespace tembra
