// Sample sequences: at each note start, every oscillator that plays a sampled
// instrument with round robins or choke groups takes its selection from the
// engine's shared counters; the selection is the same for all unison copies.
#include "engine/voice/Voice.h"

namespace tembra
{
void Voice::startSampleSequences() noexcept
{
    if (sampleSequenceStates == nullptr)
        return;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        sequenceSelectionValid[k] = false;
        const WavetableBank* bank = banks[k];
        const SamplePlaybackData* data = bank != nullptr ? bank->sample() : nullptr;
        if (parameters.oscillatorEnabled[k] == 0 || parameters.oscillatorSources[k].engine != SourceEngine::wavetable || data == nullptr
            || (!data->hasSequences && !data->hasChokeGroups))
            continue;
        sequenceSelections[k] = sampleSequenceStates[k].next(*data, midiNote, velocity, oscillators[k][0].frequency());
        sequenceSelectionValid[k] = true;
        for (auto& copy : oscillators[k])
            copy.setSampleSequence(sequenceSelections[k]);
    }
}

void Voice::clearSampleSequences() noexcept
{
    sequenceSelections = {};
    sequenceSelectionValid = {};
}
} // namespace tembra
