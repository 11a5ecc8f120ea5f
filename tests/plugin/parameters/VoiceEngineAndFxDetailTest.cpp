// Groups from voiceLimit to fxSlot16CombD6 (positions 5,591 to 7,999):
// polyphony and FINISH, oscillator engines and FM banks, switches, shimmer
// controls, modulator extensions and the expanded-effect fields of slots 1
// to 16. Group ends, loop interleaving, the four hidden own-bank markers and
// representative rows of every group.
#include "LayoutRowSupport.h"

#include <set>
#include <string>

namespace tembra::parameters::test
{
namespace
{
// The first eight ranges join without a gap: each starts one position after the row before it
// ends, from 5591 through to 7999. A parameter added or removed inside a group therefore shifts
// every position after it, so the end of that group and the bounds of all later groups have to be
// changed together.
TEST(VoiceEngineAndFxDetails, EveryGroupStartsAndEndsAtItsPosition)
{
    // The widths help to check an edit. Positions 6224 to 7247 are 1,024 fields, which is 16 slots
    // of 64, so slot 1 ends at 6224 + 63 = 6287. Positions 7248 to 7999 are 752 fields, 16 slots
    // of 47, so slot 1 ends at 7248 + 46 = 7294. A field moved from one slot's run into another
    // would leave the outer bounds of the big group as they are, but it would move the end of the
    // single-slot row.
    constexpr GroupBounds groups[] = {
        { 5591, "voiceLimit", 5676, "mod64SynthTargetCode" },
        { 5677, "osc1Engine", 5721, "fm4Op4Release" },
        { 5722, "filter1StereoEnabled", 5810, "mod64SynthTargetWide" },
        { 5811, "fxSlot1SpaceP10", 5956, "noiseFilterRoute" },
        { 5957, "osc1FmOwn", 6160, "mod64SynthTargetV2" },
        { 6161, "lfo1Amount", 6223, "fxSlot16EchoVariant" },
        { 6224, "fxSlot1SpaceD1", 7247, "fxSlot16TapFieldDivision" },
        { 7248, "fxSlot1SpaceD17", 7999, "fxSlot16CombD6" },
        // One slot's run of each of the last two groups.
        { 6224, "fxSlot1SpaceD1", 6287, "fxSlot1TapFieldDivision" },
        { 7248, "fxSlot1SpaceD17", 7294, "fxSlot1CombD6" },
    };
    expectGroupBounds(groups);
}

// Group bounds cannot notice two fields swapped in the middle of a group. Each pair here names two
// IDs that have to follow each other directly, mostly at the point where one run of fields hands
// over to the next, so the pairs pin which loop is the outer one.
TEST(VoiceEngineAndFxDetails, LoopsInterleaveInDeclarationOrder)
{
    // Read the pairs as loop shapes. osc1Wave before osc2Enabled means that one oscillator is
    // finished before the next begins, while env4Amount before lfo1OneShot means that the amounts
    // are finished before the first cycle mode. The numbering of a slot's details is not
    // continuous in position: fxSlot1SpaceD16 is followed by fxSlot1PitchD1, and fxSlot1SpaceD17
    // comes only in the later group that starts at 7248.
    constexpr std::pair<const char*, const char*> adjacent[] = {
        { "osc1Enabled", "osc1Wave" },
        { "osc1Wave", "osc2Enabled" },
        { "fm4ModDepth", "fm4Op1Ratio" },
        { "osc1Fm4Op4Release", "osc2FmOwn" },
        { "osc4Fm4Op4Release", "fxSlot1ShimmerCascade" },
        { "fxSlot1SpaceP16", "fxSlot1ShimmerGate" },
        { "fxSlot1ShimmerTails", "fxSlot2SpaceP10" },
        { "env4Amount", "lfo1OneShot" },
        { "ampEnvLoopSpeed", "env2DelayMs" },
        { "fxSlot1SpaceD16", "fxSlot1PitchD1" },
        { "fxSlot1PitchD12", "fxSlot1ResonanceMode" },
        { "fxSlot1ResonanceDivision", "fxSlot1TapFieldMode" },
        { "fxSlot1TapFieldDivision", "fxSlot2SpaceD1" },
        { "fxSlot1SpaceD21", "fxSlot1EchoD1" },
        { "fxSlot1PitchD20", "fxSlot1EnsembleD1" },
        { "fxSlot1SweepD8", "fxSlot1CombD1" },
        { "fxSlot1CombD6", "fxSlot2SpaceD17" },
    };
    expectAdjacent(adjacent);
}

// The comparison works in both directions: a fifth hidden parameter fails it, and so does a marker
// that becomes automatable.
TEST(VoiceEngineAndFxDetails, OnlyTheFourOwnBankMarkersAreHiddenFromAutomation)
{
    std::set<std::string> hidden;
    // The scan covers the whole layout and not just the groups of these tests, so a
    // non-automatable parameter declared anywhere else also has to be added to the expected set.
    for (const auto& d : layout())
        if (! d.automatable)
            hidden.insert(d.id);
    const std::set<std::string> expected { "osc1FmOwnInitialized", "osc2FmOwnInitialized", "osc3FmOwnInitialized", "osc4FmOwnInitialized" };
    EXPECT_EQ(hidden, expected);
    // One marker is checked in detail. Its ID counts oscillators by number and its name by letter,
    // so osc2 appears as OSC B, and it starts at 0, meaning not initialized.
    const auto& marker = find("osc2FmOwnInitialized");
    EXPECT_EQ(marker.kind, ParameterKind::boolean);
    EXPECT_EQ(marker.name, "OSC B FM Own Bank Initialized");
    EXPECT_EQ(marker.defaultValue, 0.0f);
    // The own-bank switch next to the marker stays automatable; being hidden belongs to the
    // Initialized field alone.
    EXPECT_TRUE(find("osc2FmOwn").automatable);
}

// The arguments of a choice row are ID, name, number of entries, default index and the text at
// that index: voiceLimit has 5 entries and starts at index 2, "16". The arguments of a real row
// are ID, name, minimum, maximum, interval, skew and default, so fm4Op2Attack runs from 1 to 10000
// in steps of 0.1 with skew 0.35 and starts at 5.
TEST(VoiceEngineAndFxDetails, RepresentativeRowsHaveTheirExactValues)
{
    // Names cannot be derived from IDs by one rule, so each row spells out both. osc3Drift is
    // shown as OSC C, but osc3EngineV2 as OSC 3, and ampEnv is shown as ENV 1. Defaults also
    // differ between siblings: ampEnvAmount starts at 0, while lfo1Amount and env4Amount start at
    // 100. Two resonance fields of a slot even share the name VOICE 2, P5 with a range of -24 to
    // 24 and P14 with -60 to 6, so only the ID tells them apart.
    const ExpectedRow rows[] = {
        // Voice limit, scene lane curve, noise texture, finish stage.
        choice("voiceLimit", "Polyphony", 5, 2, "16"),
        choice("sceneCustom8Curve", "Custom Scene Lane 8 Curve", 5, 0, "Linear"),
        choice("noiseExtension", "Noise Texture", 13, 0, "Legacy"),
        toggle("finishEnabled", "Finish Enabled", false),
        toggle("finishGainMatch", "Finish Gain Match", true),
        real("finishWidth", "Finish Width", 0.0f, 200.0f, 0.01f, 1.0f, 100.0f),
        real("finishMonoBass", "Finish Mono Bass", 0.0f, 300.0f, 1.0f, 1.0f, 0.0f),
        real("finishMix", "Finish Mix", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f),
        real("filter2CutoffSpread", "Filter 2 Cutoff Spread", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f),
        real("mod10SynthTargetCode", "Mod 10 Stereo Filter Target", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f),
        // Oscillator engines and the four-operator FM block.
        choice("osc1Engine", "OSC A Engine", 5, 0, "Wavetable"),
        real("osc3Drift", "OSC C Drift", 0.0f, 12.0f, 0.01f, 1.0f, 0.0f),
        real("osc2Character", "OSC B Character", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f),
        choice("osc4SourceShape", "OSC D Source Shape", 4, 0, "Saw"),
        choice("fm4Algorithm", "FM Operator Algorithm", 6, 0, "Serial D>C>B>A"),
        real("fm4Feedback", "FM Operator Feedback", 0.0f, 90.0f, 0.01f, 1.0f, 0.0f),
        choice("fm4ModSource", "FM Index Mod Source", 17, 0, "Off"),
        real("fm4Op1Ratio", "FM Operator A Ratio", 0.125f, 16.0f, 0.001f, 1.0f, 1.0f),
        real("fm4Op1Level", "FM Operator A Level", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f),
        real("fm4Op4Sustain", "FM Operator D Sustain", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("fm4Op2Attack", "FM Operator B Attack", 1.0f, 10000.0f, 0.1f, 0.35f, 5.0f),
        real("fm4Op3Decay", "FM Operator C Decay", 1.0f, 10000.0f, 0.1f, 0.35f, 200.0f),
        real("fm4Op4Release", "FM Operator D Release", 1.0f, 10000.0f, 0.1f, 0.35f, 200.0f),
        // Stereo filter, scene depths, fixed velocity, oscillator 4 and noise switches.
        toggle("filter2StereoEnabled", "Filter 2 Stereo Enabled", true),
        toggle("filter1SceneCutoffEnabled", "Filter 1 Scene Cutoff Enabled", true),
        real("sceneLayerDepth0", "Stored Scene Depth 1", 0.0f, 100.0f, 0.0f, 1.0f, 0.0f),
        real("sceneLayerDepth3", "Stored Scene Depth 4", 0.0f, 100.0f, 0.0f, 1.0f, 0.0f),
        toggle("fixedVelocityEnabled", "Fixed Velocity Enabled", false),
        real("fixedVelocityLevel", "Fixed Velocity Level", 0.0f, 127.0f, 1.0f, 1.0f, 100.0f),
        toggle("osc4Enabled", "OSC D Enabled", true),
        real("osc4Wave", "OSC D Wave", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        toggle("noiseEnabled", "Noise Enabled", true),
        toggle("sceneRelativeFx", "Relative FX Scene", false),
        real("mod64SynthTargetWide", "Mod 64 Extended Synth Target", 0.0f, 80.0f, 1.0f, 1.0f, 0.0f),
        // Shimmer space controls, sub and noise filter routes.
        real("fxSlot1SpaceP10", "FX Slot 1 Shimmer PITCH", -12.0f, 12.0f, 0.01f, 1.0f, 12.0f),
        real("fxSlot9SpaceP13", "FX Slot 9 Shimmer MOD RATE", 0.01f, 10.0f, 0.001f, 1.0f, 0.2f),
        real("fxSlot10SpaceP16", "FX Slot 10 Shimmer GATE RELEASE", 1.0f, 4000.0f, 0.1f, 1.0f, 400.0f),
        choice("fxSlot16ShimmerGate", "FX Slot 16 Shimmer Gate", 2, 0, "Off"),
        choice("fxSlot16ShimmerTails", "FX Slot 16 Shimmer Tails", 2, 1, "On"),
        choice("subFilterRoute", "Sub Filter Route", 4, 2, "Both"),
        choice("noiseFilterRoute", "Noise Filter Route", 4, 2, "Both"),
        // Per-oscillator FM banks.
        toggle("osc1FmOwn", "OSC A FM Own Bank", false),
        toggle("osc4FmOwnInitialized", "OSC D FM Own Bank Initialized", false),
        choice("osc2Fm4Algorithm", "OSC B FM Algorithm", 6, 0, "Serial D>C>B>A"),
        real("osc1Fm4Index", "OSC A FM Index", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f),
        choice("osc3Fm4ModSource", "OSC C FM Index Mod Source", 17, 0, "Off"),
        real("osc1Fm4Op1Ratio", "OSC A FM Operator 1 Ratio", 0.125f, 16.0f, 0.001f, 1.0f, 1.0f),
        real("osc2Fm4Op2Level", "OSC B FM Operator 2 Level", 0.0f, 100.0f, 0.01f, 1.0f, 70.0f),
        real("osc4Fm4Op4Release", "OSC D FM Operator 4 Release", 1.0f, 10000.0f, 0.1f, 0.35f, 200.0f),
        toggle("fxSlot16ShimmerCascade", "FX Slot 16 Shimmer Feedback Cascade", false),
        real("mod1SynthTargetV2", "Mod 1 Synth Target V2", 0.0f, 65535.0f, 1.0f, 1.0f, 0.0f),
        // Modulator amounts and modes, vector motion, later engine and model choices.
        real("lfo1Amount", "LFO 1 Amount", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f),
        real("ampEnvAmount", "ENV 1 Amount", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("env4Amount", "ENV 4 Amount", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f),
        choice("lfo3OneShot", "LFO 3 Cycle Mode", 2, 0, "Loop"),
        real("lfo4Skew", "LFO 4 Skew", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("ampEnvDelayMs", "ENV 1 Delay", 0.0f, 10000.0f, 0.1f, 1.0f, 0.0f),
        choice("env2ADMode", "ENV 2 Mode", 2, 0, "AHDSR"),
        real("env4LoopSpeed", "ENV 4 Loop Speed", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        toggle("vectorMotionRecorded", "Vector Motion Recorded Shape", false),
        toggle("vectorMotionPathPlay", "Vector Motion Path Play", true),
        real("vectorMotionReturn", "Vector Motion Smooth Return", 0.0f, 50.0f, 0.1f, 1.0f, 20.0f),
        choice("vectorMotionPlayback", "Vector Path Playback", 3, 0, "Loop"),
        choice("vectorMotionBoundary", "Vector Motion Edges", 2, 0, "Clamp"),
        real("vectorMotionStart", "Vector Path Start", 0.0f, 99.0f, 0.1f, 1.0f, 0.0f),
        real("vectorMotionEnd", "Vector Path End", 1.0f, 100.0f, 0.1f, 1.0f, 100.0f),
        choice("osc3EngineV2", "OSC 3 Extended Engine", 7, 0, "Saved engine"),
        choice("filter2ModelV3", "Filter 2 Voltage Model", 2, 0, "Saved model"),
        real("ampOutputDb", "Amplifier Level", -12.0f, 18.0f, 0.01f, 1.0f, 0.0f),
        choice("fxSlot16EchoVariant", "FX Slot 16 Echo Engine", 3, 0, "Character Modes"),
        // FX details: space, pitch, resonance and tap field.
        real("fxSlot1SpaceD1", "FX Slot 1 Space Reverb LOW DECAY", 0.25f, 4.0f, 0.001f, 1.0f, 1.0f),
        real("fxSlot1SpaceD10", "FX Slot 1 Space Reverb SPRINGS", 1.0f, 3.0f, 1.0f, 1.0f, 3.0f),
        real("fxSlot16SpaceD16", "FX Slot 16 Space Reverb DUAL DECAY", 0.25f, 4.0f, 0.001f, 1.0f, 1.37f),
        real("fxSlot2PitchD1", "FX Slot 2 Pitch / Harmony SHIFT B", -24.0f, 24.0f, 0.01f, 1.0f, -12.0f),
        real("fxSlot3PitchD12", "FX Slot 3 Pitch / Harmony WIDTH", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f),
        choice("fxSlot5ResonanceMode", "FX Slot 5 Tuned Resonance Mode", 3, 0, "Harmonic"),
        real("fxSlot9ResonanceP4", "FX Slot 9 Tuned Resonance ROOT", 24.0f, 96.0f, 1.0f, 1.0f, 48.0f),
        real("fxSlot3ResonanceP5", "FX Slot 3 Tuned Resonance VOICE 2", -24.0f, 24.0f, 0.01f, 1.0f, 7.0f),
        real("fxSlot3ResonanceP14", "FX Slot 3 Tuned Resonance VOICE 2", -60.0f, 6.0f, 0.001f, 1.0f, 0.0f),
        choice("fxSlot10ResonanceSync", "FX Slot 10 Tuned Resonance Clock", 2, 0, "Free"),
        choice("fxSlot10ResonanceDivision", "FX Slot 10 Tuned Resonance Division", 13, 6, "1/16"),
        choice("fxSlot1TapFieldMode", "FX Slot 1 Tap Field Mode", 2, 0, "Free Spacing"),
        real("fxSlot1TapFieldP7", "FX Slot 1 Tap Field TAPS", 1.0f, 64.0f, 1.0f, 1.0f, 32.0f),
        real("fxSlot11TapFieldP14", "FX Slot 11 Tap Field WIDTH", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f),
        choice("fxSlot16TapFieldDivision", "FX Slot 16 Tap Field Division", 13, 6, "1/16"),
        // FX details: reverb levels, echo, pitch motion, ensemble, sweep and comb.
        real("fxSlot1SpaceD17", "FX Slot 1 Space Reverb LOW LEVEL", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f),
        real("fxSlot1SpaceD20", "FX Slot 1 Space Reverb EARLY TONE", 500.0f, 20000.0f, 1.0f, 1.0f, 20000.0f),
        real("fxSlot4EchoD3", "FX Slot 4 Character Delay REPEAT TONE", 500.0f, 20000.0f, 1.0f, 1.0f, 18000.0f),
        real("fxSlot7PitchD17", "FX Slot 7 Pitch / Harmony MOTION RATE", 0.01f, 5.0f, 0.001f, 1.0f, 0.13f),
        real("fxSlot1EnsembleD4", "FX Slot 1 Chorus / Ensemble STEREO PHASE", 0.0f, 180.0f, 0.01f, 1.0f, 62.28f),
        real("fxSlot1EnsembleD12", "FX Slot 1 Chorus / Ensemble DRIVE", 0.0f, 18.0f, 0.01f, 1.0f, 0.0f),
        real("fxSlot13SweepD1", "FX Slot 13 Phaser Extended STAGE SPREAD", 0.0f, 3.0f, 0.001f, 1.0f, 0.65f),
        real("fxSlot16CombD6", "FX Slot 16 Flanger Extended TZ INVERT", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f),
    };
    expectRows(rows);
}

// The order of the texts matters as much as their wording, because a choice default is an index
// into the list. noiseFilterRoute has default index 2, which is "Both" in the list below; moving
// "Direct" ahead of it would change what the same index means. The choices member is dereferenced
// directly, so each ID used here has to belong to a choice parameter.
TEST(VoiceEngineAndFxDetails, ChoiceTextsInOrder)
{
    using Texts = std::vector<std::string>;
    // The 17 entries are Off, four LFOs, three envelopes, eight macros and Velocity. The envelopes
    // start at ENV 2; ENV 1 is not offered as a source.
    EXPECT_EQ(*find("fm4ModSource").choices,
              (Texts { "Off", "LFO 1", "LFO 2", "LFO 3", "LFO 4", "ENV 2", "ENV 3", "ENV 4", "Macro 1", "Macro 2", "Macro 3", "Macro 4",
                       "Macro 5", "Macro 6", "Macro 7", "Macro 8", "Velocity" }));
    EXPECT_EQ(*find("fm4Algorithm").choices, (Texts { "Serial D>C>B>A", "D+B+C > A", "D>C / B>A", "D>C+B > A", "D+C>B>A", "Four Carriers" }));
    // The per-oscillator list is compared with the shared one instead of being spelled out again,
    // so an algorithm added to only one of them fails here.
    EXPECT_EQ(*find("osc3Fm4Algorithm").choices, *find("fm4Algorithm").choices);
    // Index 0 is not an engine of its own but the "Saved engine" entry, so the real engines start
    // at index 1: Wavetable is 1 and Voltage is 6.
    EXPECT_EQ(*find("osc2EngineV2").choices,
              (Texts { "Saved engine", "Wavetable", "Vintage", "Hard Digital", "Electric", "FM Operators", "Voltage" }));
    EXPECT_EQ(*find("fxSlot3ResonanceMode").choices, (Texts { "Harmonic", "Hollow", "Dispersed" }));
    EXPECT_EQ(*find("fxSlot3TapFieldMode").choices, (Texts { "Free Spacing", "Rhythmic Grid" }));
    EXPECT_EQ(*find("fxSlot3TapFieldSync").choices, (Texts { "Free", "Host Sync" }));
    EXPECT_EQ(find("fxSlot3TapFieldDivision").choices->size(), 13u);
    EXPECT_EQ(*find("noiseFilterRoute").choices, (Texts { "Filter 1", "Filter 2", "Both", "Direct" }));
    EXPECT_EQ(*find("vectorMotionPlayback").choices, (Texts { "Loop", "Ping Pong", "One Shot" }));
}

TEST(VoiceEngineAndFxDetails, OperatorDefaultsAreScaledInSinglePrecision)
{
    // Operator records hold fractions and seconds; the host shows percent and ms.
    for (const char* prefix : { "fm4Op", "osc1Fm4Op", "osc4Fm4Op" })
    {
        // The loop covers the shared bank and the banks of the first and last oscillator, and it
        // expects the same defaults from all three. The digit after the prefix is the operator: p
        // + "2Level" becomes fm4Op2Level or osc1Fm4Op2Level.
        const std::string p = prefix;
        EXPECT_EQ(find(p + "2Level").defaultValue, 70.0f) << prefix;
        EXPECT_EQ(find(p + "1Attack").defaultValue, 5.0f) << prefix;
        EXPECT_EQ(find(p + "3Sustain").defaultValue, 10.0f) << prefix;
        EXPECT_EQ(find(p + "1Decay").defaultValue, 300.0f) << prefix;
        EXPECT_EQ(find(p + "4Level").defaultValue, 35.0f) << prefix;
        EXPECT_EQ(find(p + "3Ratio").defaultValue, 3.0f) << prefix;
        EXPECT_EQ(find(p + "3Release").range.skew, 0.35f) << prefix;
    }
    // The two kinds of bank label their operators differently. The shared bank uses letters, so
    // Op1 is Operator A, while the oscillator banks use numbers, because there the letter already
    // stands for the oscillator.
    EXPECT_EQ(find("osc1Fm4Op1Ratio").name, "OSC A FM Operator 1 Ratio");
    EXPECT_EQ(find("fm4Op1Ratio").name, "FM Operator A Ratio");
}

// An interval of 0 means that no step grid applies, so 37.123 has to come back from snapping
// unchanged.
TEST(VoiceEngineAndFxDetails, SceneDepthsAreContinuous)
{
    for (int d = 0; d <= 3; ++d)
    {
        // IDs count from 0 and names from 1: sceneLayerDepth0 is shown as "Stored Scene Depth 1".
        const auto& depth = find("sceneLayerDepth" + std::to_string(d));
        EXPECT_EQ(depth.name, "Stored Scene Depth " + std::to_string(d + 1));
        EXPECT_EQ(depth.range.interval, 0.0f);
        EXPECT_EQ(depth.snapToLegalValue(37.123f), 37.123f);
    }
    // The counterexample with an interval of 1: 37.4 snaps to 37, which shows that snapping does
    // take place where a grid is set.
    EXPECT_EQ(find("fixedVelocityLevel").snapToLegalValue(37.4f), 37.0f);
}

TEST(VoiceEngineAndFxDetails, SlotFieldsAreDeclaredForAllSixteenSlotsDirectly)
{
    // The slot clone pass ran before these groups: every slot's field is its own
    // declaration with the slot number in ID and name.
    for (int s = 1; s <= 16; ++s)
    {
        const std::string slot = std::to_string(s);
        EXPECT_EQ(find("fxSlot" + slot + "SpaceP10").name, "FX Slot " + slot + " Shimmer PITCH");
        EXPECT_EQ(find("fxSlot" + slot + "ResonanceP5").name, "FX Slot " + slot + " Tuned Resonance VOICE 2");
        // The shared name of these two fields is intended for every slot, so code that looks a
        // parameter up by its name cannot tell them apart.
        EXPECT_EQ(find("fxSlot" + slot + "ResonanceP14").name, find("fxSlot" + slot + "ResonanceP5").name);
        EXPECT_EQ(find("fxSlot" + slot + "SweepD1").name, "FX Slot " + slot + " Phaser Extended STAGE SPREAD");
    }
    // Each of these IDs is one past the last field of its run: P16, D20, P16, P14 and D6 are the
    // highest numbers. Extending a run means moving its line here as well as the group bounds,
    // because every later slot shifts too.
    EXPECT_FALSE(has("fxSlot1SpaceP17"));
    EXPECT_FALSE(has("fxSlot1PitchD21"));
    EXPECT_FALSE(has("fxSlot1ResonanceP17"));
    EXPECT_FALSE(has("fxSlot1TapFieldP15"));
    EXPECT_FALSE(has("fxSlot1CombD7"));
}

// Filter 2 is the source, and filters 3 and 4 have to match it in kind and range. The four
// suffixes cover a real value, two switches and a choice, so the rule for defaults is tested on
// more than one kind.
TEST(VoiceEngineAndFxDetails, FilterTwoSwitchesAndSpreadAreClonedForFiltersThreeAndFour)
{
    for (const char* suffix : { "CutoffSpread", "StereoEnabled", "SceneCutoffEnabled", "ModelV3" })
        for (const int f : { 3, 4 })
        {
            const std::string id = "filter" + std::to_string(f) + suffix;
            // A missing clone ends the test here with its ID in the message, before find is asked
            // for a parameter that is not declared.
            ASSERT_TRUE(has(id)) << id;
            const auto& source = find(std::string("filter2") + suffix);
            EXPECT_EQ(find(id).kind, source.kind) << id;
            EXPECT_EQ(find(id).range, source.range) << id;
            // The kinds take their defaults from different places: a floating clone starts at the
            // value of cloneDefault() of its source, while a switch or choice takes over the
            // source's defaultValue as it is.
            EXPECT_EQ(find(id).defaultValue, source.kind == ParameterKind::floating ? source.cloneDefault() : source.defaultValue) << id;
        }
    // The clone also changes the digit inside the name: "Filter 2 Stereo Enabled" becomes "Filter
    // 4 Stereo Enabled".
    EXPECT_EQ(find("filter4StereoEnabled").name, "Filter 4 Stereo Enabled");
    EXPECT_FALSE(has("filter3CutoffSpreadV2"));
    EXPECT_FALSE(has("filter3ShimmerGate"));
}

} // namespace
} // namespace tembra::parameters::test
