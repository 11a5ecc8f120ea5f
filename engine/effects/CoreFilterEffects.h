// The core effect types that run a pair of filter kernels, one per channel:
// 41 "Vector Tap Filter" (tapped cascade, first-tap response), 42 "Vector
// Resonant Phase", 49 "Vector Ring", 50 "Vector Formants", 51 "Contour 24",
// 52 "Contour Shelf" and 55 "Contour State". The FX slot maps the type's core
// controls every 16 samples and hands them to set(); process() runs the pair
// every sample on the sanitised input. Kernels recompute their coefficients
// only when cutoff or resonance (type 41: also the pass mode) changed.
//
// Drive in percent (types 49 to 55) becomes the kernels' linear drive
// 10^(0.009 x drive %): 1 at 0 %, about 7.94 (+18 dB) at 100 %.
#pragma once

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/ResonantPhaseFilter.h"
#include "engine/filters/TappedCascadeFilter.h"
#include "engine/filters/VectorDiscreteFilter.h"
#include "engine/filters/VectorFormants.h"
#include "engine/filters/VectorMorph24.h"
#include "engine/filters/VectorRing.h"
#include "engine/filters/VectorShelf.h"

#include <array>

namespace tembra
{
class CoreFilterEffects
{
public:
    // [any] Whether the type is one of these.
    static bool runs(FxType type) noexcept;

    // [message] Prepares every kernel for the slot's rate; states cleared,
    // remembered settings forgotten.
    void prepare(double sampleRate) noexcept;
    // [audio] Audio states cleared (ring phases back to their start);
    // coefficients and remembered settings stay.
    void reset() noexcept;
    // [audio] The type's mapped core controls (display units) and mode.
    void set(FxType type, int mode, const std::array<float, 32>& values) noexcept;
    // [audio] One stereo sample through the type's pair.
    void process(FxType type, float& left, float& right) noexcept;

    // Inspection (tests).
    const std::array<ResonantPhaseFilter, 2>& resonantPhase() const noexcept { return phase; }
    const std::array<VectorRing, 2>& ring() const noexcept { return rings; }
    float linearDrive(FxType type) const noexcept;
    float tapCutoffHz() const noexcept { return tapCutoff; }
    // Linear magnitude of the left kernel as set (types 42, 50, 51, 52, 55;
    // 1 for the others).
    double magnitude(FxType type, double frequencyHz) const noexcept;

    // [any] The kernels' drive for a drive in percent.
    static float driveGain(float percent) noexcept;

private:
    double rate = 48000.0;
    // Type 41
    std::array<TappedCascadeFilter, 2> tapped;
    float tapInputGain = 1.0f;
    float tapCutoff = -1.0f, tapResonance = -1.0f;
    bool tapHighPass = false;
    // Type 42
    std::array<ResonantPhaseFilter, 2> phase;
    float phaseCutoff = -1.0f, phaseResonance = -1.0f;
    // Type 49
    std::array<VectorRing, 2> rings;
    float ringDrive = 1.0f;
    // Type 50: both channels in one object (the same settings)
    VectorFormants formants;
    // Type 51
    std::array<VectorMorph24, 2> morph;
    float morphDrive = 1.0f, morphPosition = 0.0f;
    // Type 52
    std::array<VectorShelf, 2> shelves;
    float shelfDrive = 1.0f, shelfAmount = 0.5f;
    // Type 55
    std::array<VectorDiscreteFilter, 2> discrete;
    float discreteDrive = 1.0f, discreteVariation = 0.0f;
};
} // namespace tembra
