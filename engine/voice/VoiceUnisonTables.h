// Gain tables of the unison layouts: the seven-voice stack (centre and side
// gains over its mix) and the vector stack (per count, centre and side gains
// over the stack blend). Both are read through monotone cubic Hermite curves
// so that a moving control never overshoots between table steps.
#pragma once

namespace tembra
{
// [any] Seven-voice gain at mix 0..1 (clamped) for the centre copy or a side copy.
float sevenVoiceGain(bool centre, float mix) noexcept;

// [any] Vector-stack gain for a unison count 1..16 (clamped), a centre or side
// copy and a stack blend 0..1 (clamped); never negative.
float vectorStackVoiceGain(int count, bool centre, float blend) noexcept;
} // namespace tembra
