// The voice side of the synth engine's event handling: channel performance
// state, polyphonic and monophonic note handling and the polyphony limit.
//
// The engine's handleEvent does the engine-wide part of an event (fixed
// velocity, FX rack and global modulator notifications) and then hands the
// event here. Note-on, note-off and all-notes events go to the poly or mono
// handler by "voiceMode"; controller kinds update the per-channel state and
// the voices of that channel.
//
// Poly: every note takes a voice from chooseVoiceForNoteOn (or, with "Repeated
// Key" = "Replace voice", the newest voice already playing that note on that
// channel). Mono and Legato: the voice in slot 0 plays the most recently
// pressed key still held; overlapping keys move it with transitionToNote
// (slide or retrigger by the retrigger mode), and releasing the sounding key
// returns it to the last key still held, at that key's own velocity.
//
// Templated on the voice type and the parameter record voices take, so the
// logic can be exercised with small stand-in voices. Audio thread only; every
// handler is a bounded scan of the 64 slots or 128 keys.
#pragma once

#include "engine/core/MidiEvent.h"
#include "engine/records/SynthVoiceParameters.h"
#include "engine/synth/ChannelPerformance.h"
#include "engine/synth/HeldKeyTable.h"
#include "engine/synth/StableVoicePool.h"
#include "engine/synth/VoiceAllocation.h"
#include "engine/synth/VoiceInputs.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tembra
{
template <class VoiceT, class ParamsT, int Count = 64>
class VoiceEventDispatch
{
public:
    using Pool = StableVoicePool<VoiceT, Count>;

    static constexpr int voiceModePoly = 0;
    static constexpr int voiceModeMono = 1;
    static constexpr int voiceModeLegato = 2;
    static constexpr int retriggerFull = 0;
    static constexpr int retriggerEnvelope = 1;
    static constexpr int retriggerLegato = 2;

    // `settings` is read for every decision; `voiceParameters` is what a voice
    // receives before each note start. Both stay owned by the caller.
    VoiceEventDispatch(Pool& voicePool, const SynthVoiceParameters& settingsRecord, const ParamsT& voiceParameterRecord) noexcept
        : pool(voicePool), settings(&settingsRecord), voiceParameters(&voiceParameterRecord)
    {
    }

    // Called at every note start after the voice took the parameters and
    // before its age stamp; returns the note-random pair the note start hands
    // the voice, or null. The engine fills its reference randomness here.
    using NoteStartHook = const float* (*)(void* context, VoiceT& voice) noexcept;
    void setNoteStartHook(NoteStartHook hook, void* context) noexcept
    {
        noteStartHook = hook;
        noteStartContext = context;
    }

    // [audio] Clears the note and channel state (the engine's reset).
    void reset() noexcept
    {
        channels.reset(settings->vectorWheelStart >= 0.0f ? settings->vectorWheelStart : 0.0f);
        copyMacrosFromSettings();
        held.clearHeldNotes();
        budget.reset();
    }

    void copyMacrosFromSettings() noexcept
    {
        for (int i = 0; i < ChannelPerformanceState::macroCount; ++i)
            channels.macroValues[static_cast<std::size_t>(i)] = ChannelPerformanceState::sanitiseUnit(settings->macros[static_cast<std::size_t>(i)]);
    }

    // [audio] Fixed velocity on a note-on: the level replaces the velocity; a
    // level of 0 or below drops the event (returns false).
    bool applyFixedVelocity(MidiEvent& e) const noexcept
    {
        if (e.type != MidiEventType::noteOn || !settings->fixedVelocityEnabled)
            return true;
        const float level = settings->fixedVelocityLevel;
        if (!(level > 0.0f))
            return false;
        e.velocity = (level > 127.0f ? 127.0f : level) / 127.0f;
        return true;
    }

    // [audio] Dispatches one event by kind.
    void dispatch(const MidiEvent& e) noexcept
    {
        const auto slot = static_cast<std::size_t>(ChannelPerformanceState::channelIndex(e.channel));
        switch (e.type)
        {
            case MidiEventType::modWheel:
            {
                const float v = ChannelPerformanceState::sanitiseUnit(e.value);
                channels.channelModWheel[slot] = v;
                channels.lastModWheel = v;
                updateChannelPerformance(e.channel);
                return;
            }
            case MidiEventType::channelPressure:
                channels.channelPressure[slot] = ChannelPerformanceState::sanitiseUnit(e.value);
                updateChannelPerformance(e.channel);
                return;
            case MidiEventType::polyAftertouch:
            {
                const float v = ChannelPerformanceState::sanitiseUnit(e.value);
                for (int i = 0; i < Count; ++i)
                {
                    VoiceT& voice = pool[i];
                    if (voice.isActive() && voice.getMidiChannel() == e.channel && voice.getMidiNote() == e.note)
                        voice_inputs::setPolyAftertouch(voice, v);
                }
                return;
            }
            case MidiEventType::pitchBend:
            {
                channels.channelPitchBend[slot] = ChannelPerformanceState::sanitiseBipolar(e.value);
                const float semitones = bendSemitonesFor(e.channel);
                for (int i = 0; i < Count; ++i)
                {
                    VoiceT& voice = pool[i];
                    if (voice.isActive() && voice.getMidiChannel() == e.channel)
                        voice.setPitchBendSemitones(semitones);
                }
                return;
            }
            case MidiEventType::timbre:
                channels.channelTimbre[slot] = ChannelPerformanceState::sanitiseUnit(e.value);
                updateChannelPerformance(e.channel);
                return;
            case MidiEventType::sustain:
            {
                const bool down = e.value >= 0.5f;
                if (e.channel >= 1)
                    setSustain(e.channel, down);
                else
                    for (int c = 1; c <= ChannelPerformanceState::channelCount; ++c)
                        setSustain(c, down);
                return;
            }
            case MidiEventType::controller:
            {
                const int cc = e.controller < 0 ? 0 : (e.controller > 127 ? 127 : e.controller);
                channels.channelControllers[slot][static_cast<std::size_t>(cc)] = ChannelPerformanceState::sanitiseUnit(e.value);
                if (cc == modMidiCc())
                    updateChannelPerformance(e.channel);
                return;
            }
            case MidiEventType::macro:
            {
                const int index = e.note < 0 ? 0 : (e.note > 7 ? 7 : e.note);
                channels.macroValues[static_cast<std::size_t>(index)] = ChannelPerformanceState::sanitiseUnit(e.value);
                updateAllMacroSources();
                return;
            }
            case MidiEventType::mpeMemberPressure:
            {
                const float v = ChannelPerformanceState::sanitiseUnit(e.value);
                for (int i = 0; i < Count; ++i)
                {
                    VoiceT& voice = pool[i];
                    if (voice.isActive() && voice.getMidiChannel() == e.channel)
                        voice_inputs::setMpePressure(voice, v);
                }
                return;
            }
            case MidiEventType::mpeMasterPitchBend:
                channels.masterPitchBend = ChannelPerformanceState::sanitiseBipolar(e.value);
                if (mpeInput())
                    for (int i = 0; i < Count; ++i)
                    {
                        VoiceT& voice = pool[i];
                        if (voice.isActive())
                            voice.setPitchBendSemitones(bendSemitonesFor(voice.getMidiChannel()));
                    }
                return;
            default:
                // Note on, note off, all notes and unknown kinds.
                if (settings->voiceMode != voiceModePoly)
                    handleMonophonicEvent(e);
                else
                    handlePolyEvent(e);
                return;
        }
    }

    // [audio] Poly note on, note off and all-notes; other kinds are ignored.
    void handlePolyEvent(const MidiEvent& e) noexcept
    {
        if (e.type == MidiEventType::noteOn)
        {
            VoiceT* voice = nullptr;
            if (settings->repeatedNote)
            {
                for (int i = 0; i < Count; ++i)
                {
                    VoiceT& v = pool[i];
                    if (v.isActive() && v.getMidiNote() == e.note && v.getMidiChannel() == e.channel
                        && (voice == nullptr || v.getAge() > voice->getAge()))
                        voice = &v;
                }
                if (voice != nullptr)
                    for (int i = 0; i < Count; ++i)
                    {
                        VoiceT& v = pool[i];
                        if (&v != voice && v.isActive() && v.getMidiNote() == e.note && v.getMidiChannel() == e.channel)
                            v.forceStop();
                    }
            }
            if (voice == nullptr)
                voice = &chooseVoiceForNoteOn(pool, polyphonyLimit, budget.realtimeVoiceBudget);
            const std::uint64_t age = prepareNoteStart(*voice, e.channel);
            voice->noteOn(e.note, e.velocity, e.channel, age, -1.0, 0.0f, settings->fixedVelocityEnabled, notePair);
            finishNoteStart(*voice, e.channel);
            return;
        }
        if (e.type == MidiEventType::noteOff)
        {
            const bool pedal = sustainDown(e.channel);
            for (int i = 0; i < Count; ++i)
            {
                VoiceT& v = pool[i];
                if (!v.isActive() || v.getMidiNote() != e.note || v.getMidiChannel() != e.channel)
                    continue;
                v.setReleaseVelocity(e.velocity);
                if (pedal)
                    v.markKeyReleased();
                else
                    v.noteOff();
            }
            return;
        }
        if (e.type == MidiEventType::allNotesOff)
        {
            for (int i = 0; i < Count; ++i)
            {
                VoiceT& v = pool[i];
                if (e.channel > 0 && v.getMidiChannel() != e.channel)
                    continue;
                if (e.controller == MidiEvent::allNotesOffController)
                {
                    if (!v.isActive() || !v.isKeyDown())
                        continue;
                    v.setReleaseVelocity(0.0f);
                    if (sustainDown(v.getMidiChannel()))
                        v.markKeyReleased();
                    else
                        v.noteOff();
                }
                else
                {
                    stopSlot(i);
                }
            }
        }
    }

    // [audio] Mono / Legato note on, note off and all-notes.
    void handleMonophonicEvent(const MidiEvent& e) noexcept
    {
        VoiceT& voice = pool[0];
        if (e.type == MidiEventType::noteOn)
        {
            const bool fixed = settings->fixedVelocityEnabled;
            const int k = held.press(e.note, e.velocity, e.channel, fixed);
            if (!voice.isActive() || voice.isReleasing())
                startMonophonicNote(k, e.velocity, e.channel, fixed);
            else
                transitionMonophonicNote(k, e.velocity, e.channel, fixed);
            return;
        }
        if (e.type == MidiEventType::noteOff)
        {
            const int k = held.release(e.note);
            if (voice.getMidiNote() != k || voice.getMidiChannel() != e.channel)
                return;
            voice.setReleaseVelocity(e.velocity);
            const int p = held.chooseMostRecentHeldNote();
            if (p < 0)
            {
                if (sustainDown(e.channel))
                    voice.markKeyReleased();
                else
                    voice.noteOff();
                return;
            }
            const auto i = static_cast<std::size_t>(p);
            transitionMonophonicNote(p, held.heldVelocities[i], held.heldChannels[i], held.heldFixedVelocity[i]);
            return;
        }
        if (e.type == MidiEventType::allNotesOff)
        {
            if (e.controller == MidiEvent::allNotesOffController)
            {
                held.releaseChannel(e.channel <= 0 ? 0 : e.channel);
                if (voice.isActive() && voice.isKeyDown() && (e.channel <= 0 || voice.getMidiChannel() == e.channel))
                {
                    MidiEvent off;
                    off.type = MidiEventType::noteOff;
                    off.note = voice.getMidiNote();
                    off.channel = voice.getMidiChannel();
                    off.velocity = 0.0f;
                    handleMonophonicEvent(off);
                }
                return;
            }
            held.clearHeldNotes();
            if (!(e.channel >= 1 && e.channel != voice.getMidiChannel()))
                stopSlot(0);
        }
    }

    // [audio] Starts the mono voice from silence or release.
    void startMonophonicNote(int note, float velocity, int channel, bool fixedVelocity) noexcept
    {
        VoiceT& voice = pool.sounding(0);
        double glideFrom = -1.0;
        if (settings->glideDetached && held.monoNote >= 0)
            glideFrom = voice.isActive() ? voice.getCurrentPitch() : static_cast<double>(held.monoNote);
        const std::uint64_t age = prepareNoteStart(voice, channel);
        voice.noteOn(note, velocity, channel, age, glideFrom, glideSeconds, fixedVelocity, notePair);
        held.monoNote = note;
        finishNoteStart(voice, channel);
    }

    // [audio] Moves the sounding mono voice to another note.
    void transitionMonophonicNote(int note, float velocity, int channel, bool fixedVelocity) noexcept
    {
        VoiceT& voice = pool.sounding(0);
        bool retrigger = true;
        bool restart = true;
        if (settings->voiceMode == voiceModeLegato || settings->retriggerMode == retriggerLegato)
            retrigger = restart = false;
        else if (settings->retriggerMode == retriggerEnvelope)
            restart = false;
        const std::uint64_t age = prepareNoteStart(voice, channel);
        voice.transitionToNote(note, velocity, channel, age, glideSeconds, retrigger, restart, fixedVelocity, notePair);
        held.monoNote = note;
        finishNoteStart(voice, channel);
    }

    // [audio] Pushes one channel's performance values to a voice; a channel of
    // 0 or below means the voice's own channel.
    void updateVoicePerformance(VoiceT& voice, int channel) noexcept
    {
        const int c = channel <= 0 ? voice.getMidiChannel() : channel;
        const auto slot = static_cast<std::size_t>(ChannelPerformanceState::channelIndex(c));
        std::array<float, ChannelPerformanceState::macroCount> macros {};
        for (int i = 0; i < ChannelPerformanceState::macroCount; ++i)
            macros[static_cast<std::size_t>(i)] = channels.effectiveMacro(i);
        voice_inputs::setChannelPerformanceModulators(voice, channels.channelModWheel[slot], channels.channelPressure[slot], channels.channelTimbre[slot],
                                              channels.channelControllers[slot][static_cast<std::size_t>(modMidiCc())], macros.data());
    }

    void updateChannelPerformance(int channel) noexcept
    {
        for (int i = 0; i < Count; ++i)
        {
            VoiceT& v = pool[i];
            if (v.isActive() && v.getMidiChannel() == channel)
                updateVoicePerformance(v, 0);
        }
    }

    void updateAllMacroSources() noexcept
    {
        for (int i = 0; i < Count; ++i)
            if (pool[i].isActive())
                updateVoicePerformance(pool[i], 0);
    }

    // [audio] Every block: performance values and bend to the active voices.
    void refreshActiveVoices() noexcept
    {
        for (int i = 0; i < Count; ++i)
        {
            VoiceT& v = pool[i];
            if (!v.isActive())
                continue;
            updateVoicePerformance(v, 0);
            v.setPitchBendSemitones(bendSemitonesFor(v.getMidiChannel()));
        }
    }

    // [audio] Every active voice on `channel` whose key is up is released.
    void releaseSustainedVoices(int channel) noexcept
    {
        for (int i = 0; i < Count; ++i)
        {
            VoiceT& v = pool[i];
            if (v.isActive() && v.getMidiChannel() == channel && !v.isKeyDown())
                v.noteOff();
        }
    }

    bool anyKeyDown() const noexcept
    {
        for (int i = 0; i < Count; ++i)
            if (pool[i].isKeyDown())
                return true;
        return false;
    }

    // [audio] Stores the polyphony limit (clamped 1..Count) and enforces it.
    void setPolyphonyLimit(int limit) noexcept
    {
        const int newLimit = limit < 1 ? 1 : (limit > Count ? Count : limit);
        enforcePolyphonyLimit(pool, polyphonyLimit, newLimit);
        polyphonyLimit = newLimit;
    }

    // [audio] Silences every voice and forgets the held keys (mode changes).
    void stopAllVoices() noexcept
    {
        for (int i = 0; i < Count; ++i)
            stopSlot(i);
        held.clearHeldNotes();
    }

    // [audio] Stops the voice in slot i; for a voice never built the pool
    // only notes that a stop reached it.
    void stopSlot(int slot) noexcept
    {
        if (pool.isBuilt(pool.voiceIndexInSlot(slot)))
            pool[slot].forceStop();
        else
            pool.noteUnbuiltStop();
    }

    bool mpeInput() const noexcept { return settings->midiInputMode == 2 || settings->midiInputMode == 3; }

    float bendSemitonesFor(int channel) const noexcept
    {
        return channels.bendSemitones(channel, mpeInput(), settings->pitchBendRange, settings->mpeMemberBendRange,
                                      settings->mpeMasterBendRange);
    }

    bool sustainDown(int channel) const noexcept
    {
        return channels.channelSustain[static_cast<std::size_t>(ChannelPerformanceState::channelIndex(channel))];
    }

    int modMidiCc() const noexcept
    {
        const int cc = settings->modMidiCcNumber;
        return cc < 0 ? 0 : (cc > 127 ? 127 : cc);
    }

    int activeVoiceCount() const noexcept
    {
        int n = 0;
        for (int i = 0; i < Count; ++i)
            n += pool[i].isActive() ? 1 : 0;
        return n;
    }

    Pool& pool;
    const SynthVoiceParameters* settings;
    const ParamsT* voiceParameters;

    ChannelPerformanceState channels;
    HeldKeyTable held;
    RealtimeVoiceBudget budget;
    std::uint64_t noteOrderCounter = 0;
    int polyphonyLimit = 16;
    float glideSeconds = 0.0f;

private:
    NoteStartHook noteStartHook = nullptr;
    void* noteStartContext = nullptr;
    const float* notePair = nullptr;

    void setSustain(int channel, bool down) noexcept
    {
        const auto slot = static_cast<std::size_t>(ChannelPerformanceState::channelIndex(channel));
        const bool wasDown = channels.channelSustain[slot];
        channels.channelSustain[slot] = down;
        if (wasDown && !down)
            releaseSustainedVoices(channel);
    }

    // Common preparation before a note start or transition; returns the age.
    std::uint64_t prepareNoteStart(VoiceT& voice, int channel) noexcept
    {
        voice.setParameters(*voiceParameters);
        if (settings->voiceSnapshotStart)
            updateVoicePerformance(voice, channel);
        notePair = noteStartHook != nullptr ? noteStartHook(noteStartContext, voice) : nullptr;
        return ++noteOrderCounter;
    }

    void finishNoteStart(VoiceT& voice, int channel) noexcept
    {
        updateVoicePerformance(voice, 0);
        voice.setPitchBendSemitones(bendSemitonesFor(channel));
    }
};

} // namespace tembra
