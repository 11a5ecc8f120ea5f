// The effects and performance share of the parameter record: what the engine
// receives for the arpeggiator, chord memory and step sequencer, the older
// fixed chain, the FX rack slots with their expanded types, and FINISH.
#include "plugin/processor/snapshot/FxPerformanceSnapshot.h"

#include "tests/plugin/processor/SnapshotFamilyFixture.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tembra::snapshot;

namespace
{
// Joins the three steps of these tests: set() changes parameters, block() from the base fixture
// processes audio and brings the record up to date, and record() or slot() reads the result.
// Values set after the last block() are not in the record yet. Both readers return references to
// the processor's own record, so a later block changes what they show. slot() counts from 1 like
// the parameter names, and 0 would index outside the array.
struct FxSnapshot : PreparedProcessorFixture<64>
{
    void set(const juce::String& id, float value) { processor.setParameterActualValueOnMessageThread(id, value); }
    const tembra::SynthParameters& record() const { return processor.getSnapshot(); }
    const tembra::FxSlotParameters& slot(int n) const { return record().fx.slots[(size_t) n - 1]; }
};
} // namespace

// Compares the record of an untouched processor with a default-constructed one where the two
// should agree, and with fixed numbers elsewhere. The classic effects inside each slot are enabled
// with their own mix at 1, so the slot's type and mix decide what is heard.
TEST_F(FxSnapshot, DefaultsMatchTheRecordWhereTheyMeetAndClassicRecordsRunFull)
{
    const auto& r = record();
    const tembra::SynthParameters fresh;
    EXPECT_FLOAT_EQ(r.performance.arpGate, 0.75f);
    EXPECT_EQ(r.performance.sequencer.seqLength, 16);
    EXPECT_EQ(r.performance.chordIntervals, fresh.performance.chordIntervals);
    EXPECT_FLOAT_EQ(r.performance.tempo, 120.0f);
    EXPECT_FLOAT_EQ(r.fx.parallelMix, 0.5f);
    EXPECT_EQ(r.fx.routingMode, 0);
    EXPECT_EQ(r.fx.order, fresh.fx.order);
    EXPECT_EQ(r.finish.gainMatch, 1);
    EXPECT_FLOAT_EQ(r.finish.width, 1.0f);
    EXPECT_FLOAT_EQ(r.finish.mix, 1.0f);

    for (int n = 1; n <= tembra::fxSlotCount; ++n)
    {
        const auto& s = slot(n);
        EXPECT_EQ(s.type, 0) << n;
        EXPECT_EQ(s.impulse, nullptr) << n;
        EXPECT_FLOAT_EQ(s.mix, 1.0f);
        EXPECT_FLOAT_EQ(s.level, 0.5f) << "output position 50 %";
        // The stored override is the choice minus one: choice 0 gives -1, and choice 5 gives 4 in
        // a later test.
        EXPECT_EQ(s.mixLawOverride, -1) << "vector mix choice 0 is automatic";
        EXPECT_TRUE(s.vortrix.enabled);
        EXPECT_TRUE(s.distortion.enabled && s.chorus.enabled && s.phaser.enabled && s.dimension.enabled
                    && s.flanger.enabled && s.eq.enabled && s.compressor.enabled && s.limiter.enabled
                    && s.delay.enabled && s.reverb.enabled);
        EXPECT_FLOAT_EQ(s.delay.mix, 1.0f);
        EXPECT_FLOAT_EQ(s.reverb.mix, 1.0f);
        // Divisions go in groups of three. Index 10 is the second entry of the fourth group, whose
        // straight value is 0.0625 * 8 = 0.5, and the dotted form is 1.5 times that, 0.75.
        EXPECT_FLOAT_EQ(s.delay.syncDivisionLeft, 0.75f) << "division 10: dotted half of a quarter";
        EXPECT_FLOAT_EQ(s.reverb.preDelayDivision, 0.03125f);
        EXPECT_FLOAT_EQ(s.bank(27).mixerLevel, fresh.fx.slots[0].bank(27).mixerLevel);
    }
}

// One table drives all the fields. The parameters are set together and read after a single block,
// so a value written to the wrong field would upset another row.
TEST_F(FxSnapshot, PerformanceFieldsFollowTheirRules)
{
    struct Case
    {
        const char* id;
        float value;
        float expected;
        // The lambdas capture nothing and so convert to plain function pointers. Each one turns
        // its field into a float so that switches, counts and fractions share one comparison.
        float (*field)(const tembra::PerformanceParameters&);
    };
    // Some rows show plain scaling, such as a swing of 50 giving 0.5. Others meet a limit: a gate
    // of 1 percent is raised to 0.05, zero octaves become 1, and a length of 40 is held to 32.
    const Case cases[] = {
        { "arpEnabled", 1.0f, 1.0f, [](const auto& p) { return (float) p.arpEnabled; } },
        { "arpHoldSingleV14", 1.0f, 1.0f, [](const auto& p) { return (float) p.arpHoldSingle; } },
        { "arpMode", 4.0f, 4.0f, [](const auto& p) { return (float) p.arpMode; } },
        { "arpRate", 5.0f, 5.0f, [](const auto& p) { return (float) p.arpRate; } },
        { "arpOctaves", 0.0f, 1.0f, [](const auto& p) { return (float) p.arpOctaves; } },
        { "arpGate", 1.0f, 0.05f, [](const auto& p) { return p.arpGate; } },
        { "arpSwing", 50.0f, 0.5f, [](const auto& p) { return p.arpSwing; } },
        { "chordEnabled", 1.0f, 1.0f, [](const auto& p) { return (float) p.chordEnabled; } },
        { "chordTranspose", -12.0f, -12.0f, [](const auto& p) { return (float) p.chordTranspose; } },
        { "chordInterval3", 19.0f, 19.0f, [](const auto& p) { return (float) p.chordIntervals[2]; } },
        { "seqEnabled", 1.0f, 1.0f, [](const auto& p) { return (float) p.sequencer.seqEnabled; } },
        { "seqRate", 3.0f, 3.0f, [](const auto& p) { return (float) p.sequencer.seqRate; } },
        { "seqLength", 40.0f, 32.0f, [](const auto& p) { return (float) p.sequencer.seqLength; } },
        { "seq32Pitch", -7.0f, -7.0f, [](const auto& p) { return (float) p.sequencer.steps[31].pitch; } },
        { "seq32Velocity", 40.0f, 0.4f, [](const auto& p) { return p.sequencer.steps[31].velocity; } },
        { "seq32Gate", 0.0f, 0.05f, [](const auto& p) { return p.sequencer.steps[31].gate; } },
        { "seq32Probability", 25.0f, 0.25f, [](const auto& p) { return p.sequencer.steps[31].probability; } },
        { "seq32Ratchet", 3.0f, 3.0f, [](const auto& p) { return (float) p.sequencer.steps[31].ratchet; } },
        { "seq32Mod", 80.0f, 0.8f, [](const auto& p) { return p.sequencer.steps[31].mod; } },
    };
    for (const auto& c : cases)
        set(c.id, c.value);
    block();
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.field(record().performance), c.expected) << c.id;
    EXPECT_EQ(record().performance.sequencer.steps[0].ratchet, 1) << "steps past the length are written too";

    set("performanceTempoBpm", 90.0f); // the block tempo without a host tempo
    block();
    EXPECT_FLOAT_EQ(record().performance.tempo, 90.0f);
    // The same tempo must reach the older chain's delay and the effects inside the rack slots, not
    // just the arpeggiator and sequencer.
    EXPECT_DOUBLE_EQ(record().fx.delay.tempoBpm, 90.0);
    EXPECT_DOUBLE_EQ(slot(5).reverb.tempoBpm, 90.0);
}

TEST(FxSnapshotRules, TypeCodesOutsideTwelveToFiftySevenAreEmpty)
{
    const struct
    {
        float code;
        int type;
    } cases[] = { { 12.0f, 11 }, { 57.0f, 56 }, { 11.0f, 0 }, { 58.0f, 0 }, { 0.0f, 0 }, { -3.0f, 0 }, { 5.0f, 0 },
                  { 12.5f, 12 }, { 32.5f, 32 }, { 255.0f, 0 }, { 1.0e9f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(fxSlotTypeFromCode(c.code), c.type) << c.code;
}

// The index divided by three picks a power of two, starting at 0.0625 quarter notes, and the
// remainder picks straight, dotted (times 1.5) or triplet (times two thirds). Index 13 is group 4,
// remainder 1, so 1.0 * 1.5 = 1.5. Indices are held between 0 and 32.
TEST(FxSnapshotRules, SyncDivisionsWalkStraightDottedTriplet)
{
    EXPECT_FLOAT_EQ(delaySyncQuarterNotes(0.0f), 0.0625f);
    EXPECT_FLOAT_EQ(delaySyncQuarterNotes(12.0f), 1.0f);
    EXPECT_FLOAT_EQ(delaySyncQuarterNotes(13.0f), 1.5f);
    EXPECT_EQ(delaySyncQuarterNotes(14.0f), 0.6666667f);
    EXPECT_EQ(delaySyncQuarterNotes(40.0f), delaySyncQuarterNotes(32.0f));
    EXPECT_EQ(delaySyncQuarterNotes(32.0f), 64.0f * 0.6666667f);
    EXPECT_FLOAT_EQ(delaySyncQuarterNotes(-5.0f), 0.0625f);

    // The reverb's pre-delay follows the same pattern but starts at half the value, 0.03125. Index
    // 9 is group 3, remainder 0, so 0.03125 * 8 = 0.25.
    EXPECT_FLOAT_EQ(reverbPreDelayQuarterNotesForIndex(9.0f), 0.25f);
    EXPECT_EQ(reverbPreDelayQuarterNotesForIndex(8.0f), 0.125f * 0.6666667f);
    EXPECT_FLOAT_EQ(reverbPreDelayQuarterNotesForIndex(-2.0f), 0.03125f);
    EXPECT_FLOAT_EQ(reverbPreDelayQuarterNotesForIndex(4.0f), 0.0625f * 1.5f);
}

// Slot 3 selects the lowest valid code, slot 4 the highest, and slot 5 one just below the range.
// The remaining settings go to slot 3 and show that the records of several classic effects are
// filled side by side, whichever type is selected.
TEST_F(FxSnapshot, SlotTypeBasicsAndClassicRecords)
{
    set("fxSlot3TypeCode", 12.0f);
    set("fxSlot4TypeCode", 57.0f);
    set("fxSlot5TypeCode", 11.0f);
    set("fxSlot3Enabled", 0.0f);
    set("fxSlot3InputDb", -30.0f);
    set("fxSlot3OutputDb", 12.0f);
    set("fxSlot3Mix", 40.0f);
    set("fxSlot3Quality", 1.0f);
    set("fxSlot3MixLawV46", 3.0f);
    set("fxSlot3VortrixTwist", 20.0f);
    set("fxSlot3VortrixCharacter", 2.0f);
    set("fxSlot3FerrixToneHz", 2000.0f);
    set("fxSlot3GlowmeltMode", 1.0f);
    set("fxSlot3ChorusFeedback", -90.0f);
    set("fxSlot3FlangerStereoPhase", 90.0f);
    set("fxSlot3DelayFeedback", 99.0f);
    set("fxSlot3DelayRouting", 1.0f);
    set("fxSlot3DelayTempoSync", 1.0f);
    set("fxSlot3DelaySyncLeftDivision", 12.0f);
    set("fxSlot3ReverbPreDelayDivision", 9.0f);
    set("fxSlot3ReverbInputMode", 1.0f);
    set("fxSlot3LimiterKneeDb", 2.0f);
    block();

    const auto& s = slot(3);
    EXPECT_EQ(s.type, 11);
    EXPECT_EQ(slot(4).type, 56);
    EXPECT_EQ(slot(5).type, 0);
    EXPECT_FALSE(s.enabled);
    // The requested -30 dB lies below the lowest input level and is held at -24.
    EXPECT_FLOAT_EQ(s.inputDb, -24.0f);
    EXPECT_FLOAT_EQ(s.outputDb, 12.0f);
    EXPECT_FLOAT_EQ(s.mix, 0.4f);
    EXPECT_TRUE(s.distortion.quality) << "the slot's quality switch";
    EXPECT_EQ(s.mixLaw, 3);
    EXPECT_FLOAT_EQ(s.vortrix.twist, 0.2f);
    EXPECT_EQ(s.vortrix.character, 2);
    EXPECT_FLOAT_EQ(s.ferrix.toneHz, 2000.0f);
    EXPECT_TRUE(s.glowmelt.mode);
    EXPECT_GE(s.chorus.feedback, -0.8f);
    EXPECT_FLOAT_EQ(s.flanger.stereoPhase, 0.5f);
    EXPECT_LE(s.delay.feedback, 0.94f);
    EXPECT_EQ(s.delay.routing, 1);
    EXPECT_TRUE(s.delay.divisionSync);
    EXPECT_FLOAT_EQ(s.delay.syncDivisionLeft, 1.0f);
    EXPECT_FLOAT_EQ(s.reverb.preDelayDivision, 0.25f);
    EXPECT_EQ(s.reverb.inputMode, 1);
    EXPECT_FLOAT_EQ(s.limiter.knee, 2.0f);
}

// Follows one slot through a change of type. Parameters of other types keep their values all the
// time, but they enter the record only while their type is selected, and a bank that is no longer
// selected returns to its defaults.
TEST_F(FxSnapshot, OnlyTheSelectedTypesBankIsFilled)
{
    const tembra::FxSlotParameters fresh;
    set("fxSlot2TypeCode", 15.0f); // Space
    set("fxSlot2SpaceMode", 3.0f);
    set("fxSlot2SpaceP1", 0.7f);
    set("fxSlot2SpaceD22", 3000.0f);
    set("fxSlot2SpaceSync", 1.0f);
    set("fxSlot2SpaceDivision", 9.0f);
    set("fxSlot2Quality", 1.0f);
    set("fxSlot2TankWidthLawV202", 1.0f); // without the circuit: stays off
    set("fxSlot2TankDecayV42", 60.0f);
    set("fxSlot2ShimmerCascade", 1.0f);
    set("fxSlot2EchoP1", 1000.0f); // another type's control
    set("fxSlot2EchoVariant", 2.0f);
    set("performanceTempoBpm", 100.0f);
    block();

    const auto& s = slot(2);
    // The type is one below the code set above, so code 15 fills bank 14. The test stops here if
    // the type is wrong, since the bank checks below would then mean nothing.
    ASSERT_EQ(s.type, 14);
    const auto& space = s.bank(14);
    EXPECT_EQ(space.mode, 3);
    EXPECT_FLOAT_EQ(space.controls[0], 0.7f);
    EXPECT_FLOAT_EQ(space.details[21], 3000.0f);
    EXPECT_TRUE(space.sync);
    EXPECT_EQ(space.division, 9);
    EXPECT_TRUE(space.quality);
    EXPECT_DOUBLE_EQ(space.tempoBpm, 100.0);
    // For this type the width law also needs the tank circuit. It stays false although its own
    // switch is on, and turns true further down once the circuit is enabled.
    EXPECT_FALSE(space.tankWidthLaw);
    EXPECT_FLOAT_EQ(space.tank[1], 60.0f) << "tank values are copied with the circuit off";
    EXPECT_TRUE(space.shimmerCascade);
    EXPECT_EQ(space.echoVariant, 0);
    EXPECT_EQ(s.bank(15), fresh.bank(15)) << "the echo bank keeps its defaults";

    set("fxSlot2TankCircuitV42", 1.0f);
    block();
    EXPECT_TRUE(slot(2).bank(14).tankCircuit);
    EXPECT_TRUE(slot(2).bank(14).tankWidthLaw);

    set("fxSlot2TypeCode", 16.0f); // Echo
    block();
    EXPECT_EQ(slot(2).bank(14), fresh.bank(14)) << "the previous type's bank returns to its defaults";
    // These echo values were set before the type was selected and had no effect until now.
    EXPECT_FLOAT_EQ(slot(2).bank(15).controls[0], 1000.0f);
    EXPECT_EQ(slot(2).bank(15).echoVariant, 2);
}

// Covers switches that depend on the type or on another switch, and types that have no parameter
// for a common field.
TEST_F(FxSnapshot, TypesWithoutSyncAndTypeExtras)
{
    set("fxSlot1TypeCode", 34.0f); // ToneFilter: no Sync or Division
    set("fxSlot1ToneFilterP2", 40.0f);
    set("fxSlot2TypeCode", 28.0f); // Dynamics
    set("fxSlot2DynamicsMode", 2.0f);
    set("fxSlot2BandsCircuitV43", 0.0f);
    set("fxSlot2BandsTopologyV74", 1.0f);
    set("fxSlot2BandsP25V43", 33.0f);
    set("fxSlot3TypeCode", 36.0f); // SpectrumSet
    set("fxSlot3SpectrumSetMode", 2.0f);
    set("fxSlot3TankWidthLawV202", 1.0f);
    set("fxSlot3BandsTopologyV74", 1.0f);
    set("fxSlot4TypeCode", 18.0f); // Stereo
    set("fxSlot4MixerCircuitV45", 1.0f);
    set("fxSlot4MixerLevelV45", 25.0f);
    block();

    EXPECT_FALSE(slot(1).bank(33).sync);
    // This type has no sync or division parameter, so the record must show fixed values: sync off
    // and division 6.
    EXPECT_EQ(slot(1).bank(33).division, 6);
    EXPECT_FLOAT_EQ(slot(1).bank(33).controls[1], 40.0f);
    EXPECT_FALSE(slot(2).bank(27).bandsTopology) << "topology needs the bands circuit";
    EXPECT_FLOAT_EQ(slot(2).bank(27).bands[24], 33.0f);
    // Unlike the Space bank of the previous test, this type takes the width law without the tank
    // circuit being on.
    EXPECT_TRUE(slot(3).bank(35).tankWidthLaw);
    EXPECT_FALSE(slot(3).bank(35).bandsTopology) << "topology only in mode 3";
    EXPECT_TRUE(slot(4).bank(17).mixerCircuit);
    EXPECT_FLOAT_EQ(slot(4).bank(17).mixerLevel, 0.25f);
}

TEST_F(FxSnapshot, InsertStageFieldsAndFilterModelOverrides)
{
    // Several parameters compete for one filter model number, and the rows settle who wins. Model
    // 5 stands unless low6 turns it into 13; a kernel of 2 or 4 overrides both with 15 or 17;
    // reference mode 1 overrides everything with 19. Reference mode 2 leaves the choice alone, so
    // the last row is 13 again.
    struct Case
    {
        float model, low6, kernel, reference;
        int expected;
    };
    const Case cases[] = { { 5, 0, 0, 0, 5 },  { 5, 1, 0, 0, 13 }, { 5, 0, 2, 0, 15 },
                           { 5, 1, 4, 0, 17 }, { 5, 0, 2, 1, 19 }, { 5, 1, 0, 2, 13 } };
    for (const auto& c : cases)
    {
        set("fxSlot2FilterModelV2", c.model);
        set("fxSlot2FilterLow6V3", c.low6);
        set("fxSlot2FilterKernelV6", c.kernel);
        set("fxSlot2ReferenceModeV10", c.reference);
        block();
        EXPECT_EQ(slot(2).filterModel, c.expected) << c.model << " " << c.low6 << " " << c.kernel << " " << c.reference;
    }
    // The last row of the loop left reference mode at 2, and this check depends on that.
    EXPECT_TRUE(slot(2).bank(18).continuousShift) << "reference mode 2";
    EXPECT_FALSE(slot(2).delay.tempoSync);
    set("fxSlot2ReferenceModeV10", 3.0f);
    block();
    EXPECT_FALSE(slot(2).bank(18).continuousShift);
    EXPECT_TRUE(slot(2).delay.tempoSync) << "reference mode 3";

    set("fxSlot6GraphBus", 2.0f);
    set("fxSlot6GraphStage", 3.0f);
    set("fxSlot6ProcessorV2", 7.0f);
    set("fxSlot6OutputPositionV2", 80.0f);
    set("fxSlot6Band1GainV2", -24.0f);
    set("fxSlot6Band3GainV2", 24.0f);
    set("fxSlot6MultibandCurveB3P8V3", -60.0f);
    set("fxSlot6MultibandGateV6", 1.0f);
    set("fxSlot6ShaperTypeV6", 12.0f);
    set("fxSlot6MixLawV3", 1.0f);
    set("fxSlot6DiffuserStagesV4", 64.0f);
    set("fxSlot6VectorOutputV88", 1.0f);
    set("fxSlot6VectorMixV88", 5.0f);
    set("fxSlot6StackUnisonV218", 1.0f);
    set("fxSlot6StackUnisonP7V218", 0.0f);
    set("fxSlot6OverdriveStagesV160", 6.0f);
    set("fxSlot6MovingSpaceV186", 1.0f);
    set("fxSlot6FilterOutputGainV3", 6.0f);
    set("fxSlot6FilterFrequencyV2", 5000.0f);
    set("fxSlot6FilterResonanceV2", 70.0f);
    set("fxSlot6FilterDriveV2", 30.0f);
    set("fxSlot6ShaperDriveV2", 40.0f);
    set("fxSlot6UtilityGainV2", -6.0f);
    set("fxSlot6UtilityWidthV2", 150.0f);
    block();
    // Slot 6 has no type selected, yet all the fields below must arrive, including those in banks
    // 23 and 27. The insert stage is therefore filled independently of the slot's type.
    const auto& s = slot(6);
    EXPECT_EQ(record().fx.graphBus[5], 2);
    EXPECT_EQ(record().fx.graphBand[5], 3);
    EXPECT_EQ(s.insertMode, 7);
    EXPECT_FLOAT_EQ(s.level, 0.8f);
    // Band gains are stored as linear factors: -24 dB is 10^(-24/20), about 0.063, and +24 dB is
    // about 15.85. The band that was not set stays at 1.
    EXPECT_FLOAT_EQ(s.bank(27).bandWeights[0], 0.06309573f);
    EXPECT_NEAR(s.bank(27).bandWeights[2], 15.848932f, 1.0e-4f);
    EXPECT_FLOAT_EQ(s.bank(27).bandWeights[1], 1.0f);
    // Names count from 1 and arrays from 0, so B3P8 lands in row 2, column 7.
    EXPECT_FLOAT_EQ(s.bank(27).multibandCurves[2][7], -60.0f);
    EXPECT_TRUE(s.bank(27).multibandSilentStart);
    EXPECT_EQ(s.shape, 12);
    EXPECT_TRUE(s.sineSquaredLaw);
    EXPECT_EQ(s.phaseStages, 64);
    EXPECT_TRUE(s.forceLevelLaw);
    EXPECT_FALSE(s.levelLaw);
    EXPECT_EQ(s.mixLawOverride, 4);
    EXPECT_TRUE(s.bank(23).stackUnison);
    EXPECT_FLOAT_EQ(s.bank(23).stackUnisonControls[6], 0.0f);
    // These two settings are copied into every bank of the slot, not only the one of a single
    // type.
    for (const auto& bank : s.banks)
    {
        EXPECT_EQ(bank.overdriveStages, 6);
        EXPECT_TRUE(bank.movingSpace);
    }
    EXPECT_NEAR(s.filterOutputScale, 1.9952623f, 1.0e-5f);
    EXPECT_FLOAT_EQ(s.cutoffHz, 5000.0f);
    EXPECT_FLOAT_EQ(s.resonance, 0.7f);
    EXPECT_FLOAT_EQ(s.driveDb, 30.0f);
    EXPECT_FLOAT_EQ(s.amount, 0.4f);
    EXPECT_FLOAT_EQ(s.widthGainDb, -6.0f);
    EXPECT_FLOAT_EQ(s.width, 1.5f);
}

// Sets the older fixed chain and FINISH through parameters, then the routing through a call and
// the order through the rack's stored state. Percentages arrive as fractions, while decibels and
// hertz pass unchanged. The feedback values sit exactly on the limits that the slot versions are
// held to.
TEST_F(FxSnapshot, RackLegacyChainAndFinish)
{
    set("fxDistEnabled", 1.0f);
    set("fxDistMode", 3.0f);
    set("fxChorusFeedback", -80.0f);
    set("fxDelayFeedback", 94.0f);
    set("fxReverbSize", 30.0f);
    set("fxReverbMix", 100.0f);
    set("fxSendDb", -6.0f);
    set("fxLevelMatch", 1.0f);
    set("fxRackParallelMix", 25.0f);
    set("finishEnabled", 1.0f);
    set("finishBody", 3.0f);
    set("finishDensity", 40.0f);
    set("finishWidth", 150.0f);
    set("finishMonoBass", 120.0f);
    set("finishGainMatch", 0.0f);
    set("finishMix", 50.0f);
    set("finishTrim", -3.0f);
    block();

    const auto& r = record();
    EXPECT_TRUE(r.fx.distortion.enabled);
    EXPECT_EQ(r.fx.distortion.mode, 3);
    EXPECT_FLOAT_EQ(r.fx.chorus.feedback, -0.8f);
    EXPECT_FLOAT_EQ(r.fx.delay.feedback, 0.94f);
    EXPECT_FLOAT_EQ(r.fx.reverb.size, 0.3f);
    EXPECT_FLOAT_EQ(r.fx.reverb.mix, 1.0f);
    EXPECT_FLOAT_EQ(r.fx.sendDb, -6.0f);
    EXPECT_TRUE(r.fx.levelMatch);
    EXPECT_FLOAT_EQ(r.fx.parallelMix, 0.25f);
    EXPECT_TRUE(r.finish.enabled);
    EXPECT_FLOAT_EQ(r.finish.body, 3.0f);
    EXPECT_FLOAT_EQ(r.finish.density, 0.4f);
    EXPECT_FLOAT_EQ(r.finish.width, 1.5f);
    EXPECT_FLOAT_EQ(r.finish.monoBassHz, 120.0f);
    EXPECT_EQ(r.finish.gainMatch, 0);
    EXPECT_FLOAT_EQ(r.finish.mix, 0.5f);
    EXPECT_FLOAT_EQ(r.finish.trim, -3.0f);

    std::array<int, 16> branches {};
    branches[3] = 1;
    branches[9] = 2;
    processor.setFxRackRouting(1, branches);
    block();
    EXPECT_EQ(record().fx.routingMode, 1);
    EXPECT_EQ(record().fx.branch[3], 1);
    EXPECT_EQ(record().fx.branch[9], 2);
    EXPECT_EQ(record().fx.branch[0], 0);

    // The rack order reaches the record with the next block: a stored order
    // restored into the rack model marks the record for a rebuild.
    auto rack = processor.getOrCreateFxRackState();
    // Entry p names the slot at position p, so slot 4 comes first here and the last two are
    // swapped. getFxSlotPosition answers the reverse question, which is why slot 4 must report
    // position 0.
    const std::array<int, 16> order { 4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14 };
    for (int p = 0; p < 16; ++p)
        rack.setProperty("position" + juce::String(p + 1), order[(size_t) p], nullptr);
    // Writing the stored properties does not touch the record by itself; the order is still the
    // old one until the restore and the next block.
    EXPECT_EQ(record().fx.order[0], 0);
    processor.restoreFxRackStateFromValueTree();
    block();
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(record().fx.order[(size_t) p], order[(size_t) p]) << p;
    EXPECT_EQ(processor.getFxSlotPosition(4), 0);
}

// The parameter for the hold switch stays off throughout. The controller event alone has to raise
// the control, and in the same block that carries the event rather than the one after.
TEST_F(FxSnapshot, AHoldPedalActsInTheBlockItArrives)
{
    set("fxSlot4TypeCode", 22.0f); // Buffer: hold is control 6
    set("fxSlot4HoldCc", 65.0f);   // controller 64
    block();
    // Confirms that the control starts at zero, so the change below can come only from the pedal.
    ASSERT_FLOAT_EQ(slot(4).bank(21).controls[5], 0.0f);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    block(midi);
    EXPECT_FLOAT_EQ(slot(4).bank(21).controls[5], 1.0f) << "hold word 43 overrides BufferP6";
    // The hold words are indexed from 0, so entry 3 belongs to slot 4.
    EXPECT_EQ(processor.getMidiControlState().fxHoldWords[3].load(), 43);
    EXPECT_FLOAT_EQ(slot(5).bank(21).controls[5], 0.0f) << "other slots keep their switch";
}

// The first block takes in the new slot types. One more parameter is then changed so that the
// guarded block has something to refill, instead of passing because nothing had changed.
TEST_F(FxSnapshot, FillAllocatesNothing)
{
    set("fxSlot1TypeCode", 15.0f);
    set("fxSlot7TypeCode", 57.0f);
    set("fxSlot8TypeCode", 33.0f);
    block();
    set("fxSlot1SpaceP1", 0.5f);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    // The guard comes after the buffers so that their own allocations are not counted.
    // processBlock is called directly, which leaves the fixture's helper out of the measurement.
    tembra::test::AllocationGuard g;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(g.allocations(), 0u);
    // Read after the guarded block: slot 8 is a convolution slot for which nothing was selected,
    // so its record carries the type with a null impulse.
    EXPECT_EQ(slot(8).type, 32);
    EXPECT_EQ(slot(8).impulse, nullptr) << "the rack model publishes no impulse yet";
}
