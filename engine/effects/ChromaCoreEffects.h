// The Spectrum family's core effect types that the FX slot runs on its core
// path: 35 "Spectrum Effects", 37 "Spectrum Motion", 38 "Spectrum Shaper",
// 43 "Spectrum Gain Dynamics", 44 "Spectrum Pitch Echo" and 56 "Vocoder".
// The slot maps the type's core controls every 16 samples and hands them to
// set() with the record; process() runs the type every sample on the
// sanitised input. Each processor lives in a file of its own; this object
// only owns them and routes the calls.
#pragma once

#include "engine/effects/BandVocoder.h"
#include "engine/effects/ExpandedFxParameters.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/GainDynamics.h"
#include "engine/effects/ChromaChorus.h"
#include "engine/effects/ChromaEffectSet.h"
#include "engine/effects/ChromaPitchEcho.h"
#include "engine/effects/ChromaShaper.h"

#include <array>

namespace tembra
{
class SpectrumCoreEffects
{
public:
    // [any] Whether the type is one of these.
    static bool runs(FxType type) noexcept;
    // [any] Whether the type writes the slot's history itself (the slot then advances it).
    static bool writesHistory(FxType type) noexcept { return type == FxKind::spectrumPitchEcho; }

    // [message] Sizes every processor for the slot's rate.
    void prepare(double sampleRate);
    // [audio] Clears every processor's audio state; settings stay (the vocoder
    // forgets its cached controls so the next set() recomputes).
    void reset() noexcept;
    // [audio] The type's mapped core controls with the record fields it needs.
    // slotMix scales the Spectrum set's band amount; maxDelaySamples bounds
    // the pitch echo's delay (history length - 8).
    void set(FxType type, const ExpandedFxParameters& record, const std::array<float, 32>& values, float slotMix,
             int maxDelaySamples) noexcept;
    // [audio] One stereo sample of the type.
    void process(FxType type, float& left, float& right, const BandVocoder::AuxInput& aux,
                 const SpectrumPitchEcho::History& history) noexcept;
    // [audio] The type's gain reduction for the slot's meter (dB).
    float reductionDb(FxType type) const noexcept;

    std::size_t memoryBytes() const noexcept { return effectSet.memoryBytes() + chorus.memoryBytes(); }

    // Inspection (tests).
    const SpectrumEffectSet& spectrumSet() const noexcept { return effectSet; }
    const SpectrumShaper& spectrumShaper() const noexcept { return shaper; }
    const SpectrumChorus& spectrumChorus() const noexcept { return chorus; }
    const SpectrumPitchEcho& pitchEcho() const noexcept { return echo; }
    const GainDynamics& gainDynamics() const noexcept { return gain; }
    const BandVocoder& vocoder() const noexcept { return bandVocoder; }

private:
    SpectrumEffectSet effectSet;
    SpectrumChorus chorus;
    bool invertChorus = false;
    SpectrumShaper shaper;
    GainDynamics gain;
    SpectrumPitchEcho echo;
    BandVocoder bandVocoder;
};
} // namespace tembra
