// LightRecordFields: the parameters a host automates most often (filter 1's
// and filter 2's cutoff and resonance, the four oscillator levels), which a
// block writes into the kept parameter record alone instead of refilling the
// whole record from its defaults.
//
// A group is light only when each of its parameters is read by exactly one
// cache entry, the one its family fills the group's fields from: then the
// fields depend on those values alone and no other field on them, and the
// record written this way is the record a full refill gives. A group that
// fails the check stays out, and a change of its parameters refills the
// record as any other change does.
#pragma once

#include "plugin/processor/snapshot/ParameterSnapshot.h"

#include <array>
#include <cstdint>

namespace tembra::snapshot
{
class LightRecordFields
{
public:
    enum class Group
    {
        filter1,          // cutoff and resonance
        filter2,          // cutoff and resonance
        oscillatorLevels, // OSC 1..4 levels
    };
    static constexpr int groupCount = 3;

    // [message] After every cache entry of the processor is added.
    void bind(const ParameterSnapshot& fill, const RawParameterCache& cache,
              const juce::AudioProcessorValueTreeState& state);

    // [any] The group bit of the parameter at this list position; 0 when a
    // change of it needs the whole record refilled.
    std::uint32_t groupBit(int parameterIndex) const noexcept
    {
        for (const auto& p : parameters)
            if (p.listIndex == parameterIndex && parameterIndex >= 0)
                return p.bit;
        return 0u;
    }

    // [audio] Writes the fields of the groups in `bits` from the cache.
    static void write(const ParameterSnapshot& fill, const RawParameterCache& cache, std::uint32_t bits,
                      SynthVoiceParameters& p) noexcept;

    static constexpr std::uint32_t bitOf(Group g) noexcept { return 1u << static_cast<int>(g); }

private:
    struct Parameter
    {
        int listIndex = -1;
        std::uint32_t bit = 0u;
    };
    // Two filter controls each for filters 1 and 2, four levels.
    std::array<Parameter, 8> parameters {};
};
} // namespace tembra::snapshot
