// Round-robin and choke-group stepping of a sampled instrument.
#include "engine/voice/SampleSequenceState.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
bool contains(const SampleRegion& r, int key, int velocity) noexcept
{
    return key >= r.lowKey && key <= r.highKey && velocity >= r.lowVelocity && velocity <= r.highVelocity;
}

int listedPosition(const SampleSequenceSelection& s, int group) noexcept
{
    for (int i = 0; i < s.sequenceCount; ++i)
        if (s.sequenceGroups[static_cast<std::size_t>(i)] == group)
            return s.sequencePositions[static_cast<std::size_t>(i)];
    return 0;
}

bool selected(const SampleRegion& r, const SampleSequenceSelection& s, int key, int velocity) noexcept
{
    if (!contains(r, key, velocity))
        return false;
    if (r.sequenceLength <= 1)
        return true;
    const int listed = listedPosition(s, r.sequenceGroup);
    return r.sequencePosition == (listed > 0 ? listed : 1);
}
} // namespace

SampleSequenceSelection SampleSequenceState::next(const SamplePlaybackData& data, int note, float velocity,
                                                  double frequencyHz) noexcept
{
    SampleSequenceSelection selection {};
    if (!data.hasSequences && !data.hasChokeGroups)
        return selection;
    if (instrument != &data)
    {
        sequenceCounters.fill(0u);
        groupCounters.fill(0u);
        instrument = &data;
    }

    // Key: the played note, or the pitch of the oscillator.
    int key;
    if (data.selectRegionByMidiNote && !data.pitchedRegionSelection && note >= 0)
        key = std::min(note, 127);
    else
    {
        const double hz = std::isfinite(frequencyHz) ? std::max(frequencyHz, 1.0) : 1.0;
        key = static_cast<int>(std::clamp(std::round(69.0 + 12.0 * std::log2(hz / 440.0)), 0.0, 127.0));
    }
    const float v = std::isfinite(velocity) ? velocity : 0.0f;
    const int vel = static_cast<int>(std::clamp(std::round(v * 127.0f), 1.0f, 127.0f));

    // Each sequence group advances once per note.
    for (const auto& r : data.regions)
    {
        const int g = r.sequenceGroup;
        if (r.sequenceLength <= 1 || g < 1 || g > SampleSequenceSelection::sequenceGroupCount || !contains(r, key, vel))
            continue;
        if (listedPosition(selection, g) > 0 || selection.sequenceCount >= SampleSequenceSelection::maxEntries)
            continue;
        auto& counter = sequenceCounters[static_cast<std::size_t>(g - 1)];
        const auto i = static_cast<std::size_t>(selection.sequenceCount++);
        selection.sequenceGroups[i] = g;
        selection.sequencePositions[i] = static_cast<std::int32_t>(counter % static_cast<std::uint64_t>(r.sequenceLength)) + 1;
        ++counter;
    }
    if (!data.hasChokeGroups)
        return selection;

    // Choke groups this note triggers, once each.
    std::array<bool, SampleSequenceSelection::chokeGroupCount> triggered {};
    for (const auto& r : data.regions)
        if (r.chokeGroup >= 1 && r.chokeGroup <= SampleSequenceSelection::chokeGroupCount
            && selected(r, selection, key, vel))
            triggered[static_cast<std::size_t>(r.chokeGroup - 1)] = true;
    for (std::size_t h = 0; h < triggered.size(); ++h)
        if (triggered[h])
            ++groupCounters[h];
    selection.groupCountersLink = groupCounters.data();

    // Groups whose next trigger cuts this note.
    for (const auto& r : data.regions)
    {
        const int h = r.offBy;
        if (h < 1 || h > SampleSequenceSelection::chokeGroupCount || !selected(r, selection, key, vel))
            continue;
        bool listed = false;
        for (int i = 0; i < selection.offByCount; ++i)
            listed = listed || selection.offByGroups[static_cast<std::size_t>(i)] == h;
        if (listed || selection.offByCount >= SampleSequenceSelection::maxEntries)
            continue;
        const auto i = static_cast<std::size_t>(selection.offByCount++);
        selection.offByGroups[i] = h;
        selection.offByCounts[i] = groupCounters[static_cast<std::size_t>(h - 1)];
    }
    return selection;
}
} // namespace tembra
