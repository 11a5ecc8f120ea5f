// The sample rates the processor plays at. Inside this range every stage of
// the engine runs at the host's own rate (the voice's quality set-up, the
// FINISH stage and the reverb filter model clamp below 8 kHz, every setter
// above 768 kHz), and prepare sizes delay lines and tables for it. Outside it
// (or at a rate that is not a number) a prepare is refused: the processor
// outputs silence until a prepare at a served rate (the diagnostics log
// holds the refused rate in its "prepared" record).
// Block sizes are not limited: the engine clamps what it sizes to its own
// maximum and renders longer blocks in pieces.
#pragma once

#include "engine/core/SampleRateLimits.h"

namespace tembra::prepare
{
inline constexpr double lowestServedSampleRate = 8000.0;
inline constexpr double highestServedSampleRate = tembra::maxSampleRate;

// [any] False for NaN, infinities, zero, negative and out-of-range rates.
constexpr bool servesSampleRate(double rate) noexcept
{
    return rate >= lowestServedSampleRate && rate <= highestServedSampleRate;
}
} // namespace tembra::prepare
