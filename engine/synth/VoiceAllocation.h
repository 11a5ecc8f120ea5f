// Which voice a new polyphonic note gets, how the polyphony limit is enforced
// and the adaptive voice budget.
//
// Allocation is one linear scan over the slots below the limit. A free voice
// is taken at once while the budget allows the whole limit; when the budget
// (lowered because the audio thread ran short of time) is below the limit, a
// note steals the quietest releasing voice, then the oldest voice held only by
// the sustain pedal, before it takes a free one. With every slot busy the
// quietest releasing voice goes, else the oldest voice of all.
//
// The budget aims at 64 % of the block time for the voices: it divides 0.64
// by a running average of one voice's share of the block, never goes below
// 8 voices and forgets the measurement whenever the engine falls silent.
//
// Templates over the pool so any voice type with the queries isActive,
// isReleasing, isKeyDown, getEnvelopeLevel, getAge and the action forceStop
// can be used.
#pragma once

#include "engine/synth/StableVoicePool.h"
#include "engine/synth/VoiceInputs.h"

#include <cmath>
#include <cstdint>

namespace tembra
{
struct RealtimeVoiceBudget
{
    static constexpr int maxVoices = 64;
    static constexpr int minVoices = 8;
    static constexpr double targetShare = 0.64;
    static constexpr double averaging = 0.08;
    static constexpr double maxLoad = 1.5;
    static constexpr int minMeasuredVoices = 4;

    int realtimeVoiceBudget = maxVoices;
    double averageVoiceCost = 0.0;

    void reset() noexcept
    {
        realtimeVoiceBudget = maxVoices;
        averageVoiceCost = 0.0;
    }

    // [audio] One block's share of real time spent (1 = the whole block) and
    // the voices that were active. Silence forgets the measurement; too few
    // voices or a load that is not a finite positive number is ignored.
    void recordRealtimeVoiceCost(double load, int activeVoices) noexcept
    {
        if (activeVoices == 0)
        {
            reset();
            return;
        }
        if (activeVoices < minMeasuredVoices || !std::isfinite(load) || !(load > 0.0))
            return;
        const double cost = (load < maxLoad ? load : maxLoad) / static_cast<double>(activeVoices);
        averageVoiceCost = averageVoiceCost == 0.0 ? cost : averageVoiceCost + averaging * (cost - averageVoiceCost);
        double budget = targetShare / averageVoiceCost;
        budget = budget < minVoices ? minVoices : (budget > maxVoices ? maxVoices : budget);
        realtimeVoiceBudget = static_cast<int>(budget);
    }
};

// [audio] The voice a new polyphonic note will use; never null. The voice is
// not stopped here: the note start restarts it. A free voice the pool never
// built is built here (StableVoicePool::sounding).
template <class VoiceT, int Count>
VoiceT& chooseVoiceForNoteOn(StableVoicePool<VoiceT, Count>& pool, int limit, int budget) noexcept
{
    if (limit <= 0)
        return pool.sounding(0);
    const int end = limit < Count ? limit : Count;

    int freeSlot = -1;
    VoiceT* quietestReleasing = nullptr;
    VoiceT* oldestPedalHeld = nullptr;
    float quietestLevel = 0.0f;
    std::uint64_t oldestPedalAge = 0;
    int active = 0;

    for (int i = 0; i < end; ++i)
    {
        VoiceT& v = pool[i];
        if (!v.isActive())
        {
            if (freeSlot < 0)
            {
                if (budget >= limit)
                    return pool.sounding(i);
                freeSlot = i;
            }
            continue;
        }
        ++active;
        if (v.isKeyDown())
            continue;
        if (v.isReleasing())
        {
            const float level = voice_inputs::envelopeLevel(v);
            if (quietestReleasing == nullptr || level < quietestLevel)
            {
                quietestReleasing = &v;
                quietestLevel = level;
            }
        }
        else
        {
            const std::uint64_t age = v.getAge();
            if (oldestPedalHeld == nullptr || age < oldestPedalAge)
            {
                oldestPedalHeld = &v;
                oldestPedalAge = age;
            }
        }
    }

    if (freeSlot >= 0)
    {
        if (active < budget)
            return pool.sounding(freeSlot);
        if (quietestReleasing != nullptr)
            return *quietestReleasing;
        return oldestPedalHeld != nullptr ? *oldestPedalHeld : pool.sounding(freeSlot);
    }
    if (quietestReleasing != nullptr)
        return *quietestReleasing;

    // Every slot below the limit sounds here, so every one is built.
    VoiceT* oldest = &pool[0];
    for (int i = 1; i < end; ++i)
        if (pool[i].getAge() < oldest->getAge())
            oldest = &pool[i];
    return *oldest;
}

// [audio] Applies a new polyphony limit. After a decrease the surplus voices
// are stopped (quietest releasing first, then the oldest) and the survivors
// are moved into the slots below the limit; every block, whatever the change,
// voices left in slots at or above the limit are stopped.
template <class VoiceT, int Count>
void enforcePolyphonyLimit(StableVoicePool<VoiceT, Count>& pool, int previousLimit, int newLimit) noexcept
{
    if (newLimit < previousLimit)
    {
        int activeCount = 0;
        for (int i = 0; i < Count; ++i)
            activeCount += pool[i].isActive() ? 1 : 0;

        while (activeCount > newLimit)
        {
            VoiceT* quietest = nullptr;
            VoiceT* oldest = nullptr;
            for (int i = 0; i < Count; ++i)
            {
                VoiceT& v = pool[i];
                if (!v.isActive())
                    continue;
                if (v.isReleasing() && (quietest == nullptr || voice_inputs::envelopeLevel(v) < voice_inputs::envelopeLevel(*quietest)))
                    quietest = &v;
                if (oldest == nullptr || v.getAge() < oldest->getAge())
                    oldest = &v;
            }
            VoiceT* victim = quietest != nullptr ? quietest : oldest;
            if (victim == nullptr)
                break;
            victim->forceStop();
            --activeCount;
        }

        for (int i = 0; i < newLimit && i < Count; ++i)
        {
            if (pool[i].isActive())
                continue;
            for (int j = newLimit; j < Count; ++j)
            {
                if (pool[j].isActive())
                {
                    pool.swapSlots(i, j);
                    break;
                }
            }
        }
    }

    for (int j = newLimit < 0 ? 0 : newLimit; j < Count; ++j)
        if (pool[j].isActive())
            pool[j].forceStop();
}

} // namespace tembra
