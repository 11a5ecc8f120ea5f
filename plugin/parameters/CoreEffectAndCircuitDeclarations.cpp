// Core effect slot blocks of types 34 to 55 and the circuit, engine and
// modulation additions declared between the expanded generators and the
// filter 3 and 4 clone pass: LFO shape and filter comb circuits, the spectrum
// biquad, the OSC D graph route, steep split and phase blend, the Lorenz LFOs,
// the vector engine laws, route transfer shapes, sample transport, spectral
// masks, ring, formant, contour and shelf circuits, graphic filter frames,
// Lorenz routes and random streams, ensemble dimensions, custom overtone
// copies, source filters 3 and 4 and the scene factory layers.
//
// Each family is one row pattern; the loops below fix the declaration order.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "plugin/parameters/CoreEffectBlocks.h"
#include "plugin/parameters/FieldPattern.h"
#include "plugin/parameters/OvertoneFieldIds.h"
#include "plugin/parameters/ParameterChoiceLists.h"

#include "engine/effects/FxDetailControls.h"

namespace tembra::parameters
{
namespace
{
// The FX slot loops here and the declareEach calls on fxSlot patterns run from 1 to this value
// inclusive, because the slot number goes straight into the ID and name text. A larger value would
// add rows in the middle of the layout, once per slot family, and so shift the parameters declared
// after them. The declareCoreEffectBlocks calls are not passed this constant, so a change here
// does not reach them through an argument.
constexpr int slotCount = 16;
// Four calls use this bound, for transfer shapes, via inversion, note event sources and Lorenz
// sources. Together they declare seven fields per route, or 7 x 64 = 448 parameters.
constexpr int routeCount = 64;

// Types 34 to 36: types 34 and 35 slot by slot, then type 36.
void declareVectorAndSpectrumSets(ParameterLayoutBuilder& b)
{
    // The third member is the number of numbered controls the block declares and the fourth is the
    // step of the first control. The type 47 block further down shows both: it asks for 3 controls
    // with step 0 and adds its fourth control by hand.
    const CoreEffectBlock vectorSet { 34, CoreModeField::variantChoice, 16, 0.000001f, true };
    const CoreEffectBlock spectrumSet { 35, CoreModeField::variantChoice, 16, 0.000001f, true };
    // The two types alternate inside one loop, so the order is slot 1 type 34, slot 1 type 35,
    // slot 2 type 34 and so on. Splitting this into two declareCoreEffectBlocks calls would
    // declare the same blocks in another order.
    for (int slot = 1; slot <= slotCount; ++slot)
    {
        declareCoreEffectBlock(b, slot, vectorSet);
        declareCoreEffectBlock(b, slot, spectrumSet);
    }
    // Type 36 starts only after slot 16 of type 35. Moving it into the loop above would interleave
    // it with the other two types and change the layout order.
    declareCoreEffectBlocks(b, { 36, CoreModeField::variantChoice, 16, 0.000001f, true });
}

// LFO shape circuit (V55) and filter comb circuit (V56).
void declareShapeAndCombCircuits(ParameterLayoutBuilder& b)
{
    // A pattern is only a template, and nothing reaches the builder until one of the declare calls
    // uses it. The # marks take the index, so index 3 gives the ID "lfo3ShapeCircuitV55" and the
    // name "LFO 3 Shape Circuit". The last argument is the default as a position in the choice
    // list, here 0 for "Saved shape".
    const FieldPattern lfoShapeCircuitV55
        = choiceField("lfo#ShapeCircuitV55", "LFO # Shape Circuit", { "Saved shape", "Spectrum morph" }, 0);
    const FieldPattern lfoShapeMorphV55
        = floatField("lfo#ShapeMorphV55", "LFO # Shape Morph", 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f);
    const FieldPattern filterCombP1V56
        = choiceField("filter#CombP1V56", "Filter # Comb Circuit", { "Saved comb", "Spectrum comb" }, 0);
    const FieldPattern filterCombP2V56 = choiceField(
        "filter#CombP2V56", "Filter # Comb Mode", { "Feedback", "Feedforward", "Low 6", "Band 6", "High 6" }, 0);
    // After the two range limits come the step, a figure for the shape of the range and the
    // default of 129. That fourth number is 1.0 in the other float rows of this file except the
    // damping row below and the source filter cutoff, and these three ranges each span two decades
    // or more.
    const FieldPattern filterCombP3V56
        = floatField("filter#CombP3V56", "Filter # Comb Pitch", 20.0f, 2000.0f, 0.0001f, 0.35f, 129.0f);
    const FieldPattern filterCombP4V56
        = floatField("filter#CombP4V56", "Filter # Comb Feedback", 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f);
    const FieldPattern filterCombP5V56
        = floatField("filter#CombP5V56", "Filter # Comb Damping", 10.0f, 22000.0f, 0.0001f, 0.3f, 8000.0f);
    const FieldPattern filterCombP6V56
        = floatField("filter#CombP6V56", "Filter # Comb Dispersion", 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f);
    // Both LFO fields go through one interleaved call for indices 1 to 8, which makes 16
    // parameters. Two declareEach calls would put all eight circuit switches before the first
    // morph value.
    declareInterleaved(b, { &lfoShapeCircuitV55, &lfoShapeMorphV55 }, 1, 8);
    // The order of this list is the order of the six comb fields within each filter, so a new comb
    // field placed anywhere but in a later call of its own would move existing ones.
    declareInterleaved(b,
        { &filterCombP1V56, &filterCombP2V56, &filterCombP3V56, &filterCombP4V56, &filterCombP5V56, &filterCombP6V56 },
        1, 2);
}

// Types 37 to 39, each for all slots before the next type.
void declareMotionShaperAndPhaseSets(ParameterLayoutBuilder& b)
{
    // Here the type is the outer loop, unlike the slot-by-slot pairing of types 34 and 35. All
    // slots of type 37 come before the first slot of type 38.
    for (const int type : { 37, 38, 39 })
        declareCoreEffectBlocks(b, { type, CoreModeField::variantChoice, 16, 0.000001f, true });
}

// Spectrum biquad circuit (V57) and the Vector Dynamics blocks (type 40).
void declareBiquadAndVectorDynamics(ParameterLayoutBuilder& b)
{
    const FieldPattern filterBiquadP1V57
        = choiceField("filter#BiquadP1V57", "Filter # Spectrum Circuit", { "Saved filter", "Spectrum filter" }, 0);
    // The default 2 is an index and not a slope: counting from 0 it picks "24 dB". Inserting an
    // entry ahead of it would silently change which slope is the default.
    const FieldPattern filterBiquadP2V57
        = choiceField("filter#BiquadP2V57", "Filter # Spectrum Slope", { "6 dB LP/HP", "12 dB", "24 dB", "36 dB" }, 2);
    // The biquad fields of both filters must stay ahead of the type 40 blocks, since the order of
    // these two calls is the order in the layout.
    declareInterleaved(b, { &filterBiquadP1V57, &filterBiquadP2V57 }, 1, 2);
    declareCoreEffectBlocks(b, { 40, CoreModeField::variantChoice, 16, 0.000001f, true });
}

// Ladder circuit, spectrum phase reset, OSC D graph route, DC removal, balance
// curve and tapped cascade (V58 to V62), then the Vector Tap Filter blocks.
void declareGraphRouteAndVectorTap(ParameterLayoutBuilder& b)
{
    const FieldPattern filterLadderCircuitV58
        = choiceField("filter#LadderCircuitV58", "Filter # Ladder Circuit", { "Saved ladder", "Spectrum LP 24" }, 0);
    const FieldPattern oscSpectrumSyncV59
        = choiceField("osc#SpectrumSyncV59", "OSC # Spectrum Phase Reset", { "Note", "Modulator" }, 0);
    // The six OSC D graph fields carry no # mark, because they exist once and not per oscillator.
    // They therefore go through declareField without an index list.
    const FieldPattern audioGraphDEnabledV59 = choiceField(
        "audioGraphDEnabledV59", "OSC D Independent Graph Route", { "Saved route", "Independent route" }, 0);
    const FieldPattern audioGraphDDestinationV59 = choiceField(
        "audioGraphDDestinationV59", "OSC D Graph Destination", { "Main", "Filters", "Direct", "Bus 1", "Bus 2" }, 0);
    // The default is the lower end of the range and not its centre, so a new patch starts with the
    // balance fully to one side. Resetting this field to 0 would not restore its default.
    const FieldPattern audioGraphDBalanceV59
        = floatField("audioGraphDBalanceV59", "OSC D Graph Filter Balance", -100.0f, 100.0f, 0.01f, 1.0f, -100.0f);
    // The two sends have their own fields and both start at 0, while the destination list above
    // also names the buses. Choosing a bus as destination and raising a send are thus separate
    // settings.
    const FieldPattern audioGraphDSend1V59
        = floatField("audioGraphDSend1V59", "OSC D Graph Bus 1 Send", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f);
    const FieldPattern audioGraphDSend2V59
        = floatField("audioGraphDSend2V59", "OSC D Graph Bus 2 Send", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f);
    const FieldPattern audioGraphDSendOnlyV59
        = choiceField("audioGraphDSendOnlyV59", "OSC D Graph Main Route", { "Main and sends", "Sends only" }, 0);
    const FieldPattern oscSpectrumACV60
        = choiceField("osc#SpectrumACV60", "OSC # Spectrum DC Removal", { "Saved coupling", "AC 2 Hz" }, 0);
    const FieldPattern audioGraphBalanceLawV61
        = choiceField("audioGraphBalanceLawV61", "Source Filter Balance Curve", { "Linear", "Curved" }, 0);
    const FieldPattern filterCascadeCircuitV62
        = choiceField("filter#CascadeCircuitV62", "Filter # Tapped Cascade", { "Off", "Tapped Cascade" }, 0);
    // From here to the type 41 blocks the calls alternate between filter, oscillator and single
    // fields. Grouping them by family would look tidier but would reorder the parameters.
    declareEach(b, filterLadderCircuitV58, 1, 2);
    declareEach(b, oscSpectrumSyncV59, 1, 4);
    // The loop walks pointers, so the patterns are not copied. They are locals of this function
    // and outlive the loop, and the order in the braces is the declaration order.
    for (const FieldPattern* field : { &audioGraphDEnabledV59, &audioGraphDDestinationV59, &audioGraphDBalanceV59,
             &audioGraphDSend1V59, &audioGraphDSend2V59, &audioGraphDSendOnlyV59 })
        declareField(b, *field);
    declareEach(b, oscSpectrumACV60, 1, 4);
    declareField(b, audioGraphBalanceLawV61);
    declareEach(b, filterCascadeCircuitV62, 1, 2);
    // Type 41 is the one block in this file that uses twoVariantChoice for its mode field. It must
    // not be folded into a shared loop with type 40, which uses variantChoice.
    declareCoreEffectBlocks(b, { 41, CoreModeField::twoVariantChoice, 16, 0.000001f, true });
}

// Vector Resonant Phase blocks (type 42), steep split, glide mode, phase blend.
void declareResonantPhaseAndSplit(ParameterLayoutBuilder& b)
{
    const FieldPattern filterSteepSplitV64
        = choiceField("filter#SteepSplitV64", "Filter # Steep Split", { "Off", "Steep Split" }, 0);
    // The spread has its own default of 50 although the split switch above starts at "Off". The
    // two are separate parameters, so the stored spread does not depend on the state of the
    // switch.
    const FieldPattern filterSteepSpreadV64
        = floatField("filter#SteepSpreadV64", "Filter # Split Spread", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f);
    const FieldPattern glideOnDetachedV65
        = choiceField("glideOnDetachedV65", "Glide Mode", { "Held notes", "Always" }, 0);
    const FieldPattern filterPhaseBlendV66
        = choiceField("filter#PhaseBlendV66", "Filter # Phase Blend", { "Off", "Phase Blend" }, 0);
    // Blocks from type 42 onwards pass false as the last member, while types 34 to 41 pass true.
    // Check this flag when copying a block line from an earlier function.
    declareCoreEffectBlocks(b, { 42, CoreModeField::twoValues, 16, 0.000001f, false });
    declareInterleaved(b, { &filterSteepSplitV64, &filterSteepSpreadV64 }, 1, 2);
    declareField(b, glideOnDetachedV65);
    declareEach(b, filterPhaseBlendV66, 1, 2);
}

// Spectrum Gain Dynamics blocks (type 43), cycle gate and spectrum switches
// (V68 to V71), Spectrum Pitch Echo blocks (type 44).
void declareGainDynamicsAndPitchEcho(ParameterLayoutBuilder& b)
{
    // The name says envelope #, but the field is declared only for envelopes 2 to 4 below. There
    // is no "env1CycleGateV68", so code that builds these IDs in a loop has to start at 2.
    const FieldPattern envCycleGateV68
        = floatField("env#CycleGateV68", "Envelope # Cycle Gate", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f);
    const FieldPattern oscSpectrumClusterTailV69
        = choiceField("osc#SpectrumClusterTailV69", "OSC # Cluster Tail", { "Reset", "Continue" }, 0);
    const FieldPattern oscSpectrumSmoothPartialsV70
        = choiceField("osc#SpectrumSmoothPartialsV70", "OSC # Partial Smoothing", { "Off", "Smooth" }, 0);
    const FieldPattern oscVectorLivePhaseTapV71
        = choiceField("osc#VectorLivePhaseTapV71", "OSC # Phase Tap Timing", { "Previous sample", "Same sample" }, 0);
    // Types 43 and 44 frame the V68 to V71 switches and differ in their mode field, twoValues here
    // and variantRange at the end. They cannot share one call or one loop.
    declareCoreEffectBlocks(b, { 43, CoreModeField::twoValues, 16, 0.000001f, false });
    declareEach(b, envCycleGateV68, 2, 4);
    // The three oscillator switches are declared one after another, each for all four oscillators.
    // This is the opposite of declareInterleaved, which keeps the fields of one index together.
    declareEach(b, oscSpectrumClusterTailV69, 1, 4);
    declareEach(b, oscSpectrumSmoothPartialsV70, 1, 4);
    declareEach(b, oscVectorLivePhaseTapV71, 1, 4);
    declareCoreEffectBlocks(b, { 44, CoreModeField::variantRange, 16, 0.000001f, false });
}

// Lorenz LFOs, band crossover, spectrum shaping, motion shapes, patch trim (V73 to V87).
void declareLorenzAndMotionShapes(ParameterLayoutBuilder& b)
{
    // Off is the default for all eight LFOs, so the Lorenz motion has to be chosen per LFO. The
    // initial state switch that goes with it, V168, is declared much later, in the group with the
    // Lorenz routes.
    const FieldPattern lfoLorenzV73 = choiceField("lfo#LorenzV73", "LFO # Lorenz", { "Off", "Lorenz" }, 0);
    const FieldPattern fxSlotBandsTopologyV74
        = choiceField("fxSlot#BandsTopologyV74", "FX Slot # Bands Crossover", { "Compensated", "Parallel" }, 0);
    const FieldPattern oscSpectrumChordStackV75
        = choiceField("osc#SpectrumChordStackV75", "OSC # Chord Stack", { "Saved", "Center Out" }, 0);
    const FieldPattern oscSpectrumLinearSplitV76
        = choiceField("osc#SpectrumLinearSplitV76", "OSC # Partial Panning", { "Equal Power", "Linear Split" }, 0);
    const FieldPattern oscSpectrumAsymmetricFoldV77
        = choiceField("osc#SpectrumAsymmetricFoldV77", "OSC # Sine Fold", { "Symmetric", "Asymmetric" }, 0);
    // Index 0 is an entry that defers to the saved shape, so the eight extended shapes occupy
    // indices 1 to 8. The V86 field below has the same kind of first entry and adds "Atom" as
    // index 1 of its own list, not as index 9 of this one.
    const FieldPattern vectorMotionShapeV84 = choiceField("vectorMotionShapeV84", "Vector Motion Extended Shape",
        { "Use saved shape", "Square", "Triangle", "Horizontal", "Vertical", "Double Orbit", "Butterfly", "Rose",
            "Zigzag" },
        0);
    const FieldPattern vectorMotionInterpolationV84
        = choiceField("vectorMotionInterpolationV84", "Vector Motion Interpolation", { "Smooth", "Step" }, 0);
    // The value is a list index and not a step count. The default 1 means 8 steps and index 5
    // means 32, so a reader has to translate it before use.
    const FieldPattern vectorMotionStepsV84
        = choiceField("vectorMotionStepsV84", "Vector Motion Steps", { "4", "8", "12", "16", "24", "32" }, 1);
    // The trim is symmetric around its default of 0 dB and moves in steps of 0.01 dB. It has no
    // index because there is one per patch.
    const FieldPattern patchTrimDbV85 = floatField("patchTrimDbV85", "Patch Trim", -60.0f, 60.0f, 0.01f, 1.0f, 0.0f);
    const FieldPattern vectorMotionShapeV86
        = choiceField("vectorMotionShapeV86", "Vector Motion Additional Shape", { "Use saved shape", "Atom" }, 0);
    const FieldPattern vectorMotionCaptureV87
        = choiceField("vectorMotionCaptureV87", "Vector Motion Capture", { "Continuous", "Points + gestures" }, 0);
    const FieldPattern vectorMotionPausesV87
        = choiceField("vectorMotionPausesV87", "Vector Motion Pauses", { "Keep pauses", "Skip pauses" }, 0);
    declareEach(b, lfoLorenzV73, 1, 8);
    // This switch exists for all 16 slots regardless of which effect a slot holds, since the
    // effect type is not known when the layout is declared.
    declareEach(b, fxSlotBandsTopologyV74, 1, slotCount);
    declareEach(b, oscSpectrumChordStackV75, 1, 4);
    declareEach(b, oscSpectrumLinearSplitV76, 1, 4);
    declareEach(b, oscSpectrumAsymmetricFoldV77, 1, 4);
    // These seven single fields are listed by rising suffix, which puts the patch trim between the
    // motion fields. Moving it out of the list would change the order.
    for (const FieldPattern* field : { &vectorMotionShapeV84, &vectorMotionInterpolationV84, &vectorMotionStepsV84,
             &patchTrimDbV85, &vectorMotionShapeV86, &vectorMotionCaptureV87, &vectorMotionPausesV87 })
        declareField(b, *field);
}

// Vector engine fields (V88), first half, then the Vector Echo (45) and Vector
// Shift (46) blocks.
void declareVectorEngineFirstHalf(ParameterLayoutBuilder& b)
{
    // The switch and the two amounts below are separate fields. Blend and detune have defaults of
    // 75 and 25 even though the stack law itself starts at "Saved stack".
    const FieldPattern oscVectorStackV88
        = choiceField("osc#VectorStackV88", "OSC # Stack Law", { "Saved stack", "Vector stack" }, 0);
    const FieldPattern oscVectorBlendV88
        = floatField("osc#VectorBlendV88", "OSC # Stack Blend", 0.0f, 100.0f, 0.001f, 1.0f, 75.0f);
    const FieldPattern oscVectorDetuneV88
        = floatField("osc#VectorDetuneV88", "OSC # Stack Detune", 0.0f, 100.0f, 0.001f, 1.0f, 25.0f);
    // Nine entries give indices 0 to 8. The ladder slopes are four consecutive entries, 2 to 5,
    // for 6, 12, 18 and 24, so index - 1 times 6 gives the slope in the label: index 4 gives 3 x 6
    // = 18.
    const FieldPattern filterVectorKernelV88 = choiceField("filter#VectorKernelV88", "Filter # Response Law",
        { "Saved response", "Vector SVF", "Vector ladder 6", "Vector ladder 12", "Vector ladder 18", "Vector ladder 24",
            "Vector Resonant A", "Vector Resonant E", "Vector Resonant M" },
        0);
    // A step of 0 leaves the value continuous, which lets it hold beat lengths such as one third
    // that a decimal step would round. The default 0 is also the lower limit.
    const FieldPattern lfoVectorSyncBeatsV88
        = floatField("lfo#VectorSyncBeatsV88", "LFO # Exact Beats", 0.0f, 128.0f, 0.0f, 1.0f, 0.0f);
    const FieldPattern fxSlotVectorOutputV88
        = choiceField("fxSlot#VectorOutputV88", "FX # Output Law", { "Saved output", "Vector output" }, 0);
    const FieldPattern vectorPitchOffsetV88
        = floatField("vectorPitchOffsetV88", "Patch Tuning Offset", -48.0f, 48.0f, 0.0001f, 1.0f, 0.0f);
    // The range starts at -1 although the rest of it, 0 to 100, is a wheel position. The default
    // of -1 therefore stays distinct from a patch that starts with the wheel at 0, and raising the
    // lower limit to 0 would lose that difference.
    const FieldPattern vectorWheelStartV88
        = floatField("vectorWheelStartV88", "Patch Initial Mod Wheel", -1.0f, 100.0f, 0.001f, 1.0f, -1.0f);
    // For each oscillator the order is law, blend, detune, which gives 12 parameters in all. The
    // filter, LFO, slot and patch fields that follow belong to the same suffix but have different
    // index ranges, so they need calls of their own.
    declareInterleaved(b, { &oscVectorStackV88, &oscVectorBlendV88, &oscVectorDetuneV88 }, 1, 4);
    declareEach(b, filterVectorKernelV88, 1, 2);
    declareEach(b, lfoVectorSyncBeatsV88, 1, 8);
    declareEach(b, fxSlotVectorOutputV88, 1, slotCount);
    declareField(b, vectorPitchOffsetV88);
    declareField(b, vectorWheelStartV88);
    declareCoreEffectBlocks(b, { 45, CoreModeField::variantRange, 16, 0.000001f, false });
    declareCoreEffectBlocks(b, { 46, CoreModeField::variantRange, 16, 0.000001f, false });
}

// Vector engine fields (V88), second half, with the Vector Tone (47) and
// Vector Equalizer (48) blocks and the Vector Tone's loop colour.
void declareVectorEngineSecondHalf(ParameterLayoutBuilder& b)
{
    const FieldPattern oscVectorSampleV88
        = choiceField("osc#VectorSampleV88", "OSC # Vector Sample Law", { "Saved sampler", "Vector sampler" }, 0);
    // Attack, decay and release share one range up to 32000, but only release starts above 0, at
    // 500. Together with the sustain default of 100 this gives an envelope that opens at once,
    // holds full level and fades after the note ends.
    const FieldPattern oscVectorSampleAttackV88
        = floatField("osc#VectorSampleAttackV88", "OSC # Vector Sample Attack", 0.0f, 32000.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern oscVectorSampleDecayV88
        = floatField("osc#VectorSampleDecayV88", "OSC # Vector Sample Decay", 0.0f, 32000.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern oscVectorSampleSustainV88
        = floatField("osc#VectorSampleSustainV88", "OSC # Vector Sample Sustain", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f);
    const FieldPattern oscVectorSampleReleaseV88
        = floatField("osc#VectorSampleReleaseV88", "OSC # Vector Sample Release", 0.0f, 32000.0f, 0.001f, 1.0f, 500.0f);
    // This is one list for all slots, with "Saved mix" at 0 and seven laws after it. New laws
    // belong at the end of the list, because the value is the position of an entry.
    const FieldPattern fxSlotVectorMixV88 = choiceField("fxSlot#VectorMixV88", "FX Slot # Vector Mix Law",
        { "Saved mix", "Linear", "Power", "Contour", "Send", "Vector", "Phase", "Tap" }, 0);
    // The position defaults to 50, the middle of its range, and its law is a separate field
    // declared two calls later. The filter output position and its law follow the same split, once
    // per filter.
    const FieldPattern vectorVoiceAmpV88
        = floatField("vectorVoiceAmpV88", "Voice Amplifier Position", 0.0f, 100.0f, 0.001f, 1.0f, 50.0f);
    const FieldPattern filterVectorOutputV88
        = floatField("filter#VectorOutputV88", "Filter # Output Position", 0.0f, 100.0f, 0.001f, 1.0f, 50.0f);
    const FieldPattern vectorVoiceAmpLawV88
        = choiceField("vectorVoiceAmpLawV88", "Voice Amplifier Law", { "Saved amplifier", "Vector amplifier" }, 0);
    const FieldPattern filterVectorOutputLawV88
        = choiceField("filter#VectorOutputLawV88", "Filter # Output Law", { "Saved output", "Vector output" }, 0);
    // The centre is a MIDI note number, so the default 60 is middle C. The step of 0.001 allows
    // centres between two keys, unlike the key limits of the sample transport, which move in whole
    // notes.
    const FieldPattern filterVectorKeyCenterV88
        = floatField("filter#VectorKeyCenterV88", "Filter # Key Center", 0.0f, 127.0f, 0.001f, 1.0f, 60.0f);
    const FieldPattern vectorOutputLimitV88
        = choiceField("vectorOutputLimitV88", "Output Peak Ceiling", { "Saved output", "Peak ceiling" }, 0);
    // This is the control that the type 47 block leaves out. Its default is 0.5 and its ID follows
    // the pattern "fxSlot5VectorToneP4" for slot 5, with no version suffix.
    const FieldPattern fxSlotVectorToneP4
        = floatField("fxSlot#VectorToneP4", "FX Slot # Vector Tone Loop Colour", 0.0f, 1.0f, 0.000001f, 1.0f, 0.5f);

    // Each oscillator gets its switch and four envelope stages as one run of five parameters, 20
    // in total. The order in the braces is the order within that run.
    declareInterleaved(b,
        { &oscVectorSampleV88, &oscVectorSampleAttackV88, &oscVectorSampleDecayV88, &oscVectorSampleSustainV88,
            &oscVectorSampleReleaseV88 },
        1, 4);
    declareEach(b, fxSlotVectorMixV88, 1, slotCount);
    declareField(b, vectorVoiceAmpV88);
    declareEach(b, filterVectorOutputV88, 1, 2);
    declareField(b, vectorVoiceAmpLawV88);
    declareEach(b, filterVectorOutputLawV88, 1, 2);
    // The Vector Tone's fourth control is declared after the equalizer, with
    // its own name and default; P1 is continuous.
    declareCoreEffectBlocks(b, { 47, CoreModeField::variantRange, 3, 0.0f, false });
    declareEach(b, filterVectorKeyCenterV88, 1, 2);
    declareField(b, vectorOutputLimitV88);
    // Type 48 is the only block here with a zeroMapped mode field. It has to come before the
    // Vector Tone loop colour, so the two Vector Tone parts stay apart in the layout.
    declareCoreEffectBlocks(b, { 48, CoreModeField::zeroMapped, 16, 0.000001f, false });
    declareEach(b, fxSlotVectorToneP4, 1, slotCount);
}

// Modulation route transfer shapes (V89).
void declareRouteTransferShapes(ParameterLayoutBuilder& b)
{
    // The value is a shape number in whole steps. 1 to 16 match the sixteen shapes declared below,
    // and the default 0 matches none of them. Raising the number of shapes means raising this
    // limit and the via limit together.
    const FieldPattern modSourceTransferV89
        = floatField("mod#SourceTransferV89", "Route # Source Transfer Shape", 0.0f, 16.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern modViaTransferV89
        = floatField("mod#ViaTransferV89", "Route # Via Transfer Shape", 0.0f, 16.0f, 1.0f, 1.0f, 0.0f);
    // The count starts at 0 although every shape has all 32 points declared with values. The
    // points and the count are independent parameters, so an unused shape still has a full set of
    // coordinates.
    const FieldPattern modTransferCountV89
        = floatField("modTransfer#CountV89", "Transfer Shape # Point Count", 0.0f, 32.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern modTransferXV89
        = floatField("modTransfer#X#V89", "Transfer Shape # Point # Input", 0.0f, 100.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern modTransferYV89
        = floatField("modTransfer#Y#V89", "Transfer Shape # Point # Output", 0.0f, 100.0f, 0.000001f, 1.0f, 0.0f);
    // A bend is declared for each point index from 1 to 32, so it shares the index range of the
    // coordinates. The range is symmetric around the default 0, with a much finer step than its
    // width of 2000 suggests.
    const FieldPattern modTransferCurveV89 = floatField(
        "modTransfer#Curve#V89", "Transfer Shape # Segment # Bend", -1000.0f, 1000.0f, 0.00001f, 1.0f, 0.0f);
    declareInterleaved(b, { &modSourceTransferV89, &modViaTransferV89 }, 1, routeCount);
    // Each shape takes one count and 32 groups of three fields, 1 + 96 = 97 parameters. Sixteen
    // shapes make 1552, which is why changing either limit here moves everything declared
    // afterwards by a large amount.
    for (int shape = 1; shape <= 16; ++shape)
    {
        declareField(b, modTransferCountV89, { shape });
        for (int point = 1; point <= 32; ++point)
        {
            // Evenly spaced on the diagonal.
            const float position = evenPointPosition(point);
            // The index list fills the # marks from left to right, so { 3, 7 } gives
            // "modTransfer3X7V89". The extra argument replaces the pattern's own default of 0.
            // Input and output receive the same position, so the untouched shape is a straight
            // line where output equals input.
            declareField(b, modTransferXV89, { shape, point }, position);
            declareField(b, modTransferYV89, { shape, point }, position);
            // No default is passed here, so the pattern's 0 applies to every bend. A straight
            // diagonal needs this as well as the equal coordinates above.
            declareField(b, modTransferCurveV89, { shape, point });
        }
    }
}

// Sample transport, via inversion, spectral scan, ratio tuning, grains and note clip (V90 to V92).
void declareSampleTransportAndGrains(ParameterLayoutBuilder& b)
{
    const FieldPattern oscVectorPlaybackV90 = choiceField("osc#VectorPlaybackV90", "OSC # Sample Transport",
        { "Saved playback", "Time playback", "Spectral playback" }, 0);
    const FieldPattern oscVectorLoopModeV90
        = choiceField("osc#VectorLoopModeV90", "OSC # Sample Loop", { "One Shot", "Forward", "Ping Pong" }, 0);
    // Loop start and end default to 0 and 100, which covers the whole sample. They are independent
    // parameters with the same range, so the layout itself allows a start that lies above the end.
    const FieldPattern oscVectorLoopStartV90
        = floatField("osc#VectorLoopStartV90", "OSC # Loop Start", 0.0f, 100.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern oscVectorLoopEndV90
        = floatField("osc#VectorLoopEndV90", "OSC # Loop End", 0.0f, 100.0f, 0.000001f, 1.0f, 100.0f);
    const FieldPattern oscVectorLoopFadeV90
        = floatField("osc#VectorLoopFadeV90", "OSC # Loop Crossfade", 0.0f, 100.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern oscVectorRandomStartV90
        = floatField("osc#VectorRandomStartV90", "OSC # Random Start", 0.0f, 100.0f, 0.000001f, 1.0f, 0.0f);
    // The key limits are whole MIDI notes, and their defaults of 0 and 127 admit the entire
    // keyboard. Like the loop points, neither limit constrains the other at this level.
    const FieldPattern oscVectorKeyLowV90
        = floatField("osc#VectorKeyLowV90", "OSC # Low Key", 0.0f, 127.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern oscVectorKeyHighV90
        = floatField("osc#VectorKeyHighV90", "OSC # High Key", 0.0f, 127.0f, 1.0f, 1.0f, 127.0f);
    const FieldPattern modViaInvertedV90
        = choiceField("mod#ViaInvertedV90", "Route # Via Invert", { "Off", "Inverted" }, 0);
    // The rate runs from -400 to 400 with a default of 100, so both directions and a standstill at
    // 0 are part of the range. The freeze switch below is a separate field and leaves the stored
    // rate as it is.
    const FieldPattern oscVectorScanRateV90
        = floatField("osc#VectorScanRateV90", "OSC # Spectrum Scan Rate", -400.0f, 400.0f, 0.0001f, 1.0f, 100.0f);
    const FieldPattern oscVectorFreezeV90
        = choiceField("osc#VectorFreezeV90", "OSC # Spectrum Position", { "Scan", "Freeze" }, 0);
    // The band edges start at 1 and not at 0, and reach 24000 even though their defaults are 20
    // and 20000. A patch can therefore open the band beyond its default width in both directions.
    const FieldPattern oscVectorSpectralLowV90
        = floatField("osc#VectorSpectralLowV90", "OSC # Spectrum Low Edge", 1.0f, 24000.0f, 0.001f, 1.0f, 20.0f);
    const FieldPattern oscVectorSpectralHighV90
        = floatField("osc#VectorSpectralHighV90", "OSC # Spectrum High Edge", 1.0f, 24000.0f, 0.001f, 1.0f, 20000.0f);
    const FieldPattern oscVectorSpectralMixV90
        = floatField("osc#VectorSpectralMixV90", "OSC # Spectrum Filter Mix", 0.0f, 100.0f, 0.0001f, 1.0f, 100.0f);
    const FieldPattern oscVectorPitchV91
        = choiceField("osc#VectorPitchV91", "OSC # Ratio Tuning", { "Saved tuning", "Ratio and offset" }, 0);
    // The default 4 selects "Note", the last entry. Indices 0 to 3 are oscillators A to D, so an
    // index below 4 plus 1 gives the oscillator number used in the IDs.
    const FieldPattern oscVectorPitchSourceV91 = choiceField(
        "osc#VectorPitchSourceV91", "OSC # Ratio Reference", { "OSC A", "OSC B", "OSC C", "OSC D", "Note" }, 4);
    // The range reaches down to -1, so the value can be zero or negative. Code that divides by it
    // or takes its logarithm has to deal with that first. The default 1 lies inside the range and
    // not at an end.
    const FieldPattern oscVectorPitchRatioV91
        = floatField("osc#VectorPitchRatioV91", "OSC # Ratio Position", -1.0f, 64.0f, 0.000001f, 1.0f, 1.0f);
    const FieldPattern oscVectorPitchHzV91
        = floatField("osc#VectorPitchHzV91", "OSC # Frequency Offset", -20000.0f, 20000.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern oscVectorGrainV92
        = choiceField("osc#VectorGrainV92", "OSC # Grain Clock", { "Saved grains", "Independent grains" }, 0);
    const FieldPattern oscVectorGrainDensityModeV92
        = choiceField("osc#VectorGrainDensityModeV92", "OSC # Grain Density Mode", { "Overlap", "Hz" }, 0);
    const FieldPattern oscVectorGrainLengthV92
        = floatField("osc#VectorGrainLengthV92", "OSC # Grain Length", 1.0f, 32000.0f, 0.001f, 1.0f, 125.0f);
    // One field serves both density modes, overlap and Hz, so its range has to suit either
    // reading. The lower limit of 0.001 keeps the density above zero, and the length field
    // likewise cannot fall below 1.
    const FieldPattern oscVectorGrainDensityV92
        = floatField("osc#VectorGrainDensityV92", "OSC # Grain Density", 0.001f, 2000.0f, 0.000001f, 1.0f, 4.0f);
    const FieldPattern oscVectorGrainPitchRandomV92
        = floatField("osc#VectorGrainPitchRandomV92", "OSC # Grain Random Pitch", 0.0f, 48.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern noteClipEnabledV92 = choiceField("noteClipEnabledV92", "Note Clip Playback", { "Off", "On" }, 0);
    const FieldPattern noteClipInputV92
        = choiceField("noteClipInputV92", "Note Clip MIDI Input", { "Layer input", "Clip only" }, 0);
    // The transport fields are split over two interleaved calls with the via inversion of all 64
    // routes between them. Joining the eight fields here with the five scan fields would move
    // those routes.
    declareInterleaved(b,
        { &oscVectorPlaybackV90, &oscVectorLoopModeV90, &oscVectorLoopStartV90, &oscVectorLoopEndV90,
            &oscVectorLoopFadeV90, &oscVectorRandomStartV90, &oscVectorKeyLowV90, &oscVectorKeyHighV90 },
        1, 4);
    declareEach(b, modViaInvertedV90, 1, routeCount);
    declareInterleaved(b,
        { &oscVectorScanRateV90, &oscVectorFreezeV90, &oscVectorSpectralLowV90, &oscVectorSpectralHighV90,
            &oscVectorSpectralMixV90 },
        1, 4);
    // These four fields form one run per oscillator, and the grain fields follow as another run of
    // five. Each suffix keeps its own call, so oscillator 4 of one family always precedes
    // oscillator 1 of the next.
    declareInterleaved(
        b, { &oscVectorPitchV91, &oscVectorPitchSourceV91, &oscVectorPitchRatioV91, &oscVectorPitchHzV91 }, 1, 4);
    declareInterleaved(b,
        { &oscVectorGrainV92, &oscVectorGrainDensityModeV92, &oscVectorGrainLengthV92, &oscVectorGrainDensityV92,
            &oscVectorGrainPitchRandomV92 },
        1, 4);
    declareField(b, noteClipEnabledV92);
    declareField(b, noteClipInputV92);
}

// Spectral masks, ring, formant, contour and shelf circuits with their slot
// blocks (types 49 to 52), grain key track and time modulation (V93 to V104).
void declareMaskAndCircuitBlocks(ParameterLayoutBuilder& b)
{
    // The five patterns further down that pass offOn all refer to this shared list instead of
    // spelling it out. An edit to the shared list would change all of them, while the spectral
    // mask switch has its own inline list and would stay as it is.
    const ChoiceTexts& offOn = sharedChoiceLists().offOn;
    const FieldPattern oscVectorSpectralMaskV93
        = choiceField("osc#VectorSpectralMaskV93", "OSC # Spectral Mask", { "Off", "On" }, 0);
    const FieldPattern oscVectorSpectralMaskShiftV93 = floatField(
        "osc#VectorSpectralMaskShiftV93", "OSC # Spectral Mask Shift", -100.0f, 100.0f, 0.00001f, 1.0f, 0.0f);
    // The first # is the oscillator and the second the point, in both the ID and the name. With {
    // 2, 16 } the ID becomes "osc2VectorSpectralMaskLevel16V93". Every point starts at 50, the
    // middle of the range, so the default mask is flat.
    const FieldPattern oscVectorSpectralMaskLevelV93 = floatField(
        "osc#VectorSpectralMaskLevel#V93", "OSC # Spectral Mask Point #", 0.0f, 100.0f, 0.000001f, 1.0f, 50.0f);
    const FieldPattern oscVectorSpectralMaskMixV93
        = floatField("osc#VectorSpectralMaskMixV93", "OSC # Spectral Mask Mix", 0.0f, 100.0f, 0.000001f, 1.0f, 100.0f);
    const FieldPattern filterVectorVowelPositionV95
        = floatField("filter#VectorVowelPositionV95", "Filter # Vowel Position", 0.0f, 100.0f, 0.000001f, 1.0f, 50.0f);
    const FieldPattern filterVectorVowelStructureV95 = floatField(
        "filter#VectorVowelStructureV95", "Filter # Vowel Structure", 0.0f, 100.0f, 0.000001f, 1.0f, 50.0f);
    // The first envelope needs its own pattern, because its ID begins with "ampEnv" and has no
    // number. Envelopes 2 to 4 use the indexed pattern below, and the pair together covers all
    // four.
    const FieldPattern ampEnvVectorTimeV98
        = choiceField("ampEnvVectorTimeV98", "ENV 1 Time Modulation", { "Saved", "Quintic" }, 0);
    const FieldPattern envVectorTimeV98
        = choiceField("env#VectorTimeV98", "ENV # Time Modulation", { "Saved", "Quintic" }, 0);
    const FieldPattern filterVectorRingV94 = choiceField("filter#VectorRingV94", "Filter # Ring Circuit", offOn, 0);
    const FieldPattern filterVectorFormantsV95
        = choiceField("filter#VectorFormantsV95", "Filter # Formant Circuit", offOn, 0);
    const FieldPattern oscVectorGrainKeyTrackV96
        = choiceField("osc#VectorGrainKeyTrackV96", "OSC # Grain Scan Key Track", offOn, 0);
    const FieldPattern filterVectorContourV100
        = choiceField("filter#VectorContourV100", "Filter # Contour 24", offOn, 0);
    const FieldPattern filterVectorShelfV104
        = choiceField("filter#VectorShelfV104", "Filter # Contour Shelf", offOn, 0);

    // One pass declares the switch, the shift and 16 levels, so 18 parameters per oscillator and
    // 72 in total. A hand-written loop is needed because the levels have a second index that the
    // interleaved helper's single range does not supply.
    for (int osc = 1; osc <= 4; ++osc)
    {
        declareField(b, oscVectorSpectralMaskV93, { osc });
        declareField(b, oscVectorSpectralMaskShiftV93, { osc });
        for (int point = 1; point <= 16; ++point)
            declareField(b, oscVectorSpectralMaskLevelV93, { osc, point });
    }
    // The mask mix stands outside the loop, so all four mixes follow the last level of oscillator
    // 4. Putting it inside with the other mask fields would change the order.
    declareEach(b, oscVectorSpectralMaskMixV93, 1, 4);
    declareEach(b, filterVectorRingV94, 1, 2);
    // Each circuit switch is followed by the slot blocks declared with it: ring then type 49,
    // formants then type 50, and so on to type 52. The filter fields cover two filters, while the
    // blocks cover the slots.
    declareCoreEffectBlocks(b, { 49, CoreModeField::twoValues, 16, 0.000001f, false });
    declareInterleaved(
        b, { &filterVectorFormantsV95, &filterVectorVowelPositionV95, &filterVectorVowelStructureV95 }, 1, 2);
    declareCoreEffectBlocks(b, { 50, CoreModeField::twoValues, 16, 0.000001f, false });
    declareEach(b, oscVectorGrainKeyTrackV96, 1, 4);
    declareField(b, ampEnvVectorTimeV98);
    // The range starts at 2 because envelope 1 was declared just above under its own ID. Starting
    // at 1 would add a second time modulation field for the first envelope.
    declareEach(b, envVectorTimeV98, 2, 4);
    declareEach(b, filterVectorContourV100, 1, 2);
    declareCoreEffectBlocks(b, { 51, CoreModeField::twoValues, 16, 0.000001f, false });
    declareEach(b, filterVectorShelfV104, 1, 2);
    declareCoreEffectBlocks(b, { 52, CoreModeField::twoValues, 16, 0.000001f, false });
}

// Repeated-key option and the blocks of types 53 to 55.
void declareRepeatedKeyAndContourBlocks(ParameterLayoutBuilder& b)
{
    const FieldPattern repeatedNoteV108
        = choiceField("repeatedNoteV108", "Repeated Key", { "Layer tails", "Replace voice" }, 0);
    // The repeated key option is a single choice for the patch and comes before the three block
    // types. It is declared alone because it has no slot, oscillator or voice index.
    declareField(b, repeatedNoteV108);
    declareCoreEffectBlocks(b, { 53, CoreModeField::twoValues, 16, 0.000001f, false });
    declareCoreEffectBlocks(b, { 54, CoreModeField::twoValues, 16, 0.000001f, false });
    // Type 55 differs from the two blocks above in its mode field, variantRange instead of
    // twoValues. A loop over 53 to 55 would have to choose the mode field per type.
    declareCoreEffectBlocks(b, { 55, CoreModeField::variantRange, 16, 0.000001f, false });
}

// Contour, noise-sample, route-event and slot additions (V132 to V163).
void declareContourAndNoiseAdditions(ParameterLayoutBuilder& b)
{
    const FieldPattern filterDiscreteStateV132
        = choiceField("filter#DiscreteStateV132", "Filter # Contour State", { "Off", "On" }, 0);
    const FieldPattern filterVectorOnePoleV141
        = choiceField("filter#VectorOnePoleV141", "Filter # Contour One", { "Off", "On" }, 0);
    const FieldPattern envSustainContourV145
        = floatField("env#SustainContourV145", "ENV # Sustain Position", -1.0f, 1.0f, 0.000001f, 1.0f, 0.0f);
    // A step of 1 between -4 and 4 leaves nine whole octave values. The octave position below is
    // the continuous counterpart, with a range of -1 to 1, and the two are declared side by side
    // for each oscillator.
    const FieldPattern oscDiscreteOctaveBaseV146
        = floatField("osc#DiscreteOctaveBaseV146", "OSC # Discrete Octave Base", -4.0f, 4.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern oscOctaveContourV146
        = floatField("osc#OctaveContourV146", "OSC # Octave Position", -1.0f, 1.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern envVectorSyncV147 = choiceField("env#VectorSyncV147", "ENV # Contour Sync", { "Off", "On" }, 0);
    const FieldPattern noiseVectorColourEnabledV148
        = choiceField("noiseVectorColourEnabledV148", "Noise Colour Circuit", { "Saved", "Colour Circuit" }, 0);
    const FieldPattern noiseVectorColourV148
        = floatField("noiseVectorColourV148", "Noise Colour Position", 0.0f, 1.0f, 0.000001f, 1.0f, 0.5f);
    const FieldPattern voiceTuningV149
        = floatField("voice#TuningV149", "Voice # Tuning", -100.0f, 100.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern envelopeDurationPositionV150
        = floatField("envelopeDurationPositionV150", "Global Envelope Duration", 0.0f, 1.0f, 0.000001f, 1.0f, 0.5f);
    // Index 0 leaves the choice to the route's saved source, and the three events take indices 1
    // to 3. The via field repeats the same list, so source and via have to be extended together to
    // keep their indices equal.
    const FieldPattern modSourceNoteEventV151 = choiceField("mod#SourceNoteEventV151", "Route # Note Event Source",
        { "Saved source", "Note Random 2", "Note Alternate 1", "Note Alternate 2" }, 0);
    const FieldPattern modViaNoteEventV151 = choiceField("mod#ViaNoteEventV151", "Route # Note Event Via",
        { "Saved source", "Note Random 2", "Note Alternate 1", "Note Alternate 2" }, 0);
    const FieldPattern noiseRateDensityV152
        = choiceField("noiseRateDensityV152", "Noise Spectrum Level", { "Saved", "Rate compensated" }, 0);
    const FieldPattern noiseDirectSampleClockV154
        = choiceField("noiseDirectSampleClockV154", "Noise Sample Clock", { "Saved", "Direct clock" }, 0);
    const FieldPattern noiseSamplePitchPositionV154
        = floatField("noiseSamplePitchPositionV154", "Noise Sample Pitch Position", 0.0f, 1.0f, 0.000001f, 1.0f, 0.5f);
    const FieldPattern noiseSampleStartV154
        = floatField("noiseSampleStartV154", "Noise Sample Start", 0.0f, 1.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern noiseSampleRandomStartV154
        = floatField("noiseSampleRandomStartV154", "Noise Sample Random Start", 0.0f, 1.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern noiseSampleOneShotV154
        = choiceField("noiseSampleOneShotV154", "Noise Sample One Shot", { "Off", "On" }, 0);
    const FieldPattern noiseSampleKeyTrackV154
        = choiceField("noiseSampleKeyTrackV154", "Noise Sample Key Tracking", { "Off", "On" }, 0);
    const FieldPattern noiseVectorModulationV155
        = choiceField("noiseVectorModulationV155", "Noise Modulation Depth", { "Saved", "Absolute noise depth" }, 0);
    const FieldPattern envelopeNoteStartModulationV156 = choiceField(
        "envelopeNoteStartModulationV156", "Envelope Starting Controls", { "Saved", "Latch event controls" }, 0);
    const FieldPattern filterVectorFrequencyV153
        = choiceField("filter#VectorFrequencyV153", "Filter # Frequency Domain", { "Saved", "Pitch position" }, 0);
    // The position is a normalized 0 to 1 value with its default in the middle, and it stands next
    // to a switch that starts at "Saved". It does not hold a frequency in Hz, so it cannot be read
    // like the comb pitch of the V56 fields.
    const FieldPattern filterVectorFrequencyPositionV153 = floatField(
        "filter#VectorFrequencyPositionV153", "Filter # Frequency Position", 0.0f, 1.0f, 0.000001f, 1.0f, 0.5f);
    const FieldPattern noiseVectorWhiteTapV157
        = choiceField("noiseVectorWhiteTapV157", "White Modulation Input", { "Saved", "Triangular white input" }, 0);
    const FieldPattern filterVectorDistCombV158
        = choiceField("filter#VectorDistCombV158", "Filter # Comb Circuit", { "Saved", "Distorted comb 2 LP" }, 0);
    const FieldPattern filterVectorCombPositionV158
        = floatField("filter#VectorCombPositionV158", "Filter # Comb Position", 0.0f, 1.0f, 0.000001f, 1.0f, 0.5f);
    const FieldPattern filterVectorCombDriveV158
        = floatField("filter#VectorCombDriveV158", "Filter # Comb Drive", 0.0f, 1.0f, 0.000001f, 1.0f, 0.0f);
    // The pad is the one switch of this comb group that starts on: index 1 is "On". The circuit
    // switch itself starts at "Saved", and the two are separate parameters.
    const FieldPattern filterVectorCombPadV158
        = choiceField("filter#VectorCombPadV158", "Filter # Comb Pad", { "Off", "On" }, 1);
    const FieldPattern oscVectorStackLevelV159
        = choiceField("osc#VectorStackLevelV159", "OSC # Stack Level", { "Saved", "Calibrated side voices" }, 0);
    // The count moves in whole steps from 1 to 8 and cannot be 0, so a reader always gets at least
    // one stage. The default is that minimum.
    const FieldPattern fxSlotOverdriveStagesV160
        = floatField("fxSlot#OverdriveStagesV160", "FX Slot # Overdrive Stages", 1.0f, 8.0f, 1.0f, 1.0f, 1.0f);
    // The order of the entries follows a three-bit mask, with low as 1, mid as 2 and high as 4.
    // Index 5 is 4 + 1, "Low and high", and index 7 is all three. Sorting the list by label or
    // inserting an entry would break this match.
    const FieldPattern fxSlotBelowExpansionV161 = choiceField("fxSlot#BelowExpansionV161", "FX Slot # Below Expansion",
        { "None", "Low", "Mid", "Low and mid", "High", "Low and high", "Mid and high", "All bands" }, 0);
    // The step of 0 makes the scale continuous. The default 1 is the neutral factor, with room
    // down to 0 and up to 4.
    const FieldPattern fxSlotUtilityWidthScaleV162
        = floatField("fxSlot#UtilityWidthScaleV162", "FX Slot # Utility Width Scale", 0.0f, 4.0f, 0.0f, 1.0f, 1.0f);
    // The range matches the transfer shape fields of the routes, whole numbers from 0 to 16. If
    // the number of shapes declared in declareRouteTransferShapes changes, this limit has to
    // change too.
    const FieldPattern velocityInputTransferV163
        = floatField("velocityInputTransferV163", "MIDI Velocity Transfer", 0.0f, 16.0f, 1.0f, 1.0f, 0.0f);
    declareEach(b, filterDiscreteStateV132, 1, 2);
    declareEach(b, filterVectorOnePoleV141, 1, 2);
    // The sustain and sync fields cover envelopes 1 to 4 under the plain "env" prefix. This
    // differs from the cycle gate and time modulation fields, where the indexed pattern begins at
    // envelope 2.
    declareEach(b, envSustainContourV145, 1, 4);
    declareInterleaved(b, { &oscDiscreteOctaveBaseV146, &oscOctaveContourV146 }, 1, 4);
    declareEach(b, envVectorSyncV147, 1, 4);
    declareField(b, noiseVectorColourEnabledV148);
    declareField(b, noiseVectorColourV148);
    declareEach(b, voiceTuningV149, 1, 8);
    declareField(b, envelopeDurationPositionV150);
    declareInterleaved(b, { &modSourceNoteEventV151, &modViaNoteEventV151 }, 1, routeCount);
    // The suffixes are not a guide to the order: this list runs from V152 to V156 without V153,
    // which follows in the next call. Sorting the calls by suffix would reorder the layout.
    for (const FieldPattern* field : { &noiseRateDensityV152, &noiseDirectSampleClockV154,
             &noiseSamplePitchPositionV154, &noiseSampleStartV154, &noiseSampleRandomStartV154, &noiseSampleOneShotV154,
             &noiseSampleKeyTrackV154, &noiseVectorModulationV155, &envelopeNoteStartModulationV156 })
        declareField(b, *field);
    declareInterleaved(b, { &filterVectorFrequencyV153, &filterVectorFrequencyPositionV153 }, 1, 2);
    declareField(b, noiseVectorWhiteTapV157);
    declareInterleaved(b,
        { &filterVectorDistCombV158, &filterVectorCombPositionV158, &filterVectorCombDriveV158,
            &filterVectorCombPadV158 },
        1, 2);
    // One oscillator switch, three slot families and the single velocity field close the group.
    // The slot families are declared separately, so all 16 overdrive values come before the first
    // expansion choice.
    declareEach(b, oscVectorStackLevelV159, 1, 4);
    declareEach(b, fxSlotOverdriveStagesV160, 1, slotCount);
    declareEach(b, fxSlotBelowExpansionV161, 1, slotCount);
    declareEach(b, fxSlotUtilityWidthScaleV162, 1, slotCount);
    declareField(b, velocityInputTransferV163);
}

// Graphic filter frames and node types (V164 to V166).
void declareGraphicFilterFrames(ParameterLayoutBuilder& b)
{
    const FieldPattern filterGraphicV164
        = choiceField("filter#GraphicV164", "Filter # Graphic Circuit", { "Saved", "Graphic" }, 0);
    const FieldPattern filterGraphicMorphV164
        = floatField("filter#GraphicMorphV164", "Filter # Graphic Frame Morph", 0.0f, 1.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern filterGraphicFrameGainV164 = floatField(
        "filter#GraphicFrame#GainV164", "Filter # Graphic Frame # Gain", 0.0f, 1.0f, 0.000001f, 1.0f, 0.5f);
    const FieldPattern filterGraphicFrameNodeEnabledV164 = choiceField(
        "filter#GraphicFrame#Node#EnabledV164", "Filter # Graphic Frame # Node # Enable", { "Off", "On" }, 0);
    // The 0 given here is never the effective default, because the loop passes a computed position
    // for every node. The strength pattern has no such override, so its 0.5 does apply.
    const FieldPattern filterGraphicFrameNodePositionV164 = floatField("filter#GraphicFrame#Node#PositionV164",
        "Filter # Graphic Frame # Node # Frequency Position", 0.0f, 1.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern filterGraphicFrameNodeStrengthV164 = floatField("filter#GraphicFrame#Node#StrengthV164",
        "Filter # Graphic Frame # Node # Strength", 0.0f, 1.0f, 0.000001f, 1.0f, 0.5f);
    const FieldPattern oscFeedbackSelfPDV165
        = choiceField("osc#FeedbackSelfPDV165", "OSC # Self Phase Distortion", { "Saved", "Feedback" }, 0);
    // The default 6 is "Resonant peak", the last of seven entries. An entry added at the end keeps
    // that default, while one added earlier shifts it.
    const FieldPattern filterGraphicFrameNodeKindV166
        = choiceField("filter#GraphicFrame#Node#KindV166", "Filter # Graphic Frame # Node # Type",
            { "High pass", "Low pass", "Bypass", "All pass", "Normalized peak", "Notch", "Resonant peak" }, 6);
    // Each filter takes two fields of its own plus four frames, and each frame takes a gain and 8
    // nodes of three fields. That is 2 + 4 x (1 + 24) = 102 parameters per filter and 204 for
    // both.
    for (int filter = 1; filter <= 2; ++filter)
    {
        declareField(b, filterGraphicV164, { filter });
        declareField(b, filterGraphicMorphV164, { filter });
        for (int frame = 1; frame <= 4; ++frame)
        {
            declareField(b, filterGraphicFrameGainV164, { filter, frame });
            for (int node = 1; node <= 8; ++node)
            {
                // Node centres of eight equal bands over 0 to 1.
                const float position = (static_cast<float>(node) - 0.5f) * 0.125f;
                // All nodes start disabled although they already have positions, strengths and a
                // type. Switching a node on therefore needs no further setting to give it a usable
                // place.
                declareField(b, filterGraphicFrameNodeEnabledV164, { filter, frame, node });
                // The computed position replaces the pattern default. Node 1 gives 0.5 x 0.125 =
                // 0.0625 and node 8 gives 7.5 x 0.125 = 0.9375, so neighbours lie 0.125 apart and
                // none sits on the edge of the range. All four frames receive the same positions.
                declareField(b, filterGraphicFrameNodePositionV164, { filter, frame, node }, position);
                declareField(b, filterGraphicFrameNodeStrengthV164, { filter, frame, node });
            }
        }
    }
    declareEach(b, oscFeedbackSelfPDV165, 1, 4);
    // The node types repeat the filter, frame and node order of the loop above but form a separate
    // run of 64, after the oscillator field. Moving the declaration into the first loop would
    // shift every node that follows it.
    for (int filter = 1; filter <= 2; ++filter)
        for (int frame = 1; frame <= 4; ++frame)
            for (int node = 1; node <= 8; ++node)
                declareField(b, filterGraphicFrameNodeKindV166, { filter, frame, node });
}

// Lorenz routes, random streams, grain clouds and ensemble dimensions (V167 to V198).
void declareLorenzRoutesAndRandomStreams(ParameterLayoutBuilder& b)
{
    // Only LFOs 1 and 2 can be chosen here, although the Lorenz switch exists for all eight. The
    // via field offers the same entries at the same indices.
    const FieldPattern modSourceLorenzZV167
        = choiceField("mod#SourceLorenzZV167", "Route # Lorenz Source", { "Saved source", "LFO 1 Z", "LFO 2 Z" }, 0);
    const FieldPattern modViaLorenzZV167
        = choiceField("mod#ViaLorenzZV167", "Route # Lorenz Via", { "Saved source", "LFO 1 Z", "LFO 2 Z" }, 0);
    const FieldPattern lfoVectorStateV168
        = choiceField("lfo#VectorStateV168", "LFO # Lorenz Initial State", { "Saved", "Vector state" }, 0);
    const FieldPattern fxSlotOutputPostMixV169
        = choiceField("fxSlot#OutputPostMixV169", "FX # Output Scope", { "Wet return", "Insert output" }, 0);
    const FieldPattern fxSlotSingleCompPathV170 = choiceField(
        "fxSlot#SingleCompPathV170", "FX # Single Compressor Path", { "Saved path", "Reference path" }, 0);
    const FieldPattern vectorNoteRandomV171
        = choiceField("vectorNoteRandomV171", "Note Random Generator", { "Saved", "Vector sequence" }, 0);
    const FieldPattern noteRandomStartV171
        = floatField("noteRandomStartV171", "Note Random Sequence Start", 0.0f, 4096.0f, 1.0f, 1.0f, 321.0f);
    // The step starts at 2, so the sequence cannot stand still from one draw to the next through a
    // step of 0. The phase stride of oscillator 1 has a lower limit of 1 but the same default,
    // 407.
    const FieldPattern noteRandomStrideV171
        = floatField("noteRandomStrideV171", "Note Random Sequence Step", 2.0f, 4096.0f, 1.0f, 1.0f, 407.0f);
    const FieldPattern oscFrameSelectionV172
        = choiceField("osc#FrameSelectionV172", "OSC # Table Frames", { "Smooth frames", "Discrete frames" }, 0);
    // Oscillator 1 has unnumbered patterns of its own, with a first draw, an extra first draw and
    // a stride. Oscillators 2 to 4 have only a switch and an offset, so the two sets cannot be
    // merged into one indexed pattern.
    const FieldPattern osc1PhaseStreamV173
        = choiceField("osc1PhaseStreamV173", "OSC 1 Phase Generator", { "Saved", "Vector sequence" }, 0);
    const FieldPattern osc1PhaseFirstV173
        = floatField("osc1PhaseFirstV173", "OSC 1 Phase First Draw", 0.0f, 4096.0f, 1.0f, 1.0f, 320.0f);
    const FieldPattern osc1PhaseExtraV173
        = floatField("osc1PhaseExtraV173", "OSC 1 Extra Phase First Draw", 0.0f, 4096.0f, 1.0f, 1.0f, 403.0f);
    const FieldPattern osc1PhaseStrideV173
        = floatField("osc1PhaseStrideV173", "OSC 1 Phase Note Stride", 1.0f, 4096.0f, 1.0f, 1.0f, 407.0f);
    const FieldPattern voiceInitRandomDrawsV174
        = floatField("voiceInitRandomDrawsV174", "Additional Voice Random Draws", 0.0f, 16.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern oscPhaseStreamV175
        = choiceField("osc#PhaseStreamV175", "OSC # Phase Generator", { "Saved", "Vector sequence" }, 0);
    const FieldPattern oscPhaseExtraOffsetV175
        = floatField("osc#PhaseExtraOffsetV175", "OSC # Extra Phase Draw Offset", 0.0f, 4096.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern noteOffRandomDrawsV176
        = floatField("noteOffRandomDrawsV176", "Note Release Random Draws", 0.0f, 16.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern oscPostUnisonPanV177
        = choiceField("osc#PostUnisonPanV177", "OSC # Pan Stage", { "Saved", "Stereo balance" }, 0);
    const FieldPattern oscStackSpatialV178
        = choiceField("osc#StackSpatialV178", "OSC # Stack Stereo", { "Saved", "Reference distribution" }, 0);
    const FieldPattern noisePhaseStreamV179
        = choiceField("noisePhaseStreamV179", "Noise File Phase Generator", { "Saved", "Vector sequence" }, 0);
    const FieldPattern noisePhaseOffsetV179
        = floatField("noisePhaseOffsetV179", "Noise File Phase Draw Offset", 0.0f, 4096.0f, 1.0f, 1.0f, 422.0f);
    const FieldPattern oscVectorGrainWindowV180
        = choiceField("osc#VectorGrainWindowV180", "OSC # Grain Window", { "Hann", "Triangle" }, 0);
    // The skew is symmetric around 0, and its name ties it to the triangle window, which is not
    // the default. It is still declared for every oscillator, next to the window choice.
    const FieldPattern oscVectorGrainSkewV180
        = floatField("osc#VectorGrainSkewV180", "OSC # Triangle Grain Skew", -100.0f, 100.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern oscVectorGrainPrimeV181
        = choiceField("osc#VectorGrainPrimeV181", "OSC # Initial Grain Cloud", { "Empty", "Filled overlap" }, 0);
    const FieldPattern oscVectorGrainGainV181
        = floatField("osc#VectorGrainGainV181", "OSC # Grain Output Gain", -24.0f, 24.0f, 0.001f, 1.0f, 0.0f);
    const FieldPattern noiseStereoWidthV182
        = floatField("noiseStereoWidthV182", "Builtin Noise Stereo Width", 0.0f, 100.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern referenceRandomReleaseV183 = floatField(
        "referenceRandomReleaseV183", "Source Release for Reference Random", 0.0f, 120.0f, 0.000001f, 1.0f, 0.0f);
    const FieldPattern oscContiguousPhaseV185
        = choiceField("osc#ContiguousPhaseV185", "Osc # Phase Continuity", { "Reset", "Contiguous" }, 0);
    const FieldPattern fxSlotMovingSpaceV186
        = choiceField("fxSlot#MovingSpaceV186", "FX Slot # Moving Space", { "Saved", "Moving allpass" }, 0);
    // This is the sixteenth dimension and has a step of 1 over a range of 0 to 1, so it can only
    // be 0 or 1. The first fifteen take their step from the detail set and are declared in a loop
    // below.
    const FieldPattern fxSlotVectorEnsembleD16
        = floatField("fxSlot#VectorEnsembleD16", "FX Slot # Reference Dimension", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern masterTuningSemitonesV197
        = floatField("masterTuningSemitonesV197", "Wide Master Tuning", -128.0f, 128.0f, 0.0001f, 1.0f, 0.0f);
    // Whole values from 0 to 15 are exactly the values of a four-bit mask. A step other than 1
    // would allow values that no combination of bits produces.
    const FieldPattern vectorSampleTransportMaskV198
        = floatField("vectorSampleTransportMaskV198", "Vector Sample Transport", 0.0f, 15.0f, 1.0f, 1.0f, 0.0f);
    const FieldPattern filterManualReferenceHz
        = floatField("filter#ManualReferenceHz", "Filter # Manual Cutoff Reference", 0.0f, 20000.0f, 0.01f, 1.0f, 0.0f);
    declareInterleaved(b, { &modSourceLorenzZV167, &modViaLorenzZV167 }, 1, routeCount);
    declareEach(b, lfoVectorStateV168, 1, 8);
    declareEach(b, fxSlotOutputPostMixV169, 1, slotCount);
    declareEach(b, fxSlotSingleCompPathV170, 1, slotCount);
    declareField(b, vectorNoteRandomV171);
    declareField(b, noteRandomStartV171);
    declareField(b, noteRandomStrideV171);
    declareEach(b, oscFrameSelectionV172, 1, 4);
    // The list holds the four phase fields of oscillator 1 and the extra voice draws. It has to
    // stay ahead of the loop for oscillators 2 to 4.
    for (const FieldPattern* field : { &osc1PhaseStreamV173, &osc1PhaseFirstV173, &osc1PhaseExtraV173,
             &osc1PhaseStrideV173, &voiceInitRandomDrawsV174 })
        declareField(b, *field);
    // The loop starts at 2 because oscillator 1 was handled just above. Its fields are interleaved
    // by hand, since the offset needs a different default for each oscillator.
    for (int osc = 2; osc <= 4; ++osc)
    {
        declareField(b, oscPhaseStreamV175, { osc });
        // The default grows by 111 per oscillator: 111 for oscillator 2, 222 for 3 and 333 for 4.
        // It replaces the 0 in the pattern and stays well inside the upper limit of 4096. Starting
        // the loop at 1 would give oscillator 1 an offset of 0.
        declareField(b, oscPhaseExtraOffsetV175, { osc }, static_cast<float>((osc - 1) * 111));
    }
    declareField(b, noteOffRandomDrawsV176);
    declareEach(b, oscPostUnisonPanV177, 1, 4);
    declareEach(b, oscStackSpatialV178, 1, 4);
    declareField(b, noisePhaseStreamV179);
    declareField(b, noisePhaseOffsetV179);
    declareInterleaved(b, { &oscVectorGrainWindowV180, &oscVectorGrainSkewV180 }, 1, 4);
    declareInterleaved(b, { &oscVectorGrainPrimeV181, &oscVectorGrainGainV181 }, 1, 4);
    declareField(b, noiseStereoWidthV182);
    declareField(b, referenceRandomReleaseV183);
    declareEach(b, oscContiguousPhaseV185, 1, 4);
    declareEach(b, fxSlotMovingSpaceV186, 1, slotCount);

    // Ensemble dimensions from the ensemble-phase detail set: the ID counts
    // from 1, the name from 0; exactly fifteen entries per slot.
    const FxDetailSpec& ensemblePhases = expandedFxDetailSpec(53);
    // The limit is fixed and not taken from the size of the control list, which keeps the ID range
    // at D1 to D15. The sixteenth ID belongs to a field with its own pattern, declared right after
    // the loop. The control list must hold at least 15 entries, because the loop indexes it
    // directly.
    constexpr int dimensionCount = 15;
    for (int slot = 1; slot <= slotCount; ++slot)
    {
        for (int j = 0; j < dimensionCount; ++j)
        {
            const FxControlSpec& entry = ensemblePhases.controls[static_cast<std::size_t>(j)];
            // For slot 2 and j = 0 the ID is "fxSlot2VectorEnsembleD1", while the name ends in 0.
            // The two counts must not be aligned by accident. Every dimension runs from 0 to 1 and
            // starts at 0, and only the step varies by entry. The loops add 16 x 15 = 240
            // parameters.
            b.addFloatParameter(cat("fxSlot", slot, "VectorEnsembleD", j + 1),
                cat("FX Slot ", slot, " Ensemble ", entry.label, " ", j), floatRange(0.0f, 1.0f, entry.interval), 0.0f);
        }
    }
    // The last dimension comes after all 240 others and not at the end of each slot. Code that
    // relies on layout order cannot treat the 16 dimensions of a slot as one run.
    declareEach(b, fxSlotVectorEnsembleD16, 1, slotCount);
    declareField(b, masterTuningSemitonesV197);
    declareField(b, vectorSampleTransportMaskV198);
    declareEach(b, filterManualReferenceHz, 1, 2);
}

// Custom overtone copies, source filters 3 and 4, scene factory layers and
// the custom scene lanes' modulation targets.
void declareOvertoneCopiesAndSourceFilters(ParameterLayoutBuilder& b)
{
    // The bank choice comes first for each oscillator, ahead of its 72 copy fields. Both the first
    // and the last entry speak of a partial design but are different indices, so the position and
    // not the label has to be compared.
    const FieldPattern oscOvertoneDesignBankV94 = choiceField("osc#OvertoneDesignBankV94", "OSC # Custom Overtone Bank",
        { "Original partial design", "Overtone copy", "Partial design (copy stored)", "Partial design" }, 0);
    const FieldPattern oscOvertoneCopy1V94
        = choiceField("osc#OvertoneCopy1V94", "OSC # Custom Overtone Mask", { "All", "Odd", "Window", "Cluster" }, 0);
    const FieldPattern oscOvertoneCopy2V94
        = floatField("osc#OvertoneCopy2V94", "OSC # Custom Overtone Wave", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f);
    const FieldPattern oscOvertoneCopy3V94
        = floatField("osc#OvertoneCopy3V94", "OSC # Custom Overtone Tilt", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f);
    const FieldPattern oscOvertoneCopy4V94
        = floatField("osc#OvertoneCopy4V94", "OSC # Custom Overtone Drift", 0.0f, 12.0f, 0.01f, 1.0f, 0.0f);
    const FieldPattern oscOvertoneCopy5V94
        = floatField("osc#OvertoneCopy5V94", "OSC # Custom Overtone SPACING", 0.25f, 8.0f, 0.001f, 1.0f, 1.0f);
    const FieldPattern oscOvertoneCopy6V94
        = floatField("osc#OvertoneCopy6V94", "OSC # Custom Overtone PARTIALS", 1.0f, 256.0f, 1.0f, 1.0f, 32.0f);
    const FieldPattern oscOvertoneCopy7V94
        = floatField("osc#OvertoneCopy7V94", "OSC # Custom Overtone RING TIME", 0.0f, 8000.0f, 0.1f, 1.0f, 0.0f);
    const FieldPattern oscOvertoneCopy8V94
        = choiceField("osc#OvertoneCopy8V94", "OSC # Custom Overtone Levels", { "Formula", "Editable levels" }, 0);
    // One pattern stands for all 64 band levels. The loop below takes its range, step and default
    // of 100 but builds the name and ID itself.
    const FieldPattern oscOvertoneCopyV94
        = floatField("osc#OvertoneCopy#V94", "OSC # Custom Overtone Band #", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f);
    // Index 0 keeps the main routing, and indices 1 and 2 stand for filters 3 and 4, so index + 2
    // gives the filter number. The name marks its place with @ where the other patterns use #,
    // while the ID keeps the usual mark.
    const FieldPattern oscSourceFilter
        = choiceField("osc#SourceFilter", "OSC @ Filter Override", { "Main routing", "Filter 3", "Filter 4" }, 0);
    const FieldPattern sourceFilterMode
        = choiceField("sourceFilter#Mode", "Filter # Response", { "Low-pass", "High-pass", "Band-pass", "Notch" }, 0);
    const FieldPattern sourceFilterCutoff
        = floatField("sourceFilter#Cutoff", "Filter # Cutoff", 20.0f, 20000.0f, 0.01f, 0.25f, 4000.0f);
    const FieldPattern sourceFilterResonance
        = floatField("sourceFilter#Resonance", "Filter # Resonance", 0.0f, 100.0f, 0.01f, 1.0f, 10.0f);
    // After "User layers" the entries follow the order of the layer names below: index 1 is pitch
    // and layer 1, index 4 is space and layer 4. Reordering one list without the other would break
    // that match.
    const FieldPattern sceneFactoryMap = choiceField(
        "sceneFactoryMap", "Vector Factory Map", { "User layers", "Pitch", "Filter", "Metal", "Space" }, 0);
    // The name has to begin with the # mark, because the layer loop cuts off exactly one character
    // and puts the layer name in its place. The same holds for Y and depth.
    const FieldPattern sceneFactoryX = floatField("sceneFactory#X", "# X", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f);
    const FieldPattern sceneFactoryY = floatField("sceneFactory#Y", "# Y", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f);
    const FieldPattern sceneFactoryDepth
        = floatField("sceneFactory#Depth", "# Depth", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f);
    // The limit of 65535 is the largest unsigned 16-bit value. A float holds whole numbers of this
    // size exactly, so a target number survives storage in a float parameter without rounding.
    const FieldPattern sceneCustomModTarget
        = floatField("sceneCustom#ModTarget", "Custom Lane # Modulation Target", 0.0f, 65535.0f, 1.0f, 1.0f, 0.0f);
    // This switch goes straight to the builder without a pattern, as there is only one of it. It
    // precedes the overtone copies, so it must stay above the loop.
    b.addBool("sceneManualCustomPitchV93", "CUSTOM Pitch Follows Played XY", false);

    // Copy fields 0 to 7 (mask to levels), then the 64 band levels (field f is
    // band f - 7); the IDs number the fields from 1.
    const FieldPattern* const copyFields[] = { &oscOvertoneCopy1V94, &oscOvertoneCopy2V94, &oscOvertoneCopy3V94,
        &oscOvertoneCopy4V94, &oscOvertoneCopy5V94, &oscOvertoneCopy6V94, &oscOvertoneCopy7V94, &oscOvertoneCopy8V94 };
    // The total is 8 + 64. If a single field is added to copyFields, this count, the limit of 8 in
    // the band test and the f - 7 in the band name all have to change with it.
    constexpr int copyFieldCount = 72;
    // Each oscillator contributes one bank choice and 72 copy fields, 73 parameters, which makes
    // 292 for all four.
    for (int osc = 1; osc <= 4; ++osc)
    {
        declareField(b, oscOvertoneDesignBankV94, { osc });
        for (int f = 0; f < copyFieldCount; ++f)
        {
            const bool band = f >= 8;
            // Only the chosen side of the condition is evaluated, so copyFields is never indexed
            // past its eight entries when f is a band field. Both sides are existing patterns, so
            // the reference binds to one of them without a copy.
            const FieldPattern& row = band ? oscOvertoneCopyV94 : *copyFields[f];
            // Field 8 becomes band 1 and field 71 becomes band 64. The single fields take their
            // name from the pattern, where the oscillator number is the only index.
            std::string name
                = band ? cat("OSC ", osc, " Custom Overtone Band ", f - 7) : expandPattern(row.name, { osc });
            // The ID comes from overtoneFieldId and not from the pattern, so editing the ID text
            // of a copy pattern does not rename the parameter. The helper takes the oscillator
            // counted from 0, hence osc - 1, and the field index f also from 0.
            std::string id = overtoneFieldId(osc - 1, f, true);
            if (row.choices)
                b.addChoiceParameter(std::move(id), std::move(name), row.choices, static_cast<int>(row.defaultValue));
            else
                b.addFloatParameter(std::move(id), std::move(name), row.range, row.defaultValue);
        }
    }
    declareEach(b, oscSourceFilter, 1, 4);
    // These filters are numbered 3 and 4 in both ID and name, continuing from the two main
    // filters. The range is therefore 3 to 4, and the first ID is "sourceFilter3Mode".
    declareInterleaved(b, { &sourceFilterMode, &sourceFilterCutoff, &sourceFilterResonance }, 3, 4);
    declareField(b, sceneFactoryMap);
    // There must be one name for each layer in the loop below, as the loop reads entry layer - 1
    // without checking the size. A fifth layer needs a fifth name first.
    constexpr const char* layerNames[]
        = { "Pitch / Two Octaves", "Filter / Resonant Sweep", "Metal / FM and Ring", "Space / Grain Cloud" };
    for (int layer = 1; layer <= 4; ++layer)
    {
        const char* layerName = layerNames[layer - 1];
        // The ID is expanded from the pattern as usual, but the name is put together by hand. For
        // layer 1 and "# X", dropping the first character leaves " X", and the result is "Pitch /
        // Two Octaves X" under the ID "sceneFactory1X". The space kept after the mark is what
        // separates the two parts.
        for (const FieldPattern* field : { &sceneFactoryX, &sceneFactoryY, &sceneFactoryDepth })
            b.addFloatParameter(expandPattern(field->id, { layer }), cat(layerName, std::string(field->name).substr(1)),
                field->range, field->defaultValue);
    }
    // The eight lane targets close the whole sequence. A family appended after this call leaves
    // the order of the existing parameters in this section unchanged.
    declareEach(b, sceneCustomModTarget, 1, 8);
}
} // namespace

// All groups write to the same builder and share nothing else, so no group needs a result from an
// earlier one. The order of the calls still matters, because it is the order in which the
// parameters enter the layout. A new group is least disruptive as the last call, and even then it
// moves whatever the caller declares after this function.
void declareCoreEffectAndCircuitFields(ParameterLayoutBuilder& b)
{
    declareVectorAndSpectrumSets(b);
    declareShapeAndCombCircuits(b);
    declareMotionShaperAndPhaseSets(b);
    declareBiquadAndVectorDynamics(b);
    declareGraphRouteAndVectorTap(b);
    declareResonantPhaseAndSplit(b);
    declareGainDynamicsAndPitchEcho(b);
    declareLorenzAndMotionShapes(b);
    declareVectorEngineFirstHalf(b);
    declareVectorEngineSecondHalf(b);
    declareRouteTransferShapes(b);
    declareSampleTransportAndGrains(b);
    declareMaskAndCircuitBlocks(b);
    declareRepeatedKeyAndContourBlocks(b);
    declareContourAndNoiseAdditions(b);
    declareGraphicFilterFrames(b);
    declareLorenzRoutesAndRandomStreams(b);
    declareOvertoneCopiesAndSourceFilters(b);
}

} // namespace tembra::parameters
