// The rate contour of an LFO as the editor reads and writes it: a position
// b in 0..1 ("RateBaseV6"; below 0 means no contour) that sets the free rate
// under one of two laws, or picks a synchronised cycle length.
//   Vector law: rate = 100 b^4 Hz.
//   Zaded law:  rate = 0.01 + 199.99 (e^(8b) - 1) / (e^8 - 1) Hz.
// Synced under the Zaded law, grid 0 ("All divisions") offers 27 positions
// i / 26 whose lengths fall from 48 beats to 1/12; grids 1..3 offer nine
// positions k / 8 of f 32 / 2^k beats (f = 1, 2/3, 1.5). [any]
#pragma once

namespace tembra::ui::lfo
{
double vectorRateHz(double position) noexcept;
double zadedRateHz(double position) noexcept;
// The inverse laws; non-finite or too low rates give 0, high ones 1.
double vectorPosition(double hz) noexcept;
double zadedPosition(double hz) noexcept;
double rateForPosition(double position, bool zadedLaw) noexcept;
double positionForRate(double hz, bool zadedLaw) noexcept;

// Cycle length in beats of sync division 0..32 (clamped).
double syncDivisionBeats(int division) noexcept;
// Cycle length in beats of synced position k of the grid (0..3, clamped):
// grid 0 offers positions 0..26, the others 0..8 (k clamped to those).
double syncPositionBeats(int position, int grid) noexcept;
// The synced position of the grid (0..3, clamped) whose cycle length is
// nearest to `beats` in octaves; the lower position wins a tie. A
// non-finite or non-positive length counts as one beat.
double nearestSyncPosition(double beats, int grid) noexcept;
} // namespace tembra::ui::lfo
