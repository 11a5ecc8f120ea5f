// Parameter record of the LFO and its enumerations.
//
// Plain data with no defaults of its own; the owners (voice and engine) fill
// it every block and apply it through the LFO's setters, which clamp.
#pragma once

#include "engine/modulation/BreakpointCurve.h"

#include <cstdint>

namespace tembra
{
enum class LfoWaveform : std::int32_t
{
    sine = 0,
    triangle = 1,
    sawUp = 2,
    square = 3,
    sawDown = 4,
    random = 5 // sample and hold
};

enum class LfoPolarity : std::int32_t
{
    bipolar = 0, // -1..1
    unipolar = 1 // 0..1; any value above 0 counts as unipolar
};

enum class LfoRetriggerMode : std::int32_t
{
    freeRunning = 0, // "Off"
    note = 1,        // restart on note
    transport = 2,   // restart on transport start
    firstNote = 3    // restart on the first note only
};

struct LfoParameters
{
    LfoWaveform waveform;
    float rateHz;                  // free rate
    float phase;                   // start phase in cycles
    bool retrigger;                // kept beside retriggerMode, not read by the LFO
    std::int32_t scope;            // non-zero: per voice (read by the owners only)
    bool tempoSync;
    float syncQuarterNotes;        // synced cycle length
    LfoRetriggerMode retriggerMode;
    LfoPolarity polarity;
    float delaySeconds;
    float fadeInSeconds;
    float slewSeconds;             // used while zadedSmoothing is negative
    float zadedShape;              // -1 off, 0..3 morph sine/triangle/square/S&H
    float zadedSmoothing;          // 0..4; when 0 or more it replaces slewSeconds
    std::uint32_t zadedSeed;
    float amount;                  // 0..1
    bool oneShot;
    float skew;                    // -1..1
    BreakpointCurve shape;         // user-drawn waveform, active with 2+ points
    bool spectrumShape;            // sine-to-triangle morph on
    bool lorenz;                   // Lorenz attractor on
    bool lorenzAltStart;           // second attractor start state
    float spectrumAmount;          // morph amount 0..1
    float vectorSyncQuarterNotes;  // overrides syncQuarterNotes when above 0
    std::int32_t shiftBits;        // shift-register length 0..32
    float shiftFlip;               // probability 0..1 that the recirculated bit flips
    std::uint32_t shiftSeed;       // 0..16777215
};
} // namespace tembra
