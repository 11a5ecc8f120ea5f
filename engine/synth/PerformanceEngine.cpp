// Performance engine: lifecycle, settings, event output and the input events
// (direct play, chord memory, sustain). The arpeggiator and step sequencer
// clock lives in PerformanceGenerator.cpp. See PerformanceEngine.h for the
// overall behaviour.
#include "engine/synth/PerformanceEngine.h"

#include "engine/synth/PerformanceEngineDetail.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace performance_detail;

namespace
{
// Builds the set that setParameters() puts in force. Integers are limited on their own, while each
// float is handed to clampFinite together with the value it had in the previous set.
PerformanceParameters clampParameters(const PerformanceParameters& in, const PerformanceParameters& previous) noexcept
{
    PerformanceParameters p = in;
    p.tempo = clampFinite(in.tempo, 20.0f, 400.0f, previous.tempo);
    // Only the low byte counts: 256 reads as off, 257 as on.
    p.arpEnabled = (in.arpEnabled & 0xFF) != 0 ? 1 : 0;
    // An unknown mode becomes up instead of being clamped to the nearest one.
    if (p.arpMode < 0 || p.arpMode > static_cast<std::int32_t>(ArpMode::order))
        p.arpMode = static_cast<std::int32_t>(ArpMode::up);
    p.arpOctaves = clampValue(in.arpOctaves, 1, 4);
    p.arpGate = clampFinite(in.arpGate, 0.05f, 1.0f, previous.arpGate);
    p.arpSwing = clampFinite(in.arpSwing, 0.0f, 0.75f, previous.arpSwing);
    p.arpHoldSingle = in.arpHoldSingle != 0 ? 1 : 0;
    p.chordEnabled = in.chordEnabled != 0 ? 1 : 0;
    p.chordTranspose = clampValue(in.chordTranspose, -24, 24);
    for (auto& interval : p.chordIntervals)
        interval = clampValue(interval, -24, 24);

    auto& seq = p.sequencer;
    seq.seqEnabled = in.sequencer.seqEnabled != 0 ? 1 : 0;
    seq.seqLength = clampValue(in.sequencer.seqLength, 1, StepSequencerParameters::maxSteps);
    // Steps beyond seqLength are limited too, so raising the length later brings in only values
    // that are already in range.
    for (std::size_t i = 0; i < seq.steps.size(); ++i)
    {
        auto& step = seq.steps[i];
        const auto& old = previous.sequencer.steps[i];
        step.pitch = clampValue(step.pitch, -24, 24);
        step.velocity = clampFinite(step.velocity, 0.0f, 1.0f, old.velocity);
        step.gate = clampFinite(step.gate, 0.05f, 1.0f, old.gate);
        step.probability = clampFinite(step.probability, 0.0f, 1.0f, old.probability);
        step.ratchet = clampValue(step.ratchet, 1, 4);
        step.mod = clampFinite(step.mod, 0.0f, 1.0f, old.mod);
    }
    return p;
}

// Single hold stays dormant while the sequencer is on, even if its switch is set. setParameters()
// applies this rule to the old and the new set, so a change of either enable can count as a hold
// switch.
bool holdSingleInForce(const PerformanceParameters& p) noexcept
{
    return p.arpEnabled != 0 && p.arpHoldSingle != 0 && p.sequencer.seqEnabled == 0;
}

bool generatorOnFor(const PerformanceParameters& p) noexcept
{
    return p.arpEnabled != 0 || p.sequencer.seqEnabled != 0;
}
} // namespace

PerformanceEngine::PerformanceEngine() noexcept
{
    reset();
}

void PerformanceEngine::prepare(double newSampleRate) noexcept
{
    // The rate ends up in 1..768000, which keeps the division in setTempoBpm() away from zero. The
    // reset() below zeroes ppqPerSample; the next setTempoBpm() derives it from the new rate.
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 1.0) : 44100.0;
    sampleRate = std::min(sampleRate, 768000.0);
    reset();
}

// Forgets keys, chord outputs, pedals, pattern position and transport, but leaves params and tempo
// alone. It has no event buffer, so a generated note that was sounding is forgotten here without a
// note-off.
void PerformanceEngine::reset() noexcept
{
    for (auto& channel : heldNotes)
        channel.fill(HeldEntry {});
    arrivalCounter = 0;
    for (int ch = 0; ch < numChannels; ++ch)
        clearChordMap(ch);
    sustainDown.fill(0);

    candidateCount = 0;
    candidatesDirty = true;
    arpPosition = 0;
    arpDirectionUp = true;
    nextSequencerStep = 0;
    localStepCounter = 0;
    samplesUntilNextStep = 0;
    gateCountdown = 0;
    ratchetCountdown = 0;
    ratchetsRemaining = 0;
    ratchetInterval = 1;
    gateLength = 1;
    generatedSounding = false;
    currentNote = NoteRef {};
    retriggerNote = NoteRef {};
    generatedVelocity = 1.0f;
    resetRequested = false;
    replayPending = false;
    replayCount = 0;
    replayNoteOnCursor = 0;
    replayReleaseCursor = 0;
    replayChannelCursor = 1;

    hasTransport = false;
    transportPlaying = false;
    lastPpq = 0.0;
    ppqPerSample = 0.0;
    lastStepNumber = noStep;
    // Pending releases survive a reset: they are owed to the voices.
}

bool PerformanceEngine::generatorEnabled() const noexcept
{
    return arpOn() || seqOn();
}

bool PerformanceEngine::arpHoldsSingleNote() const noexcept
{
    return holdSingleInForce(params);
}

void PerformanceEngine::setParameters(const PerformanceParameters& parameters) noexcept
{
    const PerformanceParameters old = params;
    // The comparisons below use the limited values, so a change that limiting removes has no
    // effect: arpOctaves going from 4 to 9 stays 4 and nothing is marked.
    params = clampParameters(parameters, old);

    // This looks at arpeggiator and sequencer together. Going straight from one to the other
    // leaves it false, and then a restart comes only from a chord or hold change.
    const bool generatorSwitched = generatorOnFor(old) != generatorOnFor(params);
    const bool chordSwitched = old.chordEnabled != params.chordEnabled;
    const bool holdSwitched = holdSingleInForce(old) != holdSingleInForce(params);
    if (generatorSwitched || chordSwitched || holdSwitched)
        restart();

    // A new rate or length makes the next step due at once and forgets the last step number.
    // Unlike restart(), it keeps the arpeggiator position and lets the sounding note be.
    if (old.arpRate != params.arpRate || old.sequencer.seqRate != params.sequencer.seqRate
        || old.sequencer.seqLength != params.sequencer.seqLength)
    {
        lastStepNumber = noStep;
        samplesUntilNextStep = 0;
    }

    if (old.arpEnabled != params.arpEnabled || old.arpOctaves != params.arpOctaves || old.arpMode != params.arpMode
        || chordSwitched || old.chordTranspose != params.chordTranspose || old.chordIntervals != params.chordIntervals)
        candidatesDirty = true;
}

// Rewinds the pattern while keeping held keys, chord map and transport. Without a buffer it can't
// send note-offs, so it only raises resetRequested.
void PerformanceEngine::restart() noexcept
{
    resetRequested = true;
    arpPosition = 0;
    samplesUntilNextStep = 0;
    gateCountdown = 0;
    arpDirectionUp = true;
    nextSequencerStep = 0;
    localStepCounter = 0;
}

// A non-finite tempo keeps the last one, but the lines after the check still run and refresh the
// step size for the current sample rate. At 120 bpm and 48000 Hz that is 120 / 2880000, or 24000
// samples per quarter note.
void PerformanceEngine::setTempoBpm(double bpm) noexcept
{
    if (std::isfinite(bpm))
        tempo = clampValue(bpm, 20.0, 400.0);
    params.tempo = static_cast<float>(tempo);
    ppqPerSample = tempo / (60.0 * sampleRate);
}

void PerformanceEngine::setTransportState(double tempoBpm, double ppqPosition, bool playing) noexcept
{
    setTempoBpm(tempoBpm);
    // Without a usable position the tempo above still applies, but the transport link is dropped.
    if (!std::isfinite(ppqPosition))
    {
        clearTransportSync();
        return;
    }

    // Ordinary progress only updates the position. At 120 bpm and 48000 Hz a 512-sample block
    // moves about 0.021 quarter notes, well inside 0.35; a larger move either way, or a change of
    // play state, goes on to the resync below.
    if (hasTransport && transportPlaying == playing && std::abs(ppqPosition - lastPpq) <= 0.35)
    {
        lastPpq = ppqPosition;
        return;
    }

    // Must be worked out before the next three lines overwrite the old state. A jump from 4.0 to
    // 0.0 while playing counts; a start, a stop or a forward jump does not.
    const bool loopedBack = hasTransport && transportPlaying && playing && (lastPpq - ppqPosition) > 0.35;
    hasTransport = true;
    transportPlaying = playing;
    lastPpq = ppqPosition;

    lastStepNumber = noStep;
    samplesUntilNextStep = 0;
    gateCountdown = 0;
    ratchetCountdown = 0;
    ratchetsRemaining = 0;
    // The gate that would have ended this note was just zeroed, so it needs another way to end: a
    // one-sample gate after a loop, a requested reset after other moves.
    if (generatedSounding)
    {
        if (loopedBack)
            gateCountdown = 1;   // the gate ends the note on the next sample
        else
            resetRequested = true;
    }
}

void PerformanceEngine::clearTransportSync() noexcept
{
    // The step timing is dropped only when leaving a running transport. Repeated calls then find
    // hasTransport false and don't disturb the countdown.
    if (hasTransport && transportPlaying)
    {
        lastStepNumber = noStep;
        samplesUntilNextStep = 0;
    }
    hasTransport = false;
    transportPlaying = false;
}

// ---------------------------------------------------------------------------
// Event output

void PerformanceEngine::emitNoteOn(int note, int channel, float velocity, int sampleOffset, EventBuffer& out) noexcept
{
    MidiEvent e = makeEvent(MidiEventType::noteOn, note, channel, velocity, 0.0f);
    e.sampleOffset = sampleOffset;
    // The result of the push is not looked at: a note-on is not owed to the voices, unlike the
    // releases below, which are kept until they fit.
    out.push(e);
}

void PerformanceEngine::emitNoteOff(int note, int channel, int sampleOffset, EventBuffer& out) noexcept
{
    MidiEvent e = makeEvent(MidiEventType::noteOff, note, channel, 0.0f, 0.0f);
    e.sampleOffset = sampleOffset;
    emitRelease(e, out);
}

// A note-off that finds no room even in the reserve is kept for the next call.
void PerformanceEngine::emitRelease(const MidiEvent& e, EventBuffer& out) noexcept
{
    if (out.pushRelease(e))
        return;
    // The mark keeps only channel and note, so repeated failures for one note merge into a single
    // note-off, and the sample offset is not carried over.
    auto& pending = pendingNoteOffs[static_cast<std::size_t>(channelIndex(e.channel))][static_cast<std::size_t>(clampMidiNote(e.note))];
    if (pending == 0)
    {
        pending = 1;
        ++pendingReleaseCount;
    }
}

// All-notes events and sustain releases: like note-offs, they are kept for the
// next call when even the reserve is full (one per channel and kind).
void PerformanceEngine::emitChannelRelease(const MidiEvent& e, EventBuffer& out) noexcept
{
    if (out.pushRelease(e))
        return;
    // Slot 0 stands for every channel and channel 3 uses slot 3, so flushPendingReleases() can use
    // the slot number as the channel.
    const auto slot = static_cast<std::size_t>(e.channel < 1 ? 0 : channelIndex(e.channel) + 1);
    auto& pending = e.type == MidiEventType::sustain ? pendingSustainOff[slot] : pendingAllNotes[slot];
    // The controller is stored plus one because 0 means nothing is pending: 120 is kept as 121 and
    // the flush subtracts the one again.
    const int code = e.type == MidiEventType::sustain ? 1 : e.controller + 1;
    // A later event of the same kind replaces the waiting one, so the counter rises only when the
    // slot was empty. It has to equal the number of marks set, since the flush relies on it to
    // stop early.
    if (pending == 0)
        ++pendingReleaseCount;
    pending = code;
}

// Channel-wide releases go first, then single note-offs. Each mark is cleared only after its event
// was accepted, so returning on a full buffer leaves the rest for the next call.
void PerformanceEngine::flushPendingReleases(EventBuffer& out) noexcept
{
    if (pendingReleaseCount == 0)
        return;
    for (std::size_t slot = 0; slot < pendingAllNotes.size(); ++slot)
    {
        const int channel = static_cast<int>(slot);   // slot 0 = every channel
        if (pendingAllNotes[slot] != 0)
        {
            MidiEvent e = makeEvent(MidiEventType::allNotesOff, 0, channel, 0.0f, 0.0f);
            e.controller = pendingAllNotes[slot] - 1;
            if (!out.pushRelease(e))
                return;
            pendingAllNotes[slot] = 0;
            --pendingReleaseCount;
        }
        if (pendingSustainOff[slot] != 0)
        {
            if (!out.pushRelease(makeEvent(MidiEventType::sustain, 0, channel, 0.0f, 0.0f)))
                return;
            pendingSustainOff[slot] = 0;
            --pendingReleaseCount;
        }
    }
    // The counter ends both loops as soon as the last mark is served, which spares a scan of the
    // remaining notes.
    for (int ch = 0; ch < numChannels && pendingReleaseCount > 0; ++ch)
    {
        for (int note = 0; note < numNotes && pendingReleaseCount > 0; ++note)
        {
            auto& pending = pendingNoteOffs[static_cast<std::size_t>(ch)][static_cast<std::size_t>(note)];
            if (pending == 0)
                continue;
            if (!out.pushRelease(makeEvent(MidiEventType::noteOff, note, ch + 1, 0.0f, 0.0f)))
                return;
            pending = 0;
            --pendingReleaseCount;
        }
    }
}

// ---------------------------------------------------------------------------
// Input events

void PerformanceEngine::processInputEvent(const MidiEvent& event, EventBuffer& out) noexcept
{
    // Owed releases go out before anything this event adds; otherwise an old note-off could follow
    // and cut a new note-on of the same key.
    flushPendingReleases(out);

    switch (event.type)
    {
        case MidiEventType::noteOn:
        {
            const int note = clampMidiNote(event.note);
            const int ch = channelIndex(event.channel);
            // Read before holdNote() sets keyDown. A repeated note-on for a key already down
            // therefore doesn't rewind the arpeggiator.
            const bool wasDown = heldNotes[static_cast<std::size_t>(ch)][static_cast<std::size_t>(note)].keyDown != 0;
            if (arpHoldsSingleNote() && !wasDown)
            {
                arpPosition = 0;
                arpDirectionUp = true;
                samplesUntilNextStep = 0;
                lastStepNumber = noStep;
            }
            // Keys are recorded with the generator off as well, so one switched on later finds
            // them. While it is on, input notes only feed this table and are not played directly.
            holdNote(ch, note, clampUnit(event.velocity));
            if (!generatorEnabled())
                directNoteOn(ch, note, event, out);
            return;
        }

        case MidiEventType::noteOff:
        {
            const int note = clampMidiNote(event.note);
            const int ch = channelIndex(event.channel);
            releaseHeldNote(ch, note);
            if (generatorEnabled())
                return;
            // A key with outputs releases those. A key without any passes its note-off through,
            // unless another key's chord is sounding that very note: if 60 also sounds 64, a stray
            // note-off for 64 is swallowed.
            const auto& outputs = chordOutputs[static_cast<std::size_t>(ch)][static_cast<std::size_t>(note)];
            if (outputs.count > 0)
                directNoteOff(ch, note, event, out);
            else if (chordRefCounts[static_cast<std::size_t>(ch)][static_cast<std::size_t>(note)] == 0)
            {
                emitRelease(event, out);
            }
            return;
        }

        case MidiEventType::allNotesOff:
            handleAllNotes(event, out);
            return;

        case MidiEventType::sustain:
            handleSustain(event, out);
            return;

        case MidiEventType::modWheel:
        case MidiEventType::channelPressure:
        case MidiEventType::polyAftertouch:
        case MidiEventType::pitchBend:
        case MidiEventType::timbre:
        case MidiEventType::controller:
        case MidiEventType::macro:
        case MidiEventType::mpeMemberPressure:
        case MidiEventType::mpeMasterPitchBend:
            out.push(event);
            return;

        default:
            return;   // unknown kinds are dropped
    }
}

// keyDown follows the key itself, while held can outlast it under the pedal. The rising arrival
// number records press order, and pressing a key again moves it to the end of that order.
void PerformanceEngine::holdNote(int channelIdx, int note, float velocity) noexcept
{
    auto& entry = heldNotes[static_cast<std::size_t>(channelIdx)][static_cast<std::size_t>(note)];
    entry.held = 1;
    entry.keyDown = 1;
    entry.velocity = velocity;
    entry.channel = channelIdx + 1;
    entry.arrival = ++arrivalCounter;
    candidatesDirty = true;
}

void PerformanceEngine::releaseHeldNote(int channelIdx, int note) noexcept
{
    auto& entry = heldNotes[static_cast<std::size_t>(channelIdx)][static_cast<std::size_t>(note)];
    entry.keyDown = 0;
    // With the pedal down the entry stays held until releaseSustainedInputNotes() clears it on
    // pedal-up.
    if (sustainDown[static_cast<std::size_t>(channelIdx)] == 0)
    {
        entry.held = 0;
        entry.soundingDirectly = 0;
    }
    candidatesDirty = true;
}

// Plays an input note directly: its chord outputs (or the note itself) get
// note-ons made from the source event, except outputs that already sound.
void PerformanceEngine::directNoteOn(int channelIdx, int note, const MidiEvent& source, EventBuffer& out) noexcept
{
    const auto c = static_cast<std::size_t>(channelIdx);
    MidiEvent release = source;
    release.velocity = 0.0f;
    // Ends what an earlier press of this key started, so its outputs aren't counted twice and its
    // list is empty before the loop below appends to it.
    directNoteOff(channelIdx, note, release, out);

    MidiEvent on = source;
    on.type = MidiEventType::noteOn;
    on.channel = channelIdx + 1;
    on.velocity = clampUnit(source.velocity);

    std::array<int, 4> outputNotes {};
    int outputCount = 1;
    if (chordOn())
    {
        outputCount = 4;
        for (int k = 0; k < 4; ++k)
            outputNotes[static_cast<std::size_t>(k)] =
                clampMidiNote(note + params.chordTranspose + params.chordIntervals[static_cast<std::size_t>(k)]);
    }
    else
    {
        outputNotes[0] = note;
    }

    // Measured once before the loop, because each push uses up room: a chord sounds with all the
    // note-ons it needs or with none. Counts and list are updated either way, so the later release
    // still balances.
    const bool room = out.room() >= outputCount;
    auto& list = chordOutputs[c][static_cast<std::size_t>(note)];
    for (int k = 0; k < outputCount; ++k)
    {
        const int outNote = outputNotes[static_cast<std::size_t>(k)];
        auto& refCount = chordRefCounts[c][static_cast<std::size_t>(outNote)];
        // Only the first holder of an output sounds it. With transpose 0 and intervals 0, 7, 7,
        // 12, key 60 gives 60, 67, 67, 72: 67 gets one note-on and a count of 2, and its note-off
        // follows when both entries are released.
        if (refCount == 0 && room)
        {
            on.note = outNote;
            out.push(on);
        }
        // Stopping at the maximum keeps the count from wrapping to 0, which would read as an
        // output nobody holds.
        if (refCount < std::numeric_limits<std::uint16_t>::max())
            ++refCount;
        list.notes[list.count++] = static_cast<std::uint8_t>(outNote);
    }
    heldNotes[c][static_cast<std::size_t>(note)].soundingDirectly = 1;
}

// Releases the chord outputs of one input note; a note-off made from the
// source event goes out for each output no other input note still holds.
void PerformanceEngine::directNoteOff(int channelIdx, int note, const MidiEvent& source, EventBuffer& out) noexcept
{
    const auto c = static_cast<std::size_t>(channelIdx);
    // The notes come from the list saved at note-on, not from the current chord settings. If the
    // interval that gave 64 has changed since, 64 is still the note released.
    auto& list = chordOutputs[c][static_cast<std::size_t>(note)];
    MidiEvent off = source;
    off.type = MidiEventType::noteOff;
    off.channel = channelIdx + 1;
    for (int k = 0; k < list.count; ++k)
    {
        const int outNote = list.notes[static_cast<std::size_t>(k)];
        auto& refCount = chordRefCounts[c][static_cast<std::size_t>(outNote)];
        // Decrementing 0 would wrap to 65535 and block the note from sounding again.
        if (refCount == 0)
            continue;
        if (--refCount == 0)
        {
            off.note = outNote;
            emitRelease(off, out);
        }
    }
    list.count = 0;
}

// Lists and counts have to be cleared together, since each count is the number of list entries
// naming that note. No note-offs are sent.
void PerformanceEngine::clearChordMap(int channelIdx) noexcept
{
    const auto c = static_cast<std::size_t>(channelIdx);
    chordOutputs[c].fill(ChordOutputs {});
    chordRefCounts[c].fill(0);
}

void PerformanceEngine::handleAllNotes(const MidiEvent& event, EventBuffer& out) noexcept
{
    const bool allChannels = event.channel < 1;
    const int first = allChannels ? 0 : channelIndex(event.channel);
    const int last = allChannels ? numChannels - 1 : first;
    const bool notesOff = event.controller == MidiEvent::allNotesOffController;

    // All-notes-off acts like lifting each key that is down: under the pedal the notes stay held,
    // and notes whose keys are already up are left alone.
    if (notesOff)
    {
        for (int ch = first; ch <= last; ++ch)
        {
            const bool pedal = sustainDown[static_cast<std::size_t>(ch)] != 0;
            for (auto& entry : heldNotes[static_cast<std::size_t>(ch)])
            {
                if (entry.keyDown == 0)
                    continue;
                entry.keyDown = 0;
                if (!pedal)
                {
                    entry.held = 0;
                    entry.soundingDirectly = 0;
                }
            }
        }
        candidatesDirty = true;
        // With the generator on, the event ends here and is not forwarded; it only changes which
        // keys are held.
        if (generatorEnabled())
            return;
    }

    for (int ch = first; ch <= last; ++ch)
    {
        // The event forwarded below covers the whole channel, so single note-offs are no longer
        // tracked. Any other controller also wipes the held keys, whatever the pedal does, but
        // leaves sustainDown as it is.
        clearChordMap(ch);
        if (!notesOff)
            heldNotes[static_cast<std::size_t>(ch)].fill(HeldEntry {});
    }
    if (!notesOff)
        candidatesDirty = true;

    // For all channels, only the kind other than all-notes-off stops the generated note. For one
    // channel, either kind does, provided the note belongs to that channel.
    const bool hitsGenerated = allChannels ? !notesOff : (first == channelIndex(currentNote.channel));
    if (hitsGenerated)
    {
        // The generated note is stopped before the channel event goes out. Zeroing the countdown
        // makes the next step due at once, and the remaining ratchets are dropped.
        stopGeneratedNote(out);
        samplesUntilNextStep = 0;
        ratchetCountdown = 0;
        ratchetsRemaining = 0;
    }
    emitChannelRelease(event, out);
}

void PerformanceEngine::handleSustain(const MidiEvent& event, EventBuffer& out) noexcept
{
    const bool allChannels = event.channel < 1;
    const int first = allChannels ? 0 : channelIndex(event.channel);
    const int last = allChannels ? numChannels - 1 : first;
    // 0.5 already counts as down, 0.49 as up.
    const bool down = event.value >= 0.5f;

    for (int ch = first; ch <= last; ++ch)
    {
        sustainDown[static_cast<std::size_t>(ch)] = down ? 1 : 0;
        if (!down)
            releaseSustainedInputNotes(ch + 1);
    }

    if (generatorEnabled())
    {
        // While the generator runs, the pedal extends the held input keys instead of the voices.
        // Even a pedal press is therefore forwarded as 0, so that generated notes can end with
        // their gates.
        MidiEvent forwarded = event;
        forwarded.value = 0.0f;
        emitChannelRelease(forwarded, out);
    }
    else if (down)
    {
        out.push(event);
    }
    else
    {
        // A pedal-up takes the release path because losing it would leave the voices sustained; a
        // pedal-down may be dropped when the buffer is full.
        emitChannelRelease(event, out);
    }
}

void PerformanceEngine::releaseSustainedInputNotes(int channel) noexcept
{
    bool changed = false;
    for (auto& entry : heldNotes[static_cast<std::size_t>(channelIndex(channel))])
    {
        // Only notes kept by the pedal alone are let go; keys still down stay held. The candidate
        // list is marked stale only if something changed.
        if (entry.held != 0 && entry.keyDown == 0)
        {
            entry.held = 0;
            entry.soundingDirectly = 0;
            changed = true;
        }
    }
    if (changed)
        candidatesDirty = true;
}

} // namespace tembra
