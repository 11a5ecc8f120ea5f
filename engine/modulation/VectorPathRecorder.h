// VectorPathRecorder: the vector pad's recording buffer.
//
// While the pad records, each press, drag sample, timer tick and release of
// the pointer becomes a timed event (seconds since the recording started,
// 0..30). `finish` reduces the events to a RecordedVectorPath of at most 256
// points: every point the gesture structure depends on (jumps, gesture
// starts, hold boundaries) is kept, then the point farthest from the straight
// timed line between its kept neighbours is added, one at a time, until no
// point deviates by more than 2.5e-4 or 256 points are kept.
//
// Event marks are the path's marks: 0 plain, 2 hold, 4 first point of a
// "Points + gestures" recording, 7 gesture start after a pause.
//
// vectorExtent: the range of one pad coordinate that a motion of a given depth
// around a centre reaches under the edge mode (clamped or mirror-folded).
//
// Message thread. Only the constructor allocates (room for every event).
#pragma once

#include "engine/modulation/RecordedVectorPath.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tembra
{
enum class VectorBoundaryMode : std::int32_t
{
    clamp = 0,
    mirror = 1
};

// (lowest, highest) reachable value of a coordinate centre +- depth. [any]
std::pair<float, float> vectorExtent(float centre, float depth, VectorBoundaryMode mode) noexcept;

class VectorPathRecorder
{
public:
    struct Event
    {
        float time = 0.0f;
        float x = 0.0f;
        float y = 0.0f;
        std::uint8_t flags = 0;
    };

    static constexpr int maximumEvents = 4096;
    static constexpr float minimumTimeStep = 1.0e-5f;
    static constexpr float samePosition = 1.0e-6f;
    static constexpr float holdRepeatSeconds = 0.1f;
    static constexpr float pressLeadInSeconds = 0.01f;
    static constexpr float maximumSeconds = 30.0f;
    static constexpr float minimumCycleSeconds = 0.05f;
    static constexpr float endMarginSeconds = 1.0e-4f;
    static constexpr float deviationThreshold = 2.5e-4f;
    static constexpr float minimumSegmentSeconds = 1.0e-6f;

    static constexpr std::uint8_t plainEvent = 0;
    static constexpr std::uint8_t holdEvent = RecordedVectorPath::holdMark;
    static constexpr std::uint8_t firstGestureEvent = RecordedVectorPath::gestureStartMark;
    static constexpr std::uint8_t gestureAfterPauseEvent = static_cast<std::uint8_t>(
        RecordedVectorPath::jumpMark | RecordedVectorPath::holdMark | RecordedVectorPath::gestureStartMark);

    VectorPathRecorder();

    // Starts a recording at time 0 with the pointer pressed at `point`.
    void begin(VectorPathPoint point, bool gestureMode);
    void drag(float time, VectorPathPoint point);
    void tick(float time);
    void press(float time, VectorPathPoint point);
    void append(float time, VectorPathPoint point, std::uint8_t flags);
    void release(float time, VectorPathPoint point);
    // Ends the recording at `time` and returns the reduced path (the empty
    // path when nothing was recorded). The events stay until the next begin.
    RecordedVectorPath finish(float time);

    const std::vector<Event>& events() const noexcept { return recorded; }
    int eventCount() const noexcept { return static_cast<int>(recorded.size()); }
    bool isPressed() const noexcept { return pressed; }
    bool isGestureMode() const noexcept { return gestureMode; }
    // The number of points the structure alone keeps: the first, the last and
    // every interior event on which a jump, gesture start or hold edge depends
    // (uncapped; the pad stops a recording before it passes 251).
    int structuralPointCount() const noexcept;

    // A time as every operation takes it: non-finite 0, then 0..30 s.
    static float cleanTime(float time) noexcept;
    static bool sameSpot(float ax, float ay, float bx, float by) noexcept;

private:
    bool structural(int j) const noexcept;

    std::vector<Event> recorded;
    std::vector<std::uint8_t> keptMarks; // finish's working marks, reserved with the events
    bool gestureMode = false;
    bool pressed = false;
    float lastTime = 0.0f;
};
} // namespace tembra
