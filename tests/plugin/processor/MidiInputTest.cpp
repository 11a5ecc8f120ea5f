// MIDI input to engine events: input modes and MPE zones, controller steps
// (mappings and learn, FX hold, sustain, macros), the keyboard latch, the
// audition merge and capacity limits.
#include "plugin/midi/Tembra3MidiInputConverter.h"
#include "plugin/processor/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using tembra::MidiEvent;
using T = tembra::MidiEventType;

// Tests drive the real converter through run(), then check the returned events and whatever was
// left in state, mappings and latch. Those objects persist between run() calls, so one test can
// play several consecutive blocks. GoogleTest builds a new fixture for each test, so nothing
// carries over to the next one.
struct MidiFixture : ::testing::Test
{
    // The mappings are built on the processor's parameter state and the latch on the keyboard, so
    // both of those must already exist here. C++ initialises members in their declaration order,
    // not in the order of this list.
    MidiFixture()
        : processor(std::make_unique<Tembra3AudioProcessor>()),
          mappings(processor->getParameterState()),
          latch(keyboard)
    {
    }

    // Converts one block of n samples and copies the events out of the converter, so a result can
    // still be read after another run(). Calling run({}) plays a block without MIDI, which shows
    // what the settings, the latch or a flag in the context cause on their own.
    std::vector<MidiEvent> run(const juce::MidiBuffer& midi, int n = 256)
    {
        context.numSamples = n;
        notified = converter.convert(midi, settings, context, state, mappings, latch);
        return { converter.data(), converter.data() + converter.size() };
    }

    // Keeps the events in their original order, so front() and back() of the result are the first
    // and last ones emitted.
    static std::vector<MidiEvent> ofType(const std::vector<MidiEvent>& events, int type)
    {
        std::vector<MidiEvent> out;
        for (const auto& e : events)
            if (e.type == type)
                out.push_back(e);
        return out;
    }

    // Keep processor before mappings and keyboard before latch: the later member of each pair is
    // constructed from the earlier one and, as destruction runs in reverse, is also destroyed
    // before it.
    std::unique_ptr<Tembra3AudioProcessor> processor;
    Tembra3ParameterMidiMappings mappings;
    juce::MidiKeyboardState keyboard;
    Tembra3KeyboardLatch latch;
    Tembra3MidiControlState state;
    Tembra3MidiInputSettings settings;
    Tembra3MidiBlockContext context;
    Tembra3MidiInputConverter converter;
    // Return value of the latest convert() call; a block that moves a mapped parameter sets it to
    // true.
    bool notified = false;
};

// Builds a buffer from message and sample position pairs. MidiBuffer sorts by position and keeps
// messages at the same position in the order they were added, which the tests with equal offsets
// depend on.
juce::MidiBuffer buffer(std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
{
    juce::MidiBuffer b;
    for (const auto& [m, pos] : messages)
        b.addEvent(m, pos);
    return b;
}
} // namespace

// Leaves the settings at their defaults and sends on several channels, all of which must get
// through. Ten messages give ten events, but not one each: the program change gives none, while CC
// 74 gives both a controller and a timbre event.
TEST_F(MidiFixture, OmniTurnsNotesBendPressureAndControllersIntoEvents)
{
    const auto events = run(buffer({
        { juce::MidiMessage::noteOn(3, 60, (juce::uint8) 127), 10 },
        { juce::MidiMessage::noteOff(3, 60, (juce::uint8) 64), 20 },
        { juce::MidiMessage::noteOn(4, 62, (juce::uint8) 0), 21 },
        { juce::MidiMessage::pitchWheel(2, 0), 30 },
        { juce::MidiMessage::pitchWheel(2, 8192), 31 },
        { juce::MidiMessage::pitchWheel(2, 16383), 32 },
        { juce::MidiMessage::channelPressureChange(5, 127), 40 },
        { juce::MidiMessage::aftertouchChange(6, 61, 64), 50 },
        { juce::MidiMessage::controllerEvent(7, 74, 127), 60 },
        { juce::MidiMessage::programChange(1, 5), 70 },
    }));

    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[0].type, T::noteOn);
    EXPECT_EQ(events[0].note, 60);
    EXPECT_EQ(events[0].channel, 3);
    EXPECT_FLOAT_EQ(events[0].velocity, 1.0f);
    EXPECT_EQ(events[0].sampleOffset, 10);
    EXPECT_EQ(events[1].type, T::noteOff);
    // The release velocity is kept and scaled like a note-on velocity, by 127.
    EXPECT_FLOAT_EQ(events[1].velocity, 64.0f / 127.0f);
    EXPECT_EQ(events[2].type, T::noteOff) << "note-on with velocity 0 is a note-off";
    EXPECT_EQ(events[3].type, T::pitchBend);
    // The wheel has 8192 steps below the centre and 8191 above it, yet both ends must reach full
    // scale. Dividing the upper half by 8192 would stop at 8191 / 8192, about 0.99988, which
    // EXPECT_FLOAT_EQ rejects.
    EXPECT_FLOAT_EQ(events[3].value, -1.0f);
    EXPECT_FLOAT_EQ(events[4].value, 0.0f);
    EXPECT_FLOAT_EQ(events[5].value, 1.0f);
    EXPECT_EQ(events[6].type, T::channelPressure);
    EXPECT_FLOAT_EQ(events[6].value, 1.0f);
    EXPECT_EQ(events[7].type, T::polyAftertouch);
    EXPECT_EQ(events[7].note, 61);
    EXPECT_EQ(events[8].type, T::controller);
    EXPECT_EQ(events[8].controller, 74);
    // The timbre event follows the plain controller event that the same CC 74 message produced.
    EXPECT_EQ(events[9].type, T::timbre);
}

TEST_F(MidiFixture, ChannelModeDropsOtherChannelsButMidiXYStillSeesThem)
{
    // Mode 1 listens to one channel. The setting counts channels from 0, while messages and events
    // count from 1.
    settings.inputMode = 1;
    settings.inputChannel = 4; // channel 5
    int seen = 0;
    // The lambda captures nothing, so the counter reaches it through midiXYContext as an untyped
    // pointer.
    context.midiXY = [](void* c, const juce::MidiMessage&) { ++*static_cast<int*>(c); };
    context.midiXYContext = &seen;

    const auto events = run(buffer({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0 },
                                     { juce::MidiMessage::noteOn(5, 64, (juce::uint8) 100), 1 } }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].note, 64);
    // The hook has to be called ahead of the channel filter, as it also counts the note on channel
    // 1 that yields no event.
    EXPECT_EQ(seen, 2);
}

TEST_F(MidiFixture, MpeLowerZoneRoutesMasterAndMemberChannels)
{
    // Mode 2 is the lower zone, with its master on channel 1. The member setting is one less than
    // the number of members.
    settings.inputMode = 2;
    settings.memberChannels = 14; // 15 members: channels 2..16, master 1
    const auto events = run(buffer({
        { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0 },
        { juce::MidiMessage::pitchWheel(1, 16383), 1 },
        { juce::MidiMessage::channelPressureChange(1, 127), 2 },
        { juce::MidiMessage::controllerEvent(1, 1, 127), 3 },
        { juce::MidiMessage::controllerEvent(1, 74, 127), 4 },
        { juce::MidiMessage::channelPressureChange(7, 64), 5 },
        { juce::MidiMessage::noteOn(7, 62, (juce::uint8) 100), 6 },
    }));

    // The note on the master channel is dropped; the one on member channel 7 plays.
    EXPECT_TRUE(ofType(events, T::noteOn).size() == 1 && ofType(events, T::noteOn)[0].channel == 7);
    // A master bend stays a single event of its own type, unlike master pressure and controllers,
    // which are copied to each member.
    ASSERT_EQ(ofType(events, T::mpeMasterPitchBend).size(), 1u);
    EXPECT_FLOAT_EQ(ofType(events, T::mpeMasterPitchBend)[0].value, 1.0f);
    // The 15 events all come from the master's pressure, one per member in rising channel order.
    // The pressure sent on channel 7 is not a sixteenth, because it arrives as mpeMemberPressure.
    const auto pressure = ofType(events, T::channelPressure);
    ASSERT_EQ(pressure.size(), 15u);
    EXPECT_EQ(pressure.front().channel, 2);
    EXPECT_EQ(pressure.back().channel, 16);
    EXPECT_EQ(ofType(events, T::modWheel).size(), 15u);
    EXPECT_EQ(ofType(events, T::controller).size(), 30u); // CC 1 and CC 74, each on 15 members
    EXPECT_TRUE(ofType(events, T::timbre).empty()) << "CC 74 on the master gives no timbre event";
    ASSERT_EQ(ofType(events, T::mpeMemberPressure).size(), 1u);
    EXPECT_EQ(ofType(events, T::mpeMemberPressure)[0].channel, 7);
}

TEST_F(MidiFixture, MpeUpperZoneWithOneMemberPlaysOnlyChannel15)
{
    // Mode 3 is the upper zone: channel 16 is the master and the members count down from 15. With
    // one member, channel 14 lies outside the zone and a note on 16 is dropped, though the bend on
    // 16 still counts as the master's.
    settings.inputMode = 3;
    settings.memberChannels = 0;
    const auto events = run(buffer({ { juce::MidiMessage::noteOn(14, 60, (juce::uint8) 100), 0 },
                                     { juce::MidiMessage::noteOn(15, 61, (juce::uint8) 100), 0 },
                                     { juce::MidiMessage::noteOn(16, 62, (juce::uint8) 100), 0 },
                                     { juce::MidiMessage::pitchWheel(16, 0), 0 } }));
    const auto notes = ofType(events, T::noteOn);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].channel, 15);
    EXPECT_EQ(ofType(events, T::mpeMasterPitchBend).size(), 1u);
}

TEST_F(MidiFixture, OutOfRangeSettingsAndOffsetsAreClamped)
{
    // The settings are floats and can hold values no mode or channel has. The first two clamp to
    // the upper zone with one member, which is why the note below is sent on channel 15. The NaN
    // channel must not keep that note from coming out.
    settings.inputMode = 99.0f;      // -> 3
    settings.memberChannels = -5.0f; // -> 1 member
    settings.inputChannel = std::numeric_limits<float>::quiet_NaN();
    juce::MidiBuffer b;
    b.addEvent(juce::MidiMessage::noteOn(15, 60, (juce::uint8) 100), 5000);
    // In a block of 64 samples the last valid offset is 63, so the note at 5000 is moved there
    // instead of being lost.
    const auto events = run(b, 64);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sampleOffset, 63);
}

TEST_F(MidiFixture, SustainSetsAndClearsItsChannelBit)
{
    // 64 is the lowest value that counts as pedal down and 63 the highest that counts as up.
    // Channel 3 uses bit 2, as bits count from 0, so the mask becomes 4.
    auto events = run(buffer({ { juce::MidiMessage::controllerEvent(3, 64, 64), 0 } }));
    EXPECT_EQ(state.sustainMask.load(), 1u << 2);
    auto sustain = ofType(events, T::sustain);
    ASSERT_EQ(sustain.size(), 1u);
    EXPECT_EQ(sustain[0].channel, 3);
    EXPECT_FLOAT_EQ(sustain[0].value, 1.0f);

    // The mask lives in state and outlasts the block, so the pedal stays down until a later
    // message releases it.
    events = run(buffer({ { juce::MidiMessage::controllerEvent(3, 64, 63), 0 } }));
    EXPECT_EQ(state.sustainMask.load(), 0u);
    EXPECT_FLOAT_EQ(ofType(events, T::sustain)[0].value, 0.0f);
}

TEST_F(MidiFixture, LearnedParameterIsDrivenByItsControllerOnTheMessageThread)
{
    mappings.beginLearning("filterCutoffHz");
    // The value is a full 127, so CC 64 is passed over for its number and not for too little
    // movement.
    run(buffer({ { juce::MidiMessage::controllerEvent(1, 64, 127), 0 } }));
    EXPECT_EQ(mappings.getLearnTarget(), mappings.indexOf("filterCutoffHz")) << "sustain never consumes a learn";

    // This one message both completes the learn and drives the parameter: the flush below writes
    // its value without another controller message.
    run(buffer({ { juce::MidiMessage::controllerEvent(1, 74, 127), 0 } }));
    EXPECT_TRUE(notified);
    EXPECT_EQ(mappings.controllerFor("filterCutoffHz"), 74);

    auto* cutoff = processor->getParameterState().getParameter("filterCutoffHz");
    // Counts the begin and end of change gestures. The flush must wrap its write in exactly one
    // pair.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }
    } gestures;
    cutoff->addListener(&gestures);
    // convert() only leaves the value waiting in the mappings; flush() is the step that writes it
    // to the parameter, as the message thread would. 127 becomes the normalised value 1.
    mappings.flush();
    EXPECT_FLOAT_EQ(cutoff->getValue(), 1.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    // The same value again changes nothing and notifies nobody.
    run(buffer({ { juce::MidiMessage::controllerEvent(1, 74, 127), 0 } }));
    mappings.flush();
    EXPECT_EQ(gestures.begins, 1);
    // The listener is a local object while the processor belongs to the fixture, so it has to be
    // removed before this function returns.
    cutoff->removeListener(&gestures);

    // Learning the parameter on another controller moves the mapping.
    mappings.beginLearning("filterCutoffHz");
    run(buffer({ { juce::MidiMessage::controllerEvent(1, 75, 0), 0 } }));
    EXPECT_EQ(mappings.controllerFor("filterCutoffHz"), 75);
    // A zero mapping half means the slot is free. A parameter has one controller at a time, so
    // learning CC 75 must also clear the slot of CC 74.
    EXPECT_EQ(Tembra3ParameterMidiMappings::mappingHalf(mappings.slot(74)), 0u);
}

TEST_F(MidiFixture, MappingsSurviveAProjectStateRoundTripAndSkipBadEntries)
{
    mappings.beginLearning("filterCutoffHz");
    run(buffer({ { juce::MidiMessage::controllerEvent(1, 21, 10), 0 } }));
    auto tree = mappings.projectState();
    ASSERT_EQ(tree.getNumChildren(), 1);

    // Each entry fails for a different reason: 64 is the sustain pedal, 120 is a channel mode
    // message, and the last one names a parameter that does not exist.
    for (auto [cc, id] : { std::pair { 64, "macro1" }, std::pair { 120, "macro1" }, std::pair { 22, "noSuchParameter" } })
    {
        juce::ValueTree bad("Mapping");
        bad.setProperty("cc", cc, nullptr);
        bad.setProperty("parameter", id, nullptr);
        tree.appendChild(bad, nullptr);
    }
    // A second object on the same parameters starts without the learned mapping, so finding CC 21
    // in it proves that the tree carried it.
    Tembra3ParameterMidiMappings restored(processor->getParameterState());
    restored.restore(tree);
    // The good entry comes first and must survive the bad ones after it: they are skipped one at a
    // time and do not abort the restore. A parameter without a mapping answers -1.
    EXPECT_EQ(restored.controllerFor("filterCutoffHz"), 21);
    EXPECT_EQ(restored.controllerFor("macro1"), -1);
    EXPECT_EQ(restored.projectState().getNumChildren(), 1);

    // An invalid tree clears the mappings instead of leaving the old ones in place.
    restored.restore(juce::ValueTree());
    EXPECT_EQ(restored.projectState().getNumChildren(), 0);
}

TEST_F(MidiFixture, MacroLearnHandsIndexAndControllerOverTogether)
{
    // Holds the index of the macro waiting for a controller, or -1 when no learn is running.
    state.learningMacro = 2;
    auto events = run(buffer({ { juce::MidiMessage::controllerEvent(1, 123, 0), 0 } }));
    EXPECT_EQ(state.learningMacro.load(), 2) << "all-notes-off never completes a learn";

    events = run(buffer({ { juce::MidiMessage::controllerEvent(4, 20, 64), 7 } }));
    // Index and controller share one atomic word. Taking it with exchange gets both from the same
    // learn and empties it in one step; two separate atomics could be read halfway through an
    // update.
    const auto learned = state.learnedMacro.exchange(-1);
    EXPECT_EQ(Tembra3MidiControlState::learnedMacroIndex(learned), 2);
    EXPECT_EQ(Tembra3MidiControlState::learnedMacroController(learned), 20);
    EXPECT_EQ(state.learningMacro.load(), -1);
    // The message that completes the learn already moves the macro, so the value, the changed bit
    // (1 << 2 = 4) and the event all appear in this block.
    EXPECT_FLOAT_EQ(state.macroValues[2].load(), 64.0f / 127.0f);
    EXPECT_EQ(state.changedMacros.load() & 4u, 4u);
    const auto macros = ofType(events, T::macro);
    ASSERT_EQ(macros.size(), 1u);
    // A macro event carries the macro index in its note field.
    EXPECT_EQ(macros[0].note, 2);
    EXPECT_EQ(macros[0].sampleOffset, 7);
}

TEST_F(MidiFixture, MacrosFollowTheirControllersAndOtherwiseTheirParameters)
{
    // Macro controllers are stored as the number plus one, and two macros may share a controller.
    settings.macroControllers[0] = 21; // CC 20
    settings.macroControllers[5] = 21;
    settings.macroParameters[1] = 50.0f;
    settings.macroParameters[0] = 10.0f;
    const auto events = run(buffer({ { juce::MidiMessage::controllerEvent(1, 20, 127), 0 } }));
    // Macros 0 and 5 give one event each. Macro 1 takes its parameter value, 50 / 100 = 0.5,
    // without an event or a changed bit.
    EXPECT_EQ(ofType(events, T::macro).size(), 2u);
    EXPECT_FLOAT_EQ(state.macroValues[0].load(), 1.0f) << "MIDI wins until the message thread writes it back";
    EXPECT_FLOAT_EQ(state.macroValues[5].load(), 1.0f);
    EXPECT_FLOAT_EQ(state.macroValues[1].load(), 0.5f);
    EXPECT_EQ(state.changedMacros.load(), (1u << 0) | (1u << 5));

    // Clearing the bits plays the part of the message thread taking the values over. From then on
    // the parameter counts again, so macro 0 goes from 1 back to 10 / 100.
    state.changedMacros = 0;
    run({});
    EXPECT_FLOAT_EQ(state.macroValues[0].load(), 0.1f);
}

TEST_F(MidiFixture, FxHoldLatchesTogglesAndMomentaryFollows)
{
    // Controllers and types are both stored plus one. All three slots listen to CC 20, so one
    // message tests latch, momentary and no hold side by side.
    settings.fxHoldController[0] = 21; // CC 20
    settings.fxTypeCode[0] = 15;       // type 14 (space)
    settings.fxHoldLatch[0] = 1.0f;
    settings.fxHoldController[1] = 21;
    settings.fxTypeCode[1] = 22;       // type 21 (buffer), momentary
    settings.fxHoldController[2] = 21;
    settings.fxTypeCode[2] = 16;       // type 15: no hold control

    // The steps form one sequence, as the latch depends on what came before. A hold word is the
    // type shifted left by one with the on state in bit 0, so type 14 switched on is 29. Presses
    // at 127 and 100 flip the latch and the releases at 0 and 10 leave it alone, while the
    // momentary slot is on just during the presses.
    struct Step { int value; int latchWord; int momentaryWord; };
    const Step steps[] = {
        { 127, (14 << 1) | 1, (21 << 1) | 1 },
        { 0, (14 << 1) | 1, (21 << 1) | 0 },
        { 100, (14 << 1) | 0, (21 << 1) | 1 },
        { 10, (14 << 1) | 0, (21 << 1) | 0 },
    };
    for (const auto& s : steps)
    {
        run(buffer({ { juce::MidiMessage::controllerEvent(1, 20, s.value), 0 } }));
        EXPECT_EQ(state.fxHoldWords[0].load(), s.latchWord) << s.value;
        EXPECT_EQ(state.fxHoldWords[1].load(), s.momentaryWord) << s.value;
        EXPECT_EQ(state.fxHoldWords[2].load(), 0);
    }
}

TEST_F(MidiFixture, KeyboardLatchHoldsTogglesAndReleases)
{
    latch.setLatchOn(true);
    auto events = run(buffer({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0 },
                               { juce::MidiMessage::noteOff(1, 60), 10 } }));
    // The latch swallows the note-off, so the note keeps sounding after the key is up.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, T::noteOn);
    EXPECT_EQ(latch.heldCount(), 1);

    events = run(buffer({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0 },
                          { juce::MidiMessage::noteOff(1, 60), 10 } }));
    // The second press is turned into a note-off and its own release passes through, which gives
    // two note-offs and no new note.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, T::noteOff) << "the second press stops the note";
    EXPECT_EQ(events[1].type, T::noteOff);
    EXPECT_EQ(latch.heldCount(), 0);

    // Latch notes on channels 2 and 3; an all-notes-off on 2 unlatches only 2.
    run(buffer({ { juce::MidiMessage::noteOn(2, 50, (juce::uint8) 100), 0 }, { juce::MidiMessage::noteOn(3, 51, (juce::uint8) 100), 0 } }));
    run(buffer({ { juce::MidiMessage::allNotesOff(2), 0 } }));
    EXPECT_FALSE(latch.isLatched(2, 50));
    EXPECT_TRUE(latch.isLatched(3, 51));

    // Switching off releases: the next block sends the note-off.
    latch.setLatchOn(false);
    // The latch cannot send events itself, so the release waits for the next block even when that
    // block has no MIDI. Just the channel 3 note is left, as the one on channel 2 was already
    // unlatched.
    events = run({});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, T::noteOff);
    EXPECT_EQ(events[0].channel, 3);
    EXPECT_EQ(latch.latchedCount(), 0);
}

TEST_F(MidiFixture, LatchedNotesAreReStruckWhenANewSoundArrives)
{
    latch.setLatchOn(true);
    run(buffer({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 127), 0 } }));
    // Tells the converter that a new sound came in with this block. The latched note must stop
    // before it starts again, or the note-off would end the new strike, and it keeps its first
    // velocity.
    context.soundApplied = true;
    const auto events = run({});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, T::noteOff);
    EXPECT_EQ(events[1].type, T::noteOn);
    EXPECT_FLOAT_EQ(events[1].velocity, 1.0f);
    EXPECT_TRUE(latch.isLatched(1, 60));
}

TEST_F(MidiFixture, AuditionEventsMergeByOffsetAndCapacityIsKept)
{
    // The merge takes 70 at 5, 60 at 5, 61 at 40 and 70 at 50. The converter is given a bare
    // pointer to these events, so the vector must stay alive through run().
    std::vector<MidiEvent> audition(2);
    audition[0].type = T::noteOn; audition[0].note = 70; audition[0].channel = 16; audition[0].sampleOffset = 5;
    audition[1].type = T::noteOff; audition[1].note = 70; audition[1].channel = 16; audition[1].sampleOffset = 50;
    context.auditionEvents = audition.data();
    context.auditionCount = 2;

    auto events = run(buffer({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 5 },
                               { juce::MidiMessage::noteOn(1, 61, (juce::uint8) 100), 40 } }));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].note, 70) << "audition first at equal offsets";
    EXPECT_EQ(events[1].note, 60);
    EXPECT_EQ(events[2].note, 61);
    EXPECT_EQ(events[3].note, 70);

    // Removes the audition events, so that MIDI notes alone fill the capacity below.
    context.auditionEvents = nullptr;
    context.auditionCount = 0;
    juce::MidiBuffer many;
    // 1100 notes go in and the event list holds 1024, so the last 76 are dropped without
    // disturbing those already stored.
    for (int i = 0; i < 1100; ++i)
        many.addEvent(juce::MidiMessage::noteOn(1, i % 128, (juce::uint8) 100), i % 256);
    events = run(many);
    EXPECT_EQ(events.size(), 1024u);
    EXPECT_EQ(ofType(events, T::noteOn).size(), 1024u);
}

TEST_F(MidiFixture, ClipSortPutsEverythingButNoteOnsFirstAtEqualOffsets)
{
    // The note-on is added first, so the reversed result can only come from the sort. Releases
    // ahead of new notes let a note that ends where the next one starts finish first.
    context.sortByOffset = true;
    const auto events = run(buffer({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3 },
                                     { juce::MidiMessage::noteOff(1, 62), 3 } }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, T::noteOff);
    EXPECT_EQ(events[1].type, T::noteOn);
}

TEST_F(MidiFixture, ConversionDoesNotAllocate)
{
    settings.macroControllers[0] = 21;
    auto midi = buffer({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0 },
                         { juce::MidiMessage::controllerEvent(1, 20, 5), 1 },
                         { juce::MidiMessage::pitchWheel(1, 100), 2 },
                         { juce::MidiMessage::controllerEvent(1, 64, 127), 3 } });
    context.numSamples = 256;
    // The first conversion runs before the guard exists, so anything set up once is not counted.
    // The buffer is also built beforehand, as filling it allocates.
    converter.convert(midi, settings, context, state, mappings, latch);
    tembra::test::AllocationGuard guard;
    converter.convert(midi, settings, context, state, mappings, latch);
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(converter.size(), 6); // note, CC + macro, bend, CC + sustain
}
