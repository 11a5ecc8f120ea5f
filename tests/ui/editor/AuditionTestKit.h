// What the audition tests share: audio blocks until the processor reports
// itself prepared, and the notes the audition played in the last block.
#pragma once

#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/audition/Tembra3PresetAudition.h"

#include <gtest/gtest.h>

#include <set>

namespace tembra::test::editor
{
// Calls `renderBlock` until the audition state is "ready" (at most 200 blocks).
template <typename RenderBlock>
void renderUntilAuditionReady(Tembra3PresetAudition& slots, RenderBlock renderBlock)
{
    for (int i = 0; i < 200 && slots.state.load() != Tembra3PresetAudition::ready; ++i)
        renderBlock();
    ASSERT_EQ(slots.state.load(), Tembra3PresetAudition::ready);
}

// Note-ons of the last block on the audition's channel 16.
inline std::set<int> auditionNotesOn(const Tembra3AudioProcessor& processor)
{
    std::set<int> notes;
    const auto& events = processor.getLastBlockEvents();
    for (int i = 0; i < events.size(); ++i)
        if (events[i].channel == Tembra3PresetAudition::auditionChannel && events[i].type == tembra::MidiEventType::noteOn)
            notes.insert(events[i].note);
    return notes;
}
} // namespace tembra::test::editor
