// The partial loop's 256-bit kernel (eight partials a step), compiled for
// processors with AVX2 and chosen once at start-up when the processor has
// it. Internal to the oscillator's source files.
#pragma once

#include "engine/oscillators/sources/ChromaPartialCore.h"

namespace tembra::partialLaw
{
// True when this processor runs the 256-bit kernel (decided before main).
bool wideKernelAvailable() noexcept;

// Sums partials from `begin` in steps of eight into the four-lane sums
// (partial j into lane j mod 4, in order) and advances their phases, the
// last one to seven in a masked step (nothing read or written past the
// count), while every phase of a step stays inside +-2^31; returns where
// it stopped. Each partial's steps are the portable loop's, bit for bit.
// `begin` must be a multiple of four; only call when available.
int sumPartialsWide(const RatioTable& ratios, double b, double delta, const float* amplitudes,
                    const float* midGains, const float* sideGains, double* phases, int begin, int count, float* mid,
                    float* side) noexcept;

// n samples of partials 0..count-1 with the ratios held (no window
// modulation), sample k read deltas[k] ahead: each sample's four lane sums
// (partial j into lane j mod 4, in order) are added to mid[4k..4k+3] and
// side[4k..4k+3] and the phases advance n steps, every partial's steps the
// portable loop's bit for bit. Only call when available, the ratio table is
// not windowed and every read and next phase stays inside +-2^31.
void sumPartialRunWide(const RatioTable& ratios, double b, const double* deltas, const float* amplitudes,
                       const float* midGains, const float* sideGains, double* phases, int count, float* mid,
                       float* side, int n) noexcept;
} // namespace tembra::partialLaw
