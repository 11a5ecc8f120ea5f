// The voice family of the parameter snapshot: routing graphs, amplitude
// envelope, velocity, voice settings and levels as the engine receives them.
#include "plugin/processor/snapshot/VoiceSnapshot.h"
#include "engine/synth/SynthEngine.h"
#include "tests/plugin/processor/SnapshotFamilyFixture.h"
#include "tests/support/AllocationGuard.h"

#include <vector>

namespace
{
using tembra::SynthParameters;
using tembra::snapshot::VoiceSnapshot;
using VoiceFamily = SnapshotFamilyFixture<VoiceSnapshot>;


// A set bit 0 in the record means the node feeds the main route. That is the reverse of the
// send-only parameters, where a set bit or switch takes the route away.
bool mainRoute(const SynthParameters::AudioGraphNode& n) { return (n.sendOnlyMask & 1) != 0; }
using VoiceSnapshotProcessor = PreparedProcessorFixture<64>;
} // namespace

// Pins the values the record carries when no parameter is overridden. Most are in engine units, so
// a default of 10 ms shows up as 0.01 s.
TEST_F(VoiceFamily, DefaultsReachTheRecord)
{
    const auto& p = fill();
    EXPECT_EQ(p.voiceLimit, 16);
    EXPECT_EQ(p.qualityMode, 1);
    EXPECT_FLOAT_EQ(p.ampEnvelope.attackSeconds, 0.01f);
    EXPECT_FLOAT_EQ(p.ampEnvelope.decaySeconds, 0.15f);
    EXPECT_FLOAT_EQ(p.ampEnvelope.sustainLevel, 0.75f);
    EXPECT_FLOAT_EQ(p.ampEnvelope.releaseSeconds, 0.25f);
    EXPECT_FLOAT_EQ(p.velocityAmount, 1.0f);
    EXPECT_TRUE(p.ampEnvRetrigger) << "\"From Zero\" restarts the envelope";
    // Set base levels span -1 to 1 (100 gives 1, -100 gives -1), so 2 lies outside that range and
    // can serve as the mark for "not set".
    EXPECT_FLOAT_EQ(p.lfoGains[0], 2.0f) << "level 101 marks the base level as not set";
    // This entry is not the multiplier itself: it reads 0 when the scale counts as 1 and 1 when
    // the scale counts as 12. The times already include the scaling.
    EXPECT_EQ(p.envelopeTimeScale[0], 0.0f);
    EXPECT_EQ(p.midiInputChannel, 1);
    EXPECT_EQ(p.mpeMemberChannels, 15);
    EXPECT_FALSE(p.mpeInput);
    EXPECT_FLOAT_EQ(p.mpeMemberBendRange, 48.0f);
    EXPECT_FLOAT_EQ(p.pitchBendRange, 2.0f);
    // The -1 stands for the amplifier law being off. With the law on, the position is a fraction
    // such as 0.8, so the two cannot be confused.
    EXPECT_FLOAT_EQ(p.vectorVoiceAmp, -1.0f);
    EXPECT_EQ(p.noteRandomStart, 321);
    EXPECT_EQ(p.noteRandomStride, 407);
    EXPECT_FLOAT_EQ(p.fixedVelocityLevel, 100.0f);
    EXPECT_FALSE(p.audioGraphEnabled);
    EXPECT_FALSE(p.fx.graphMode);
    // Every node starts on the main route at destination 0, with balance hard at -1 and a silent
    // first send. OSC D lives outside this array and is checked separately below.
    for (const auto& node : p.audioGraphNodes)
    {
        EXPECT_TRUE(mainRoute(node));
        EXPECT_EQ(node.destination, 0);
        EXPECT_FLOAT_EQ(node.balance, -1.0f);
        EXPECT_EQ(node.sends[0], 0.0f);
    }
    EXPECT_TRUE(mainRoute(p.audioGraphDNode));
    EXPECT_FLOAT_EQ(p.fx.graphDirectGain, 1.0f);
    EXPECT_FLOAT_EQ(p.fx.graphBusBGain, 1.0f);
    EXPECT_FLOAT_EQ(p.fx.graphCrossoverHz, 1000.0f);
    EXPECT_EQ(p.fx.graphBusAfterMain, 0);
    // The field holds decibels, so 0 here is unity gain and not silence.
    EXPECT_FLOAT_EQ(p.masterGain, 0.0f) << "the start-up sound sets 0 dB";
}

// Each case names one rule, lists the parameter values to override and gives a check to run on the
// resulting record. Inputs are in parameter units such as percent and milliseconds, and many lie
// outside the range on purpose, so that one case pins both the conversion and the clamp.
TEST_F(VoiceFamily, FieldsFollowTheirParameters)
{
    const SnapshotCase cases[] = {
        { "send of 50 % is a level of 0.5", { { "audioGraphNode3Send1", 50.0f } },
          [](const SynthParameters& p) { EXPECT_FLOAT_EQ(p.audioGraphNodes[3].sends[0], 0.5f); } },
        { "send of 150 % is a level of 1", { { "audioGraphNode6Send2", 150.0f } },
          [](const SynthParameters& p) { EXPECT_FLOAT_EQ(p.audioGraphNodes[6].sends[1], 1.0f); } },
        { "send-only mask 5 clears OSC A and OSC C main routes", { { "audioGraphSendOnlyMaskV12", 5.0f } },
          [](const SynthParameters& p) {
              // Mask bit i belongs to node i. 5 is binary 101, so nodes 0 and 2 lose their main
              // route and the other five keep it.
              for (int i = 0; i < 7; ++i)
                  EXPECT_EQ(mainRoute(p.audioGraphNodes[(size_t) i]), i != 0 && i != 2) << "node " << i;
          } },
        { "send-only mask 200 counts as 127", { { "audioGraphSendOnlyMaskV12", 200.0f } },
          [](const SynthParameters& p) {
              // 200 is 128 + 64 + 8, so taken bit by bit it would silence the main route of nodes
              // 3 and 6 only. Limiting the value to 127 first sets all seven bits, which is why
              // every node must be off here.
              for (const auto& n : p.audioGraphNodes)
                  EXPECT_FALSE(mainRoute(n));
              EXPECT_TRUE(mainRoute(p.audioGraphDNode)) << "OSC D has its own switch";
          } },
        { "node destination and balance clamp",
          { { "audioGraphNode1Destination", 9.0f }, { "audioGraphNode1Balance", -250.0f }, { "audioGraphNode2Balance", 40.0f } },
          [](const SynthParameters& p) {
              // Destination 9 stops at the highest index, 4. Balance is a percentage divided by
              // 100 and held at -1 or above, so -250 gives -1 while 40 passes through as 0.4.
              EXPECT_EQ(p.audioGraphNodes[1].destination, 4);
              EXPECT_FLOAT_EQ(p.audioGraphNodes[1].balance, -1.0f);
              EXPECT_FLOAT_EQ(p.audioGraphNodes[2].balance, 0.4f);
          } },
        { "OSC D node",
          { { "audioGraphDEnabledV59", 1.0f }, { "audioGraphDDestinationV59", 2.0f }, { "audioGraphDSend2V59", 25.0f },
            { "audioGraphDSendOnlyV59", 1.0f } },
          [](const SynthParameters& p) {
              // OSC D takes its values from its own parameters and its own enable flag, but its
              // send and send-only switch follow the same rules as the other nodes: 25 % becomes
              // 0.25, and the switch clears bit 0.
              EXPECT_TRUE(p.audioGraphDNodeEnabled);
              EXPECT_EQ(p.audioGraphDNode.destination, 2);
              EXPECT_FLOAT_EQ(p.audioGraphDNode.sends[1], 0.25f);
              EXPECT_FALSE(mainRoute(p.audioGraphDNode));
          } },
        { "graph switch reaches voice and rack",
          { { "audioGraphEnabled", 1.0f }, { "audioGraphBalanceLawV61", 1.0f }, { "audioGraphSeriesToParallelV24", 130.0f },
            { "audioGraphVoiceSendV37", 30.0f } },
          [](const SynthParameters& p) {
              // One switch must set two fields, because the voice part and the effects rack each
              // read their own copy. If only one followed, the two halves would disagree about the
              // routing.
              EXPECT_TRUE(p.audioGraphEnabled);
              EXPECT_TRUE(p.fx.graphMode);
              EXPECT_EQ(p.audioGraphBalanceLaw, 1);
              // Percentages become fractions and stop at 1, so 130 % reads 1 and 30 % reads 0.3.
              EXPECT_FLOAT_EQ(p.audioGraphSeriesToParallel, 1.0f);
              EXPECT_FLOAT_EQ(p.audioGraphVoiceSend, 0.3f);
          } },
        { "global graph masks, sends and returns",
          { { "audioGraphMainParallelV37", 1.0f }, { "audioGraphAux1AfterV37", 1.0f }, { "audioGraphAux2AfterV37", 1.0f },
            { "audioGraphAux2PassV37", 1.0f }, { "audioGraphPostSendV37", 25.0f }, { "audioGraphPostSendLawV204", 1.0f },
            { "audioGraphCascadeV231", 1.0f }, { "audioGraphReturn0LevelV6", 9.0f }, { "audioGraphReturn1LevelV6", -1.0f },
            { "audioGraphReturn2LevelV6", 2.5f }, { "audioGraphSplitEnabled", 1.0f } },
          [](const SynthParameters& p) {
              EXPECT_TRUE(p.fx.graphParallel);
              // The two "after" switches are packed as bits: Aux 1 is worth 1 and Aux 2 is worth
              // 2, so both together give 3.
              EXPECT_EQ(p.fx.graphBusAfterMain, 3);
              // Uses the same bit layout: only the Aux 2 pass switch is on, so the value is 2. A
              // result of 1 would mean the buses were swapped.
              EXPECT_EQ(p.fx.graphBusAlwaysReturn, 2);
              // The post send also feeds two fields, one for the rack and one for the voice side.
              // Both must read 25 % as 0.25.
              EXPECT_FLOAT_EQ(p.fx.graphSendToA, 0.25f);
              EXPECT_FLOAT_EQ(p.audioGraphPostSend, 0.25f);
              EXPECT_TRUE(p.fx.graphSendLinear);
              EXPECT_TRUE(p.fx.graphCascade);
              // Return levels are plain gains held between 0 and 8. Return 0 maps to the direct
              // path (9 becomes 8), return 1 to bus A (-1 becomes 0) and return 2 to bus B (2.5 is
              // unchanged).
              EXPECT_FLOAT_EQ(p.fx.graphDirectGain, 8.0f);
              EXPECT_FLOAT_EQ(p.fx.graphBusAGain, 0.0f);
              EXPECT_FLOAT_EQ(p.fx.graphBusBGain, 2.5f);
              EXPECT_TRUE(p.fx.graphBandSplit);
          } },
        { "split frequency 5 Hz gives 20 Hz", { { "audioGraphSplitFrequency", 5.0f } },
          [](const SynthParameters& p) { EXPECT_FLOAT_EQ(p.fx.graphCrossoverHz, 20.0f); } },
        { "amplitude envelope fields",
          { { "attackMs", 250.0f }, { "ampEnvHoldMs", 40.0f }, { "ampEnvDelayMs", 30.0f }, { "sustainPercent", 140.0f },
            { "ampEnvAttackCurve", -150.0f }, { "ampEnvReleaseCurve", 35.0f }, { "ampEnvAmount", 60.0f },
            { "ampEnvLoopSpeed", -50.0f }, { "ampEnvLoop", 1.0f }, { "ampEnvADMode", 1.0f }, { "ampEnvRetrigger", 1.0f },
            { "ampEnvVectorTimeV98", 1.0f }, { "velocityAmount", 40.0f } },
          [](const SynthParameters& p) {
              // Times are divided by 1000 and percentages by 100. Sustain stops at 1, while curves
              // and loop speed keep their sign, so -150 stops at -1 and -50 gives -0.5.
              EXPECT_FLOAT_EQ(p.ampEnvelope.attackSeconds, 0.25f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.holdSeconds, 0.04f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.delaySeconds, 0.03f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.sustainLevel, 1.0f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.attackCurve, -1.0f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.releaseCurve, 0.35f);
              EXPECT_FLOAT_EQ(p.ampEnvAmount, 0.6f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.loopSpeed, -0.5f);
              EXPECT_TRUE(p.ampEnvelope.loop);
              EXPECT_TRUE(p.ampEnvelope.adMode);
              // The parameter is a choice, not a switch: index 0 restarts the envelope and index 1
              // does not, so the flag is the inverse of the number.
              EXPECT_FALSE(p.ampEnvRetrigger) << "\"From Current\" does not restart";
              // Index 0 of the per-envelope arrays belongs to the amplitude envelope.
              EXPECT_EQ(p.envelopeVectorTime[0], 1.0f);
              EXPECT_FLOAT_EQ(p.velocityAmount, 0.4f);
          } },
        { "time scale 0.5 counts as 1", { { "ampEnvTimeScale", 0.5f }, { "attackMs", 100.0f } },
          [](const SynthParameters& p) {
              // The scale has a floor of 1, so 100 ms stays 0.1 s. Without the floor, 0.5 would
              // shorten the attack to 0.05 s.
              EXPECT_FLOAT_EQ(p.ampEnvelope.attackSeconds, 0.1f);
              EXPECT_EQ(p.envelopeTimeScale[0], 0.0f);
          } },
        { "time scale 20 counts as 12",
          { { "ampEnvTimeScale", 20.0f }, { "attackMs", 100.0f }, { "decayMs", 200.0f }, { "releaseMs", 300.0f },
            { "ampEnvHoldMs", 10.0f }, { "ampEnvDelayMs", 5.0f } },
          [](const SynthParameters& p) {
              // The scale is capped at 12 and multiplies all five times, hold and delay included:
              // 100 ms × 12 = 1.2 s, 5 ms × 12 = 0.06 s.
              EXPECT_FLOAT_EQ(p.ampEnvelope.attackSeconds, 1.2f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.decaySeconds, 2.4f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.releaseSeconds, 3.6f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.holdSeconds, 0.12f);
              EXPECT_FLOAT_EQ(p.ampEnvelope.delaySeconds, 0.06f);
              EXPECT_EQ(p.envelopeTimeScale[0], 1.0f);
          } },
        { "base level 100 gives 1", { { "ampEnvLevelV47", 100.0f } },
          [](const SynthParameters& p) { EXPECT_FLOAT_EQ(p.lfoGains[0], 1.0f); } },
        { "base level -100 gives -1", { { "ampEnvLevelV47", -100.0f } },
          [](const SynthParameters& p) { EXPECT_FLOAT_EQ(p.lfoGains[0], -1.0f); } },
        { "velocity handling",
          { { "velocityFloorV2", 150.0f }, { "velocityCurveV2", -30.0f }, { "envelopeCurveLaw", 1.0f },
            { "velocityInputTransferV163", 15.5f }, { "fixedVelocityEnabled", 1.0f }, { "fixedVelocityLevel", 130.0f } },
          [](const SynthParameters& p) {
              // The floor is a percentage turned into a fraction, but the curve keeps its own
              // units and stops at -20, and the fixed level stays on the MIDI scale with 127 as
              // its top.
              EXPECT_FLOAT_EQ(p.velocityFloor, 1.0f);
              EXPECT_FLOAT_EQ(p.velocityCurve, -20.0f);
              EXPECT_EQ(p.envelopeCurveLaw, 1);
              EXPECT_EQ(p.velocityInputTransfer, 16) << "rounded";
              EXPECT_TRUE(p.fixedVelocityEnabled);
              EXPECT_FLOAT_EQ(p.fixedVelocityLevel, 127.0f);
          } },
        { "MIDI channel 15 is channel 16", { { "midiInputChannel", 15.0f }, { "mpeMemberChannels", 20.0f } },
          [](const SynthParameters& p) {
              // The parameter counts channels from 0 and the record from 1, so 15 becomes 16. The
              // member count is a plain number limited to 15, since an MPE zone needs one of the
              // 16 channels as its master.
              EXPECT_EQ(p.midiInputChannel, 16);
              EXPECT_EQ(p.mpeMemberChannels, 15);
          } },
        { "negative MIDI channel is channel 1", { { "midiInputChannel", -3.0f }, { "mpeMemberChannels", -2.0f } },
          [](const SynthParameters& p) {
              // The index is held at 0 before 1 is added; adding first would leave -2. The member
              // count has a floor of 1.
              EXPECT_EQ(p.midiInputChannel, 1);
              EXPECT_EQ(p.mpeMemberChannels, 1);
          } },
        { "MPE lower input mode", { { "midiInputMode", 2.0f }, { "mpeMasterBendRange", 30.0f } },
          [](const SynthParameters& p) {
              // Mode 2 raises the MPE flag and still keeps its own number, whereas mode 1 in the
              // next case must leave the flag down. The master bend range is limited to 24
              // semitones.
              EXPECT_TRUE(p.mpeInput);
              EXPECT_EQ(p.midiInputMode, 2);
              EXPECT_FLOAT_EQ(p.mpeMasterBendRange, 24.0f);
          } },
        { "channel input mode is not MPE", { { "midiInputMode", 1.0f } },
          [](const SynthParameters& p) {
              EXPECT_FALSE(p.mpeInput);
              EXPECT_EQ(p.midiInputMode, 1);
          } },
        { "voice limit 4 gives 64 voices", { { "voiceLimit", 4.0f } },
          [](const SynthParameters& p) { EXPECT_EQ(p.voiceLimit, 64); } },
        { "voice limit 0 gives 4 voices", { { "voiceLimit", 0.0f } },
          [](const SynthParameters& p) { EXPECT_EQ(p.voiceLimit, 4); } },
        { "playing settings",
          { { "voiceMode", 2.0f }, { "glideMs", 120.0f }, { "glideOnDetachedV65", 1.0f }, { "retriggerMode", 7.0f },
            { "pitchBendRange", 12.0f }, { "qualityMode", 2.0f }, { "voiceSnapshotStartV25", 1.0f },
            { "repeatedNoteV108", 1.0f } },
          [](const SynthParameters& p) {
              EXPECT_EQ(p.voiceMode, 2);
              // Despite its name, the field holds seconds: 120 ms / 1000 = 0.12. Code that divides
              // it by 1000 again would make the glide a thousand times too short.
              EXPECT_FLOAT_EQ(p.glideMs, 0.12f) << "glide time in seconds";
              EXPECT_TRUE(p.glideDetached);
              EXPECT_EQ(p.retriggerMode, 2);
              EXPECT_FLOAT_EQ(p.pitchBendRange, 12.0f);
              EXPECT_EQ(p.qualityMode, 2);
              EXPECT_TRUE(p.voiceSnapshotStart);
              EXPECT_TRUE(p.repeatedNote);
          } },
        { "tunings and random sequences",
          { { "voice3TuningV149", 130.0f }, { "voice8TuningV149", -12.5f }, { "noteRandomStartV171", 9000.0f },
            { "noteRandomStrideV171", 0.0f }, { "voiceInitRandomDrawsV174", 3.5f }, { "noteOffRandomDrawsV176", 40.0f },
            { "referenceRandomReleaseV183", 200.0f }, { "masterTuningSemitonesV197", -3.25f } },
          [](const SynthParameters& p) {
              // Voice names count from 1 and the array from 0, so voice 3 is element 2 and voice 8
              // is element 7. The value 130 is limited to 100.
              EXPECT_FLOAT_EQ(p.voiceTuning[2], 100.0f);
              EXPECT_FLOAT_EQ(p.voiceTuning[7], -12.5f);
              // The start is capped at 4096 and the stride has a floor of 2, even when 0 is asked
              // for. Draw counts are whole numbers, so 3.5 rounds to 4 and 40 stops at 16.
              EXPECT_EQ(p.noteRandomStart, 4096);
              EXPECT_EQ(p.noteRandomStride, 2);
              EXPECT_EQ(p.voiceStartRandomDraws, 4);
              EXPECT_EQ(p.noteOffRandomDraws, 16);
              EXPECT_FLOAT_EQ(p.referenceRandomRelease, 120.0f);
              EXPECT_FLOAT_EQ(p.masterTuningSemitones, -3.25f);
          } },
        { "voice amplifier law off ignores the position", { { "vectorVoiceAmpV88", 80.0f } },
          [](const SynthParameters& p) { EXPECT_FLOAT_EQ(p.vectorVoiceAmp, -1.0f); } },
        { "voice amplifier law on", { { "vectorVoiceAmpV88", 80.0f }, { "vectorVoiceAmpLawV88", 1.0f } },
          [](const SynthParameters& p) { EXPECT_FLOAT_EQ(p.vectorVoiceAmp, 0.8f); } },
        { "levels copied in dB", { { "masterGain", -7.5f }, { "ampOutputDb", 4.0f } },
          [](const SynthParameters& p) {
              // No conversion to linear gain happens at this stage, so whoever reads these fields
              // must still treat them as decibels.
              EXPECT_FLOAT_EQ(p.masterGain, -7.5f);
              EXPECT_FLOAT_EQ(p.ampOutputDb, 4.0f);
          } },
    };
    check(cases);
}

// Calls the two static rules directly. An override of -1 means "none", which matters because 0 is
// a valid quality override and must still win over the choice.
TEST(VoiceSnapshotRules, OverridesWinOverTheChoices)
{
    EXPECT_EQ(VoiceSnapshot::voiceCount(4.0f, -1), 64);
    EXPECT_EQ(VoiceSnapshot::voiceCount(4.0f, 8), 8) << "a polyphony override replaces the choice";
    // A choice below the list counts as index 0, which stands for 4 voices.
    EXPECT_EQ(VoiceSnapshot::voiceCount(-2.0f, -1), 4);
    // The third argument applies when the flag says offline and the fourth when it does not. The
    // same pair of overrides therefore gives 2 here and 0 on the next line.
    EXPECT_EQ(VoiceSnapshot::engineQuality(1.0f, true, 2, 0), 2) << "render override while offline";
    EXPECT_EQ(VoiceSnapshot::engineQuality(1.0f, false, 2, 0), 0) << "render override only offline";
    EXPECT_EQ(VoiceSnapshot::engineQuality(1.0f, true, -1, -1), 1);
    // With no override in either place the choice decides, and 5 is limited to the highest
    // quality, 2.
    EXPECT_EQ(VoiceSnapshot::engineQuality(5.0f, false, -1, -1), 2);
}

// Takes the path from host parameter to engine record through a real processBlock call, where the
// family tests above stop at the record.
TEST_F(VoiceSnapshotProcessor, HostParametersReachTheEngineRecordWithoutAllocating)
{
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;

    // Buffers and parameter changes come before the guard, so only the work of the audio callback
    // is counted.
    processor.setParameterActualValueOnMessageThread("voiceLimit", 0.0f);
    processor.setParameterActualValueOnMessageThread("attackMs", 500.0f);
    processor.setParameterActualValueOnMessageThread("audioGraphNode2Send1", 50.0f);
    {
        tembra::test::AllocationGuard guard;
        processor.processBlock(buffer, midi);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    const auto& p = processor.getSnapshot();
    EXPECT_EQ(p.voiceLimit, 4);
    EXPECT_FLOAT_EQ(p.ampEnvelope.attackSeconds, 0.5f);
    EXPECT_FLOAT_EQ(p.audioGraphNodes[2].sends[0], 0.5f);
    EXPECT_TRUE(processor.getRawParameterCache().missingIds().isEmpty());
}

// The record alone cannot show which unit the engine assumes, so this follows the glide one step
// further. A missed conversion would give 120 here and a doubled one 0.00012.
TEST(VoiceSnapshotToEngine, GlideTimeReachesTheNoteHandlingInSeconds)
{
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 64);
    processor.prepareToPlay(48000.0, 64);
    processor.setParameterActualValueOnMessageThread("glideMs", 120.0f);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_NEAR(processor.getEngine().noteState().glideSeconds, 0.12f, 1.0e-6f);
}
