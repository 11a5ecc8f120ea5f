// Per-voice modulation: which routes a voice evaluates (FX, global-only,
// LFO-rate and scene-XY rules), each source kind reaching a destination by
// the route amount and the destination scale, pitch-bend scaling, the
// velocity curve, the FM bank modulation smoothing, LFO needs, the LFO-phase
// envelope trigger with its cycle gate, input clamps, finite frames for
// extreme inputs and evaluation without allocation.
#include "tests/support/ModulationRoute.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include "engine/modulation/AdditionalModDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace tembra
{
namespace
{
using tembra::test::route;

// Searches the descriptor table in order, so the tests follow it if rows move. A match at index 0
// gives additionalModFirstCode itself, one at index 5 gives that code plus 5. An owner without a
// row gives none, which a caller has to rule out where it needs a real destination.
ModDestination firstRowOwnedBy(std::int32_t owner)
{
    for (std::size_t i = 0; i < additionalModDescriptors.size(); ++i)
        if (additionalModDescriptors[i].owner == owner)
            return static_cast<ModDestination>(additionalModFirstCode + static_cast<std::int32_t>(i));
    return ModDestination::none;
}

TEST(VoiceOnlyRoutes, FxAndGlobalOnlyDestinationsNeverRunPerVoice)
{
    SynthVoiceParameters p;
    ModulationSlots slots {};
    // Inactive routes everywhere else, so the three slots set below are the ones that decide the
    // result.
    slots.fill(route(ModSource::none, ModDestination::none, 0.0f));
    slots[0] = route(ModSource::velocity, ModDestination::filter1Cutoff, 1.0f);
    // The slot now has a voice destination and an FX destination. The voice copy must lose the FX
    // half and still run the filter half, so the slot stays enabled.
    slots[0].fxDestination = static_cast<FxModDestination>(3);
    // Both rows come from the same additional table and differ by owner: owner 1 is switched off
    // for a voice, owner 0 is kept. Being in that table is therefore not enough to drop a route.
    slots[1] = route(ModSource::velocity, firstRowOwnedBy(1), 1.0f);
    slots[2] = route(ModSource::velocity, firstRowOwnedBy(0), 1.0f);
    const auto out = voiceOnlyModulationSlots(slots, p);
    EXPECT_EQ(out[0].fxDestination, FxModDestination::none);
    EXPECT_TRUE(out[0].enabled);
    EXPECT_FALSE(out[1].enabled);
    EXPECT_TRUE(out[2].enabled);
}

TEST(VoiceOnlyRoutes, LfoAndMsegSettingsFollowTheGeneratorScope)
{
    struct Case
    {
        const char* name;
        // 0 is a global generator and 1 a per-voice one, for LFO 1 and MSEG 1 respectively.
        int lfoScope, msegScope;
        ModDestination destination;
        bool enabled;
        // The LFO number counted from 1, so that 0 can mean that the route drives no LFO rate.
        int rateTarget;
    };
    // Owner 2 rows follow the scope of LFO 1 and owner 6 rows that of MSEG 1. The cases hold one
    // scope at 1 while the other changes, which shows that neither setting looks at the wrong
    // generator.
    const auto lfo1Setting = firstRowOwnedBy(2);
    const auto mseg1Setting = firstRowOwnedBy(6);
    // A missing row would come back as none, and the cases below would then test an empty route,
    // so the test stops here.
    ASSERT_NE(lfo1Setting, ModDestination::none);
    ASSERT_NE(mseg1Setting, ModDestination::none);
    const std::vector<Case> cases = {
        { "rate position of a per-voice LFO becomes its rate target", 1, 1, ModDestination::lfo1RatePosition, true, 1 },
        { "rate position of a global LFO does nothing", 0, 1, ModDestination::lfo1RatePosition, true, 0 },
        { "setting of a global LFO 1", 0, 1, lfo1Setting, false, 0 },
        { "setting of a per-voice LFO 1", 1, 1, lfo1Setting, true, 0 },
        { "setting of a global MSEG 1", 1, 0, mseg1Setting, false, 0 },
        { "setting of a per-voice MSEG 1", 1, 1, mseg1Setting, true, 0 },
    };
    for (const auto& c : cases)
    {
        SynthVoiceParameters p;
        p.lfos[0].scope = c.lfoScope;
        p.msegs[0].scope = c.msegScope;
        ModulationSlots slots {};
        slots[0] = route(ModSource::velocity, c.destination, 0.5f);
        const auto out = voiceOnlyModulationSlots(slots, p);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out[0].enabled, c.enabled);
        EXPECT_EQ(out[0].lfoRateTarget, c.rateTarget);
        // A rate route is moved out of the destination and into lfoRateTarget. With a global LFO
        // both end up empty: the slot is still enabled but moves nothing, which is why enabled
        // alone does not tell whether a rate route has an effect.
        if (c.destination == ModDestination::lfo1RatePosition)
        {
            EXPECT_EQ(out[0].destination, ModDestination::none);
        }
    }
    // LFO 8's rate position maps to target 8.
    SynthVoiceParameters p;
    // The parameters are left at their defaults, so this also relies on LFO 8 being per-voice
    // unless set otherwise; by the rule above a global one would give 0.
    ModulationSlots slots {};
    slots[0] = route(ModSource::velocity, ModDestination::lfo8RatePosition, 0.5f);
    EXPECT_EQ(voiceOnlyModulationSlots(slots, p)[0].lfoRateTarget, 8);
}

TEST(VoiceOnlyRoutes, PerVoiceRoutesToSceneXYStepAsideWhileTheScenesDriveIt)
{
    struct Case
    {
        const char* name;
        int bank;
        // Copied into the custom lanes from the first one on; lanes past the end of the list keep
        // their default target. In the list with 43, 50, 0 and 70 the 0 does not count as a synth
        // lane, so the route is still dropped, while a single 5 beside 43 is enough to keep it.
        std::vector<int> laneTargets;
        ModSource source;
        bool enabled;
    };
    const std::vector<Case> cases = {
        { "OSC MIX bank keeps the route", 0, {}, ModSource::velocity, true },
        { "FX bank drops a per-voice route", 2, {}, ModSource::velocity, false },
        { "FX bank keeps a global route", 2, {}, ModSource::modWheel, true },
        { "CUSTOM bank on FX mixes only drops it", 3, { 43, 50, 0, 70 }, ModSource::velocity, false },
        { "CUSTOM bank with a synth lane keeps it", 3, { 43, 5 }, ModSource::velocity, true },
        { "CUSTOM bank without lanes keeps it", 3, {}, ModSource::velocity, true },
    };
    for (const auto& c : cases)
    {
        SynthVoiceParameters p;
        p.homePerformance.bank = c.bank;
        // There is no bounds check here, so a case must not list more targets than there are
        // custom lanes.
        for (std::size_t i = 0; i < c.laneTargets.size(); ++i)
            p.homePerformance.customLanes[i].target = c.laneTargets[i];
        ModulationSlots slots {};
        slots[0] = route(c.source, ModDestination::vectorX, 0.5f);
        // The same source on an ordinary destination is the control: it must survive in every
        // bank, which shows that the rule looks at the scene-XY destination and does not silence
        // the source.
        slots[1] = route(c.source, ModDestination::filter1Cutoff, 0.5f);
        const auto out = voiceOnlyModulationSlots(slots, p);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out[0].enabled, c.enabled);
        EXPECT_TRUE(out[1].enabled);
    }
}

// Shared setup for the tests that need a sounding voice. A test calls start, then the voice's
// setters, then evaluate; calling start again replaces the voice, so the cases of a loop do not
// inherit envelope, LFO or smoothing state from one another.
class VoiceRoutes : public ::testing::Test
{
protected:
    // A voice playing note 72 at velocity 0.8 with one route in slot 0.
    void start(const ModulationSlot& slot, const std::function<void(SynthVoiceParameters&)>& edit = {})
    {
        SynthVoiceParameters p;
        p.modulationSlots[0] = slot;
        // The edit runs after slot 0 is filled and before the voice is made, so it can fill
        // further slots or replace slot 0, and its changes are in place when the note starts.
        if (edit)
            edit(p);
        voice = test::makeVoice(48000.0, QualityMode::eco, p);
        // Note 72 and velocity 0.8 are built into expected values further down, such as the key
        // track of 0.2 and the 0.8 in the velocity cases. Changing them here means reworking those
        // numbers.
        voice->noteOn(72, 0.8f, 1, 7, -1.0, 0.0f, false, nullptr);
    }

    // One rendered sample (eco: one internal sample) and the frame its routes left.
    const VoiceModulationFrame& evaluate()
    {
        float left = 0.0f, right = 0.0f;
        // The frame belongs to the voice and is rewritten by later samples. Read the returned
        // reference before the next evaluate, and do not keep it across start, which destroys the
        // voice it points into.
        voice->processSample(left, right, false, false, 0u);
        return voice->getModulationFrame();
    }

    std::unique_ptr<Voice> voice;
};

// One row of the source table: set runs after the note-on and before the one evaluated sample, and
// read picks the frame field to compare. The expected value is source times amount times
// destination scale, for instance 0.8 x 0.5 x 60 = 24 semitones for velocity on the cutoff.
struct SourceCase
{
    const char* name;
    ModSource source;
    ModDestination destination;
    float amount;
    std::function<void(Voice&)> set;
    std::function<float(const VoiceModulationFrame&)> read;
    float expected;
};

TEST_F(VoiceRoutes, EachSourceKindMovesItsDestinationByAmountTimesScale)
{
    // Macro 3 is at 0.5 with zeros on both sides, so reading a neighbouring macro by mistake would
    // give 0 and not the expected 0.5 x 50 = 25 cents.
    const float macrosIn[8] = { 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f };
    // The vector motion sources are twice the offset, held to the range -1 to 1: 0.1 gives 0.2,
    // while 0.75 would give 1.5 and stops at 1. The other sources enter at the value that was set.
    const std::vector<SourceCase> cases = {
        { "velocity to filter 1 cutoff (60 st)", ModSource::velocity, ModDestination::filter1Cutoff, 0.5f, {},
          [](const auto& f) { return f.filter1Cutoff; }, 0.8f * 0.5f * 60.0f },
        { "mod wheel to OSC 1 pitch (24 st)", ModSource::modWheel, ModDestination::osc1Pitch, 1.0f,
          [&](Voice& v) { v.setChannelPerformanceModulators(0.25f, 0.0f, 0.0f, 0.0f, macrosIn); },
          [](const auto& f) { return f.oscPitch[0]; }, 6.0f },
        { "aftertouch takes the larger pressure", ModSource::aftertouch, ModDestination::filter1Resonance, 1.0f,
          [&](Voice& v) {
              // Channel pressure 0.3 and poly pressure 0.6 must give 0.6; adding them would give
              // 0.9 and letting the channel value win would give 0.3.
              v.setChannelPerformanceModulators(0.0f, 0.3f, 0.0f, 0.0f, macrosIn);
              v.setPolyAftertouch(0.6f);
          },
          [](const auto& f) { return f.filter1Resonance; }, 0.6f },
        { "macro 3 to unison detune (50 ct)", ModSource::macro3, ModDestination::unisonDetune, 1.0f,
          [&](Voice& v) { v.setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macrosIn); },
          [](const auto& f) { return f.unisonDetune; }, 25.0f },
        { "key track of note 72", ModSource::keyTrack, ModDestination::allOscPitch, 1.0f, {},
          [](const auto& f) { return f.allOscPitch; }, 0.2f * 24.0f },
        { "gate while held", ModSource::gate, ModDestination::ampLevel, 0.5f, {},
          [](const auto& f) { return f.ampLevel; }, 0.5f },
        { "gate after release", ModSource::gate, ModDestination::ampLevel, 0.5f, [](Voice& v) { v.noteOff(); },
          [](const auto& f) { return f.ampLevel; }, 0.0f },
        { "note alternate of an odd stamp", ModSource::noteAlternate1, ModDestination::subLevel, 1.0f, {},
          [](const auto& f) { return f.subLevel; }, 1.0f },
        { "vector motion X 0.75 saturates", ModSource::vectorMotionX, ModDestination::osc1Pan, 1.0f,
          [](Voice& v) { v.setVectorMotionOffsets(0.75f, 0.0f); }, [](const auto& f) { return f.oscPan[0]; }, 1.0f },
        { "vector motion Y 0.1", ModSource::vectorMotionY, ModDestination::osc1Pan, 1.0f,
          [](Voice& v) { v.setVectorMotionOffsets(0.0f, 0.1f); }, [](const auto& f) { return f.oscPan[0]; }, 0.2f },
        { "MPE pressure", ModSource::mpePressure, ModDestination::noiseLevel, 1.0f,
          [](Voice& v) { v.setMpePressure(0.35f); }, [](const auto& f) { return f.noiseLevel; }, 0.35f },
        { "MPE timbre and the selected CC", ModSource::midiCc, ModDestination::fmAmount, 1.0f,
          [&](Voice& v) { v.setChannelPerformanceModulators(0.0f, 0.0f, 0.9f, 0.45f, macrosIn); },
          [](const auto& f) { return f.fmAmount; }, 0.45f },
        { "release velocity", ModSource::releaseVelocity, ModDestination::ringAmount, 1.0f,
          [](Voice& v) { v.setReleaseVelocity(0.5f); }, [](const auto& f) { return f.ringAmount; }, 0.5f },
        { "global LFO 1", ModSource::lfo1, ModDestination::filter2Cutoff, 0.5f,
          [](Voice& v) { v.setGlobalModulationGenerators(0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f); },
          [](const auto& f) { return f.filter2Cutoff; }, 0.4f * 0.5f * 60.0f },
        { "global MSEG 2", ModSource::mseg2, ModDestination::filterBalance, 1.0f,
          [](Voice& v) { v.setGlobalModulationGenerators(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.3f); },
          [](const auto& f) { return f.filterBalance; }, -0.3f },
    };
    for (const auto& c : cases)
    {
        // These two rows feed their source from outside the voice. The scope has to be global for
        // that, since a per-voice generator supplies its own value and the one set here would not
        // reach the route.
        const bool globalGenerators = c.source == ModSource::lfo1 || c.source == ModSource::mseg2;
        start(route(c.source, c.destination, c.amount), [&](SynthVoiceParameters& p) {
            if (globalGenerators)
            {
                p.lfos[0].scope = 0;
                p.msegs[1].scope = 0;
            }
        });
        // An empty std::function throws when called, and the rows that need no input leave it
        // empty.
        if (c.set)
            c.set(*voice);
        SCOPED_TRACE(c.name);
        // One sample is enough because these sources reach the frame without smoothing, unlike the
        // FM bank values tested further down.
        EXPECT_NEAR(c.read(evaluate()), c.expected, 1.0e-4f);
    }
}

TEST_F(VoiceRoutes, PitchBendSourceIsBendOverRange)
{
    struct Case
    {
        float bend, range;
        bool mpe;
        float mpeRange;
        float expected;
    };
    // The source is the bend divided by the range, held to -1 to 1. A bend of 2 over 12 gives 1/6,
    // and -24 over 12 gives -2, held at -1. In the MPE row 12 over 48 gives 0.25, where the
    // ordinary range of 2 would have given 6 and so 1.
    const std::vector<Case> cases = {
        { 2.0f, 12.0f, false, 48.0f, 1.0f / 6.0f },
        { 2.0f, 0.0f, false, 48.0f, 1.0f }, // range counts as 1, value clamped
        { -24.0f, 12.0f, false, 48.0f, -1.0f },
        { 12.0f, 2.0f, true, 48.0f, 0.25f }, // MPE input uses the MPE bend range
    };
    for (const auto& c : cases)
    {
        start(route(ModSource::pitchBend, ModDestination::osc1Pan, 1.0f), [&](SynthVoiceParameters& p) {
            p.pitchBendRange = c.range;
            p.mpeInput = c.mpe;
            p.mpeMemberBendRange = c.mpeRange;
        });
        voice->setPitchBendSemitones(c.bend);
        EXPECT_NEAR(evaluate().oscPan[0], c.expected, 1.0e-6f) << c.bend << " / " << c.range;
        // Checks the source itself as well as the frame, so the limit is known to apply before
        // routing and not just at the destination.
        EXPECT_NEAR(voice->getModulationSources().pitchBend, c.expected, 1.0e-6f);
    }
}

TEST_F(VoiceRoutes, PerVoiceGeneratorsFeedTheFrame)
{
    // A per-voice LFO 1 that a route reads runs and moves the destination.
    start(route(ModSource::lfo1, ModDestination::osc1Wave, 1.0f), [](SynthVoiceParameters& p) {
        p.lfos[0].rateHz = 5.0f;
        p.lfos[0].waveform = LfoWaveform::sine;
    });
    // The flag is already set after the note-on, before any sample is rendered.
    EXPECT_TRUE(test::probe(*voice).lfoNeeded()[0]);
    float low = 1.0f, high = -1.0f;
    // 48000 / 5 = 9600 samples, one full cycle at 5 Hz, so the sine passes both its extremes
    // whatever phase it starts from.
    for (int i = 0; i < 48000 / 5; ++i)
    {
        const float v = evaluate().oscWave[0];
        // Amount and destination scale are both 1 here, so the frame value has to equal the LFO
        // source at every sample.
        ASSERT_FLOAT_EQ(v, voice->getModulationSources().lfo1);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_LT(low, -0.9f);
    EXPECT_GT(high, 0.9f);

    // ENV 2 reaches the frame as its output times its factor.
    start(route(ModSource::env2, ModDestination::filter1Mix, 1.0f), [](SynthVoiceParameters& p) {
        // The parameters count the modulation envelopes from ENV 2, so index 0 here is index 1 in
        // the voice, where index 0 is the amplitude envelope.
        p.envelopes[0].adsr.attackSeconds = 0.001f;
    });
    // 4800 samples are 100 ms, well past the 1 ms attack, so the level read next is not still at
    // zero.
    for (int i = 0; i < 4800; ++i)
        evaluate();
    const float env = voice->getEnvelopes()[1].getCurrentLevel();
    EXPECT_GT(env, 0.0f);
    EXPECT_NEAR(voice->getModulationFrame().filter1Mix, voice->getModulationSources().env2, 1.0e-6f);
    // The factor is the smoothed envelope level plus the velocity share times the note's velocity
    // of 0.8. The smoother's current value is used, not its target, so the check holds even while
    // the level is still gliding.
    EXPECT_NEAR(voice->getModulationSources().env2, env * test::probe(*voice).smoothers().envelopeLevel[1].current
                                                   + env * test::probe(*voice).envelopeVelocity()[1] * 0.8f,
                1.0e-4f);
}

TEST_F(VoiceRoutes, NoteRandomAndTheAmplitudeEnvelopeReachTheFrame)
{
    start(route(ModSource::noteRandom, ModDestination::osc1Wave, 1.0f), [](SynthVoiceParameters& p) {
        // The three routes write to three different frame fields, so one rendering can check them
        // side by side.
        p.modulationSlots[1] = route(ModSource::env1, ModDestination::osc2Wave, 1.0f);
        p.modulationSlots[2] = route(ModSource::noteRandom2, ModDestination::osc1Level, 1.0f);
        p.velocityAmount = 0.0f;
    });
    for (int i = 0; i < 2400; ++i)
        evaluate();
    const auto& f = voice->getModulationFrame();
    // The frame is compared with the source held to -1 to 1, so the check does not depend on the
    // random value staying inside that range by itself.
    EXPECT_FLOAT_EQ(f.oscWave[0], std::clamp(voice->getNoteRandomSource(), -1.0f, 1.0f));
    EXPECT_FLOAT_EQ(f.oscLevel[0], std::clamp(voice->getNoteRandom2Source(), -1.0f, 1.0f));
    // ENV 1: the amplitude envelope's level times its level factor (velocity amount 0).
    const float expected = voice->getEnvelopes()[0].getCurrentLevel() * test::probe(*voice).smoothers().envelopeLevel[0].current
                           * voice->getFixedVelocityLevel();
    EXPECT_NEAR(f.oscWave[1], std::clamp(expected, -1.0f, 1.0f), 1.0e-5f);
}

TEST_F(VoiceRoutes, CustomSceneLanesFeedTheirSourcesWhileLaneModulationIsOn)
{
    // Code 49 reads the first custom scene lane, the one that shows up as customLanes[0] in the
    // sources below.
    start(route(static_cast<ModSource>(49), ModDestination::filter1Cutoff, 0.5f));
    EXPECT_EQ(evaluate().filter1Cutoff, 0.0f); // no home-scene state: lanes read 0

    HomeSceneAudioState scene;
    scene.performance.amount = 0.75f;
    scene.performance.customLanes[0].modTarget = 3;
    // With all four corners at 1 the lane reads 1 wherever the scene position is, which leaves the
    // amount as the one thing that sets the depth.
    scene.performance.customLanes[0].corners = { 1.0f, 1.0f, 1.0f, 1.0f };
    // The voice keeps the pointer: laneModulation is changed below and takes effect without a
    // second call. The scene must therefore outlive any rendering that uses it.
    voice->setHomeSceneState(&scene);
    test::render(*voice, 8); // the next control block reads the scene
    EXPECT_EQ(evaluate().filter1Cutoff, 0.0f); // lane modulation off

    scene.performance.laneModulation = true;
    // The scene is read per control block, so a changed setting needs this short rendering first.
    // The lane then gives 0.75 x (2 x 1 - 1) = 0.75, and the cutoff moves by 0.75 x 0.5 x 60 =
    // 22.5 semitones.
    test::render(*voice, 8);
    EXPECT_NEAR(evaluate().filter1Cutoff, 0.75f * 0.5f * 60.0f, 1.0e-4f); // depth x (2 x 1 - 1)
    EXPECT_FLOAT_EQ(voice->getModulationSources().customLanes[0], 0.75f);
    EXPECT_EQ(voice->getModulationSources().customLanes[1], 0.0f);
}

TEST_F(VoiceRoutes, WithoutAPerVoiceRouteTheFrameStaysEmpty)
{
    // The only route targets an FX slot: nothing reaches the voice.
    auto fxOnly = route(ModSource::velocity, ModDestination::none, 1.0f);
    fxOnly.fxDestination = static_cast<FxModDestination>(4);
    start(fxOnly);
    EXPECT_EQ(test::probe(*voice).modulationMatrix().frameRouteCount, 0);
    const auto& f = evaluate();
    // Reads the whole frame as a row of floats, so a field added later is checked too. This holds
    // as long as the frame consists of floats alone; a member of another type would make the scan
    // meaningless.
    const auto* words = reinterpret_cast<const float*>(&f);
    for (std::size_t i = 0; i < sizeof(VoiceModulationFrame) / sizeof(float); ++i)
        ASSERT_EQ(words[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(voice->getModulationSources().velocity, 0.8f); // the sources are still filled
}

TEST_F(VoiceRoutes, VelocityCurveAndFloorShapeTheVelocitySource)
{
    struct Case
    {
        float floor, curve, expected;
    };
    // A curve c other than 0 shapes velocity v as expm1(c v) / expm1(c), and the floor f then maps
    // it to f + (1 - f) x shaped. Curve 0 stays linear, as the formula would be 0 / 0 there. With
    // floor 0.2 that is 0.8 x 0.8 + 0.2 = 0.84. Curve 40 counts as 20, so the exponent is 20 x 0.8
    // = 16.
    const std::vector<Case> cases = {
        { 0.0f, 0.0f, 0.8f },
        { 0.2f, 0.0f, 0.8f * 0.8f + 0.2f },
        { 0.0f, 4.0f, static_cast<float>(std::expm1(3.2) / std::expm1(4.0)) },
        { 0.0f, -4.0f, static_cast<float>(std::expm1(-3.2) / std::expm1(-4.0)) },
        { 0.5f, 40.0f, static_cast<float>(std::expm1(16.0) / std::expm1(20.0)) * 0.5f + 0.5f }, // curve clamped to 20
    };
    for (const auto& c : cases)
    {
        start(route(ModSource::velocity, ModDestination::filter1Resonance, 1.0f));
        // The detail parameters are apart from those given to start, so they are read back,
        // changed in two fields and set again. They must act on the note that is already sounding.
        VoiceDetailParameters details = voice->getDetailParameters();
        details.velocityFloor = c.floor;
        details.velocityCurve = c.curve;
        voice->setDetailParameters(details);
        EXPECT_NEAR(evaluate().filter1Resonance, c.expected, 1.0e-5f) << c.floor << " " << c.curve;
    }
}

TEST_F(VoiceRoutes, FmBankValueGlidesToSourceTimesAmountIn15Milliseconds)
{
    const float macrosIn[8] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    // Slot 0 stays empty on purpose: the FM banks carry their own source and depth and need no
    // modulation route.
    start(route(ModSource::none, ModDestination::none, 0.0f), [](SynthVoiceParameters& p) {
        p.fm4.modSource = 8; // macro 1
        p.fm4.modDepth = 0.5f;
        // Gives OSC 3 a bank of its own, while OSC 2 keeps following the shared one. Value 1 must
        // therefore match value 0, and value 2 must go its own way.
        p.fmOwnBank[2] = true;
        p.oscillatorFm4[2].modSource = 16; // curved velocity
        p.oscillatorFm4[2].modDepth = 7.0f;  // clamped to 1
    });
    voice->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macrosIn);
    // 720 samples, one time constant. A one-pole glide from 0 has then covered 1 - 1/e, about 63
    // percent: roughly 0.316 on the way to 0.5 and 0.506 on the way to 0.8.
    const int tau = static_cast<int>(48000 * 0.015);
    for (int i = 0; i < tau; ++i)
        evaluate();
    EXPECT_NEAR(test::probe(*voice).fmBankValues()[0], 0.5f * (1.0f - std::exp(-1.0f)), 2.0e-3f);
    EXPECT_NEAR(test::probe(*voice).fmBankValues()[1], test::probe(*voice).fmBankValues()[0], 1.0e-7f);
    EXPECT_NEAR(test::probe(*voice).fmBankValues()[2], 0.8f * (1.0f - std::exp(-1.0f)), 3.0e-3f);
    // Twenty more time constants leave a remainder far below the tolerance, so this checks the
    // settled value.
    for (int i = 0; i < 20 * tau; ++i)
        evaluate();
    EXPECT_NEAR(test::probe(*voice).fmBankValues()[0], 0.5f, 1.0e-4f);
    EXPECT_NEAR(test::probe(*voice).fmBankValues()[2], 0.8f, 1.0e-4f);
}

TEST_F(VoiceRoutes, LfoNeedsComeFromRoutesAndFmBanks)
{
    // Three reasons in one voice: LFO 2 is read by the route, LFO 3 by the bank that OSC 2 owns,
    // and LFO 4 is named by the shared bank at depth 0, which must not keep it running. LFO 1 is
    // named nowhere.
    start(route(ModSource::lfo2, ModDestination::osc2Pitch, 0.5f), [](SynthVoiceParameters& p) {
        p.fmOwnBank[1] = true;
        p.oscillatorFm4[1].modSource = 3;
        p.oscillatorFm4[1].modDepth = 0.2f;
        p.fm4.modSource = 4;
        p.fm4.modDepth = 0.0f; // no amount: not needed
    });
    EXPECT_FALSE(test::probe(*voice).lfoNeeded()[0]);
    EXPECT_TRUE(test::probe(*voice).lfoNeeded()[1]);
    EXPECT_TRUE(test::probe(*voice).lfoNeeded()[2]);
    EXPECT_FALSE(test::probe(*voice).lfoNeeded()[3]);
}

TEST_F(VoiceRoutes, LfoPhaseTriggerOpensAtEachWrapAndTheCycleGateReleasesHalfWay)
{
    start(route(ModSource::none, ModDestination::none, 0.0f), [](SynthVoiceParameters& p) {
        p.lfos[0].rateHz = 10.0f;
        p.envelopeTriggerSource[0] = 1; // ENV 2 on LFO 1 cycles
        p.envelopeCycleGate[0] = 0.5f;
        // Attack and release take 1 ms against a half cycle of 50 ms, so both have ended long
        // before the next wrap or gate point.
        p.envelopes[0].adsr.attackSeconds = 0.001f;
        p.envelopes[0].adsr.releaseSeconds = 0.001f;
    });
    int starts = 0, releases = 0;
    // Taken after the note-on, so a stage entered there is not counted as a start. This can shift
    // the count by one, hence the tolerance of 1 on the ten cycles that 10 Hz makes in 48000
    // samples.
    int previous = static_cast<int>(voice->getEnvelopes()[1].getStage());
    std::vector<double> releasePhases;
    for (int i = 0; i < 48000; ++i)
    {
        evaluate();
        const int stage = static_cast<int>(voice->getEnvelopes()[1].getStage());
        // A stage lasts many samples, so a start or a release is counted at the change alone.
        // Stages 1 and 6 both count as a start, stage 5 as the release.
        if (stage != previous)
        {
            if (stage == 1 || stage == 6)
                ++starts;
            if (stage == 5)
            {
                ++releases;
                releasePhases.push_back(voice->getLfos()[0].getPhase());
            }
        }
        previous = stage;
    }
    EXPECT_NEAR(starts, 10, 1);
    EXPECT_NEAR(releases, 10, 1);
    // 0.01 of a cycle is 1 ms at 10 Hz, or 48 samples. The release count above also matters here,
    // since without releases this loop would check nothing.
    for (double phase : releasePhases)
        EXPECT_NEAR(phase, 0.5, 0.01);
}

TEST_F(VoiceRoutes, InputsAreClampedAndExtremeValuesGiveAFiniteFrame)
{
    auto slot = route(ModSource::pitchBend, ModDestination::osc1Pitch, 1.0f);
    start(slot, [](SynthVoiceParameters& p) {
        p.modulationSlots[1] = route(ModSource::mpePressure, ModDestination::filter1Cutoff, 1.0f);
        p.modulationSlots[2] = route(ModSource::vectorMotionX, ModDestination::unisonDetune, 1.0f);
        p.modulationSlots[3] = route(ModSource::macro1, ModDestination::bothFilterCutoff, 1.0f);
        // A range that is not a number must not spread into the pitch: the last check of this test
        // still expects the full 24 semitones.
        p.pitchBendRange = NAN;
    });
    const float bad[8] = { NAN, INFINITY, -INFINITY, 5.0f, -5.0f, NAN, NAN, NAN };
    // Two rules meet here: a value that is not finite becomes 0, even infinity, while a finite one
    // is held to the range, so -3 gives 0 and 9 gives 1. The macros follow the second rule as
    // well, with 5 giving 1.
    voice->setChannelPerformanceModulators(NAN, INFINITY, -3.0f, 9.0f, bad);
    voice->setPolyAftertouch(NAN);
    voice->setMpePressure(INFINITY);
    voice->setPitchBendSemitones(1.0e9f);
    voice->setVectorMotionOffsets(NAN, -1.0e9f);
    EXPECT_EQ(voice->getModWheel(), 0.0f);
    EXPECT_EQ(voice->getChannelPressure(), 0.0f);
    EXPECT_EQ(voice->getMpeTimbre(), 0.0f);
    EXPECT_EQ(voice->getSelectedCcValue(), 1.0f);
    EXPECT_EQ(voice->getMacros()[3], 1.0f);
    EXPECT_EQ(voice->getPitchBendSemitones(), 96.0f);
    EXPECT_EQ(voice->getVectorMotionOffsets()[1], -2.0f);
    voice->setGlobalModulationGenerators(NAN, INFINITY, 1.0e30f, -1.0e30f, NAN, NAN);
    // Created after the voice and all inputs are set up, so the count covers the rendering loop
    // and not the setup, which is free to allocate.
    test::AllocationGuard guard;
    for (int i = 0; i < 2000; ++i)
    {
        const auto& f = evaluate();
        const auto* words = reinterpret_cast<const float*>(&f);
        for (std::size_t w = 0; w < sizeof(VoiceModulationFrame) / sizeof(float); ++w)
            ASSERT_TRUE(std::isfinite(words[w])) << w;
    }
    EXPECT_EQ(guard.allocations(), 0u);
    // The bend was held to 96 semitones and the source to 1, so OSC 1 moves by one full scale of
    // 24 semitones.
    EXPECT_FLOAT_EQ(voice->getModulationFrame().oscPitch[0], 24.0f);
}
} // namespace
} // namespace tembra
