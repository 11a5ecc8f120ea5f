// Performance engine: the generator. The per-sample tick, resets and the
// replay of held keys, candidate notes and their order, step timing against
// the local clock or the host transport, ratchets and gates.
#include "engine/synth/PerformanceEngine.h"

#include "engine/synth/PerformanceEngineDetail.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace performance_detail;

// Each call runs a fixed order: owed releases, a requested reset, the replay while the generator
// is off, then gate, ratchet and step timing. tick reads the held-note table through the candidate
// list, which is rebuilt only when marked dirty. beginGeneratorStep starts a note and loads the
// countdowns that later ticks run down to end or retrigger it. With a running transport the step
// number comes from the song position; otherwise a sample countdown decides when the next step
// starts. Each early return leaves its state in members, so the next call resumes there.
void PerformanceEngine::tick(EventBuffer& out) noexcept
{
    flushPendingReleases(out);

    if (resetRequested)
    {
        // With at most 110 events queued, 18 of the 128 ordinary slots are free: one generated
        // note-off, one all-notes-off and 16 sustain releases. Otherwise the request stays set and
        // the next call tries again.
        if (out.count > resetHeadroom)
            return;
        emitReset(out);
    }

    if (!generatorEnabled())
    {
        if (replayPending)
            runReplay(out);
        return;
    }

    if (candidatesDirty)
        rebuildCandidates();

    const bool transportRunning = hasTransport && transportPlaying;
    // Zeroing the countdown lets the free-running clock start a step on the first tick that has a
    // candidate again. The song position still advances, so synced steps stay on the grid while no
    // key is held.
    if (candidateCount == 0)
    {
        stopGeneratedNote(out);
        samplesUntilNextStep = 0;
        ratchetsRemaining = 0;
        if (transportRunning)
            lastPpq += ppqPerSample;
        return;
    }

    // The gate runs before the ratchet and the step, so a full-length note gets its note-off ahead
    // of the next note-on in the same sample. A countdown of 0 means no gate is running and the
    // note stays on.
    if (gateCountdown > 0 && --gateCountdown == 0)
        stopGeneratedNote(out);

    if (ratchetCountdown > 0 && --ratchetCountdown == 0 && ratchetsRemaining > 0)
        triggerCurrentRatchet(out);

    if (transportRunning)
    {
        const long long step = transportStepNumberAtPpq(lastPpq);
        // Compares for a difference, not for an increase, so a jump backwards in the song also
        // starts a step.
        if (step != lastStepNumber)
        {
            beginGeneratorStep(out, step);
            lastStepNumber = step;
        }
        lastPpq += ppqPerSample;
        return;
    }

    if (samplesUntilNextStep < 1)
        beginGeneratorStep(out, noStep);
    if (samplesUntilNextStep < 1)
        return;
    // The tick that starts a step also counts as its first sample, so a step of length 100 is
    // followed by the next one exactly 100 ticks later.
    --samplesUntilNextStep;
}

void PerformanceEngine::emitReset(EventBuffer& out) noexcept
{
    stopGeneratedNote(out);
    replayPending = false;   // a replay still running is superseded

    MidiEvent allOff = makeEvent(MidiEventType::allNotesOff, 0, 0, 0.0f, 0.0f);
    out.pushRelease(allOff);
    for (int ch = 1; ch <= numChannels; ++ch)
        out.pushRelease(makeEvent(MidiEventType::sustain, 0, ch, 0.0f, 0.0f));

    // The voices were just told to stop, so the chord reference counts and direct-play flags are
    // dropped without separate note-offs. The held entries themselves stay, because the replay or
    // the generator still needs them.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        clearChordMap(ch);
        for (auto& entry : heldNotes[static_cast<std::size_t>(ch)])
            entry.soundingDirectly = 0;
    }
    resetRequested = false;

    // With the generator on, the held keys reach the output as candidates, so nothing is replayed.
    if (generatorEnabled())
        return;

    replayCount = 0;
    // Channel and note are packed into one number: channel index 2, note 60 gives 2 * 128 + 60 =
    // 316. The list has one slot for each channel and note pair, so it cannot overflow.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int note = 0; note < numNotes; ++note)
            if (heldNotes[static_cast<std::size_t>(ch)][static_cast<std::size_t>(note)].held != 0)
                replayList[static_cast<std::size_t>(replayCount++)] = static_cast<std::uint16_t>(ch * numNotes + note);

    auto arrivalOf = [this](std::uint16_t index) {
        return heldNotes[index / numNotes][index % numNotes].arrival;
    };
    std::sort(replayList.begin(), replayList.begin() + replayCount, [&](std::uint16_t a, std::uint16_t b) {
        const auto arrivalA = arrivalOf(a);
        const auto arrivalB = arrivalOf(b);
        return arrivalA != arrivalB ? arrivalA < arrivalB : a < b;
    });
    replayPending = true;
    replayNoteOnCursor = 0;
    replayReleaseCursor = 0;
    replayChannelCursor = 1;
}

// Hands the held keys back to direct play after the generator switched off:
// pedals first, then every held key sounds again (oldest first), then keys
// held only by the pedal are released into the voices' sustain. A full buffer
// pauses the replay until the next sample.
void PerformanceEngine::runReplay(EventBuffer& out) noexcept
{
    // The three cursors are members, so a replay paused by a full buffer resumes at the item that
    // did not fit. Pedals must go first, or the releases at the end would cut the pedal-held
    // notes.
    for (; replayChannelCursor <= numChannels; ++replayChannelCursor)
    {
        if (sustainDown[static_cast<std::size_t>(replayChannelCursor - 1)] == 0)
            continue;
        if (!out.push(makeEvent(MidiEventType::sustain, 0, replayChannelCursor, 0.0f, 1.0f)))
            return;
    }

    const int needed = chordOn() ? 4 : 1;
    for (; replayNoteOnCursor < replayCount; ++replayNoteOnCursor)
    {
        const int index = replayList[static_cast<std::size_t>(replayNoteOnCursor)];
        const int ch = index / numNotes;
        const int note = index % numNotes;
        const auto& entry = heldNotes[static_cast<std::size_t>(ch)][static_cast<std::size_t>(note)];
        // The replay can span several samples, so a key may have been released or started directly
        // since the list was built.
        if (entry.held == 0 || entry.soundingDirectly != 0)
            continue;
        // With chord memory a key may need four note-ons; waiting for room for all of them keeps a
        // chord from being started with tones missing.
        if (out.room() < needed)
            return;
        directNoteOn(ch, note, makeEvent(MidiEventType::noteOn, note, ch + 1, entry.velocity, 0.0f), out);
    }

    for (; replayReleaseCursor < replayCount; ++replayReleaseCursor)
    {
        const int index = replayList[static_cast<std::size_t>(replayReleaseCursor)];
        const int ch = index / numNotes;
        const int note = index % numNotes;
        if (heldNotes[static_cast<std::size_t>(ch)][static_cast<std::size_t>(note)].keyDown == 0)
            directNoteOff(ch, note, makeEvent(MidiEventType::noteOff, note, ch + 1, 0.0f, 0.0f), out);
    }

    replayPending = false;
    replayCount = 0;
}

void PerformanceEngine::stopGeneratedNote(EventBuffer& out) noexcept
{
    // Does nothing when no generated note sounds, so callers need not check first. The note-off
    // uses the stored note and channel, which still match the note-on after the held keys have
    // changed.
    if (!generatedSounding)
        return;
    emitNoteOff(currentNote.note, currentNote.channel, 0, out);
    generatedSounding = false;
}

void PerformanceEngine::triggerCurrentRatchet(EventBuffer& out) noexcept
{
    stopGeneratedNote(out);
    emitNoteOn(retriggerNote.note, retriggerNote.channel, generatedVelocity, 0, out);
    generatedSounding = true;
    currentNote = retriggerNote;
    gateCountdown = gateLength;
    // A step with ratchet 3 starts with 2 remaining: the first retrigger leaves 1 and rearms the
    // countdown, the second leaves 0 and the countdown stays at rest.
    --ratchetsRemaining;
    if (ratchetsRemaining > 0)
        ratchetCountdown = ratchetInterval;
}

void PerformanceEngine::rebuildCandidates() noexcept
{
    // Octave copies belong to the arpeggiator; with the sequencer alone each note appears once.
    const int octaves = arpOn() ? params.arpOctaves : 1;
    const bool chord = chordOn();
    int count = 0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int note = 0; note < numNotes; ++note)
        {
            const auto& entry = heldNotes[static_cast<std::size_t>(ch)][static_cast<std::size_t>(note)];
            if (entry.held == 0)
                continue;
            if (chord)
            {
                for (int k = 0; k < 4; ++k)
                {
                    const int base = note + params.chordTranspose + params.chordIntervals[static_cast<std::size_t>(k)];
                    for (int o = 0; o < octaves; ++o)
                    {
                        // Four chord tones over four octaves make 16 entries per key, so 128 keys
                        // fill the table. Beyond that, the remaining keys in channel and note
                        // order are left out.
                        if (count >= maxCandidates)
                            goto done;
                        // Notes past the MIDI range are clamped, not dropped: 120 an octave up
                        // becomes 127. The tone number k fits in the low three bits of the key, so
                        // arrival order still dominates and both parts can be recovered.
                        candidates[static_cast<std::size_t>(count++)] =
                            Candidate { clampMidiNote(base + 12 * o), entry.velocity, entry.channel,
                                        entry.arrival * 8u + static_cast<std::uint64_t>(k) };
                    }
                }
            }
            else
            {
                for (int o = 0; o < octaves; ++o)
                {
                    if (count >= maxCandidates)
                        goto done;
                    candidates[static_cast<std::size_t>(count++)] =
                        Candidate { std::min(note + 12 * o, 127), entry.velocity, entry.channel, entry.arrival };
                }
            }
        }
    }
done:
    candidateCount = count;

    if (arpOn())
    {
        const auto begin = candidates.begin();
        const auto end = candidates.begin() + count;
        switch (static_cast<ArpMode>(params.arpMode))
        {
            case ArpMode::up:
            case ArpMode::down:
            case ArpMode::upDown:
                // Equal pitches, from clamping or from several channels, are ordered by key so the
                // result does not depend on the sort.
                std::sort(begin, end, [](const Candidate& a, const Candidate& b) {
                    return a.note != b.note ? a.note < b.note : a.key < b.key;
                });
                break;
            case ArpMode::order:
                // Octave copies of a note share one key, so the tie on pitch plays them from low
                // to high.
                std::sort(begin, end, [](const Candidate& a, const Candidate& b) {
                    return a.key != b.key ? a.key < b.key : a.note < b.note;
                });
                break;
            case ArpMode::random:
                break;
        }
    }

    // Keeps the arpeggio's place when keys change and only pulls it back if the list got shorter;
    // an empty list gives 0.
    arpPosition = clampValue(arpPosition, 0, std::max(count - 1, 0));
    candidatesDirty = false;
}

int PerformanceEngine::selectCandidateIndex() noexcept
{
    const int n = candidateCount;
    if (n <= 0)
        return 0;
    if (!arpOn())
        return selectMostRecentCandidateIndex();

    switch (static_cast<ArpMode>(params.arpMode))
    {
        case ArpMode::up:
        case ArpMode::order:
        {
            const int index = clampValue(arpPosition, 0, n - 1);
            arpPosition = (index + 1) % n;
            return index;
        }
        case ArpMode::down:
        {
            const int p = clampValue(arpPosition, 0, n - 1);
            arpPosition = (p + 1) % n;
            // The position counts upwards and is mirrored: with three notes, positions 0, 1, 2
            // pick indexes 2, 1, 0.
            return n - 1 - p;
        }
        case ArpMode::upDown:
        {
            const int index = clampValue(arpPosition, 0, n - 1);
            // The turn happens after an end note was chosen, so neither end repeats: three notes
            // give 0, 1, 2, 1, 0, 1. A single note has no neighbour to move to and needs its own
            // case.
            if (n == 1)
                arpPosition = 0;
            else if (arpDirectionUp)
            {
                if (index >= n - 1)
                {
                    arpDirectionUp = false;
                    arpPosition = index - 1;
                }
                else
                    arpPosition = index + 1;
            }
            else
            {
                if (index <= 0)
                {
                    arpDirectionUp = true;
                    arpPosition = index + 1;
                }
                else
                    arpPosition = index - 1;
            }
            return index;
        }
        case ArpMode::random:
        {
            const double u = randomUnit();
            return static_cast<int>(static_cast<long long>(std::floor(u * n)) % n);
        }
    }
    return 0;
}

// The most recently pressed key; with chord memory its lowest chord tone.
int PerformanceEngine::selectMostRecentCandidateIndex() const noexcept
{
    const bool chord = chordOn();
    int best = 0;
    std::uint64_t bestArrival = 0;
    std::uint64_t bestTone = 0;
    for (int i = 0; i < candidateCount; ++i)
    {
        const std::uint64_t key = candidates[static_cast<std::size_t>(i)].key;
        const std::uint64_t arrival = chord ? key >> 3 : key;
        // The tone number is the position in chordIntervals, so the first interval wins even if
        // another one sounds lower.
        const std::uint64_t tone = chord ? key & 7u : 0u;
        if (i == 0 || arrival > bestArrival || (arrival == bestArrival && tone < bestTone))
        {
            best = i;
            bestArrival = arrival;
            bestTone = tone;
        }
    }
    return best;
}

double PerformanceEngine::randomUnit() noexcept
{
    randomState = randomState * 1664525u + 1013904223u;
    // Uses the upper 24 bits, since the low bits of such a generator repeat with short periods.
    // Dividing by 2^24 gives a value from 0 up to but not including 1.
    return static_cast<double>(randomState >> 8) * (1.0 / 16777216.0);
}

int PerformanceEngine::activeRate() const noexcept
{
    // The sequencer's rate wins when both are on, though the arpeggiator's swing still applies.
    return seqOn() ? params.sequencer.seqRate : params.arpRate;
}

long long PerformanceEngine::stepDurationSamplesForIndex(long long index) const noexcept
{
    const double q = quarterLengthForRate(static_cast<SyncRate>(activeRate()));
    const double bpm = clampValue(static_cast<double>(params.tempo), 20.0, 400.0);
    const double samplesPerQuarter = sampleRate * 60.0 / bpm;
    // Swing lengthens even steps and shortens odd ones by the same share, so a pair keeps its
    // length. At 22050 samples per quarter, sixteenths with swing 0.5 last 6891 and 4134 samples,
    // together 11025.
    const double swing = arpOn() ? static_cast<double>(params.arpSwing) * 0.5 : 0.0;
    const bool even = (index & 1) == 0;
    const double length = q * samplesPerQuarter * (even ? 1.0 + swing : 1.0 - swing);
    return std::max(1LL, std::llround(length));
}

long long PerformanceEngine::localStepDurationSamples() noexcept
{
    // The counter's parity picks the long or short swing step, so this must be called exactly once
    // per free-running step.
    const long long length = stepDurationSamplesForIndex(localStepCounter);
    ++localStepCounter;
    return length;
}

long long PerformanceEngine::transportStepNumberAtPpq(double ppq) const noexcept
{
    const double q = quarterLengthForRate(static_cast<SyncRate>(activeRate()));
    const double w = arpOn() ? static_cast<double>(params.arpSwing) : 0.0;
    // Counts in pairs of steps because swing moves only the second one. For sixteenths with swing
    // 0.5 it starts 0.3125 into the 0.5 pair: position 1.3 is step 4, and 1.35 is step 5. The
    // floor keeps this right before zero, where -0.1 gives step -1.
    const double pair = std::floor(ppq / (2.0 * q));
    const double intoPair = ppq - 2.0 * q * pair;
    return 2 * static_cast<long long>(pair) + (intoPair >= q * (1.0 + 0.5 * w) ? 1 : 0);
}

void PerformanceEngine::beginGeneratorStep(EventBuffer& out, long long step) noexcept
{
    if (candidatesDirty)
        rebuildCandidates();
    if (candidateCount == 0)
        return;

    const bool freeRunning = step == noStep;
    const long long length = freeRunning ? localStepDurationSamples() : stepDurationSamplesForIndex(step);
    samplesUntilNextStep = length;

    const Candidate candidate = candidates[static_cast<std::size_t>(selectCandidateIndex())];
    const bool singleHold = arpHoldsSingleNote() && candidateCount == 1;
    // The lone held note already sounds, so it is carried on without a new note-on; clearing the
    // gate keeps it from ending.
    if (singleHold && generatedSounding && currentNote.note == candidate.note && currentNote.channel == candidate.channel)
    {
        gateCountdown = 0;
        return;
    }

    int pitch = 0;
    float velocity = 1.0f;
    float gate = 1.0f;
    float probability = 1.0f;
    int ratchet = 1;
    if (seqOn())
    {
        const int seqLength = params.sequencer.seqLength;
        const int current = freeRunning ? positiveModulo(nextSequencerStep, seqLength) : positiveModulo(step, seqLength);
        // Also updated when synced, so a free-running sequence continues after the last synced
        // step. The modulo above wraps negative steps: -1 in a length of 16 is step 15.
        nextSequencerStep = current + 1 >= seqLength ? 0 : current + 1;
        const auto& s = params.sequencer.steps[static_cast<std::size_t>(current)];
        MidiEvent mod = makeEvent(MidiEventType::macro, 7, candidate.channel, 0.0f, s.mod);
        // Queued ahead of the step's note-on, and sent even if the probability check then silences
        // the step.
        out.push(mod);
        pitch = s.pitch;
        velocity = s.velocity;
        gate = s.gate;
        probability = s.probability;
        ratchet = s.ratchet;
    }

    // Drawn even when the probability is 1, so changing a probability does not shift the later
    // random values. The draw is below 1, so a probability of 1 passes each time.
    const double u = randomUnit();
    if (static_cast<double>(probability) < u)
    {
        stopGeneratedNote(out);
        // A ratchet countdown may still be running; with none remaining, tick lets it expire
        // without a retrigger.
        ratchetsRemaining = 0;
        return;
    }

    const int note = clampMidiNote(candidate.note + pitch);
    const int channel = candidate.channel;
    const float noteVelocity = clampUnit(velocity * candidate.velocity);
    // The ratchet count is a divisor and must be at least 1. A step of 5513 samples with ratchet 4
    // gives intervals of 1378, and a gate of 0.5 gives notes of 689. The limits keep each note
    // between one sample and its interval.
    const long long interval = std::max(1LL, length / ratchet);
    const double arpGate = arpOn() ? static_cast<double>(params.arpGate) : 1.0;
    const auto gateSamples = static_cast<long long>(static_cast<double>(gate) * arpGate * static_cast<double>(interval));
    const long long noteGate = std::max(1LL, std::min(gateSamples, interval));

    stopGeneratedNote(out);
    emitNoteOn(note, channel, noteVelocity, 0, out);
    generatedSounding = true;
    currentNote = NoteRef { note, channel };
    retriggerNote = currentNote;
    generatedVelocity = noteVelocity;
    gateLength = noteGate;
    gateCountdown = noteGate;
    ratchetsRemaining = ratchet - 1;
    ratchetInterval = interval;
    ratchetCountdown = ratchet >= 2 ? interval : 0;
    // Overrides the gate set above, so the single note rings on until something else stops it.
    if (singleHold)
        gateCountdown = 0;
}

} // namespace tembra
