// Internal to the vector table core (VectorTableCore.cpp): its unwarped
// frame reads four samples at a time (AVX2, where the processor has it).
#pragma once

namespace tembra::vectorTableLanes
{
// out[k] = the frame read (row a, and b faded in by fraction when b is not
// null) at frac(phases[k] + phaseModulation), four samples a group in
// lanes, each lane the scalar read's steps: the samples done from the
// start (a multiple of four; a group with a phase outside [0, 1) after the
// wrap stops it, the rest is left to the scalar steps).
int readFour(const float* a, const float* b, float fraction, const double* phases, double phaseModulation,
             float* out, int n) noexcept;
} // namespace tembra::vectorTableLanes
