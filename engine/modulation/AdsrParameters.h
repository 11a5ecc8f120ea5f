// Parameter record of the ADSR envelope (ADSR::Parameters).
//
// Plain data with no defaults of its own: the synth parameter constructors
// write the defaults and the processor fills it every block. ADSR clamps
// every field when it applies the record.
#pragma once

#include <cstdint>

namespace tembra
{
struct AdsrParameters
{
    float attackSeconds;   // 0..60 s, or 0..768 s with extendedTimes
    float decaySeconds;    // as attack; fall to sustain (to 0 in AD mode)
    float sustainLevel;    // 0..1
    float releaseSeconds;  // as attack
    float holdSeconds;     // as attack; time held at 1 after the attack
    float attackCurve;     // -1..1
    float decayCurve;      // -1..1
    float releaseCurve;    // -1..1
    bool loop;             // repeat the cycle while the gate is on
    float delaySeconds;    // 0..60 s (never extended)
    bool adMode;           // decay to 0, no sustain, note-off does not release
    float loopSpeed;       // -1..1: stage times x 2^(-2 loopSpeed) while looping
    std::uint8_t curveLaw; // 0 power law, 1 exponential law
    bool extendedTimes;    // raises the attack/decay/release/hold maximum to 768 s

    friend bool operator==(const AdsrParameters&, const AdsrParameters&) = default;
};
} // namespace tembra
