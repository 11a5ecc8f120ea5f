// Tempo divisions of the synced delay times and the reverb pre-delay, read
// from their stored division index. The engine's snapshot and the FX editing
// view both read them here, so the two never disagree. [any]
#pragma once

namespace tembra::fxmodel
{
// Length of a delay sync division in quarter notes: index 0..32 walks
// 1/16 .. 64 quarter notes in steps of straight, dotted, triplet.
float delaySyncQuarterNotes(float division) noexcept;
// Synced reverb pre-delay in quarter notes: index 0..8 walks 1/32 .. 1/8
// (straight, dotted, triplet); above 8 gives a sixteenth (0.25).
float reverbPreDelayQuarterNotesForIndex(float division) noexcept;
} // namespace tembra::fxmodel
