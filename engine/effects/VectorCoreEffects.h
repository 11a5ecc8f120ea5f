// The Vector core effects that the FX slot runs through one object: 34
// "Vector Effects", 36 "Vector Stereo", 39 "Vector Phase", 40 "Vector
// Dynamics", 45 "Vector Echo", 46 "Vector Shift", 47 "Vector Tone", 48
// "Vector Equalizer", 53 "Vector Ensemble" and 54 "Contour Peak". The slot
// maps the type's core controls every 16 samples and hands them to set();
// process() runs the type every sample on the sanitised input.
//
// The echo's lines start in the slot's history memory and the shifter feeds
// back through that history, so prepare() receives the history lines and
// process() the history as it stands this sample.
#pragma once

#include "engine/effects/ExpandedFxParameters.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxHistoryView.h"
#include "engine/effects/VectorDynamics.h"
#include "engine/effects/VectorEcho.h"
#include "engine/effects/VectorEffectSet.h"
#include "engine/effects/VectorEnsemble.h"
#include "engine/effects/VectorEqualizer.h"
#include "engine/effects/VectorOutputStage.h"
#include "engine/effects/VectorPeakFilter.h"
#include "engine/effects/VectorPhase.h"
#include "engine/effects/VectorShift.h"
#include "engine/effects/VectorStereoSpread.h"
#include "engine/effects/VectorTone.h"

#include <array>
#include <cstddef>

namespace tembra
{
class VectorCoreEffects
{
public:
    // The slot's history as one sample sees it: readable view plus the
    // writable lines (the shifter stores its loop signal at the write position).
    struct History
    {
        FxHistoryView view;
        float* left = nullptr;
        float* right = nullptr;
    };

    // [any] Whether the type is one of these.
    static bool runs(FxType type) noexcept;

    // [message] Prepares every processor; the echo borrows the history lines.
    void prepare(double sampleRate, float* historyLeft, float* historyRight, int historyLength);
    // [audio] Audio state of every processor cleared; settings stay.
    void reset() noexcept;
    // [audio] Record fields read when the slot stores a record (ensemble phases).
    void setRecord(FxType type, const ExpandedFxParameters& record) noexcept;
    // [audio] Control rate: the mapped values, the 32 raw inputs (16 normalised
    // controls, 16 smoothed detail values) and the record.
    void set(FxType type, const ExpandedFxParameters& record, const std::array<float, 32>& values,
             const std::array<float, 32>& inputs, int historyLength) noexcept;
    // [audio] One stereo sample of the type in place.
    void process(FxType type, float& left, float& right, const History& history) noexcept;
    // [audio] Gain reduction (dB) of the last sample of a dynamics type.
    float reductionDb() const noexcept { return dynamics.reduction(); }

    std::size_t memoryBytes() const noexcept;

    // The processors (inspection by tests and the bench).
    VectorEffectSet effectSet;
    VectorStereoSpread spread;
    VectorOutputStage outputStage;
    VectorPhase phase;
    VectorDynamics dynamics;
    VectorEcho echo;
    VectorShift shift;
    VectorTone tone;
    VectorEqualizer equalizer;
    VectorEnsemble ensemble;
    std::array<VectorPeakFilter, 2> peak;

private:
    double sampleRate = 48000.0;
    bool outputStageSelected = false; // type 36: mode other than "Stereo Spread"
};
} // namespace tembra
