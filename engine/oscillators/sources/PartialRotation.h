// The partial sum over a run of samples by rotation: while ratios and pitch
// hold, each partial's sine and cosine, read from the table when rotation
// starts, are turned by its step's rotation (cosine and sine of 2 pi step)
// sample by sample in doubles, from run to run. The sums stay within the
// table's own interpolation error of the sample-by-sample loop (far below
// -100 dB) and cost a few multiply-adds per partial and sample.
// Internal to the oscillator's source files.
#pragma once

#include "engine/oscillators/sources/ChromaPartialCore.h"

namespace tembra::partialLaw
{
// One run's inputs: partials 0..count-1 at ratios[j], step b ratios[j],
// their sines and cosines in waveSines and waveCosines (the rotation's
// state, continued from the last run or, with `start`, read from the table
// at phases[j] + delta ratios[j]).
struct RotationRun
{
    const double* ratios;
    const double* cosines; // cos 2 pi b ratios[j]
    const double* sines;   // sin 2 pi b ratios[j]
    const float* amplitudes;
    const float* midGains;
    const float* sideGains;
    double* phases;      // advanced by m steps (frac) on return
    double* waveSines;   // the partials' sines, turned by m steps on return
    double* waveCosines; // and their cosines
    double b;
    double delta;
    int count;
    bool start;
};

inline constexpr int maxRotationRun = 32;

// Sums of m samples (1..maxRotationRun) into midSums and sideSums; partials
// whose step is 0.49 or more in size add nothing (their phases advance).
// The portable and the 256-bit kernel (AVX2, chosen once at start-up) give
// the same bits.
// The rotations of steps b ratios[j] for partials 0..count-1: cosines and
// sines of 2 pi frac(b ratios[j]); true where all are finite.
bool stepRotations(const double* ratios, double b, int count, double* cosines, double* sines) noexcept;

void rotatePartials(const RotationRun& run, int m, double* midSums, double* sideSums,
                    PartialKernel kernel = fastestPartialKernel()) noexcept;
} // namespace tembra::partialLaw
