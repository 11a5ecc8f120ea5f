// ParameterSnapshot: builds the engine's parameter record from the cached
// host parameter values. The record starts from its defaults and each family
// writes its fields, in a fixed order (a later family may overwrite an earlier
// one's field only where its rules say so). [audio] fill, [message] bind.
#pragma once

#include "plugin/processor/snapshot/FilterSnapshot.h"
#include "plugin/processor/snapshot/FxPerformanceSnapshot.h"
#include "plugin/processor/snapshot/ModulatorSnapshot.h"
#include "plugin/processor/snapshot/OscillatorSnapshot.h"
#include "plugin/processor/snapshot/SceneSnapshot.h"
#include "plugin/processor/snapshot/VoiceSnapshot.h"

namespace tembra::snapshot
{
class ParameterSnapshot
{
public:
    void bind(RawParameterCache& cache)
    {
        voice.bind(cache);
        oscillators.bind(cache);
        filters.bind(cache);
        modulators.bind(cache);
        scenes.bind(cache);
        effects.bind(cache);
    }

    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept
    {
        voice.fill(in, p);
        oscillators.fill(in, p);
        filters.fill(in, p);
        modulators.fill(in, p);
        scenes.fill(in, p);
        effects.fill(in, p);
    }

    const FilterSnapshot& filterFamily() const noexcept { return filters; }
    const OscillatorSnapshot& oscillatorFamily() const noexcept { return oscillators; }

private:
    VoiceSnapshot voice;
    OscillatorSnapshot oscillators;
    FilterSnapshot filters;
    ModulatorSnapshot modulators;
    SceneSnapshot scenes;
    FxPerformanceSnapshot effects;
};
} // namespace tembra::snapshot
