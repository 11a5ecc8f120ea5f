// Synth engine: reference randomness. The note-random and phase sequences
// advance by note events and voice starts exactly as the reference does, so
// that a note draws the same values it would there.
#include "engine/synth/SynthEngine.h"

#include "engine/synth/SynthEngineDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tembra
{
using namespace synth_engine_detail;

namespace
{
bool phaseSequenceInUse(const SynthVoiceParameters& p) noexcept
{
    return p.osc1PhaseStream || p.phaseStream[1] || p.phaseStream[2] || p.phaseStream[3] || p.noisePhaseStream;
}

bool anySequenceInUse(const SynthVoiceParameters& p) noexcept { return p.noteRandom || phaseSequenceInUse(p); }

// Draws each note off skips, kept below the strides so that a note and its
// note off together consume exactly the stride the patch sets.
int noteOffDrawsFor(const SynthVoiceParameters& p) noexcept
{
    // With neither kind of sequence in use there is nothing to advance, so note offs cost no
    // draws.
    if (!anySequenceInUse(p))
        return 0;
    int e = clampTo(p.noteOffRandomDraws, 0, 16);
    // The cap leaves a note at least two draws of its own. With noteRandomStride 6 and
    // noteOffRandomDraws 5, e becomes 4: the note then moves by 2 and its note off by 4, together
    // 6. A stride below 3 leaves no room, so e is 0.
    if (p.noteRandom)
        e = std::min(e, p.noteRandomStride < 3 ? 0 : p.noteRandomStride - 2);
    // Phase sequences need only one draw per note, so this cap is the stride minus 1. Both caps
    // apply when both kinds run, because one skip count serves all sequences.
    if (phaseSequenceInUse(p))
        e = std::min(e, p.osc1PhaseStride < 2 ? 0 : p.osc1PhaseStride - 1);
    return e;
}

// Converts the release time to whole samples, the unit of referenceClock; 0.5 s at 48000 Hz gives
// 24000. A time that is not finite counts as zero.
std::int64_t releaseLengthFor(double sampleRate, float seconds) noexcept
{
    const double rate = clampTo(sampleRate, 8000.0, 384000.0);
    const double s = std::isfinite(seconds) ? clampTo(static_cast<double>(seconds), 0.0, 120.0) : 0.0;
    return std::llround(rate * s);
}

// Separate voice records are kept only for a positive, finite release time in voice mode 0 with
// some sequence in use. Otherwise the voices of the pool are counted instead.
bool trackingFor(const SynthVoiceParameters& p) noexcept
{
    return std::isfinite(p.referenceRandomRelease) && p.referenceRandomRelease > 0.0f && p.voiceMode == 0 && anySequenceInUse(p);
}
} // namespace

void SynthEngine::reseedRandom() noexcept { noteRandom.reseed(); }

void SynthEngine::resetReferenceRandomness() noexcept
{
    noteRandom.reseed();
    phaseRandom.reset();
    // applyReferenceRandomSettings compares against this stored length, so refreshing it here
    // keeps the next snapshot from restarting everything merely because the sample rate moved.
    releaseLength = releaseLengthFor(sampleRate, current->referenceRandomRelease);
    referenceVoiceCount = 0;
    referenceVoices.clear();
    referenceOrderCounter = 0;
    referenceClock = 0;
    for (auto& channel : referenceHeldKeys)
        channel.fill(false);
}

bool SynthEngine::referenceTracking() const noexcept { return trackingFor(*current); }

// Must run before the new snapshot is copied into current, since old is read from there and each
// restart below depends on a difference between the two. Unchanged settings leave the running
// sequences where they are.
void SynthEngine::applyReferenceRandomSettings(const SynthVoiceParameters& next) noexcept
{
    const SynthVoiceParameters& old = *current;
    const int e = noteOffDrawsFor(next);
    noteOffDrawCount = e;

    const std::int64_t length = releaseLengthFor(sampleRate, next.referenceRandomRelease);
    // Records made under another release length or tracking state cannot be carried over, so
    // records, clock, held keys and both sequences start again together.
    if (length != releaseLength || trackingFor(next) != trackingFor(old))
    {
        releaseLength = length;
        referenceVoices.clear();
        referenceVoiceCount = 0;
        referenceOrderCounter = 0;
        referenceClock = 0;
        for (auto& channel : referenceHeldKeys)
            channel.fill(false);
        noteRandom.reseed();
        phaseRandom.reset();
    }

    const std::int32_t start = clampTo(next.noteRandomStart, 0, 4096);
    // The note's own stride is what remains after the note-off share e. A patch that changes only
    // the note-off draws can therefore change this stride too, and so reseed.
    const std::int32_t stride = clampTo(next.noteRandomStride - e, 2, 4096);
    if (start != noteRandom.start || stride != noteRandom.stride)
    {
        noteRandom.start = start;
        noteRandom.stride = stride;
        noteRandom.reseed();
    }

    const std::int32_t aStart = clampTo(next.osc1PhaseFirst, 0, 4096);
    const std::int32_t bStart = clampTo(next.osc1PhaseExtra, 0, 4096);
    const std::int32_t phaseStride = clampTo(next.osc1PhaseStride - e, 1, 4096);
    if (aStart != phaseRandom.aStart || bStart != phaseRandom.bStart || phaseStride != phaseRandom.stride)
    {
        phaseRandom.aStart = aStart;
        phaseRandom.bStart = bStart;
        phaseRandom.stride = phaseStride;
        phaseRandom.reset();
    }

    if (next.noteOffRandomDraws != old.noteOffRandomDraws)
    {
        // Forgetting the held keys means that a key pressed before the change draws nothing when
        // it is let go.
        referenceVoiceCount = 0;
        for (auto& channel : referenceHeldKeys)
            channel.fill(false);
    }
    // The count is the high-water mark used by prepareReferenceRandomVoice; it has to fall back to
    // zero along with the sequences, or the skips for extra voices would be missed after the
    // restart.
    if (next.voiceStartRandomDraws != old.voiceStartRandomDraws)
    {
        referenceVoiceCount = 0;
        noteRandom.reseed();
        phaseRandom.reset();
    }
    if (next.osc1PhaseStream != old.osc1PhaseStream || next.phaseStream != old.phaseStream)
        phaseRandom.reset();
    if (next.noteRandom != old.noteRandom)
        noteRandom.reseed();
}

void SynthEngine::handleReferenceRandomEvent(const MidiEvent& e) noexcept
{
    const int draws = noteOffDrawCount;
    const bool tracking = referenceTracking();
    if (draws <= 0 && !tracking)
        return;
    const auto slot = static_cast<std::size_t>(ChannelPerformanceState::channelIndex(e.channel));
    const int k = clampTo(e.note, 0, 127);
    const auto key = static_cast<std::size_t>(k);

    if (e.type == MidiEventType::allNotesOff)
    {
        // A channel of zero or below addresses all channels. No draws are skipped for this event,
        // unlike single note offs.
        if (tracking)
            for (auto& r : referenceVoices.records)
                if (e.channel <= 0 || r.channel == e.channel)
                    r = VectorRandomVoiceActivity::Record {};
        if (e.channel <= 0)
            for (auto& channel : referenceHeldKeys)
                channel.fill(false);
        else
            referenceHeldKeys[slot].fill(false);
        return;
    }
    if (e.type == MidiEventType::noteOff)
    {
        // A note off without a recorded note on, or a second one for the same key, consumes
        // nothing.
        if (!referenceHeldKeys[slot][key])
            return;
        referenceHeldKeys[slot][key] = false;
        long long released = 0;
        if (tracking)
        {
            referenceVoices.active(referenceClock);
            for (auto& r : referenceVoices.records)
            {
                if (r.active == 0 || r.note != k || r.channel != e.channel)
                    continue;
                // The record stays active after the key is let go and gets an end time instead,
                // releaseLength samples from now.
                r.keyHeld = 0;
                r.releaseEnd = referenceClock + static_cast<std::uint64_t>(releaseLength);
                ++released;
            }
        }
        else
        {
            for (int i = 0; i < maxVoices; ++i)
            {
                const Voice& v = pool[i];
                if (v.isActive() && v.getMidiNote() == k && v.getMidiChannel() == e.channel)
                    ++released;
            }
        }
        // Each released voice costs the full count: 3 draws and 2 matching voices skip 6 values.
        if (draws * released >= 1)
            skipAllSequences(draws * released);
        return;
    }
    if (e.type == MidiEventType::noteOn)
    {
        // Set before the tracking check, because note offs consult the held keys in both modes.
        referenceHeldKeys[slot][key] = true;
        if (!tracking)
            return;
        referenceVoices.active(referenceClock);
        const int limit = std::min(dispatch.polyphonyLimit, static_cast<int>(referenceVoices.records.size()));
        VectorRandomVoiceActivity::Record* target = nullptr;
        for (auto& r : referenceVoices.records)
            if (r.active == 0)
            {
                target = &r;
                break;
            }
        // A free record beyond the polyphony limit must not be used while all those below it are
        // taken. The one with the lowest order, the oldest, is replaced instead: with limit 4 and
        // orders 9, 6, 8, 7, record 1 gives way.
        bool belowLimitFull = true;
        for (int i = 0; i < limit; ++i)
            belowLimitFull = belowLimitFull && referenceVoices.records[static_cast<std::size_t>(i)].active != 0;
        if (target == nullptr || belowLimitFull)
        {
            target = &referenceVoices.records[0];
            for (int i = 1; i < limit; ++i)
                if (referenceVoices.records[static_cast<std::size_t>(i)].order < target->order)
                    target = &referenceVoices.records[static_cast<std::size_t>(i)];
        }
        *target = { 1, 1, k, e.channel, 0, ++referenceOrderCounter };
    }
}

const float* SynthEngine::prepareNoteRandomness(Voice& voice) noexcept
{
    const SynthParameters& c = *current;
    // Skips for newly reached polyphony come first, so that the values drawn below already lie
    // behind them.
    prepareReferenceRandomVoice(voice);
    const float* pair = nullptr;
    if (c.noteRandom)
    {
        notePairValues = noteRandom.next();
        // Points into a member that the next call overwrites, so the caller must use the pair
        // before another voice is prepared. The result is null when note randomness is off.
        pair = notePairValues.data();
    }
    if (phaseSequenceInUse(c))
    {
        // The noise value is taken before nextAll moves the phase sequence on for this voice.
        if (c.noisePhaseStream)
            voice.setNoiseRandomValue(phaseRandom.peekA(c.noisePhaseOffset));
        phaseRandom.nextAll(c.phaseExtraOffset, voice.phaseStreamMemory());
    }
    prepareContiguousPhaseMemory(voice);
    return pair;
}

void SynthEngine::prepareReferenceRandomVoice(const Voice& voice) noexcept
{
    const SynthParameters& c = *current;
    int n = c.voiceStartRandomDraws;
    if (n <= 0 || !anySequenceInUse(c))
        return;
    n = std::min(n, 16);
    int count = 0;
    if (referenceTracking())
    {
        count = referenceVoices.active(referenceClock);
    }
    else
    {
        for (int i = 0; i < dispatch.polyphonyLimit; ++i)
            count += pool[i].isActive() ? 1 : 0;
        // The loop misses a starting voice that is not active yet, so it is added here.
        if (!voice.isActive())
            ++count;
    }
    // Only a new peak in the voice count costs draws, and the first voice is free. With n = 2,
    // going from 1 voice to 3 skips 4 values; falling to 2 and returning to 3 skips none.
    if (count > referenceVoiceCount)
    {
        const int skip = count - std::max(referenceVoiceCount, 1);
        if (skip > 0)
            skipAllSequences(static_cast<long long>(n) * skip);
        referenceVoiceCount = count;
    }
}

void SynthEngine::prepareContiguousPhaseMemory(Voice& voice) noexcept
{
    const SynthParameters& c = *current;
    if (!(c.contiguousPhase[0] || c.contiguousPhase[1] || c.contiguousPhase[2] || c.contiguousPhase[3]))
        return;
    const Voice* newest = nullptr;
    for (int i = 0; i < maxVoices; ++i)
    {
        const Voice& v = pool.voice(i);
        // The highest age value marks the latest start, and zero is passed over. Activity is not
        // checked, so a voice that has ended can still supply its phases.
        if (v.getAge() != 0 && (newest == nullptr || v.getAge() > newest->getAge()))
            newest = &v;
    }
    // With no earlier voice to continue from, the phases start at zero.
    if (newest == nullptr)
    {
        for (auto& row : voice.contiguousPhaseMemory())
            row.fill(0.0f);
        return;
    }
    const auto phases = newest->oscillatorPhases();
    auto& rows = voice.contiguousPhaseMemory();
    // The source is one flat array laid out row after row: with rows of 8, row 2, entry 3 reads
    // index 19.
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t j = 0; j < rows[k].size(); ++j)
            rows[k][j] = phases[k * rows[k].size() + j];
}

} // namespace tembra
