#include "engine/synth/VoiceEventDispatch.h"
#include "VoiceStandIn.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::SynthVoiceParameters;
using tembra::test::VoiceStandIn;
using Pool = tembra::StableVoicePool<VoiceStandIn, 64>;
using Dispatch = tembra::VoiceEventDispatch<VoiceStandIn, SynthVoiceParameters>;

// The note argument doubles as the index for macro events: a macro event with note 3 sets macro 3.
// Channel-wide events pass 0 there.
MidiEvent event(int type, int note, int channel, float velocity = 0.0f, float value = 0.0f, int controller = 0)
{
    MidiEvent e;
    e.type = type;
    e.note = note;
    e.channel = channel;
    e.velocity = velocity;
    e.value = value;
    e.controller = controller;
    return e;
}

MidiEvent on(int note, float velocity = 0.8f, int channel = 1) { return event(MidiEventType::noteOn, note, channel, velocity); }
MidiEvent off(int note, int channel = 1, float velocity = 0.0f) { return event(MidiEventType::noteOff, note, channel, velocity); }

class NoteHandling : public ::testing::Test
{
protected:
    NoteHandling() { dispatch.reset(); }

    // Works on a copy because the fixed-velocity step needs an event it can change. When that step
    // returns false the event is dropped and never reaches the dispatcher.
    void send(const MidiEvent& e)
    {
        MidiEvent copy = e;
        if (dispatch.applyFixedVelocity(copy))
            dispatch.dispatch(copy);
    }
    int activeCount() const { return dispatch.activeVoiceCount(); }
    // Gives the first active match, or null. A voice in its release still matches while it is
    // active. The pointer is to a pool slot, so tests can keep it and see what later events do to
    // that slot.
    VoiceStandIn* voiceFor(int note, int channel = 1)
    {
        for (int i = 0; i < 64; ++i)
            if (pool[i].isActive() && pool[i].note == note && pool[i].channel == channel)
                return &pool[i];
        return nullptr;
    }

    // Declaration order matters here: the reference binds to the owned object, and the dispatcher
    // is built from the pool and that reference, so both must exist first. Tests edit params
    // between events and expect the next event to follow the new values.
    std::unique_ptr<SynthVoiceParameters> ownedParams = std::make_unique<SynthVoiceParameters>();
    SynthVoiceParameters& params = *ownedParams;
    Pool pool;
    Dispatch dispatch { pool, params, params };
};

TEST_F(NoteHandling, SeventeenthHeldNoteStealsTheOldestOfSixteen)
{
    // The limit is well below the pool's 64 slots, so the seventeenth note must steal because of
    // the limit and not because the pool is full.
    dispatch.setPolyphonyLimit(16);
    for (int n = 0; n < 16; ++n)
        send(on(40 + n));
    ASSERT_EQ(activeCount(), 16);
    VoiceStandIn* const oldest = voiceFor(40);
    send(on(80));
    EXPECT_EQ(activeCount(), 16);
    EXPECT_EQ(voiceFor(40), nullptr);
    // The stolen slot itself carries the new note. Its age is 17 because this is the seventeenth
    // note start.
    EXPECT_EQ(voiceFor(80), oldest);
    EXPECT_EQ(oldest->age, 17u);
}

TEST_F(NoteHandling, EveryNoteStartGetsParametersPerformanceAndBend)
{
    // Sent before any note sounds, so the values must be kept for channel 3 and handed to the
    // voice when it starts. Half a bend over the default range of 2 gives 1.0.
    send(event(MidiEventType::pitchBend, 0, 3, 0.0f, 0.5f));
    send(event(MidiEventType::modWheel, 0, 3, 0.0f, 0.25f));
    send(on(60, 0.7f, 3));
    VoiceStandIn* v = voiceFor(60, 3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->parameterPushes, 1);
    EXPECT_EQ(v->glideFrom, -1.0);
    EXPECT_FLOAT_EQ(v->velocity, 0.7f);
    EXPECT_FLOAT_EQ(v->bend, 1.0f);
    EXPECT_FLOAT_EQ(v->performance[0], 0.25f);
}

TEST_F(NoteHandling, ReplaceVoiceKeepsOneVoicePerNoteAndChannel)
{
    params.repeatedNote = true;
    send(on(60));
    send(on(60));
    EXPECT_EQ(activeCount(), 1);
    send(on(60, 0.5f, 2));
    EXPECT_EQ(activeCount(), 2);

    // With replacement off, the repeated 60 on channel 1 gets a voice of its own: one on channel
    // 1, one on channel 2, plus this one makes three.
    params.repeatedNote = false;
    send(on(60));
    EXPECT_EQ(activeCount(), 3);
}

TEST_F(NoteHandling, PedalHoldsReleasedNotesUntilItLifts)
{
    send(on(60));
    send(on(64, 0.8f, 2));
    send(event(MidiEventType::sustain, 0, 0, 0.0f, 1.0f)); // every channel
    // The release velocity is stored at key-up even though the release itself waits for the pedal.
    send(off(60, 1, 0.4f));
    send(off(64, 2));
    VoiceStandIn* a = voiceFor(60);
    VoiceStandIn* b = voiceFor(64, 2);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->keyDown);
    EXPECT_FALSE(a->releasing);
    EXPECT_FLOAT_EQ(a->releaseVelocity, 0.4f);

    // Lifting an already-up pedal releases nothing.
    send(event(MidiEventType::sustain, 0, 5, 0.0f, 0.0f));
    EXPECT_EQ(a->noteOffs + b->noteOffs, 0);

    send(event(MidiEventType::sustain, 0, 0, 0.0f, 0.0f));
    EXPECT_EQ(a->noteOffs, 1);
    EXPECT_EQ(b->noteOffs, 1);
}

TEST_F(NoteHandling, AllNotesOffReleasesWhileAllSoundOffSilences)
{
    send(on(60));
    send(on(62));
    send(event(MidiEventType::sustain, 0, 1, 0.0f, 1.0f));
    // The pedal is still down, so this only marks the keys as up and both voices sound on.
    // All-sound-off below stops them despite the pedal.
    send(event(MidiEventType::allNotesOff, 0, 0, 0.0f, 0.0f, MidiEvent::allNotesOffController));
    EXPECT_EQ(activeCount(), 2);
    for (int n : { 60, 62 })
    {
        EXPECT_FALSE(voiceFor(n)->keyDown);
        EXPECT_FALSE(voiceFor(n)->releasing);
    }
    send(event(MidiEventType::allNotesOff, 0, 0, 0.0f, 0.0f, MidiEvent::allSoundOffController));
    EXPECT_EQ(activeCount(), 0);
}

TEST_F(NoteHandling, ChannelEventsReachOnlyTheirChannelMacrosReachAll)
{
    send(on(60, 0.8f, 1));
    send(on(61, 0.8f, 2));
    VoiceStandIn* a = voiceFor(60, 1);
    VoiceStandIn* b = voiceFor(61, 2);
    // Counted after the note starts, so that only pushes caused by the later events show up as a
    // difference.
    const int pushesB = b->performancePushes;

    send(event(MidiEventType::modWheel, 0, 1, 0.0f, 0.6f));
    EXPECT_FLOAT_EQ(a->performance[0], 0.6f);
    EXPECT_EQ(b->performancePushes, pushesB);
    EXPECT_FLOAT_EQ(dispatch.channels.lastModWheel, 0.6f);

    // A controller other than the modulation CC is stored, not pushed.
    const int pushesA = a->performancePushes;
    send(event(MidiEventType::controller, 0, 1, 0.0f, 0.3f, 7));
    EXPECT_EQ(a->performancePushes, pushesA);
    EXPECT_FLOAT_EQ(dispatch.channels.channelControllers[0][7], 0.3f);
    send(event(MidiEventType::controller, 0, 1, 0.0f, 0.9f, params.modMidiCcNumber));
    EXPECT_FLOAT_EQ(a->performance[3], 0.9f);

    // Neither voice is on channel 9, yet both take the value: macros ignore the channel.
    send(event(MidiEventType::macro, 3, 9, 0.0f, 0.45f));
    EXPECT_FLOAT_EQ(a->macros[3], 0.45f);
    EXPECT_FLOAT_EQ(b->macros[3], 0.45f);

    send(event(MidiEventType::polyAftertouch, 61, 2, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(b->polyAftertouch, 1.0f);
    EXPECT_FLOAT_EQ(a->polyAftertouch, 0.0f);
}

TEST_F(NoteHandling, OutOfRangeControllerValuesAreSanitised)
{
    send(on(60));
    VoiceStandIn* v = voiceFor(60);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is tested apart from large values because it compares false with every bound and can
    // slip through an ordinary range clamp. The expected result is 0.
    send(event(MidiEventType::modWheel, 0, 1, 0.0f, nan));
    EXPECT_EQ(v->performance[0], 0.0f);
    send(event(MidiEventType::channelPressure, 0, 1, 0.0f, 7.0f));
    EXPECT_EQ(v->performance[1], 1.0f);
    send(event(MidiEventType::pitchBend, 0, 1, 0.0f, nan));
    EXPECT_EQ(v->bend, 0.0f);
    // The input is limited to -1 before scaling, so -3 gives -1 times the range of 2, not -6.
    send(event(MidiEventType::pitchBend, 0, 1, 0.0f, -3.0f));
    EXPECT_FLOAT_EQ(v->bend, -2.0f);
    send(event(MidiEventType::controller, 0, 40, 0.0f, 0.5f, 900)); // channel 16's slot, controller 127
    EXPECT_FLOAT_EQ(dispatch.channels.channelControllers[15][127], 0.5f);
    send(event(MidiEventType::macro, -5, 1, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(dispatch.channels.macroValues[0], 0.5f);
    send(event(77, 60, 1)); // unknown kind: ignored
    EXPECT_EQ(activeCount(), 1);
}

TEST_F(NoteHandling, BendRangesNormalAndMpe)
{
    send(on(60, 0.8f, 2));
    VoiceStandIn* v = voiceFor(60, 2);
    send(event(MidiEventType::pitchBend, 0, 2, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(v->bend, 2.0f);

    params.midiInputMode = 2; // MPE lower zone
    send(event(MidiEventType::pitchBend, 0, 2, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(v->bend, 48.0f);
    // The master bend arrives on channel 1 but adds to the member voice on channel 2: 48 from its
    // own bend plus 2 from the master makes 50.
    send(event(MidiEventType::mpeMasterPitchBend, 0, 1, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(v->bend, 50.0f);
    send(event(MidiEventType::mpeMemberPressure, 0, 2, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(v->mpePressure, 0.5f);

    // A new note on the channel starts with the channel's bend.
    send(on(64, 0.8f, 2));
    EXPECT_FLOAT_EQ(voiceFor(64, 2)->bend, 50.0f);
}

TEST_F(NoteHandling, FixedVelocityReplacesOrDropsNoteOns)
{
    params.fixedVelocityEnabled = true;
    params.fixedVelocityLevel = 127.0f;
    send(on(60, 0.1f));
    EXPECT_FLOAT_EQ(voiceFor(60)->velocity, 1.0f);
    EXPECT_TRUE(voiceFor(60)->fixedVelocity);
    // Level 0 does not start a silent voice; the note-on is dropped.
    params.fixedVelocityLevel = 0.0f;
    send(on(61, 0.5f));
    EXPECT_EQ(voiceFor(61), nullptr);
}

class MonoHandling : public NoteHandling
{
protected:
    MonoHandling() { params.voiceMode = 1; }
    // The single voice is taken by slot, not looked up by note, because its note changes as keys
    // are pressed and released.
    VoiceStandIn& mono() { return pool[0]; }
};

TEST_F(MonoHandling, ReleasingTheSoundingKeyReturnsToTheLastHeldKey)
{
    send(on(60, 0.3f));
    send(on(64, 0.9f));
    EXPECT_EQ(mono().note, 64);
    EXPECT_EQ(mono().transitions, 1);
    // Key 60 is still held, so the voice moves back to it with that key's own velocity, 0.3. This
    // counts as a second transition and not as a note-off.
    send(off(64));
    EXPECT_EQ(mono().note, 60);
    EXPECT_FLOAT_EQ(mono().velocity, 0.3f);
    EXPECT_EQ(mono().transitions, 2);
    EXPECT_EQ(mono().noteOffs, 0);
    send(off(60));
    EXPECT_EQ(mono().noteOffs, 1);
    // The note-off starts the release; the voice stays active until it ends.
    EXPECT_EQ(activeCount(), 1);
}

TEST_F(MonoHandling, ReleasingAKeyThatIsNotSoundingChangesNothing)
{
    send(on(60));
    send(on(64));
    const int transitions = mono().transitions;
    send(off(60));
    EXPECT_EQ(mono().note, 64);
    EXPECT_EQ(mono().transitions, transitions);
    EXPECT_EQ(mono().noteOffs, 0);
}

TEST_F(MonoHandling, LastPressedKeyWinsNotTheHighest)
{
    // Key 72 is highest and 48 was pressed later, so falling back to 48 separates press order from
    // pitch order. Its channel and velocity must return with it.
    send(on(72, 0.2f));
    send(on(48, 0.4f, 3));
    send(on(60, 0.6f));
    send(off(60));
    EXPECT_EQ(mono().note, 48);
    EXPECT_EQ(mono().channel, 3);
    EXPECT_FLOAT_EQ(mono().velocity, 0.4f);
}

TEST_F(MonoHandling, PedalMarksTheLastKeyReleased)
{
    send(event(MidiEventType::sustain, 0, 1, 0.0f, 1.0f));
    send(on(60));
    send(off(60));
    EXPECT_EQ(mono().noteOffs, 0);
    EXPECT_FALSE(mono().keyDown);
}

// Two mode settings followed by the flags the voice should receive when a second key overlaps the
// first.
struct RetriggerCase
{
    int voiceMode;
    int retriggerMode;
    bool retrigger;
    bool restart;
};

class MonoRetrigger : public MonoHandling, public ::testing::WithParamInterface<RetriggerCase>
{
};

TEST_P(MonoRetrigger, OverlappingKeysFollowTheRetriggerMode)
{
    params.voiceMode = GetParam().voiceMode;
    params.retriggerMode = GetParam().retriggerMode;
    params.glideMs = 80.0f;
    dispatch.glideSeconds = 0.08f;
    send(on(60));
    send(on(67));
    EXPECT_EQ(mono().retrigger, GetParam().retrigger);
    EXPECT_EQ(mono().restartModulators, GetParam().restart);
    EXPECT_FLOAT_EQ(mono().glideSeconds, 0.08f);
}

// In voice mode 1, retrigger mode 0 sets both flags, 1 retriggers without restarting the
// modulators, and 2 sets neither. Voice mode 2 sets neither, even with retrigger modes 0 and 1.
INSTANTIATE_TEST_SUITE_P(Modes, MonoRetrigger,
                         ::testing::Values(RetriggerCase { 1, 0, true, true }, RetriggerCase { 1, 1, true, false },
                                           RetriggerCase { 1, 2, false, false }, RetriggerCase { 2, 0, false, false },
                                           RetriggerCase { 2, 1, false, false }));

TEST_F(MonoHandling, DetachedNotesGlideOnlyInAlwaysMode)
{
    dispatch.glideSeconds = 0.1f;
    send(on(60));
    send(off(60));
    mono().forceStop(); // the note has finished
    send(on(67));
    EXPECT_EQ(mono().glideFrom, -1.0);
    send(off(67));
    mono().forceStop();

    // The voice has stopped, so the glide must start from the last played note, 67.
    params.glideDetached = true;
    send(on(72));
    EXPECT_EQ(mono().glideFrom, 67.0);
    // Still sounding (released): glide from the voice's current pitch.
    send(off(72));
    // A pitch between keys shows that the glide starts from the sounding pitch and not from the
    // last note, 72.
    mono().pitch = 70.5;
    send(on(48));
    EXPECT_EQ(mono().glideFrom, 70.5);
}

TEST_F(MonoHandling, AllNotesOffMovesToAKeyHeldOnAnotherChannel)
{
    send(on(60, 0.5f, 2));
    send(on(64, 0.7f, 1));
    // Only channel 1's key is let go, so the voice falls back to 60, still held on channel 2.
    send(event(MidiEventType::allNotesOff, 0, 1, 0.0f, 0.0f, MidiEvent::allNotesOffController));
    EXPECT_EQ(mono().note, 60);
    EXPECT_EQ(mono().channel, 2);
    send(event(MidiEventType::allNotesOff, 0, 5, 0.0f, 0.0f, MidiEvent::allSoundOffController));
    EXPECT_TRUE(mono().isActive()); // other channel: not stopped
    send(event(MidiEventType::allNotesOff, 0, 0, 0.0f, 0.0f, MidiEvent::allSoundOffController));
    EXPECT_FALSE(mono().isActive());
    // All-sound-off on every channel must also forget the held keys, or a later release could
    // bring an old note back.
    EXPECT_EQ(dispatch.held.chooseMostRecentHeldNote(), -1);
}

TEST_F(MonoHandling, OutOfRangeNotesAreClamped)
{
    send(on(300));
    EXPECT_EQ(mono().note, 127);
    // The held-key table must use the clamped number too, since 300 as an index would lie outside
    // the MIDI note range.
    EXPECT_TRUE(dispatch.held.heldKeys[127]);
}

} // namespace
