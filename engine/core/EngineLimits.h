// Engine-wide capacities. Every other place sized by one of them uses it or
// checks itself against it at compile time, so no copy can drift.
#pragma once

namespace tembra::limits
{
inline constexpr int voiceCount = 64;      // the voice pool
inline constexpr int oscillatorCount = 4;  // OSC 1..4 per voice
inline constexpr int unisonCopies = 16;    // copies per oscillator
inline constexpr int fxSlotCount = 16;     // FX rack slots
} // namespace tembra::limits
