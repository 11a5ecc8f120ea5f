/*
 * Builds the event list in a fixed order: latched notes, macro values from the parameters, the
 * host messages, the audition events, then the note phase and an optional sort. The list lives in
 * one fixed array with count as its fill level, and limit, set at the start of convert(), holds
 * back the room that mergeAudition() needs later. Controllers other than 120 and 123 go through
 * handleController(), which may turn one message into several events and leaves its results in the
 * shared atomics. preScan() stands apart: it reads raw bytes and changes no state.
 */
#include "plugin/midi/Tembra3MidiInputConverter.h"
#include "engine/core/EngineLimits.h"
#include "plugin/processor/ParameterReading.h"
#include "engine/effects/FxCatalogue.h"

#include <algorithm>
#include <cmath>

// The hold loops index the settings arrays, which are declared with a literal 16, by this count.
// If the engine's slot count changes, those arrays must be resized as well.
static_assert(Tembra3MidiControlState::fxSlotCount == tembra::limits::fxSlotCount);

namespace
{
using tembra::MidiEvent;
using T = tembra::MidiEventType;

MidiEvent makeEvent(int type, int note, int channel, float velocity, float value, int offset, int controller = 0) noexcept
{
    MidiEvent e;
    e.type = type;
    e.note = note;
    e.channel = channel;
    e.velocity = velocity;
    e.value = value;
    e.sampleOffset = offset;
    e.controller = controller;
    return e;
}

// The FX types whose slot has a hold (freeze) control, and that control.
bool holdControlOn(int fxType, int slot, const Tembra3MidiInputSettings& s) noexcept
{
    switch (fxType)
    {
        case 14: return s.fxSpaceHold[static_cast<size_t>(slot)] >= 0.5f;
        case 21: return s.fxBufferHold[static_cast<size_t>(slot)] >= 0.5f;
        case 22: return s.fxSpectralHold[static_cast<size_t>(slot)] >= 0.5f;
        default: return false;
    }
}
} // namespace

// Before C++20 a default-constructed std::atomic has no defined value, and these arrays have no
// initialisers in the struct, so each element is stored here.
Tembra3MidiControlState::Tembra3MidiControlState() noexcept
{
    for (auto& v : macroValues)
        v.store(0.0f, std::memory_order_relaxed);
    for (auto& w : fxHoldWords)
        w.store(0, std::memory_order_relaxed);
    for (auto& p : fxHoldPressed)
        p.store(0, std::memory_order_relaxed);
}

Tembra3MidiInputConverter::PreScan Tembra3MidiInputConverter::preScan(const juce::MidiBuffer& midi) noexcept
{
    PreScan scan;
    for (const auto metadata : midi)
    {
        // Notes and controllers are three bytes long; shorter messages such as program change have
        // no d[2] to read.
        if (metadata.numBytes < 3)
            continue;
        const auto* d = metadata.data;
        const int status = d[0] & 0xf0;
        if (status == 0x90 && d[2] > 0)
            scan.noteOrPedalArrives = true;
        else if (status == 0xb0)
        {
            if (d[1] == 64 && d[2] >= 64)
                scan.noteOrPedalArrives = true;
            if (d[1] == 120 || d[1] == 123)
                scan.allNotesOff = true;
        }
    }
    return scan;
}

// The member setting counts from 0, so 3 gives 4 members: channels 2..5 in the lower zone, or 16 -
// 4 = 12 up to 15 in the upper. The other modes keep the defaults, with no master and channels
// 1..16.
Tembra3MidiInputConverter::Zone Tembra3MidiInputConverter::zoneFor(const Tembra3MidiInputSettings& s) noexcept
{
    Zone z;
    z.mode = tembra::snapshot::truncClamp(s.inputMode, 0, 3);
    z.selectedChannel = tembra::snapshot::truncClamp(s.inputChannel, 0, 15) + 1;
    const int members = tembra::snapshot::truncClamp(s.memberChannels, 0, 14) + 1;
    if (z.mode == 2)
    {
        z.master = 1;
        z.lowestMember = 2;
        z.highestMember = members + 1;
    }
    else if (z.mode == 3)
    {
        z.master = 16;
        z.lowestMember = 16 - members;
        z.highestMember = 15;
    }
    return z;
}

// A full list drops the new event and keeps what it has. Because count stops at limit, the later
// merge cannot pass the end of the array: 24 audition events give a limit of 1000, and 1000 + 24 =
// 1024.
bool Tembra3MidiInputConverter::append(const MidiEvent& e) noexcept
{
    if (count >= limit)
        return false;
    events[static_cast<size_t>(count++)] = e;
    return true;
}

void Tembra3MidiInputConverter::releaseLatched(Tembra3KeyboardLatch& latch) noexcept
{
    for (int ch = 1; ch <= Tembra3KeyboardLatch::channelCount; ++ch)
        for (int note = 0; note < Tembra3KeyboardLatch::noteCount; ++note)
            if (latch.isLatched(ch, note))
            {
                append(makeEvent(T::noteOff, note, ch, 0.0f, 0.0f, 0));
                latch.unlatch(ch, note);
            }
}

bool Tembra3MidiInputConverter::convert(const juce::MidiBuffer& midi, const Tembra3MidiInputSettings& settings,
                                        const Tembra3MidiBlockContext& context, Tembra3MidiControlState& state,
                                        Tembra3ParameterMidiMappings& mappings, Tembra3KeyboardLatch& latch) noexcept
{
    bool notify = false;
    count = 0;
    const int auditionCount = std::clamp(context.auditionEvents != nullptr ? context.auditionCount : 0, 0, capacity);
    limit = capacity - auditionCount;
    const int n = std::max(context.numSamples, 1);

    // Latched notes: release everything on request, else re-strike them when
    // a new sound or instrument arrived, or release them when the latch is off.
    const bool releaseRequested = latch.takeReleaseRequest();
    // The request was taken outside this condition, so the flag is cleared even when nothing is
    // latched and cannot release notes latched later.
    if (releaseRequested && latch.latchedCount() > 0)
        releaseLatched(latch);
    else if (latch.latchedCount() > 0
             && (context.soundApplied || context.instrumentChangeCounter != rememberedInstrumentChanges || !latch.isLatchOn()))
    {
        if (!latch.isLatchOn())
            releaseLatched(latch);
        else
            for (int ch = 1; ch <= Tembra3KeyboardLatch::channelCount; ++ch)
                for (int note = 0; note < Tembra3KeyboardLatch::noteCount; ++note)
                {
                    const float v = latch.latchedVelocity(ch, note);
                    // A note-off followed by a note-on restarts the note at its stored velocity.
                    // The latch entry is left alone, so the note stays held.
                    if (v > 0.0f)
                    {
                        append(makeEvent(T::noteOff, note, ch, 0.0f, 0.0f, 0));
                        append(makeEvent(T::noteOn, note, ch, v, 0.0f, 0));
                    }
                }
    }
    // Remembered after the comparison, so one change of the counter re-strikes the notes in one
    // block and not in those that follow.
    rememberedInstrumentChanges = context.instrumentChangeCounter;

    // Macro values follow their parameters unless MIDI set them and the
    // message thread has not written them back yet.
    const auto midiDriven = state.changedMacros.load(std::memory_order_acquire);
    for (int i = 0; i < Tembra3MidiControlState::macroCount; ++i)
        if ((midiDriven & (1u << i)) == 0)
        {
            // Parameters run 0..100 and macro values 0..1, so 35 becomes 0.35. The finite test is
            // needed because std::clamp passes NaN through.
            const float p = settings.macroParameters[static_cast<size_t>(i)];
            state.macroValues[static_cast<size_t>(i)].store(std::isfinite(p) ? std::clamp(p / 100.0f, 0.0f, 1.0f) : 0.0f,
                                                            std::memory_order_relaxed);
        }

    const Zone zone = zoneFor(settings);
    const bool mpe = zone.mode >= 2;
    auto isMember = [&](int ch) { return ch >= zone.lowestMember && ch <= zone.highestMember; };

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (context.midiXY != nullptr)
            context.midiXY(context.midiXYContext, message);

        const int offset = std::clamp(metadata.samplePosition, 0, n - 1);
        // getChannel() gives 0 for messages without a channel, such as SysEx. They count as
        // channel 1 and match no branch that adds an event.
        const int ch = std::clamp(message.getChannel() > 0 ? message.getChannel() : 1, 1, 16);

        bool master = false;
        if (zone.mode == 1)
        {
            if (ch != zone.selectedChannel)
                continue;
        }
        else if (mpe)
        {
            if (ch == zone.master)
            {
                if (message.isNoteOnOrOff() || message.isAftertouch())
                    continue;
                master = true;
            }
            else if (!isMember(ch))
                continue;
        }

        // JUCE reports a note-on with velocity 0 through isNoteOff(), so it takes the release
        // branch.
        if (message.isNoteOn())
        {
            auto e = makeEvent(T::noteOn, message.getNoteNumber(), ch, message.getVelocity() / 127.0f, 0.0f, offset);
            // Room is tested before filter() because filter() changes the latch: a press that no
            // longer fits must not latch a note whose note-on is lost.
            if (count < limit && latch.filter(e))
                append(e);
        }
        else if (message.isNoteOff())
        {
            auto e = makeEvent(T::noteOff, message.getNoteNumber(), ch, message.getVelocity() / 127.0f, 0.0f, offset);
            if (count < limit && latch.filter(e))
                append(e);
        }
        else if (message.isController() && (message.getControllerNumber() == 120 || message.getControllerNumber() == 123))
        {
            // Caught ahead of the general controller branch, so 120 and 123 reach neither the
            // mappings nor a learn. The controller field tells the two apart, and a message on the
            // MPE master carries channel 0.
            auto e = makeEvent(T::allNotesOff, 0, master ? 0 : ch, 0.0f, 0.0f, offset, message.getControllerNumber());
            if (latch.filter(e))
                append(e);
        }
        else if (message.isPitchWheel())
        {
            append(makeEvent(master ? T::mpeMasterPitchBend : T::pitchBend, 0, ch, 0.0f,
                             MidiEvent::pitchBendFromRaw(message.getPitchWheelValue()), offset));
        }
        else if (message.isChannelPressure())
        {
            const float value = message.getChannelPressureValue() / 127.0f;
            if (master)
            {
                // One master message becomes one event per member, up to 15, and each counts
                // against limit.
                for (int k = zone.lowestMember; k <= zone.highestMember; ++k)
                    append(makeEvent(T::channelPressure, 0, k, 0.0f, value, offset));
            }
            else
                append(makeEvent(mpe && isMember(ch) ? T::mpeMemberPressure : T::channelPressure, 0, ch, 0.0f, value, offset));
        }
        else if (message.isAftertouch())
        {
            append(makeEvent(T::polyAftertouch, message.getNoteNumber(), ch, 0.0f, message.getAfterTouchValue() / 127.0f, offset));
        }
        else if (message.isController())
        {
            handleController(message.getControllerNumber(), message.getControllerValue(), ch, master, offset, zone, settings,
                             state, mappings, notify);
        }
    }

    mergeAudition(context.auditionEvents, auditionCount);
    bool sort = context.sortByOffset;
    // The call stands to the left of ||, so the phase runs even when a sort is already wanted;
    // with the operands swapped it would be skipped.
    if (context.notePhase != nullptr)
        sort = context.notePhase(context.notePhaseContext, *this) || sort;
    if (sort)
        sortForClip();
    return notify;
}

// Packs the remaining events towards the front in place. kept never passes i, so no unread event
// is overwritten.
void Tembra3MidiInputConverter::removeNoteEvents() noexcept
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& e = events[static_cast<size_t>(i)];
        if (e.type != T::noteOn && e.type != T::noteOff)
            events[static_cast<size_t>(kept++)] = e;
    }
    count = kept;
}

// The steps do not exclude each other: one controller may change a mapped parameter, hold an FX
// slot and move a macro. notify is set but not cleared here, so requests from earlier messages of
// the block survive.
void Tembra3MidiInputConverter::handleController(int c, int v, int ch, bool master, int offset, const Zone& zone,
                                                 const Tembra3MidiInputSettings& s, Tembra3MidiControlState& state,
                                                 Tembra3ParameterMidiMappings& mappings, bool& notify) noexcept
{
    const float value = v / 127.0f;

    // 1. Parameter mapping and learn.
    if (mappings.handleController(c, v))
        notify = true;

    // 2. FX hold controllers.
    for (int i = 0; i < Tembra3MidiControlState::fxSlotCount; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        // The setting holds the controller plus one, so 65 answers to CC 64, and 0 matches nothing
        // because c + 1 is at least 1.
        if (tembra::snapshot::truncClamp(s.fxHoldController[slot], -1, 1000) != c + 1)
            continue;
        const float code = s.fxTypeCode[slot];
        const int type = tembra::snapshot::nearest(code) - 1;
        if (type != tembra::FxKind::space && type != tembra::FxKind::buffer && type != tembra::FxKind::spectral)
            continue;
        const bool pressed = v > 63;
        const bool latchMode = s.fxHoldLatch[slot] >= 0.5f;
        const bool lastPressed = state.fxHoldPressed[slot].load(std::memory_order_acquire) != 0;
        // Acts on a change of state, not on each message: values 100 and then 110 are one press.
        // In latch mode a release changes nothing but the remembered state.
        if (pressed != lastPressed && (pressed || !latchMode))
        {
            // A waiting word is newer than the parameter, so a second press before the message
            // thread has caught up toggles the word's low bit. Type 21 is stored as (21 << 1) + 1
            // = 43 with hold on and as 42 with hold off.
            const int word = state.fxHoldWords[slot].load(std::memory_order_acquire);
            const bool current = word >= 1 ? (word & 1) != 0 : holdControlOn(type, i, s);
            const bool next = latchMode ? !current : pressed;
            state.fxHoldWords[slot].store((type << 1) + (next ? 1 : 0), std::memory_order_release);
            notify = true;
        }
        state.fxHoldPressed[slot].store(pressed ? 1 : 0, std::memory_order_release);
    }

    // 3. The generic controller event.
    if (master)
        for (int k = zone.lowestMember; k <= zone.highestMember; ++k)
            append(makeEvent(T::controller, 0, k, 0.0f, value, offset, c));
    else
        append(makeEvent(T::controller, 0, ch, 0.0f, value, offset, c));

    // 4. Controllers with events of their own.
    if (c == 64)
    {
        // The master's pedal covers all 16 bits and is sent with channel 0; channel 3 alone uses
        // bit 2, that is 0x4.
        const std::uint32_t bits = master ? 0xffffu : (1u << (ch - 1));
        const bool down = v >= 64;
        if (down)
            state.sustainMask.fetch_or(bits, std::memory_order_acq_rel);
        else
            state.sustainMask.fetch_and(~bits, std::memory_order_acq_rel);
        append(makeEvent(T::sustain, 0, master ? 0 : ch, 0.0f, down ? 1.0f : 0.0f, offset));
    }
    else
    {
        if (c == 74)
        {
            const bool memberChannel = ch >= zone.lowestMember && ch <= zone.highestMember;
            // On the MPE master CC 74 gives no timbre event, though the members have already
            // received it as a plain controller above.
            if (!(zone.mode >= 2 && !memberChannel))
                append(makeEvent(T::timbre, 0, ch, 0.0f, value, offset));
        }
        else if (c == 1)
        {
            if (master)
                for (int k = zone.lowestMember; k <= zone.highestMember; ++k)
                    append(makeEvent(T::modWheel, 0, k, 0.0f, value, offset));
            else
                append(makeEvent(T::modWheel, 0, ch, 0.0f, value, offset));
        }

        // 5. Modulation-CC and macro learn.
        bool expected = true;
        // This sits in the branch for controllers other than 64, so the sustain pedal cannot end a
        // learn. Testing and clearing the request in one step lets a single controller answer it.
        if (state.learningModCc.compare_exchange_strong(expected, false, std::memory_order_acq_rel))
        {
            state.learnedModController.store(c, std::memory_order_release);
            notify = true;
        }
        const int macro = state.learningMacro.exchange(-1, std::memory_order_acq_rel);
        if (macro >= 0 && macro < Tembra3MidiControlState::macroCount)
        {
            // Macro index 2 learned from CC 74 is packed as (2 << 8) | 74 = 586.
            state.learnedMacro.store(Tembra3MidiControlState::packLearnedMacro(macro, c), std::memory_order_release);
            state.macroValues[static_cast<size_t>(macro)].store(value, std::memory_order_relaxed);
            // The bit is set after the value and with release order, so a thread that acquires the
            // mask and finds the bit also sees the value. While the bit is set, convert() does not
            // overwrite the value from the parameter.
            state.changedMacros.fetch_or(1u << macro, std::memory_order_acq_rel);
            append(makeEvent(T::macro, macro, ch, 0.0f, value, offset));
            notify = true;
        }
    }

    // 6. Macros assigned to this controller.
    for (int i = 0; i < Tembra3MidiControlState::macroCount; ++i)
    {
        // The loop does not stop at a match, so one controller can drive several macros. An
        // unassigned macro, stored as 0, becomes -1 and matches nothing.
        if (tembra::snapshot::truncClamp(s.macroControllers[static_cast<size_t>(i)], -1, 1000) - 1 != c)
            continue;
        state.macroValues[static_cast<size_t>(i)].store(value, std::memory_order_relaxed);
        state.changedMacros.fetch_or(1u << i, std::memory_order_acq_rel);
        append(makeEvent(T::macro, i, ch, 0.0f, value, offset));
        notify = true;
    }
}

// Filling starts at the last new slot and moves down, so no event is overwritten before it has
// moved. Both lists must already be in offset order. With list offsets 0 and 10 and one audition
// event at 10, the list's 10 moves to slot 2 and the audition event takes slot 1.
void Tembra3MidiInputConverter::mergeAudition(const MidiEvent* audition, int auditionCount) noexcept
{
    if (audition == nullptr || auditionCount <= 0)
        return;
    // Merge from the back: ordered by offset, audition first at equal offsets.
    int a = auditionCount - 1;
    int m = count - 1;
    int w = count + auditionCount - 1;
    // Ends once the audition events are placed; list events left at the front are already in
    // position.
    while (a >= 0)
    {
        if (m >= 0 && events[static_cast<size_t>(m)].sampleOffset >= audition[a].sampleOffset)
            events[static_cast<size_t>(w--)] = events[static_cast<size_t>(m--)];
        else
            events[static_cast<size_t>(w--)] = audition[a--];
    }
    count += auditionCount;
}

void Tembra3MidiInputConverter::sortForClip() noexcept
{
    // By offset; at equal offsets everything that is not a note-on first.
    std::sort(events.begin(), events.begin() + count, [](const MidiEvent& x, const MidiEvent& y) {
        if (x.sampleOffset != y.sampleOffset)
            return x.sampleOffset < y.sampleOffset;
        // With note-ons last, a note that ends and starts again at one offset is not cut by its
        // own note-off.
        return (x.type != T::noteOn) && (y.type == T::noteOn);
    });
}
