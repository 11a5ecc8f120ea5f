/*
 * Turns the part of a note clip that falls inside one audio block into note events. process()
 * first decides whether the clip is engaged and whether the position follows on from the last
 * block, then releases old notes, then walks the clip three times: ends, starts, and what is left
 * sounding. lastClip, active and expectedBeat carry the comparison from block to block, and
 * sounding is indexed by the note's place in the clip, so it has meaning only together with
 * lastClip.
 */
#include "plugin/processor/Tembra3NoteClipPlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
using T = tembra::MidiEventType;
// Bounds the work per note when the loop is tiny compared with the block.
constexpr int maximumOccurrences = 1024;

// A NaN would pass through std::clamp unchanged, so a non-finite velocity becomes full velocity
// instead.
tembra::MidiEvent noteEvent(std::int32_t type, const tembra::NoteClipData::Note& n, int offset) noexcept
{
    tembra::MidiEvent e;
    e.type = type;
    e.note = std::clamp(n.pitch, 0, 127);
    e.channel = std::clamp(n.channel, 1, 16);
    e.velocity = type == T::noteOn ? (std::isfinite(n.velocity) ? std::clamp(n.velocity, 0.0f, 1.0f) : 1.0f) : 0.0f;
    e.sampleOffset = offset;
    return e;
}
} // namespace

// Queues no note-offs: whoever calls this must silence the notes in another way, as the overflow
// branch of process() does.
void Tembra3NoteClipPlayer::reset() noexcept
{
    lastClip = nullptr;
    active = false;
    expectedBeat = 0.0;
    sounding.fill(false);
}

int Tembra3NoteClipPlayer::soundingCount() const noexcept
{
    return (int) std::count(sounding.begin(), sounding.end(), true);
}

bool Tembra3NoteClipPlayer::emit(const tembra::MidiEvent& e, Tembra3MidiInputConverter& events) noexcept
{
    if (events.appendEvent(e))
        return true;
    overflow = true;
    return false;
}

bool Tembra3NoteClipPlayer::process(const Block& b, std::atomic<std::uint8_t>& panicMute, Tembra3MidiInputConverter& events) noexcept
{
    overflow = false;
    // Keeps n - 1 a valid sample offset for an empty block; t1 still uses the real length.
    const int n = std::max(b.numSamples, 1);
    // At 120 bpm and 48 kHz this is 1/24000 beat, so 480 samples span 0.02 beat.
    const double spb = b.bpm / (60.0 * std::max(b.sampleRate, 1.0)); // beats per sample
    const double t0 = b.beat;
    const double t1 = t0 + b.numSamples * spb;
    const auto* clip = b.clip;
    const int countBefore = events.size();

    if (!b.hostPlaying || !b.enabled)
        panicMute.store(0, std::memory_order_relaxed);
    const bool engaged = b.enabled && b.hostPlaying && b.hasPosition && panicMute.load(std::memory_order_relaxed) == 0
                         && clip != nullptr && clip->count > 0;
    if (engaged && b.clipOnly)
        events.removeNoteEvents();

    // isnormal also rejects zero, infinite and NaN tempos, since spb is a divisor below.
    const bool plays = engaged && std::isfinite(t0) && std::isnormal(spb) && spb > 0.0 && clip->length > 0.0;
    // Drift of up to two samples counts as continuous. The negated comparison makes a NaN
    // difference a jump.
    const bool jumped = clip != lastClip || !active || !(std::abs(t0 - expectedBeat) <= 2.0 * spb);

    // Release what the previous clip left sounding.
    if ((active && (!plays || jumped)) || clip != lastClip)
    {
        // Pitches and channels come from the old clip, so the note-offs match what was started;
        // that clip must therefore still be readable here.
        if (lastClip != nullptr)
            for (int i = 0; i < std::min(lastClip->count, tembra::NoteClipData::capacity); ++i)
                if (sounding[(size_t) i])
                {
                    emit(noteEvent(T::noteOff, lastClip->notes[(size_t) i], 0), events);
                    sounding[(size_t) i] = false;
                }
        sounding.fill(false);
    }
    lastClip = clip;
    active = plays;
    expectedBeat = t1;

    if (plays)
    {
        const double L = clip->length;
        // Shifts the block's window back by a hundredth of a sample, so rounding at a boundary
        // doesn't put an event in both blocks or in neither.
        const double early = 0.01 * spb;
        const int count = std::min(clip->count, tembra::NoteClipData::capacity);
        auto offsetOf = [&](double time) {
            const double o = std::round((time - t0) / spb); // halves away from zero
            return (int) std::clamp(o, 0.0, (double) (n - 1));
        };
        // Every occurrence of beat e inside the block.
        auto occurrences = [&](double e, auto&& each) {
            // Counted in doubles: a far-off host position must not overflow an integer.
            double first = 0.0, last = 0.0;
            if (clip->loop)
            {
                // For e = 1, L = 4 and a block from 8.99 to 9.01, first and last are both 2,
                // giving beat 9. Passes before the clip's first are excluded by the zero floor.
                first = std::max(std::ceil((t0 - e) / L - 1.0e-10), 0.0);
                last = std::min(std::floor((t1 - e) / L - 1.0e-10), first + (maximumOccurrences - 1));
                if (!std::isfinite(first) || !std::isfinite(last))
                    return;
            }
            // An integer count: far from zero, first + 1 may equal first.
            const int extra = last >= first ? (int) std::min(last - first, (double) (maximumOccurrences - 1)) : -1;
            for (int j = 0; j <= extra; ++j)
            {
                const double time = e + (first + j) * L;
                if (t0 - early <= time && time < t1 - early)
                    each(time);
            }
        };
        auto playable = [](const tembra::NoteClipData::Note& note) {
            return std::isfinite(note.beat) && std::isfinite(note.length) && note.length > 0.0;
        };

        // Ends are queued before starts, so a note ending where the same pitch begins again
        // doesn't cut off the new one in list order.
        for (int i = 0; i < count; ++i)
        {
            const auto& note = clip->notes[(size_t) i];
            if (!playable(note))
                continue;
            occurrences(note.beat + note.length, [&](double time) {
                emit(noteEvent(T::noteOff, note, offsetOf(time)), events);
                sounding[(size_t) i] = false;
            });
        }
        for (int i = 0; i < count; ++i)
        {
            const auto& note = clip->notes[(size_t) i];
            if (!playable(note))
                continue;
            occurrences(note.beat, [&](double time) {
                emit(noteEvent(T::noteOn, note, offsetOf(time)), events);
                sounding[(size_t) i] = true;
            });
            if (jumped)
            {
                // Chase: a note the jump lands inside starts at once.
                const double q = clip->loop ? std::floor((t0 - note.beat) / L) : 0.0;
                const double start = note.beat + q * L;
                // With a note at beat 1 of length 2 in a 4-beat loop, landing on 10 gives q = 2
                // and start = 9, so it sounds until 11. The half-sample margin leaves a note
                // starting at t0 to the normal pass, avoiding a double start.
                if (q >= 0.0 && start < t0 - 0.5 * spb && start + note.length > t0)
                {
                    emit(noteEvent(T::noteOn, note, 0), events);
                    sounding[(size_t) i] = true;
                }
            }
        }
        // What still sounds at the end of the block.
        for (int i = 0; i < count; ++i)
        {
            const auto& note = clip->notes[(size_t) i];
            if (!playable(note))
            {
                sounding[(size_t) i] = false;
                continue;
            }
            const double q = clip->loop ? std::floor((t1 - early - note.beat) / L) : (note.beat < t1 - early ? 0.0 : -1.0);
            const double start = note.beat + q * L;
            // A note ending exactly at t1 still counts, because its note-off belongs to the next
            // block.
            sounding[(size_t) i] = q >= 0.0 && start < t1 && start + note.length >= t1;
        }
    }

    if (overflow)
    {
        // The list is full: end every note on the block's last sample rather
        // than leave one hanging, and start the clip afresh next block.
        tembra::MidiEvent off;
        off.type = T::allNotesOff;
        off.channel = 0;
        off.controller = tembra::MidiEvent::allSoundOffController;
        off.sampleOffset = n - 1;
        events.replaceLastEvent(off);
        // Clearing active makes the next playing block a jump, so notes under way are chased
        // again.
        reset();
    }
    return engaged || events.size() != countBefore;
}
