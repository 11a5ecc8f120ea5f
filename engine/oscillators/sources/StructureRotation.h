// The partial structure of engine 13 ("Overtone" with the partial structure
// on): the pitch frame and refresh its sample loop and its rotating runs
// share, and the runs' state, kept in OvertoneState::structureRotation.
// Internal to the oscillator's source files.
#pragma once

#include "engine/oscillators/sources/OvertoneBank.h"
#include "engine/oscillators/sources/PartialRotation.h"

#include <array>
#include <cstdint>
#include <new>

namespace tembra::partialLaw
{
// What the controls and a sample's increment fix: the partials' base step
// b, the modulator's Hz, the ratio spread and the partial count.
struct StructurePitch
{
    double b;
    double modulatorHz;
    double spread;
    int count;
};
StructurePitch structurePitch(const float* controls, int note, double increment, double sampleRate) noexcept;

// Amplitudes, gains, count and normalisation of the partials from the
// frame (o.ratios after update and begin with it); the next in 32 samples.
void refreshStructure(OvertoneState& o, const RatioFrame& frame, double b, int count) noexcept;

// The output gain of the controls' SOURCE and MIXER LEVEL, kept while they hold.
float structureOutputGain(OvertoneState& o, const float* controls) noexcept;

// The rotating runs' state. All zero bytes (a new OvertoneState) is a
// valid state with no rotations built.
struct StructureRotation
{
    std::array<double, maxPartials> cosines;     // cos 2 pi b ratio(j)
    std::array<double, maxPartials> sines;       // sin 2 pi b ratio(j)
    std::array<double, maxPartials> waveSines;   // the partials' sines, turned run by run
    std::array<double, maxPartials> waveCosines; // and their cosines
    double step;              // b of the rotations
    double delta;             // read offset of the rotating partials
    std::uint32_t generation; // of the ratio table the rotations were built for
    int rotationCount;        // partials the rotations cover (a multiple of 8)
    int count;                // partials rotating
    int samples;              // since the rotation started from the table
    bool finite;              // every rotation finite
};
static_assert(sizeof(StructureRotation) <= OvertoneState::structureRotationBytes);
static_assert(alignof(StructureRotation) <= alignof(OvertoneState));

inline StructureRotation& structureRotation(OvertoneState& o) noexcept
{
    return *std::launder(reinterpret_cast<StructureRotation*>(o.structureRotation.data()));
}
} // namespace tembra::partialLaw
