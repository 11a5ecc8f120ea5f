// User-drawn curve of up to 32 points (x, y) joined by bent segments.
//
// A plain value type, copied whole into its owners: custom LFO waveforms,
// the modulation matrix's transfer and via curves, the voice's velocity
// curve and the editor's curve drawings. Two evaluation forms exist:
//   evaluate()         waveform form: input as given, bend expm1(c t)/expm1(c)
//                      with c in -20..20, output unlimited, empty curve = 0;
//   evaluateTransfer() transfer form for a 0..1 input: input clamped and
//                      quantised to 1/65535, steps at |c| >= 999, output 0..1,
//                      empty curve = identity.
// Points are expected in non-decreasing x; zero-width segments are skipped,
// which makes two points with the same x a vertical jump.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct BreakpointCurve
{
    static constexpr int maximumPoints = 32;

    std::int32_t pointCount = 0; // 0 or less: empty; above 32 counts as 32
    std::array<float, maximumPoints> pointX {};
    std::array<float, maximumPoints> pointY {};
    std::array<float, maximumPoints> pointShape {}; // bend of the segment starting here

    float evaluate(float x) const noexcept;         // [any]
    float evaluateTransfer(float x) const noexcept; // [any]

    friend bool operator==(const BreakpointCurve&, const BreakpointCurve&) = default;
};
} // namespace tembra
