// Parameter record of the vector motion and its shape enumeration.
//
// Plain data with no defaults of its own (the processor fills it every block);
// VectorMotion::setParameters clamps what it uses.
#pragma once

#include "engine/modulation/RecordedVectorPath.h"

#include <cstdint>

namespace tembra
{
enum class VectorMotionShape : std::int32_t
{
    orbit = 0,
    figure8 = 1,
    diamond = 2,
    randomSmooth = 3,
    recorded = 4,
    square = 5,
    triangle = 6,
    horizontal = 7,
    vertical = 8,
    doubleOrbit = 9,
    butterfly = 10,
    rose = 11,
    zigzag = 12,
    atom = 13
};

struct VectorMotionParameters
{
    bool enabled;               // output motion at all
    VectorMotionShape shape;
    std::int32_t tempoSync;     // cycle length from tempo
    std::uint32_t syncIndex;    // synced length index (above 8: 4 quarter notes)
    std::int32_t retrigger;     // 1: note-on restarts the motion
    std::int32_t reverse;       // 1: run backwards (not for random)
    float rateHz;               // 0.01..20 cycles per second
    float depthX;               // 0..1
    float depthY;               // 0..1
    float phaseOffset;          // cycles, wrapped to [0, 1)
    RecordedVectorPath path;    // as recorded
    bool playing;               // the recorded path plays (else it rests)
    float returnFraction;       // 0..0.5 share of a loop spent returning
    bool holdPosition;          // hold at (holdX, holdY)
    float holdX;                // -2..2
    float holdY;                // -2..2
    VectorPathTools tools;      // smoothing, rotation and flips
    std::int32_t playbackMode;  // 0 loop, 1 ping-pong, 2 once
    std::uint64_t restartSerial; // a change restarts the recorded path
    std::uint64_t seekSerial;    // a change jumps to seekPosition
    float seekPosition;         // 0..1
    float amount;               // 0..1, smoothed
    float cropStart;            // 0..cropEnd - 0.01
    float cropEnd;              // 0.01..1
    bool quantizeSteps;         // quantise the phase to steps
    bool removePauses;          // shorten the path's pauses
    std::int32_t steps;         // 2..64
    std::int32_t boundaryMode;  // read by the scenes, not by the motion: 1 mirror-fold, else clamp
};
} // namespace tembra
