// Synth engine: voices built at their first note. A voice's constructor runs
// when a note first needs it (StableVoicePool::sounding); it then takes the
// engine's own objects and replays what the engine handed the voices while it
// did not exist (IdleVoiceHistory), so it starts as it would have had it
// been built with the engine.
#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"

#include <algorithm>

namespace tembra
{
int SynthEngine::voicesInFirstHugePage() noexcept
{
    return std::clamp(static_cast<int>(LargeZeroedBlock::hugePageBytes / sizeof(Voice)), 1, maxVoices);
}

Voice& SynthEngine::constructVoice(int index) noexcept
{
    // Filters 3/4 live beside the voice: construction allocates nothing.
    Voice& v = pool.build(index, pool.extraStorage(index));
    v.setSampleSequenceStates(sampleSequences.data());
    v.shareLeanScratch(leanScratch);
    for (std::size_t k = 0; k < static_cast<std::size_t>(OvertoneStateStore::slotCount); ++k)
    {
        v.borrowOvertoneStates(k, nullptr); // until the stores build them
        v.borrowSamplePlayers(k, nullptr);
    }
    v.setHomeSceneState(&storedScene);
    for (int k = 0; k < SpectralPlayerTable::oscillatorCount; ++k)
        v.setSpectralPlaybackSlots(static_cast<std::size_t>(k), spectralPlayers.slots(k, index));
    return v;
}

void SynthEngine::prepareOneVoice(Voice& v, int index, double rate, const SynthVoiceParameters& record) noexcept
{
    const WavetableBank* factory = &WavetableBank::factory();
    v.setSlotIndex(index % 8);
    v.prepare(rate, factory, factory, factory, factory);
    v.setParameters(record);
}

Voice& SynthEngine::buildVoice(int index) noexcept
{
    takeUnbuiltStop();
    Voice& v = constructVoice(index);
    idleHistory.replay(
        v, [this, index](Voice& voice, double rate, const SynthVoiceParameters& record) noexcept {
            prepareOneVoice(voice, index, rate, record);
        },
        [this, index, &v](std::uint32_t overtoneMask, std::uint32_t playersMask) noexcept {
            for (int k = 0; k < OvertoneStateStore::slotCount; ++k)
            {
                const auto slot = static_cast<std::size_t>(k);
                if ((overtoneMask & overtoneStates.lentMask() & (1u << k)) != 0)
                    v.borrowOvertoneStates(slot, overtoneStates.lentStates(k, index));
                if ((playersMask & samplePlayers.lentMask() & (1u << k)) != 0)
                    v.borrowSamplePlayers(slot, samplePlayers.lentStates(k, index));
            }
        });
    return v;
}

void SynthEngine::takeUnbuiltStop() noexcept
{
    if (pool.takeUnbuiltStop())
        idleHistory.add(IdleVoiceHistory::Step::stop);
}
} // namespace tembra
