// A motion the user drew on the XY vector pad, as a fixed-size value type.
//
// Up to 256 points with optional times (fractions 0..1 of one pass) and
// per-point marks. Marks describe the segment that ends at a point:
//   bit 0 jump:  the previous point is held until this point's time, then jumps;
//   bit 1 hold:  the segment is a pause;
//   bit 2 gesture start: first point of a new finger stroke.
// A path is valid with 2..256 points. All operations are const, allocate
// nothing, and leave an invalid path alone: evaluations give (0, 0),
// transformations return an unchanged copy. The operations serve the engine's
// vector motion (audio thread) and the pad and dashboard (message thread).
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct VectorPathPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

struct VectorPathTools
{
    float smooth = 0.0f;          // 0..1
    float rotationDegrees = 0.0f; // counter-clockwise
    bool flipX = false;
    bool flipY = false;
};

struct RecordedVectorPath
{
    static constexpr int maximumPoints = 256;
    static constexpr std::uint8_t jumpMark = 1;
    static constexpr std::uint8_t holdMark = 2;
    static constexpr std::uint8_t gestureStartMark = 4;

    std::array<VectorPathPoint, maximumPoints> points {};
    std::array<float, maximumPoints> times {};
    std::array<std::uint8_t, maximumPoints> flags {};
    bool hasFlags = false;
    bool timed = false;
    std::int32_t count = 0;
    float cycleSeconds = 1.0f;
    std::uint64_t revision = 0;

    bool isValid() const noexcept { return count >= 2 && count <= maximumPoints; }

    // Point at a position 0..1 along the path. [any]
    VectorPathPoint stroke(float phase, bool reverse, bool quantize, int steps) const noexcept;
    // Looping evaluation: the path in the first 1 - r of the cycle, then a
    // smooth straight return to the start over the last r. [any]
    VectorPathPoint cycle(float phase, float returnFraction, bool reverse) const noexcept;
    RecordedVectorPath cropped(float start, float end, bool quantize) const noexcept; // [any]
    RecordedVectorPath withoutPauses(bool equalSteps) const noexcept;                // [any]
    RecordedVectorPath smoothed(float amount) const noexcept;                        // [any]
    RecordedVectorPath transformed(const VectorPathTools& tools) const noexcept;     // [any]

    // Point edits of the vector pad (RecordedVectorPathEdits.cpp). [any]
    // The phase of `other` (same point count) at the same place within the
    // matching segment; the phase itself when the counts differ.
    float remapTime(float phase, const RecordedVectorPath& other) const noexcept;
    // Moves point `index` and the run of identical points it belongs to so that
    // the path smoothed by `smoothing` passes through `target` there; points
    // up to `radius` - 1 away follow with a linear fall-off.
    RecordedVectorPath movedPoint(int index, VectorPathPoint target, float smoothing, int radius) const noexcept;
};

bool operator==(const VectorPathPoint& a, const VectorPathPoint& b) noexcept;
bool operator==(const VectorPathTools& a, const VectorPathTools& b) noexcept;
// Field-wise comparison (points, times, flags, markers, count, length, revision).
bool operator==(const RecordedVectorPath& a, const RecordedVectorPath& b) noexcept;
} // namespace tembra
