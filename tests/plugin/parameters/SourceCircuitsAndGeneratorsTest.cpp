// Groups from osc1EngineDetail0P1 to filter2SpectrumP5V54 (positions 8,000
// to 12,766): engine details, circuit models and source architectures, the
// V2 to V16 extension fields, overtone bands and source designs, voice and FX
// slot circuits, the expanded generator block and the synthesis core. Group
// ends, loop interleaving, representative rows and the engine tables the
// groups read.
#include "LayoutRowSupport.h"

#include "engine/effects/FxTankParameterIds.h"
#include "engine/filters/FilterCircuitTraits.h"
#include "engine/oscillators/ExcitationControls.h"
#include "plugin/parameters/ExpandedGeneratorParameters.h"

#include <set>
#include <string>

namespace tembra::parameters::test
{
namespace
{
// Positions are absolute, so one parameter added or removed shifts everything declared after it.
// An extra field inside the group from filter1KernelV6 to lfo8AmountV6 would leave its start at
// 9750 correct, push its end from 10404 to 10405, and move both ends of each later group. The
// first row whose end is wrong while its start still holds therefore points at the group that
// changed size.
TEST(SourceCircuitsAndGenerators, EveryGroupStartsAndEndsAtItsPosition)
{
    // Each row holds the first position and ID, then the last position and ID, both inclusive. The
    // first eleven rows tile 8000 to 12766 without gap or overlap, as each start is the previous
    // end plus one. The last five are nested and pin the size of single loops: 8000 to 8047 is 48
    // fields, or 12 for each of four oscillators, and 12753 to 12766 is 14, four oscillator cores
    // plus five spectrum fields for each of two filters. A group that changes size needs its end
    // and the bounds of all later rows moved.
    constexpr GroupBounds groups[] = {
        { 8000, "osc1EngineDetail0P1", 8313, "osc4Warp2Amount" },
        { 8314, "subSourceV2", 8975, "lfo4CustomCurve32V2" },
        { 8976, "audioGraphSplitEnabled", 9261, "fxSlot16UtilityWidthV2" },
        { 9262, "noiseToneModeV3", 9749, "fxSlot16AbsoluteOutputV4" },
        { 9750, "filter1KernelV6", 10404, "lfo8AmountV6" },
        { 10405, "osc1ReferenceUnisonV6", 10516, "osc4InstrumentStart" },
        { 10517, "fxSlot1ToneFilterMode", 10632, "osc4Architecture13P3" },
        { 10633, "osc1PartialSpectrumV18", 11136, "osc4PartialStructureP38V19" },
        { 11137, "filter1ContourV20", 11305, "osc4WaveCircuitP40V19" },
        { 11306, "audioGraphMainParallelV37", 12256, "fxSlot16MixLawV46" },
        { 12257, "env5AttackMs", 12766, "filter2SpectrumP5V54" },
        // Runs inside the groups.
        { 12257, "env5AttackMs", 12752, "lfo8LevelV47" },
        { 12753, "osc1SynthesisCoreV54", 12766, "filter2SpectrumP5V54" },
        { 8000, "osc1EngineDetail0P1", 8047, "osc4EngineDetail6P2" },
        { 8098, "osc1ArchitectureV4", 8140, "osc1Architecture12P3" },
        { 10601, "osc1OvertoneV17", 10632, "osc4Architecture13P3" },
    };
    expectGroupBounds(groups);
    // Position 12767 is the first one past the last group. Reading it pins the far edge, so a
    // field appended directly after filter2SpectrumP5V54 is caught even though the bounds of the
    // groups themselves would still hold.
    EXPECT_EQ(layout()[12767].id, "fxSlot1VectorSetMode");
}

// These checks use distances between IDs instead of fixed positions. They still hold when the
// whole block moves, and fail only when something inside it, or directly at its edges, is
// reordered, inserted or removed. That separates a plain shift, which breaks the absolute
// positions alone, from a change in the block's own structure.
TEST(SourceCircuitsAndGenerators, NeighboursOfTheExpandedGenerators)
{
    // The last mix law of the sixteenth slot must touch the first field of envelope 5, and the
    // next check does the same at the other end of the block. Together they leave no room for a
    // field between the expanded block and its neighbours.
    EXPECT_EQ(positionOf("fxSlot16MixLawV46") + 1, positionOf("env5AttackMs"));
    EXPECT_EQ(positionOf("lfo8LevelV47") + 1, positionOf("osc1SynthesisCoreV54"));
    // The distance counts both ends, hence the added one: 12752 - 12257 + 1 = 496. The two edge
    // checks above cannot see a field added in the middle of the block, but this count can.
    EXPECT_EQ(positionOf("lfo8LevelV47") - positionOf("env5AttackMs") + 1, 496u);
    // The four checks from here fix the order of the parts: envelopes, all of MSEG 3, all of MSEG
    // 4, the routes, then the signed levels. The two MSEGs are thus declared one after the other,
    // not field by field in turn.
    EXPECT_EQ(positionOf("env8TimeScale") + 1, positionOf("mseg3Mode"));
    EXPECT_EQ(positionOf("mseg3InstantTimesV27") + 1, positionOf("mseg4Mode"));
    EXPECT_EQ(positionOf("mseg4InstantTimesV27") + 1, positionOf("mod1SourceV47"));
    EXPECT_EQ(positionOf("mod64ViaV47") + 1, positionOf("ampEnvLevelV47"));
    // The routes stop at 64. The adjacency above shows only that nothing follows route 64
    // directly; this lookup also rules out a route 65 declared anywhere else in the layout.
    EXPECT_FALSE(has("mod65SourceV47"));
}

// The same set of IDs can be produced by looping over units outside and fields inside, or the
// other way round, and both give the same count. Only the neighbours at the loop seams tell the
// two apart, so each pair here sits where one index wraps or one loop hands over to the next.
// Swapping two nested loops would leave group sizes intact and still change the position of most
// fields.
TEST(SourceCircuitsAndGenerators, LoopsInterleaveInDeclarationOrder)
{
    // A pair names two fields that must be direct neighbours, in that order. osc1EngineDetail6P2
    // before osc2EngineDetail0P1 means one oscillator is finished before the next begins, while
    // fxSlot16MixLawV3 before fxSlot1DiffuserStagesV4 means one field runs through all slots
    // first. The step from osc1EngineDetail3P2 to osc1EngineDetail5P1 shows that number 4 is
    // skipped. Suffixes do not give the order: osc1WaveCircuitP22V19 follows
    // filter2ResonanceCurveV29, so wave circuit fields above P21 must stay in their later place
    // and not be joined to P1 to P21.
    constexpr std::pair<const char*, const char*> adjacent[] = {
        { "osc1EngineDetail3P2", "osc1EngineDetail5P1" },
        { "osc1EngineDetail6P2", "osc2EngineDetail0P1" },
        { "filter1Circuit11P2", "filter2ModelV4" },
        { "osc1Architecture12P3", "osc2ArchitectureV4" },
        { "fxSlot1EchoD10", "fxSlot2EchoD9" },
        { "ampEnvTimeScale", "env2TimeScale" },
        { "filter1OutputGainV2", "filter2ModelV5" },
        { "fxSlot1Band3GainV2", "fxSlot2OutputPositionV2" },
        { "fxSlot1MultibandCurveB1P8V3", "fxSlot1MultibandCurveB2P1V3" },
        { "fxSlot16MixLawV3", "fxSlot1DiffuserStagesV4" },
        { "fxSlot16DiffuserStagesV4", "fxSlot1AbsoluteOutputV4" },
        { "osc1Warp1TapV6", "osc1Warp2TypeV6" },
        { "lfo5Curve32V6", "lfo6EnabledV6" },
        { "fxSlot16ToneFilterP4", "filter1FeedbackDrive" },
        { "filter2FeedbackDrive", "filter1LoopToneHz" },
        { "osc1Partial64LevelV18", "osc2PartialSpectrumV18" },
        { "osc4Partial64LevelV18", "osc1WaveCircuitV19" },
        { "osc1PartialStructureP38V19", "osc2WaveCircuitV19" },
        { "filter2ResonanceCurveV29", "osc1WaveCircuitP22V19" },
        { "osc4WaveCircuitP22V19", "osc1WaveCircuitP23V19" },
        { "osc1WaveCircuitP29V19", "osc2WaveCircuitP23V19" },
        { "osc4WaveCircuitP32V19", "filter1LevelContourV31" },
        { "osc4WaveCircuitP39V19", "osc1WaveCircuitP40V19" },
        { "excitation1P19V23", "excitation2EnabledV23" },
        { "fxSlot1TankRightRateV42", "fxSlot2TankCircuitV42" },
        { "fxSlot16DriveCompensateV38", "fxSlot1ContourEQV39" },
        { "fxSlot1BandsP25V43", "fxSlot2BandsCircuitV43" },
    };
    expectAdjacent(adjacent);
}

// The samples take first, middle and last members of the numbered families, where an index error
// shows. LFO point times run (M - 1) * 100 / 31, so point 2 gives 3.2258065, point 17 gives
// 51.612904 and point 32 gives 100. Other samples sit on both sides of a change: mseg3Curve7 has a
// step of 0.01 and mseg3Curve8 one of 0.1, and mseg3DurationMs is skewed while mseg4DurationMs2 is
// linear with a wider range. A loop that treated such neighbours alike would fail here.
TEST(SourceCircuitsAndGenerators, RepresentativeRowsHaveTheirExactValues)
{
    // A real row lists ID, name, minimum, maximum, step, skew and default; a choice row lists ID,
    // name, number of options, default index and the text at that index. For mseg3PointCount, 31
    // options starting at "2" put "8" at index 6. Literals such as 15.000001f are the real float
    // results and must not be tidied to 15. Some ranges reach one step past the regular span to
    // hold their default, such as -1 for osc1FixedPitchNoteV11 and 101 for ampEnvLevelV47;
    // trimming them would leave the default out of range.
    const ExpectedRow rows[] = {
        // Engine details, circuit models, source architectures, cross warps.
        real("osc1EngineDetail0P1", "OSC 1 Wavetable PHASE BEND", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("osc1EngineDetail1P2", "OSC 1 Vintage PULSE BLEND", 0.0f, 100.0f, 0.01f, 1.0f, 15.000001f),
        real("osc2EngineDetail5P2", "OSC 2 Voltage CONTOUR", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("osc4EngineDetail6P1", "OSC 4 Poly Circuit OSC BALANCE", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f),
        choice("osc3EngineV3", "OSC 3 Circuit Engine", 2, 0, "Saved engine"),
        real("sceneTonePitchD", "Tone Scene D Pitch Offset", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f),
        real("fxSlot16SpaceD22", "FX Slot 16 Space HIGH CUT", 20.0f, 20000.0f, 1.0f, 1.0f, 20000.0f),
        choice("filter1ModelV4", "Filter 1 Circuit Model", 7, 0, "Saved model"),
        choice("filter2DcoHpf", "Filter 2 Palisade Input HPF", 4, 1, "Flat"),
        choice("filter1DuoRevision", "Filter 1 Compass Circuit", 3, 0, "Bright 12"),
        real("filter1Circuit7P1", "Filter 1 Palisade LOW BODY", 0.0f, 100.0f, 0.01f, 1.0f, 30.000002f),
        real("filter2Circuit8P2", "Filter 2 Contour SAG", 0.0f, 100.0f, 0.01f, 1.0f, 15.000001f),
        real("filter2Circuit11P2", "Filter 2 Prism POST DRIVE", 0.0f, 100.0f, 0.01f, 1.0f, 20.0f),
        choice("osc1ArchitectureV4", "OSC 1 Source Architecture", 7, 0, "Saved engine"),
        choice("osc1Architecture7Shape", "OSC 1 Reed Base Wave", 4, 0, "Saw"),
        choice("osc2Architecture7P2", "OSC 2 Reed SUB RANGE", 3, 0, "-1 OCT SQUARE"),
        real("osc1Architecture9Character", "OSC 1 Crosswind OSC BALANCE", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f),
        real("osc3Architecture10P1", "OSC 3 Foundry SECOND TUNE", -24.0f, 24.0f, 0.01f, 1.0f, -0.07f),
        real("osc3Architecture10P2", "OSC 3 Foundry THIRD TUNE", -24.0f, 24.0f, 0.01f, 1.0f, 0.09f),
        real("osc4Architecture12Drift", "OSC 4 Zaded Drift", 0.0f, 12.0f, 0.01f, 1.0f, 0.15f),
        real("fxSlot1EchoD9", "FX Slot 1 Feedback Bloom REGEN", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("fxSlot1EchoD10", "FX Slot 1 Feedback Bloom RISE", 100.0f, 6000.0f, 1.0f, 1.0f, 1500.0f),
        choice("osc2CrossWarp1Source", "OSC 2 First Cross Warp", 6, 0, "Off"),
        choice("osc2CrossWarp2Source", "OSC 2 Second Cross Warp", 5, 0, "Off"),
        real("osc4Warp2Amount", "OSC 4 Second Warp Amount", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        // Sub and envelope laws, graph switch, filter and FX output extensions, velocity, custom LFO points.
        choice("subSourceV2", "Sub Source", 2, 0, "Saved waveform"),
        choice("sourceLevelLaw", "Source Level Modulation Law", 2, 0, "Saved law"),
        choice("subOctaveV2", "Sub Extended Octave", 6, 0, "Saved octave"),
        real("ampEnvTimeScale", "Envelope 1 Time Scale", 1.0f, 12.0f, 0.001f, 1.0f, 1.0f),
        real("env4TimeScale", "Envelope 4 Time Scale", 1.0f, 12.0f, 0.001f, 1.0f, 1.0f),
        choice("audioGraphEnabled", "Independent Audio Routing", 2, 0, "Off"),
        choice("envelopeCurveLaw", "Envelope Curve Law", 2, 0, "Saved power curve"),
        choice("filter1ModelV5", "Filter 1 Additional Kernel", 2, 0, "Saved model"),
        real("filter2LowHighBalanceV2", "Filter 2 Low-high Balance", 0.0f, 100.0f, 0.001f, 1.0f, 50.0f),
        real("filter2OutputGainV2", "Filter 2 Output Gain", -24.0f, 24.0f, 0.001f, 1.0f, 0.0f),
        real("fxSlot1OutputPositionV2", "FX Slot 1 Output Position", 0.0f, 100.0f, 0.001f, 1.0f, 50.0f),
        real("fxSlot16Band3GainV2", "FX Slot 16 Band 3 Gain", -24.0f, 24.0f, 0.001f, 1.0f, 0.0f),
        choice("mod64SquaredFxOutputV2", "Route 64 Squared FX Output", 2, 0, "Off"),
        real("velocityFloorV2", "Modulation Velocity Floor", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f),
        real("velocityCurveV2", "Modulation Velocity Curve", -20.0f, 20.0f, 0.0001f, 1.0f, 0.0f),
        real("mod1SourceCurveV2", "Route 1 Input Curve", -20.0f, 20.0f, 0.0001f, 1.0f, 0.0f),
        real("lfo1CustomCountV2", "LFO 1 Custom Point Count", 0.0f, 32.0f, 1.0f, 1.0f, 0.0f),
        real("lfo1CustomX2V2", "LFO 1 Point 2 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 3.2258065f),
        real("lfo2CustomX17V2", "LFO 2 Point 17 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 51.612904f),
        real("lfo1CustomX32V2", "LFO 1 Point 32 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 100.0f),
        real("lfo3CustomY5V2", "LFO 3 Point 5 Level", 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f),
        real("lfo4CustomCurve32V2", "LFO 4 Segment 32 Curve", -20.0f, 20.0f, 0.0001f, 1.0f, 0.0f),
        // Audio graph nodes and split, independent unison, FX processor variants.
        choice("audioGraphSplitEnabled", "Main Frequency Split", 2, 0, "Off"),
        real("audioGraphSplitFrequency", "Main Split Frequency", 20.0f, 20000.0f, 0.01f, 1.0f, 1000.0f),
        real("osc2UnisonV2", "OSC 2 Independent Unison", 1.0f, 8.0f, 1.0f, 1.0f, 1.0f),
        real("osc4DetuneV2", "OSC 4 Independent Detune", 0.0f, 200.0f, 0.001f, 1.0f, 0.0f),
        choice("audioGraphNode0Destination", "Audio Node 0 Destination", 5, 0, "Main"),
        real("audioGraphNode0Balance", "Audio Node 0 Filter Balance", -100.0f, 100.0f, 0.01f, 1.0f, -100.0f),
        real("audioGraphNode6Send2", "Audio Node 6 Bus 2 Send", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        choice("fxSlot1GraphBus", "FX Slot 1 Bus", 3, 0, "Main"),
        choice("fxSlot1GraphStage", "FX Slot 1 Split Stage", 4, 0, "Before"),
        choice("fxSlot1ProcessorV2", "FX Slot 1 Processor Override", 9, 0, "Saved type"),
        choice("fxSlot1ShaperFilterV2", "FX Slot 1 Shaper Filter", 3, 0, "Off"),
        choice("fxSlot1EQType2V2", "FX Slot 1 EQ Band 2 Response", 3, 0, "Shelf"),
        real("fxSlot1FilterModelV2", "FX Slot 1 Filter Model", 0.0f, 11.0f, 1.0f, 1.0f, 0.0f),
        real("fxSlot1FilterModeV2", "FX Slot 1 Filter Response", 0.0f, 8.0f, 1.0f, 1.0f, 0.0f),
        choice("fxSlot1FilterSlopeV2", "FX Slot 1 Filter 24dB", 2, 0, "Off"),
        real("fxSlot1FilterFrequencyV2", "FX Slot 1 Filter Frequency", 10.0f, 22000.0f, 0.01f, 1.0f, 1000.0f),
        real("fxSlot1FilterResonanceV2", "FX Slot 1 Filter Resonance", 0.0f, 100.0f, 0.01f, 1.0f, 10.0f),
        real("fxSlot16UtilityGainV2", "FX Slot 16 Utility Gain", -60.0f, 24.0f, 0.01f, 1.0f, 0.0f),
        real("fxSlot16UtilityWidthV2", "FX Slot 16 Utility Width", 0.0f, 200.0f, 0.01f, 1.0f, 100.0f),
        // Noise colour, source trims, reference multiband and mix law.
        choice("noiseToneModeV3", "Noise Colour Filter", 3, 0, "Off"),
        real("noiseToneFrequencyV3", "Noise Colour Frequency", 10.0f, 22000.0f, 0.01f, 1.0f, 1000.0f),
        real("noiseToneQV3", "Noise Colour Q", 0.1f, 10.0f, 0.0001f, 1.0f, 0.7071f),
        real("noiseOutputGainV3", "Noise Source Trim", -36.0f, 12.0f, 0.001f, 1.0f, 0.0f),
        real("subOutputGainV3", "Sub Source Trim", -24.0f, 12.0f, 0.001f, 1.0f, 0.0f),
        real("filter2InputGainV3", "Filter 2 Input Trim", -24.0f, 24.0f, 0.001f, 1.0f, 0.0f),
        choice("fxSlot1ReferenceMultibandV3", "FX Slot 1 Transfer Multiband", 2, 0, "Off"),
        real("fxSlot1FilterOutputGainV3", "FX Slot 1 Filter Makeup", -36.0f, 36.0f, 0.001f, 1.0f, 0.0f),
        real("fxSlot1MultibandCurveB3P8V3", "FX Slot 1 Band 3 Curve 8", -60.0f, 48.0f, 0.001f, 1.0f, 0.0f),
        choice("subPolarityV3", "Sub Polarity", 2, 0, "Normal"),
        choice("fxSlot8MixLawV3", "FX Slot 8 Mix Law", 2, 0, "Linear"),
        real("fxSlot1DiffuserStagesV4", "FX Slot 1 Diffuser Stages", 0.0f, 128.0f, 1.0f, 1.0f, 0.0f),
        real("fxSlot16AbsoluteOutputV4", "FX Slot 16 Absolute Output", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        // Extended kernels and warps, LFOs 5 to 8, second-generation routes.
        choice("filter1KernelV6", "Filter 1 Extended Kernel", 5, 0, "Saved model"),
        real("filter2AllpassStagesV6", "Filter 2 Allpass Stages", 1.0f, 128.0f, 1.0f, 1.0f, 32.0f),
        choice("fxSlot3FilterKernelV6", "FX Slot 3 Extended Kernel", 5, 0, "Saved model"),
        choice("osc1Warp1TypeV6", "OSC 1 Warp 1 Extended Type", 23, 0, "Saved warp"),
        real("osc4Warp2TapV6", "OSC 4 Warp 2 Extended Tap", 0.0f, 8.0f, 1.0f, 1.0f, 0.0f),
        real("audioGraphReturn0LevelV6", "Graph Return 0 Linear Level", 0.0f, 8.0f, 0.00001f, 1.0f, 1.0f),
        real("lfo5EnabledV6", "LFO 5 Enabled", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        real("lfo5RetriggerV6", "LFO 5 Retrigger", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f),
        real("lfo6RateV6", "LFO 6 Rate", 0.001f, 100.0f, 0.00001f, 1.0f, 1.0f),
        real("lfo6PhaseV6", "LFO 6 Phase", 0.0f, 360.0f, 0.001f, 1.0f, 0.0f),
        real("lfo7CountV6", "LFO 7 Point Count", 0.0f, 32.0f, 1.0f, 1.0f, 0.0f),
        real("lfo7X2V6", "LFO 7 Point 2 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 3.2258065f),
        real("lfo7X17V6", "LFO 7 Point 17 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 51.612904f),
        real("lfo8Curve32V6", "LFO 8 Point 32 Curve", -20.0f, 20.0f, 0.0001f, 1.0f, 0.0f),
        real("mod1SourceV6", "Route 1 Extra LFO Source", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f),
        real("mod64ViaV6", "Route 64 Extra LFO Via", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f),
        real("lfo1RateBaseV6", "LFO 1 Reference Rate Position", -1.0f, 1.0f, 0.000001f, 1.0f, -1.0f),
        real("mod1RateTargetV6", "Route 1 Reference LFO Rate", 0.0f, 8.0f, 1.0f, 1.0f, 0.0f),
        choice("lfo5WaveV6", "LFO 5 Wave", 6, 0, "Sine"),
        real("lfo8AmountV6", "LFO 8 Amount", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f),
        // Reference unison and shapers, extra LFO settings, late feature switches.
        real("osc1ReferenceUnisonV6", "OSC 1 Extended Unison", 0.0f, 16.0f, 1.0f, 1.0f, 0.0f),
        real("fxSlot1ShaperTypeV6", "FX 1 Measured Shaper", 0.0f, 16.0f, 1.0f, 1.0f, 0.0f),
        real("fxSlot16MultibandGateV6", "FX 16 Multiband Silent Start", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        real("osc3ReferenceTransposeV6", "OSC 3 Extended Transpose", -96.0f, 96.0f, 1.0f, 1.0f, 0.0f),
        choice("lfo5ScopeV7", "LFO 5 Scope", 2, 1, "Poly"),
        choice("lfo5TempoSyncV7", "LFO 5 Rate Mode", 2, 0, "Free"),
        choice("lfo6SyncDivisionV7", "LFO 6 Division", 33, 12, "1/4"),
        choice("lfo7PolarityV7", "LFO 7 Polarity", 2, 0, "Bipolar"),
        real("lfo7DelayMsV7", "LFO 7 Delay", 0.0f, 10000.0f, 0.1f, 1.0f, 0.0f),
        real("lfo8SlewMsV7", "LFO 8 Slew", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("lfo8TransportRetriggerV7", "LFO 8 Transport Retrigger", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        real("filter2BandNotchV8", "Filter 2 Band/Notch", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        real("referencePdUnipolarV9", "Unipolar Phase Distortion", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        real("fxSlot1ReferenceModeV10", "FX Slot 1 Reference Mode", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f),
        real("osc1FixedPitchNoteV11", "OSC 1 Fixed Pitch Note", -1.0f, 127.0f, 1.0f, 1.0f, -1.0f),
        real("noiseSamplePlaybackV11", "Noise Sample from OSC D", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        real("audioGraphSendOnlyMaskV12", "Graph Send Only Mask", 0.0f, 127.0f, 1.0f, 1.0f, 0.0f),
        real("oscillatorOctaveStackMaskV13", "Oscillator Octave Stack Mask", 0.0f, 15.0f, 1.0f, 1.0f, 0.0f),
        real("arpHoldSingleV14", "ARP Hold Single Note", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        choice("osc1GrainPhaseLockV15", "OSC 1 Grain Phase Lock", 3, 0, "Use Sample"),
        real("oscillatorOwnUnisonMaskV16", "Oscillator Own Unison Mask", -1.0f, 15.0f, 1.0f, 1.0f, -1.0f),
        real("osc4InstrumentStart", "OSC 4 Instrument Start", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        // FX tone filters, feedback loop, overtone architecture.
        choice("fxSlot1ToneFilterMode", "FX Slot 1 Tone Filter Mode", 7, 0, "LP 12"),
        real("fxSlot1ToneFilterP1", "FX Slot 1 Tone Filter CUTOFF", 20.0f, 22000.0f, 0.01f, 0.23003905f, 3200.0f),
        real("fxSlot9ToneFilterP2", "FX Slot 9 Tone Filter RESONANCE", 0.0f, 100.0f, 0.01f, 1.0f, 12.0f),
        real("fxSlot16ToneFilterP4", "FX Slot 16 Tone Filter KEY TRACK", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f),
        choice("filter1FeedbackDrive", "Filter 1 Feedback Drive", 2, 0, "Saved circuit"),
        real("filter2LoopToneHz", "Filter 2 Loop Tone", 0.0f, 20000.0f, 1.0f, 0.32f, 0.0f),
        choice("osc1OvertoneV17", "OSC 1 Overtone Engine", 2, 0, "Saved engine"),
        choice("osc2Architecture13Shape", "OSC 2 Overtone Partial Mask", 4, 0, "All"),
        real("osc1Architecture13Wave", "OSC 1 Overtone Comb", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("osc1Architecture13Character", "OSC 1 Overtone Tilt", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f),
        real("osc4Architecture13Drift", "OSC 4 Overtone Drift", 0.0f, 12.0f, 0.01f, 1.0f, 0.0f),
        real("osc1Architecture13P1", "OSC 1 Overtone SPACING", 0.25f, 8.0f, 0.001f, 1.0f, 1.0f),
        real("osc3Architecture13P2", "OSC 3 Overtone PARTIALS", 1.0f, 256.0f, 1.0f, 1.0f, 32.0f),
        real("osc4Architecture13P3", "OSC 4 Overtone RING TIME", 0.0f, 8000.0f, 0.1f, 1.0f, 0.0f),
        // Overtone spectrum, wave circuits and partial structures.
        choice("osc1PartialSpectrumV18", "OSC 1 Overtone Spectrum", 2, 0, "Formula"),
        real("osc1Partial1LevelV18", "OSC 1 Overtone Band 1", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f),
        real("osc2Partial64LevelV18", "OSC 2 Overtone Band 64", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f),
        choice("osc1WaveCircuitV19", "OSC 1 Wave Circuit", 2, 0, "Saved source"),
        choice("osc1PartialStructureV19", "OSC 1 Partial Structure", 2, 0, "Saved spectrum"),
        real("osc1WaveCircuitP1V19", "OSC 1 Wave Circuit PHASE SKEW", 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f),
        real("osc1WaveCircuitP6V19", "OSC 1 Wave Circuit MOD HZ", 0.1f, 20000.0f, 0.01f, 1.0f, 440.0f),
        real("osc2WaveCircuitP14V19", "OSC 2 Wave Circuit TABLE MORPH", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f),
        real("osc1WaveCircuitP17V19", "OSC 1 Wave Circuit MIXER LEVEL", 0.0f, 1.0f, 0.0001f, 1.0f, 0.66995054f),
        real("osc2WaveCircuitP19V19", "OSC 2 Wave Circuit PULSE WIDTH", 0.01f, 0.99f, 0.0001f, 1.0f, 0.5f),
        real("osc4WaveCircuitP21V19", "OSC 4 Wave Circuit WIDTH SHAPE", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        real("osc3PartialStructureP1V19", "OSC 3 Partial Structure PARTIALS", 1.0f, 512.0f, 0.01f, 1.0f, 32.0f),
        real("osc1PartialStructureP2V19", "OSC 1 Partial Structure LIMIT", 1.0f, 512.0f, 1.0f, 1.0f, 128.0f),
        real("osc2PartialStructureP8V19", "OSC 2 Partial Structure SHAPE B", 0.0f, 11.0f, 1.0f, 1.0f, 1.0f),
        real("osc4PartialStructureP14V19", "OSC 4 Partial Structure WINDOW SIZE", 1.0f, 1024.0f, 0.01f, 1.0f, 1.0f),
        real("osc1PartialStructureP34V19", "OSC 1 Partial Structure MIXER LEVEL", 0.0f, 1.0f, 0.0001f, 1.0f, 0.66995054f),
        real("osc4PartialStructureP38V19", "OSC 4 Partial Structure MOD WAVE", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f),
        // Contours, comb and phase routing, excitation, snapshot and late circuit controls.
        real("filter1ContourV20", "Filter 1 Contour", -1.0f, 1.0f, 0.0001f, 1.0f, 0.0f),
        real("env1AttackContourV21", "ENV 1 Attack Contour", -1.0f, 1.0f, 0.0001f, 1.0f, 0.0f),
        real("env4ReleaseContourV21", "ENV 4 Release Contour", -1.0f, 1.0f, 0.0001f, 1.0f, 0.0f),
        choice("filter1CombFeedforwardV22", "Filter 1 Comb Routing", 2, 0, "Saved loop"),
        real("filter2PhaseFeedbackV22", "Filter 2 Phase Feedback", -98.0f, 98.0f, 0.001f, 1.0f, 0.0f),
        choice("excitation1EnabledV23", "Exciter 1 Source", 2, 0, "Off"),
        real("excitation1P1V23", "Exciter 1 MODE", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f),
        real("excitation1P2V23", "Exciter 1 LEVEL", 0.0f, 1.0f, 0.0001f, 1.0f, 0.66995054f),
        real("excitation1P3V23", "Exciter 1 TRIM", -36.0f, 12.0f, 0.01f, 1.0f, -12.0f),
        real("excitation2P9V23", "Exciter 2 MOD RATIO", 0.01f, 16.0f, 0.0001f, 1.0f, 0.05f),
        real("excitation2P14V23", "Exciter 2 TONE", 20.0f, 20000.0f, 0.01f, 1.0f, 20000.0f),
        real("excitation2P15V23", "Exciter 2 TONE Q", 0.1f, 10.0f, 0.0001f, 1.0f, 0.7071f),
        real("excitation2P19V23", "Exciter 2 LEVEL RANGE", 0.0f, 24.0f, 0.01f, 1.0f, 12.0f),
        choice("env2TriggerSourceV24", "ENV 2 Trigger Source", 7, 0, "Note"),
        real("audioGraphSeriesToParallelV24", "Filter Series To Parallel", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f),
        choice("voiceSnapshotStartV25", "Note Start", 2, 0, "Smooth history"),
        choice("fxSlot16MathFoldV25", "FX Slot 16 Fold Circuit", 3, 0, "Saved drive"),
        choice("filter1PhaseNetworkV26", "Filter 1 Phase Circuit", 2, 0, "Saved phase"),
        choice("mseg1CurveLawV27", "MSEG 1 Curve Law", 2, 0, "Saved power"),
        choice("mseg2InstantTimesV27", "MSEG 2 Point Timing", 2, 0, "Separated"),
        choice("filter2ResonanceCurveV29", "Filter 2 Resonance Curve", 2, 0, "Saved curve"),
        real("osc1WaveCircuitP22V19", "OSC 1 Wave Circuit FM RANGE", 0.1f, 5.0f, 0.001f, 1.0f, 1.0f),
        real("osc2WaveCircuitP23V19", "OSC 2 Wave Circuit MOD PHASE", 0.0f, 360.0f, 0.01f, 1.0f, 0.0f),
        real("filter1LevelContourV31", "Filter 1 Level Contour", -100.0f, 100.0f, 0.001f, 1.0f, 0.0f),
        choice("filter2LoopCoupledV34", "Filter 2 Feedback Circuit", 2, 0, "Saved feedback"),
        real("osc4WaveCircuitP35V19", "OSC 4 Wave Circuit STACK LAW", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        real("filter1LoopDriveV36", "Filter 1 Loop Drive", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f),
        real("osc4WaveCircuitP38V19", "OSC 4 Wave Circuit STACK DETUNE", -1.0f, 1.0f, 0.0001f, 1.0f, -1.0f),
        real("osc1WaveCircuitP39V19", "OSC 1 Wave Circuit MOD INPUT", 0.0f, 5.0f, 1.0f, 1.0f, 0.0f),
        real("osc4WaveCircuitP40V19", "OSC 4 Wave Circuit STACK INTERVAL", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f),
        // Graph branches, drive, contour EQ, tank, bands, peak and mixer circuits.
        choice("audioGraphMainParallelV37", "Graph Main Branches", 2, 0, "Serial"),
        choice("audioGraphAux1AfterV37", "Auxiliary 1 Placement", 2, 0, "Before Main"),
        choice("audioGraphAux2PassV37", "Auxiliary 2 Empty Return", 2, 0, "Mute"),
        real("audioGraphPostSendV37", "Post Main Auxiliary Send", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f),
        choice("fxSlot1DriveCircuitV38", "FX Slot 1 Drive Circuit", 8, 0, "Saved drive"),
        choice("fxSlot1DriveCompensateV38", "FX Slot 1 Drive Compensation", 2, 0, "Off"),
        choice("fxSlot1ContourEQV39", "FX Slot 1 Equalizer Circuit", 2, 0, "Saved four bands"),
        real("fxSlot1ContourEQFrequencyV39", "FX Slot 1 Fifth Band Frequency", 20.0f, 20000.0f, 0.01f, 1.0f, 8000.0f),
        real("fxSlot1ContourEQQV39", "FX Slot 1 Fifth Band Q", 0.1f, 15.0f, 0.001f, 1.0f, 0.70710677f),
        real("fxSlot1ContourEQScaleV39", "FX Slot 1 Equalizer Scale", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f),
        real("fxSlot1DriveAmountV41", "FX Slot 1 Characteristic Drive", 0.0f, 48.0f, 0.001f, 1.0f, 0.0f),
        choice("fxSlot1TankCircuitV42", "FX Slot 1 Reverb Circuit", 2, 0, "Saved reverb"),
        real("fxSlot1TankPredelayV42", "FX Slot 1 Tank PREDELAY", 0.0f, 200.0f, 0.001f, 1.0f, 20.0f),
        real("fxSlot1TankDecayV42", "FX Slot 1 Tank DECAY", 0.0f, 92.5f, 0.001f, 1.0f, 46.0f),
        real("fxSlot1TankDampingV42", "FX Slot 1 Tank DAMPING", 0.0f, 99.95f, 0.001f, 1.0f, 60.0f),
        real("fxSlot1TankSizeV42", "FX Slot 1 Tank SIZE", 0.1f, 1.9f, 0.001f, 1.0f, 1.0f),
        real("fxSlot16TankRightRateV42", "FX Slot 16 Tank RIGHT RATE", 0.5f, 2.0f, 0.001f, 1.0f, 1.0f),
        choice("fxSlot1BandsCircuitV43", "FX Slot 1 Dynamics Circuit", 2, 0, "Saved dynamics"),
        real("fxSlot1BandsP3V43", "FX Slot 1 Bands LOW UP RATIO", 0.25f, 101.0f, 0.001f, 1.0f, 1.0f),
        real("fxSlot2BandsP23V43", "FX Slot 2 Bands LOW BAND", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f),
        real("fxSlot1BandsP25V43", "FX Slot 1 Bands KNEE", 0.0f, 40.0f, 0.001f, 1.0f, 20.0f),
        choice("fxSlot1PeakCircuitV44", "FX Slot 1 Compressor Circuit", 2, 0, "Saved compressor"),
        real("fxSlot1PeakP2V44", "FX Slot 1 Peak RATIO", 1.0f, 100.0f, 0.001f, 1.0f, 4.0f),
        real("fxSlot1PeakP7V44", "FX Slot 1 Peak AUTO GAIN", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f),
        choice("fxSlot1MixerCircuitV45", "FX Slot 1 Stereo Circuit", 2, 0, "Saved stereo"),
        real("fxSlot1MixerLevelV45", "FX Slot 1 Contour Level", 0.0f, 100.0f, 0.0001f, 1.0f, 66.995056f),
        choice("fxSlot16MixLawV46", "FX Slot 16 Mix Law", 4, 0, "Saved mix"),
        // Envelopes 5 to 8, MSEGs 3 and 4, extended routes and spectrum filter controls.
        real("env5AttackMs", "ENV 5 Attack", 0.0f, 5000.0f, 0.01f, 1.0f, 10.0f),
        choice("env5Retrigger", "ENV 5 Retrigger", 2, 0, "From Zero"),
        choice("env5Loop", "ENV 5 Loop", 2, 0, "Off"),
        real("env6Amount", "ENV 6 Base Level", -100.0f, 100.0f, 0.01f, 1.0f, 100.0f),
        real("env7TimeScale", "ENV 7 Time Scale", 1.0f, 12.0f, 0.001f, 1.0f, 1.0f),
        choice("env8ADMode", "ENV 8 Mode", 2, 0, "AHDSR"),
        choice("mseg3Mode", "MSEG 3 Mode", 2, 0, "One Shot"),
        real("mseg3DurationMs", "MSEG 3 DurationMs", 50.0f, 20000.0f, 0.1f, 0.29807654f, 2000.0f),
        choice("mseg3SyncRate", "MSEG 3 SyncRate", 9, 2, "1 Bar"),
        choice("mseg3Retrigger", "MSEG 3 Retrigger", 2, 1, "Retrig"),
        real("mseg3Point2", "MSEG 3 Point2", -100.0f, 100.0f, 0.01f, 1.0f, 100.0f),
        real("mseg3Point9", "MSEG 3 Point9", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("mseg3Curve7", "MSEG 3 Curve7", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f),
        real("mseg3Curve8", "MSEG 3 Curve8", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f),
        choice("mseg3Scope", "MSEG 3 Scope", 2, 1, "Poly"),
        choice("mseg3PointCount", "MSEG 3 PointCount", 31, 6, "8"),
        choice("mseg3Grid", "MSEG 3 Grid", 5, 0, "Off"),
        choice("mseg3LoopStart", "MSEG 3 LoopStart", 32, 0, "1"),
        choice("mseg3LoopEnd", "MSEG 3 LoopEnd", 32, 7, "8"),
        choice("mseg3SustainPoint", "MSEG 3 SustainPoint", 32, 4, "5"),
        real("mseg4Time2", "MSEG 4 Time2", 0.0f, 100.0f, 0.001f, 1.0f, 3.226f),
        real("mseg4Time5", "MSEG 4 Time5", 0.0f, 100.0f, 0.001f, 1.0f, 12.903001f),
        real("mseg4Time32", "MSEG 4 Time32", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f),
        real("mseg4DurationMs2", "MSEG 4 DurationMs2", 10.0f, 60000.0f, 0.1f, 1.0f, 2000.0f),
        choice("mseg4SegmentType31", "MSEG 4 SegmentType31", 3, 0, "Smooth"),
        choice("mseg4InstantTimesV27", "MSEG 4 InstantTimesV27", 2, 0, "Separated"),
        real("mod1SourceV47", "Route 1 Expanded Source", 0.0f, 6.0f, 1.0f, 1.0f, 0.0f),
        real("mod64ViaV47", "Route 64 Expanded Via", 0.0f, 6.0f, 1.0f, 1.0f, 0.0f),
        real("ampEnvLevelV47", "ENV 1 Signed Base Level", -100.0f, 101.0f, 0.01f, 1.0f, 101.0f),
        real("lfo8LevelV47", "LFO 8 Signed Source Level", -100.0f, 101.0f, 0.01f, 1.0f, 101.0f),
        choice("osc1SynthesisCoreV54", "OSC 1 Synthesis Core", 3, 0, "Saved core"),
        choice("filter2SpectrumP1V54", "Filter 2 Spectrum Circuit", 2, 0, "Saved vowel"),
        real("filter1SpectrumP2V54", "Filter 1 Spectrum Morph", 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f),
        real("filter1SpectrumP3V54", "Filter 1 Spectrum Shift", 0.1f, 10.0f, 0.0001f, 1.0f, 1.0f),
        real("filter2SpectrumP4V54", "Filter 2 Spectrum Focus", 0.1f, 10.0f, 0.0001f, 1.0f, 1.0f),
        real("filter2SpectrumP5V54", "Filter 2 Spectrum Dry", -120.0f, 0.0f, 0.0001f, 1.0f, -120.0f),
    };
    // Names are matched as full texts, including irregular ones: MSEG 3 and 4 names repeat the ID
    // suffix unspaced, as in "MSEG 3 DurationMs", and the V6 shaper says "FX 1" where most slot
    // fields say "FX Slot 1". Making the spelling uniform in the layout would need the matching
    // rows here to change too.
    expectRows(rows);
}

// A choice parameter's value is the index of its text, so order matters as much as wording.
// Default index 1 of filter2DcoHpf means "Flat" only while "Flat" stays second. A text inserted in
// the middle would give every later index another meaning without changing any ID, and the default
// index could still look right.
TEST(SourceCircuitsAndGenerators, ChoiceTextsInOrder)
{
    using Texts = std::vector<std::string>;
    // The option list is reached through a pointer that is dereferenced without a check, so each
    // ID used in this test must belong to a choice parameter. The seven texts here must also agree
    // with the count of 7 in this field's representative row.
    EXPECT_EQ(*find("filter1ModelV4").choices, (Texts { "Saved model", "Palisade", "Contour", "Cinder", "Compass", "Prism", "OTA Classic" }));
    EXPECT_EQ(*find("osc4ArchitectureV4").choices, (Texts { "Saved engine", "Reed", "Ember", "Crosswind", "Foundry", "Prism", "Zaded" }));
    EXPECT_EQ(*find("osc1Architecture7P2").choices, (Texts { "-1 OCT SQUARE", "-2 OCT SQUARE", "-2 OCT PULSE" }));
    EXPECT_EQ(*find("fxSlot2ToneFilterMode").choices, (Texts { "LP 12", "LP 24", "HP 12", "BP 12", "Notch", "Comb", "LP Key" }));
    // Long lists are probed at selected places instead of being spelled out. With 23 options the
    // last text has index 22, and the next check fixes index 12 in the middle, so a text inserted
    // or dropped before that point is noticed even if the last one stays in place.
    EXPECT_EQ(find("osc1Warp2TypeV6").choices->back(), "Diode 2");
    EXPECT_EQ(find("osc1Warp2TypeV6").choices->at(12), "Cycle sync");
    // Front and back give the ends of the 33 divisions. The representative row for
    // lfo6SyncDivisionV7 supplies a point between them, with "1/4" at index 12.
    EXPECT_EQ(find("lfo5SyncDivisionV7").choices->front(), "1/64");
    EXPECT_EQ(find("lfo5SyncDivisionV7").choices->back(), "16/1 T");
    // The second cross warp offers "Off" and the four oscillators, five options in all, while the
    // first cross warp has six. The two selectors therefore cannot share one text list, and an
    // index valid for the first may be past the end for the second.
    EXPECT_EQ(*find("osc1CrossWarp2Source").choices, (Texts { "Off", "PD from A", "PD from B", "PD from C", "PD from D" }));
    // The straight divisions run from longest to shortest, with the two triplets appended after
    // them and not sorted in by length. The default index 2 relies on this order to mean "1 Bar".
    EXPECT_EQ(*find("mseg4SyncRate").choices, (Texts { "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T" }));
    // The point count starts at "2", so its number is the index plus two and 31 options reach 32.
    // The loop and sustain selectors start at "1", so theirs is the index plus one and they need
    // 32 options. The number 8 is thus index 6 here but index 7 in mseg3LoopEnd, and an index must
    // not be copied from one kind to the other.
    EXPECT_EQ(find("mseg3PointCount").choices->front(), "2");
    EXPECT_EQ(find("mseg3LoopEnd").choices->back(), "32");
    EXPECT_EQ(*find("env6Retrigger").choices, (Texts { "From Zero", "From Current" }));
    EXPECT_EQ(*find("env6ADMode").choices, (Texts { "AHDSR", "AD" }));
    // This selector has four laws, while the V3 mix law of the same slot has two and starts with
    // "Linear". They are separate parameters, and their indices do not correspond.
    EXPECT_EQ(*find("fxSlot1MixLawV46").choices, (Texts { "Saved mix", "Equal power", "Contour power", "Send blend" }));
}

// The comparisons are exact, because a default that differs in the last float bit is a different
// default. In float, 0.15f * 100 rounds to 15.000001 and 0.3f * 100 to 30.000002, whereas the same
// products in double, narrowed afterwards, give 15 and 30. Moving the scaling to double, or
// writing the percentages as plain literals, would break these checks.
TEST(SourceCircuitsAndGenerators, DefaultsKeepSinglePrecisionProducts)
{
    // Fractions of the engine and circuit tables scaled by 100 in float.
    EXPECT_EQ(find("osc3EngineDetail1P2").defaultValue, 15.000001f);
    EXPECT_EQ(find("filter2Circuit7P1").defaultValue, 30.000002f);
    EXPECT_EQ(find("filter1Circuit8P2").defaultValue, 15.000001f);
    // Not every product picks up an error: 0.12f lies just below 0.12, and its product with 100
    // rounds to exactly 12. This case keeps anyone from treating the odd last digit as a fixed
    // offset.
    EXPECT_EQ(find("osc2EngineDetail6P2").defaultValue, 12.0f);
    // (M - 1) * 100 / 31 in float for the custom point times.
    EXPECT_EQ(find("lfo1CustomX1V2").defaultValue, 0.0f);
    // Point 17 gives 16 * 100 / 31, which no float holds exactly, so the nearest one, 51.612904,
    // is expected. The full value is kept here and is not rounded to the field's step of 0.0001.
    EXPECT_EQ(find("lfo3CustomX17V2").defaultValue, 51.612904f);
    // At the last point the fraction cancels: 31 * 100 / 31 is exactly 100, so the final point
    // lands on the upper end of the range with no rounding left over.
    EXPECT_EQ(find("lfo8X32V6").defaultValue, 100.0f);
    // The MSEG 3 and 4 times are the rounded thousandths.
    EXPECT_EQ(find("mseg3Time2").defaultValue, 3.226f);
    // Point 5 gives 4 * 100 / 31 = 12.90323, which rounds to 12903 thousandths. Multiplying 12903
    // by the float step 0.001f yields 12.903001, not the float nearest to 12.903. Unlike the LFO
    // times, these defaults are already on the grid of their step.
    EXPECT_EQ(find("mseg4Time5").defaultValue, 12.903001f);
    // The same path for point 21: 20 * 100 / 31 = 64.516129, rounded to 64516 steps, and 64516 *
    // 0.001f gives 64.51601. The literal 64.516f is the next float below and would not compare
    // equal.
    EXPECT_EQ(find("mseg3Time21").defaultValue, 64.51601f);
}

// A skew below 1 gives the lower part of a range more of the control's travel. It can be derived
// from the value wanted at the middle, as log(0.5) / log((centre - minimum) / (maximum -
// minimum)), or given directly. Both kinds are compared exactly, since a slightly different skew
// would map every stored normalised position to another value.
TEST(SourceCircuitsAndGenerators, CentredAndGivenSkews)
{
    // For a centre of 1100 in 20 to 22000 the formula takes 1080 / 21980 = 0.04914 and gives
    // log(0.5) / log(0.04914) = 0.23004. The centre is not the default, which is 3200 for this
    // field.
    const auto& cutoff = find("fxSlot7ToneFilterP1");
    EXPECT_EQ(cutoff.range.skew, 0.23003905f);
    // Going back, 0.5 to the power 1 / 0.23003905 is about 0.04914, and 20 + 0.04914 * 21980 is
    // 1100. The power function is not exact in float, so this check needs a tolerance where the
    // skew above does not.
    EXPECT_NEAR(rangeConvertFrom0to1(cutoff.range, 0.5f), 1100.0f, 0.01f);
    EXPECT_EQ(find("fxSlot7ToneFilterP2").range.skew, 1.0f);
    // With this skew the middle of the 0 to 20000 range falls near 2290 Hz, which is not a round
    // centre. The number itself is therefore what has to be kept.
    EXPECT_EQ(find("filter2LoopToneHz").range.skew, 0.32f);
    // Here the middle is the default: (2000 - 50) / (20000 - 50) = 0.09774, and log(0.5) /
    // log(0.09774) = 0.29808. The second duration field checked next has other limits and stays
    // linear, so the two must not be given one shared range.
    EXPECT_EQ(find("mseg4DurationMs").range.skew, 0.29807654f);
    EXPECT_EQ(find("mseg4DurationMs2").range.skew, 1.0f);
}

// The fields for filters 3 and 4 are copies of the filter 2 fields, so a change to a filter 2
// range or default carries over to them. The test compares each copy with its live source for
// range and default, and with fixed texts for name and kind, because the name has to carry the new
// filter number.
TEST(SourceCircuitsAndGenerators, FilterTwoFieldsAreClonedForFiltersThreeAndFour)
{
    // One expected copy. The source ID is not stored, since it follows from the copy's own ID, and
    // range and default are read from that source at run time.
    struct Clone
    {
        const char* id;
        const char* name;
        ParameterKind kind;
    };
    constexpr Clone clones[] = {
        { "filter3DcoHpf", "Filter 3 Palisade Input HPF", ParameterKind::choice },
        { "filter3Circuit7P1", "Filter 3 Palisade LOW BODY", ParameterKind::floating },
        { "filter4Circuit8P2", "Filter 4 Contour SAG", ParameterKind::floating },
        { "filter3LoopToneHz", "Filter 3 Loop Tone", ParameterKind::floating },
        { "filter4SpectrumP5V54", "Filter 4 Spectrum Dry", ParameterKind::floating },
        { "filter3PhaseFeedbackV22", "Filter 3 Phase Feedback", ParameterKind::floating },
    };
    for (const Clone& c : clones)
    {
        // A missing ID ends the test at this point, before the lookup below would be made with an
        // ID the layout does not have.
        ASSERT_TRUE(has(c.id)) << c.id;
        const auto& d = find(c.id);
        // The first seven characters are "filter3" or "filter4", so cutting them leaves the field
        // suffix: "filter4SpectrumP5V54" becomes "SpectrumP5V54" and then "filter2SpectrumP5V54".
        // This works only while the filter number has one digit.
        const auto& source = find("filter2" + std::string(c.id).substr(7));
        EXPECT_EQ(d.name, c.name) << c.id;
        EXPECT_EQ(d.kind, c.kind) << c.id;
        EXPECT_EQ(d.range, source.range) << c.id;
        // A floating field's copy takes its default through cloneDefault, which can differ from
        // the source's stored default in the last bits. A choice default is an index and is
        // carried over unchanged.
        EXPECT_EQ(d.defaultValue, source.kind == ParameterKind::floating ? source.cloneDefault() : source.defaultValue) << c.id;
        // The copies come after the whole stretch up to 12766. If they were placed among the
        // filter 2 fields they would move the positions of everything behind them.
        EXPECT_GT(positionOf(c.id), std::size_t { 12766 }) << c.id;
    }
    // Off-grid defaults land on the grid in the copies.
    EXPECT_EQ(find("filter3Circuit7P1").defaultValue, 30.0f);
    // The filter 2 source keeps 15.000001, the raw float product, while the copy holds 15 because
    // it was snapped to the 0.01 step. Source and copy therefore differ here on purpose, and a
    // plain equality between them would fail.
    EXPECT_EQ(find("filter4Circuit8P2").defaultValue, 15.0f);
    // The contrast to the two values above is a choice: index 1, "Flat" in the source list,
    // arrives unchanged.
    EXPECT_EQ(find("filter4DcoHpf").defaultValue, 1.0f);
    EXPECT_FALSE(has("filter3FeedbackDriveV2"));
}

TEST(SourceCircuitsAndGenerators, SlotFieldsAreDeclaredForAllSixteenSlotsDirectly)
{
    // The slot clone pass ran before these groups: every slot's field is its own
    // declaration with the slot number in ID and name.
    for (int s = 1; s <= 16; ++s)
    {
        // The number is written without a leading zero, so slots 1 to 9 have shorter IDs than 10
        // to 16. The same text serves both the ID and the name, which catches a slot whose name
        // still carries another slot's number.
        const std::string slot = std::to_string(s);
        EXPECT_EQ(find("fxSlot" + slot + "ShaperTypeV6").name, "FX " + slot + " Measured Shaper");
        EXPECT_EQ(find("fxSlot" + slot + "EchoD10").name, "FX Slot " + slot + " Feedback Bloom RISE");
        EXPECT_EQ(find("fxSlot" + slot + "SpaceD22").name, "FX Slot " + slot + " Space HIGH CUT");
        EXPECT_EQ(find("fxSlot" + slot + "ReferenceModeV10").name, "FX Slot " + slot + " Reference Mode");
        EXPECT_EQ(find("fxSlot" + slot + "TankHighCutV42").name, "FX Slot " + slot + " Tank HIGH CUT");
    }
    // These lookups guard the upper ends: no seventeenth slot, and no member after D22 in the
    // space family or after D10 in the echo family. A loop that ran one step too far would pass
    // the name checks above, but not these.
    EXPECT_FALSE(has("fxSlot17MixLawV46"));
    EXPECT_FALSE(has("fxSlot1SpaceD23"));
    EXPECT_FALSE(has("fxSlot1EchoD11"));
}

// The expected values come from the engine's own tables, so a change to a table row changes both
// sides together. What is tested is that the layout reads the right row and column for each ID and
// builds the name correctly. The fixed literals in the representative rows are what notices a
// change to the table values themselves.
TEST(SourceCircuitsAndGenerators, EngineTablesFeedTheirFamilies)
{
    // Control numbers in the IDs start at 1 and table rows at 0, hence the k - 1 below. P3, for
    // example, reads row 2.
    for (int k = 1; k <= excitationControlCount; ++k)
    {
        const ExcitationControlSpec& row = excitationControls[static_cast<std::size_t>(k - 1)];
        const auto& d = find("excitation2P" + std::to_string(k) + "V23");
        EXPECT_EQ(d.name, std::string("Exciter 2 ") + row.label);
        // The expected range is built from minimum, maximum and step alone, with no skew passed,
        // so a skew added to one of these controls would need a place in the table and in this
        // comparison.
        EXPECT_EQ(d.range, floatRange(row.minimum, row.maximum, row.step)) << k;
        EXPECT_EQ(d.defaultValue, row.defaultValue) << k;
        // The next two checks test the table itself: a default outside its own limits would be
        // copied faithfully into the layout and pass the equality above. The level trim, with -12
        // inside -36 to 12, is a typical row.
        EXPECT_GE(row.defaultValue, row.minimum) << k;
        EXPECT_LE(row.defaultValue, row.maximum) << k;
    }
    // The number in the ID is the filter model number, not the record number, so record 0 belongs
    // to firstFilterCircuitModel. Reordering the records would attach the labels and defaults of
    // one circuit to the ID of another.
    for (int record = 0; record < filterCircuitCount; ++record)
    {
        const FilterCircuitTraits& circuit = filterCircuitTraits[static_cast<std::size_t>(record)];
        const std::string stem = "filter1Circuit" + std::to_string(record + firstFilterCircuitModel);
        EXPECT_EQ(find(stem + "P1").name, std::string("Filter 1 ") + circuit.name + " " + circuit.detail1Label);
        // The table stores the detail as a fraction and the layout as a percentage. The product is
        // formed in float here as well, so a stored 0.15f gives 15.000001 on both sides and exact
        // equality holds.
        EXPECT_EQ(find(stem + "P2").defaultValue, circuit.detail2Default * 100.0f);
    }
    // These words run parallel to tankParameterIds and are matched by index alone. The loop takes
    // its length from the ID table, so a new tank parameter needs its word added here at the same
    // place.
    const char* const tankWords[] = { "PREDELAY", "DECAY", "DAMPING", "HIGH CUT", "LOW CUT", "SIZE", "WIDTH",
                                      "MOTION DEPTH", "MOTION RATE", "MOTION PHASE", "STEREO PHASE", "MOTION OFFSET", "RIGHT RATE" };
    for (std::size_t k = 0; k < tankParameterIds.size(); ++k)
        EXPECT_EQ(find(std::string("fxSlot4") + tankParameterIds[k]).name, std::string("FX Slot 4 Tank ") + tankWords[k]);
    // Both envelope limits are inclusive. Every table row is checked for each envelope, so a
    // suffix missing from just one of them is found.
    for (int n = firstExtraEnvelope; n <= lastExtraEnvelope; ++n)
        for (const ExtraEnvelopeControl& row : extraEnvelopeControls)
        {
            const auto& d = find("env" + std::to_string(n) + row.idSuffix);
            EXPECT_EQ(d.name, "ENV " + std::to_string(n) + " " + row.nameSuffix);
            // The table has its own kind type, and this maps it to the layout's: choice stays
            // choice, and any other kind is expected to be floating. A third kind in the table
            // would need its own case here.
            EXPECT_EQ(d.kind, row.kind == ExtraEnvelopeControlKind::choice ? ParameterKind::choice : ParameterKind::floating);
            // Choice rows go through this comparison too, so their minimum, maximum and step must
            // describe the index range. A two-way switch such as the retrigger mode runs from 0 to
            // 1 in steps of 1.
            EXPECT_EQ(d.range, floatRange(row.minimum, row.maximum, row.step)) << d.id;
            EXPECT_EQ(d.defaultValue, row.defaultValue) << d.id;
        }
}

// IDs identify parameters, and many here are assembled from loop numbers and suffixes, so two
// loops could build the same one. The range starts at 5591, well before the first group of this
// suite at 8000, so a clash between these groups and the ones before them is found as well.
TEST(SourceCircuitsAndGenerators, WholeStretchFromVoiceLimitHasUniqueIds)
{
    std::set<std::string> ids;
    // Inserting into the set reports false when the ID is already there. The check does not stop
    // the loop, so one run lists every repeated ID by name.
    for (std::size_t p = 5591; p <= 12766; ++p)
        EXPECT_TRUE(ids.insert(layout()[p].id).second) << layout()[p].id;
    // Both ends count, which makes 7176 IDs. The set reaches that size only if each insert added a
    // new entry.
    EXPECT_EQ(ids.size(), 12766u - 5591u + 1u);
}

} // namespace
} // namespace tembra::parameters::test
