// The voices' Overtone engine state, built per oscillator slot on demand.
//
// Every unison copy of every voice needs about 50 KB of state for the
// Overtone engine alone (its overtone bank and partial core); held for all
// four slots of 64 voices that was some 200 MiB whatever played. A voice
// oscillator without a state plays the Overtone engine as silence.
#pragma once

#include "engine/oscillators/Oscillator.h"
#include "engine/synth/OscillatorSlotStore.h"

namespace tembra
{
class OvertoneStateStore : public OscillatorSlotStore<OvertoneEngineState>
{
public:
    using OscillatorSlotStore::OscillatorSlotStore;

    // [any] The oscillator slots whose source plays the Overtone engine.
    template <class Sources>
    static std::uint32_t slotsPlaying(const Sources& oscillatorSources) noexcept
    {
        std::uint32_t mask = 0;
        for (int k = 0; k < slotCount && k < static_cast<int>(oscillatorSources.size()); ++k)
            if (oscillatorSources[static_cast<std::size_t>(k)].engine == static_cast<std::int32_t>(SourceEngine::overtone))
                mask |= 1u << k;
        return mask;
    }
};

// The players of a bank's recording for each unison copy (about 8.5 KB each,
// 36 MiB for all four slots of 64 voices), built for a slot before a bank
// with a recording reaches it. A voice oscillator without players plays a
// recording as silence.
using SamplePlayerStore = OscillatorSlotStore<OscillatorSamplePlayers>;
} // namespace tembra
