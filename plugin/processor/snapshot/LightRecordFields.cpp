/*
 * Decides at bind time which of eight often automated parameters may update the kept record on
 * their own, then writes just those fields when asked. Binding takes each parameter's cache index
 * from the filter and oscillator families, checks it against the host state, and reduces the
 * results to one verdict per group. The header's lookup turns a changed parameter into a group
 * bit, and writing passes those bits back to the same families. Binding needs the families'
 * indices resolved and the cache complete, because it counts readers.
 */
#include "plugin/processor/snapshot/LightRecordFields.h"

#include "plugin/processor/ParameterIdIndex.h"

namespace tembra::snapshot
{
void LightRecordFields::bind(const ParameterSnapshot& fill, const RawParameterCache& cache,
                             const juce::AudioProcessorValueTreeState& state)
{
    struct Member
    {
        const char* id;
        int cacheIndex;
        Group group;
    };
    const auto& filters = fill.filterFamily();
    const auto& oscillators = fill.oscillatorFamily();
    const std::array<Member, 8> members { {
        { "filterCutoffHz", filters.cutoffIndex(0), Group::filter1 },
        { "filterResonance", filters.resonanceIndex(0), Group::filter1 },
        { "filter2CutoffHz", filters.cutoffIndex(1), Group::filter2 },
        { "filter2Resonance", filters.resonanceIndex(1), Group::filter2 },
        { "oscillatorGain", oscillators.levelIndex(0), Group::oscillatorLevels },
        { "osc2Gain", oscillators.levelIndex(1), Group::oscillatorLevels },
        { "osc3Gain", oscillators.levelIndex(2), Group::oscillatorLevels },
        { "osc4Gain", oscillators.levelIndex(3), Group::oscillatorLevels },
    } };

    // A group is light only when every member passes.
    std::array<bool, groupCount> light {};
    light.fill(true);
    std::array<int, 8> listIndices {};
    std::array<const std::atomic<float>*, 8> cells {};
    std::array<int, 8> readers {};
    for (std::size_t k = 0; k < members.size(); ++k)
        cells[k] = cache.cellOf(members[k].cacheIndex);
    cache.entriesReading(cells, readers);
    for (std::size_t k = 0; k < members.size(); ++k)
    {
        const auto& m = members[k];
        const auto* parameter = findParameter(state, m.id);
        const auto* cell = cells[k];
        // The pointer comparison proves that the family's index really belongs to this ID. A
        // reader count of 2 fails because another field would then keep its old value.
        const bool passes = parameter != nullptr && cell != nullptr && cell == state.getRawParameterValue(m.id)
                            && readers[k] == 1;
        listIndices[k] = parameter != nullptr ? parameter->getParameterIndex() : -1;
        // One failing member drops its whole group, since write fills a group's fields in one
        // call.
        if (!passes)
            light[static_cast<std::size_t>(m.group)] = false;
    }
    for (std::size_t k = 0; k < members.size(); ++k)
    {
        const bool inSet = light[static_cast<std::size_t>(members[k].group)];
        // A default entry has list index -1 and no bit, so groupBit returns 0 for that parameter
        // and the whole record is refilled.
        parameters[k] = inSet ? Parameter { listIndices[k], bitOf(members[k].group) } : Parameter {};
    }
}

void LightRecordFields::write(const ParameterSnapshot& fill, const RawParameterCache& cache, std::uint32_t bits,
                              SynthVoiceParameters& p) noexcept
{
    if ((bits & bitOf(Group::filter1)) != 0)
        fill.filterFamily().fillCutoffAndResonance(cache, 0, p.filterPair12);
    if ((bits & bitOf(Group::filter2)) != 0)
        fill.filterFamily().fillCutoffAndResonance(cache, 1, p.filterPair12);
    if ((bits & bitOf(Group::oscillatorLevels)) != 0)
        fill.oscillatorFamily().fillLevels(cache, p);
}
} // namespace tembra::snapshot
