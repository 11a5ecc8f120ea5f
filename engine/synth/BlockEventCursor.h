// Walks a block's caller events sample by sample.
//
// Events are taken strictly in list order. An event's offset is clamped into
// the block (below 0 counts as 0, at or past the end as the last sample), and
// an event waits as long as the one before it waits, so an offset lower than
// its predecessor's plays together with the predecessor. Every event of the
// block is taken by its last sample: a bad offset can delay an event, never
// drop it, and therefore never hang a note.
#pragma once

#include "engine/core/MidiEvent.h"

namespace tembra
{
class BlockEventCursor
{
public:
    // [audio] A null list or a negative count means no events.
    BlockEventCursor(const MidiEvent* list, int count, int numSamples) noexcept
        : events(list), eventCount(list != nullptr && count > 0 ? count : 0), lastSample(numSamples > 0 ? numSamples - 1 : 0)
    {
    }

    // [audio] Calls handle(event) for each event due at sample s, in order.
    template <class Handler>
    void takeDue(int s, Handler&& handle)
    {
        while (next < eventCount)
        {
            const MidiEvent& e = events[next];
            if (dueSample(e) > s)
                return;
            ++next;
            handle(e);
        }
    }

    int dueSample(const MidiEvent& e) const noexcept
    {
        return e.sampleOffset < 0 ? 0 : (e.sampleOffset > lastSample ? lastSample : e.sampleOffset);
    }

    int taken() const noexcept { return next; }
    bool finished() const noexcept { return next >= eventCount; }

private:
    const MidiEvent* events;
    int eventCount;
    int lastSample;
    int next = 0;
};

} // namespace tembra
