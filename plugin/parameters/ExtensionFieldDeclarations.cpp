// Extension fields of existing modules (suffixes V2 to V16): source laws,
// envelope time scales, filter and FX slot output extensions, route curves,
// LFO custom points, the frequency split, independent unison, the audio graph
// nodes, the FX slot insert processors and transfer curves, extended kernels
// and warp types, the graph returns, LFOs 5 to 8 and the single fields of
// steps 8 to 16.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "plugin/parameters/ParameterChoiceLists.h"

namespace tembra::parameters
{
// Declares extension parameters for the synth's modules through five functions that each append to
// the layout builder they are given. They process no sound: each one only joins numbers and
// suffixes into IDs and names and attaches a range or text list and a default. Fields of one
// module are spread over several functions, as with LFOs 5 to 8, whose shape and timing are
// declared apart. The functions call none of each other and share only the builder and the
// read-only choice lists, so the order of the parameters follows the order of the calls and,
// within a function, the order of its statements and loops.
void declareSourceLawsAndOutputExtensions(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addChoiceParameter("subSourceV2", "Sub Source", texts({ "Saved waveform", "Wavetable D" }), 0);
    b.addChoiceParameter("sourceLevelLaw", "Source Level Modulation Law", texts({ "Saved law", "Squared position" }), 0);
    // The first entry is not an octave, so each octave text sits one index above its size: index 1
    // is 0, index 3 is -2 and index 5 is -4.
    b.addChoiceParameter("subOctaveV2", "Sub Extended Octave", texts({ "Saved octave", "0", "-1", "-2", "-3", "-4" }), 0);
    // Envelope 1 keeps its unprefixed ID but is numbered in its name.
    const ParameterRange timeScale = floatRange(1.0f, 12.0f, 0.001f);
    b.addFloatParameter("ampEnvTimeScale", "Envelope 1 Time Scale", timeScale, 1.0f);
    for (int n = 2; n <= 4; ++n)
        b.addFloatParameter(cat("env", n, "TimeScale"), cat("Envelope ", n, " Time Scale"), timeScale, 1.0f);
    b.addChoiceParameter("audioGraphEnabled", "Independent Audio Routing", lists.offOn, 0);
    b.addChoiceParameter("independentUnison", "Independent Oscillator Unison", lists.offOn, 0);
    b.addChoiceParameter("envelopeCurveLaw", "Envelope Curve Law", texts({ "Saved power curve", "Exponential" }), 0);

    // Index 0 is the default and stands for the model chosen elsewhere. KernelV6 later adds a
    // second, separate choice for the same two filters with its own list.
    const ChoiceTexts additionalKernels = texts({ "Saved model", "Low-high SVF" });
    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("filter", n, "ModelV5"), cat("Filter ", n, " Additional Kernel"), additionalKernels, 0);
        b.addFloatParameter(cat("filter", n, "LowHighBalanceV2"), cat("Filter ", n, " Low-high Balance"), { 0.0f, 100.0f, 0.001f, 1.0f }, 50.0f);
        b.addFloatParameter(cat("filter", n, "OutputGainV2"), cat("Filter ", n, " Output Gain"), { -24.0f, 24.0f, 0.001f, 1.0f }, 0.0f);
    }

    // Each slot gets its output position followed by its three band gains, so the loop adds 16 x 4
    // = 64 parameters, one whole slot at a time.
    for (int n = 1; n <= 16; ++n)
    {
        b.addFloatParameter(cat("fxSlot", n, "OutputPositionV2"), cat("FX Slot ", n, " Output Position"), { 0.0f, 100.0f, 0.001f, 1.0f }, 50.0f);
        for (int m = 1; m <= 3; ++m)
            b.addFloatParameter(cat("fxSlot", n, "Band", m, "GainV2"), cat("FX Slot ", n, " Band ", m, " Gain"), { -24.0f, 24.0f, 0.001f, 1.0f }, 0.0f);
    }

    for (int n = 1; n <= 64; ++n)
        b.addChoiceParameter(cat("mod", n, "SquaredFxOutputV2"), cat("Route ", n, " Squared FX Output"), lists.offOn, 0);

    // One range serves the velocity curve, both route curves and the LFO segment curves, so a
    // change here reaches all of them. The curves of LFOs 5 to 8 use a separate constant with the
    // same numbers in declareKernelsWarpsAndLfosFiveToEight.
    const ParameterRange curve = floatRange(-20.0f, 20.0f, 0.0001f);
    b.addFloatParameter("velocityFloorV2", "Modulation Velocity Floor", { 0.0f, 100.0f, 0.001f, 1.0f }, 0.0f);
    b.addFloatParameter("velocityCurveV2", "Modulation Velocity Curve", curve, 0.0f);

    for (int n = 1; n <= 64; ++n)
    {
        // The input and via curves of a route are declared side by side, before the next route
        // begins.
        b.addFloatParameter(cat("mod", n, "SourceCurveV2"), cat("Route ", n, " Input Curve"), curve, 0.0f);
        b.addFloatParameter(cat("mod", n, "ViaCurveV2"), cat("Route ", n, " Via Curve"), curve, 0.0f);
    }

    const ParameterRange point = floatRange(0.0f, 100.0f, 0.0001f);
    for (int n = 1; n <= 4; ++n)
    {
        // The count starts at 0, yet all 32 points are declared whatever its value, since the set
        // of parameters is fixed when the layout is built. Each LFO therefore adds 1 + 32 x 3 = 97
        // parameters.
        b.addFloatParameter(cat("lfo", n, "CustomCountV2"), cat("LFO ", n, " Custom Point Count"), { 0.0f, 32.0f, 1.0f, 1.0f }, 0.0f);
        for (int m = 1; m <= 32; ++m)
        {
            // Time is the one point field whose default depends on m; level and curve start at 0
            // for every point.
            b.addFloatParameter(cat("lfo", n, "CustomX", m, "V2"), cat("LFO ", n, " Point ", m, " Time"), point, evenPointPosition(m));
            b.addFloatParameter(cat("lfo", n, "CustomY", m, "V2"), cat("LFO ", n, " Point ", m, " Level"), point, 0.0f);
            b.addFloatParameter(cat("lfo", n, "CustomCurve", m, "V2"), cat("LFO ", n, " Segment ", m, " Curve"), curve, 0.0f);
        }
    }
}

// Declares the routing fields first, then the oscillators' own unison, the seven audio nodes and
// 15 fields for each of the 16 FX slots.
void declareAudioGraphAndInsertProcessors(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addChoiceParameter("audioGraphSplitEnabled", "Main Frequency Split", lists.offOn, 0);
    b.addFloatParameter("audioGraphSplitFrequency", "Main Split Frequency", { 20.0f, 20000.0f, 0.01f, 1.0f }, 1000.0f);

    for (int n = 1; n <= 4; ++n)
    {
        // The lowest voice count is 1, so this field has no value for off. ReferenceUnisonV6,
        // declared later for the same oscillators, does start at 0.
        b.addFloatParameter(cat("osc", n, "UnisonV2"), cat("OSC ", n, " Independent Unison"), { 1.0f, 8.0f, 1.0f, 1.0f }, 1.0f);
        b.addFloatParameter(cat("osc", n, "DetuneV2"), cat("OSC ", n, " Independent Detune"), { 0.0f, 200.0f, 0.001f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("osc", n, "SpreadV2"), cat("OSC ", n, " Independent Stereo"), { -100.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("osc", n, "RandomPhaseV2"), cat("OSC ", n, " Independent Random Phase"), { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    }

    // Audio nodes count from 0.
    const ChoiceTexts destinations = texts({ "Main", "Filters", "Direct", "Bus 1", "Bus 2" });
    // Seven nodes, 0 to 6. Each starts on Main with both sends at 0, and with its balance at the
    // low end of the range, -100, instead of the centre.
    for (int n = 0; n <= 6; ++n)
    {
        b.addChoiceParameter(cat("audioGraphNode", n, "Destination"), cat("Audio Node ", n, " Destination"), destinations, 0);
        b.addFloatParameter(cat("audioGraphNode", n, "Balance"), cat("Audio Node ", n, " Filter Balance"), { -100.0f, 100.0f, 0.01f, 1.0f }, -100.0f);
        b.addFloatParameter(cat("audioGraphNode", n, "Send1"), cat("Audio Node ", n, " Bus 1 Send"), { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("audioGraphNode", n, "Send2"), cat("Audio Node ", n, " Bus 2 Send"), { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    }

    // The text lists are built once, before the loop, and reused for all 16 slots. Index 0 is the
    // default of each, so the first entry of a list also decides how a new slot starts.
    const ChoiceTexts buses = texts({ "Main", "Bus 1", "Bus 2" });
    const ChoiceTexts stages = texts({ "Before", "Low", "High", "After" });
    // Only entries 1 to 8 name a processor, for example 3 for Soft clip; entry 0 keeps the slot's
    // saved type. An entry added anywhere but at the end would shift the indexes after it.
    const ChoiceTexts processors =
        texts({ "Saved type", "Filter", "Tube", "Soft clip", "Hard clip", "Utility", "Two-band EQ", "Diffuser", "Clean stereo delay" });
    const ChoiceTexts shaperFilters = texts({ "Off", "Before", "After" });
    const ChoiceTexts eqResponses = texts({ "Shelf", "Bell", "Cut" });
    for (int n = 1; n <= 16; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "GraphBus"), cat("FX Slot ", n, " Bus"), buses, 0);
        b.addChoiceParameter(cat("fxSlot", n, "GraphStage"), cat("FX Slot ", n, " Split Stage"), stages, 0);
        b.addChoiceParameter(cat("fxSlot", n, "ProcessorV2"), cat("FX Slot ", n, " Processor Override"), processors, 0);
        b.addChoiceParameter(cat("fxSlot", n, "ShaperFilterV2"), cat("FX Slot ", n, " Shaper Filter"), shaperFilters, 0);
        // The band number stands before the version suffix, so slot 1, band 2 gives
        // fxSlot1EQType2V2.
        for (int band = 1; band <= 2; ++band)
            b.addChoiceParameter(cat("fxSlot", n, "EQType", band, "V2"), cat("FX Slot ", n, " EQ Band ", band, " Response"), eqResponses, 0);
        // Model and response are floats with a step of 1, giving 12 values (0 to 11) and 9 values
        // (0 to 8). Unlike the choices around them they carry no texts, so the meaning of each
        // number must be kept by the code that reads it.
        b.addFloatParameter(cat("fxSlot", n, "FilterModelV2"), cat("FX Slot ", n, " Filter Model"), { 0.0f, 11.0f, 1.0f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "FilterModeV2"), cat("FX Slot ", n, " Filter Response"), { 0.0f, 8.0f, 1.0f, 1.0f }, 0.0f);
        b.addChoiceParameter(cat("fxSlot", n, "FilterSlopeV2"), cat("FX Slot ", n, " Filter 24dB"), lists.offOn, 0);
        b.addFloatParameter(cat("fxSlot", n, "FilterFrequencyV2"), cat("FX Slot ", n, " Filter Frequency"), { 10.0f, 22000.0f, 0.01f, 1.0f }, 1000.0f);
        b.addFloatParameter(cat("fxSlot", n, "FilterResonanceV2"), cat("FX Slot ", n, " Filter Resonance"), { 0.0f, 100.0f, 0.01f, 1.0f }, 10.0f);
        b.addFloatParameter(cat("fxSlot", n, "FilterDriveV2"), cat("FX Slot ", n, " Filter Drive"), { 0.0f, 36.0f, 0.01f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "ShaperDriveV2"), cat("FX Slot ", n, " Shaper Drive"), { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "UtilityGainV2"), cat("FX Slot ", n, " Utility Gain"), { -60.0f, 24.0f, 0.01f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "UtilityWidthV2"), cat("FX Slot ", n, " Utility Width"), { 0.0f, 200.0f, 0.01f, 1.0f }, 100.0f);
    }
}

// Covers the noise and sub trims, then the slots' multiband curves, with the mix law, diffuser and
// output fields of the slots in loops of their own at the end.
void declareNoiseColourAndTransferCurves(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addChoiceParameter("noiseToneModeV3", "Noise Colour Filter", texts({ "Off", "Low-pass", "High-pass" }), 0);
    b.addFloatParameter("noiseToneFrequencyV3", "Noise Colour Frequency", { 10.0f, 22000.0f, 0.01f, 1.0f }, 1000.0f);
    // The default is about 1 / sqrt(2), the Q of a second-order Butterworth response, which has no
    // peak at the cutoff. It falls on the grid: 0.1 + 6071 x 0.0001 = 0.7071.
    b.addFloatParameter("noiseToneQV3", "Noise Colour Q", { 0.1f, 10.0f, 0.0001f, 1.0f }, 0.7071f);
    b.addFloatParameter("noiseOutputGainV3", "Noise Source Trim", { -36.0f, 12.0f, 0.001f, 1.0f }, 0.0f);
    b.addFloatParameter("subOutputGainV3", "Sub Source Trim", { -24.0f, 12.0f, 0.001f, 1.0f }, 0.0f);
    for (int n = 1; n <= 2; ++n)
        b.addFloatParameter(cat("filter", n, "InputGainV3"), cat("Filter ", n, " Input Trim"), { -24.0f, 24.0f, 0.001f, 1.0f }, 0.0f);

    // Each slot adds 3 single fields and 3 bands x 8 curve points, 27 in all and 432 over the 16
    // slots. In the ID the letters B and P keep the numbers apart: slot 1, band 2, point 5 is
    // fxSlot1MultibandCurveB2P5V3.
    for (int n = 1; n <= 16; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "ReferenceMultibandV3"), cat("FX Slot ", n, " Transfer Multiband"), lists.offOn, 0);
        b.addChoiceParameter(cat("fxSlot", n, "FilterLow6V3"), cat("FX Slot ", n, " One-Pole Filter"), lists.offOn, 0);
        b.addFloatParameter(cat("fxSlot", n, "FilterOutputGainV3"), cat("FX Slot ", n, " Filter Makeup"), { -36.0f, 36.0f, 0.001f, 1.0f }, 0.0f);
        for (int band = 1; band <= 3; ++band)
            for (int p = 1; p <= 8; ++p)
                b.addFloatParameter(cat("fxSlot", n, "MultibandCurveB", band, "P", p, "V3"), cat("FX Slot ", n, " Band ", band, " Curve ", p),
                                    { -60.0f, 48.0f, 0.001f, 1.0f }, 0.0f);
    }

    b.addChoiceParameter("subPolarityV3", "Sub Polarity", texts({ "Normal", "Inverted" }), 0);

    const ChoiceTexts mixLaws = texts({ "Linear", "Reference curve" });
    // This loop and the two after it stay separate so that all 16 slots of one field come before
    // the next field. A single merged loop would declare the same parameters in a different order.
    for (int n = 1; n <= 16; ++n)
        b.addChoiceParameter(cat("fxSlot", n, "MixLawV3"), cat("FX Slot ", n, " Mix Law"), mixLaws, 0);
    // The minimum and default are 0 here, while AllpassStagesV6 for the main filters runs from 1
    // and starts at 32.
    for (int n = 1; n <= 16; ++n)
        b.addFloatParameter(cat("fxSlot", n, "DiffuserStagesV4"), cat("FX Slot ", n, " Diffuser Stages"), { 0.0f, 128.0f, 1.0f, 1.0f }, 0.0f);
    // A two-state switch held as a float: with a step of 1 between 0 and 1 no other value lies on
    // the grid.
    for (int n = 1; n <= 16; ++n)
        b.addFloatParameter(cat("fxSlot", n, "AbsoluteOutputV4"), cat("FX Slot ", n, " Absolute Output"), { 0.0f, 1.0f, 1.0f, 1.0f }, 0.0f);
}

// Declares the extended kernels and warps, the three graph returns and LFOs 5 to 8 with their
// route fields. The returns use a linear scale from 0 to 8, where the default of 1 is unity gain,
// unlike the trims in decibels elsewhere.
void declareKernelsWarpsAndLfosFiveToEight(ParameterLayoutBuilder& b)
{
    // Filters 1 and 2 and all 16 FX slots share this list, so editing it changes 18 parameters
    // together.
    const ChoiceTexts kernels = texts({ "Saved model", "Diffuser cascade", "Phase positive", "Phase negative", "Phase high 6" });
    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("filter", n, "KernelV6"), cat("Filter ", n, " Extended Kernel"), kernels, 0);
        b.addFloatParameter(cat("filter", n, "AllpassStagesV6"), cat("Filter ", n, " Allpass Stages"), { 1.0f, 128.0f, 1.0f, 1.0f }, 32.0f);
    }
    for (int n = 1; n <= 16; ++n)
        b.addChoiceParameter(cat("fxSlot", n, "FilterKernelV6"), cat("FX Slot ", n, " Extended Kernel"), kernels, 0);

    // There are 23 entries, indexes 0 to 22, used by the two warps of each of the four
    // oscillators. The index is tied to the position: a text inserted before Tube would move Tube
    // from 13 to 14.
    const ChoiceTexts warpTypes = texts({ "Saved warp", "Phase distortion", "Linear FM", "Ring modulation", "Amplitude modulation",
                                          "Self phase distortion", "Bend positive", "Bend negative", "Bend bipolar", "Pulse width",
                                          "Asym positive", "Asym negative", "Cycle sync", "Tube", "Soft clip", "Hard clip", "Stomp box",
                                          "Tape saturation", "Linear fold", "Soft saturation", "Asymmetric distortion", "Diode 1", "Diode 2" });
    for (int n = 1; n <= 4; ++n)
        for (int w = 1; w <= 2; ++w)
        {
            b.addChoiceParameter(cat("osc", n, "Warp", w, "TypeV6"), cat("OSC ", n, " Warp ", w, " Extended Type"), warpTypes, 0);
            b.addFloatParameter(cat("osc", n, "Warp", w, "TapV6"), cat("OSC ", n, " Warp ", w, " Extended Tap"), { 0.0f, 8.0f, 1.0f, 1.0f }, 0.0f);
        }

    // Graph returns count from 0.
    for (int n = 0; n <= 2; ++n)
        b.addFloatParameter(cat("audioGraphReturn", n, "LevelV6"), cat("Graph Return ", n, " Linear Level"), { 0.0f, 8.0f, 0.00001f, 1.0f }, 1.0f);

    // The LFO switches below are floats limited to 0 and 1, not choices like the ones built from
    // the shared off and on texts, so they must be declared and read as numbers.
    const ParameterRange onOff = floatRange(0.0f, 1.0f, 1.0f);
    const ParameterRange point = floatRange(0.0f, 100.0f, 0.0001f);
    const ParameterRange curve = floatRange(-20.0f, 20.0f, 0.0001f);
    // Each pass adds 6 single fields and 32 points of 3 fields, 102 parameters. Wave and amount
    // are not among them; they follow in a second pass over the same LFOs after the route fields.
    for (int n = 5; n <= 8; ++n)
    {
        b.addFloatParameter(cat("lfo", n, "EnabledV6"), cat("LFO ", n, " Enabled"), onOff, 0.0f);
        // The step must be much finer than the minimum of 0.001, or the slowest rates would be far
        // apart; 0.00001 gives a hundred steps per 0.001.
        b.addFloatParameter(cat("lfo", n, "RateV6"), cat("LFO ", n, " Rate"), { 0.001f, 100.0f, 0.00001f, 1.0f }, 1.0f);
        b.addFloatParameter(cat("lfo", n, "PhaseV6"), cat("LFO ", n, " Phase"), { 0.0f, 360.0f, 0.001f, 1.0f }, 0.0f);
        // The only one of these LFO switches that starts at 1; enabled and one shot both start at
        // 0.
        b.addFloatParameter(cat("lfo", n, "RetriggerV6"), cat("LFO ", n, " Retrigger"), onOff, 1.0f);
        b.addFloatParameter(cat("lfo", n, "OneShotV6"), cat("LFO ", n, " One Shot"), onOff, 0.0f);
        b.addFloatParameter(cat("lfo", n, "CountV6"), cat("LFO ", n, " Point Count"), { 0.0f, 32.0f, 1.0f, 1.0f }, 0.0f);
        for (int m = 1; m <= 32; ++m)
        {
            b.addFloatParameter(cat("lfo", n, "X", m, "V6"), cat("LFO ", n, " Point ", m, " Time"), point, evenPointPosition(m));
            b.addFloatParameter(cat("lfo", n, "Y", m, "V6"), cat("LFO ", n, " Point ", m, " Level"), point, 0.0f);
            b.addFloatParameter(cat("lfo", n, "Curve", m, "V6"), cat("LFO ", n, " Point ", m, " Curve"), curve, 0.0f);
        }
    }

    // Five whole values: 0, the default, and four more, as many as there are LFOs from 5 to 8.
    for (int n = 1; n <= 64; ++n)
    {
        b.addFloatParameter(cat("mod", n, "SourceV6"), cat("Route ", n, " Extra LFO Source"), { 0.0f, 4.0f, 1.0f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("mod", n, "ViaV6"), cat("Route ", n, " Extra LFO Via"), { 0.0f, 4.0f, 1.0f, 1.0f }, 0.0f);
    }
    // Runs over all eight LFOs, not just 5 to 8. The default is the bottom of the range, -1, so a
    // reader must not take 0 as the starting value.
    for (int n = 1; n <= 8; ++n)
        b.addFloatParameter(cat("lfo", n, "RateBaseV6"), cat("LFO ", n, " Reference Rate Position"), { -1.0f, 1.0f, 0.000001f, 1.0f }, -1.0f);
    // Nonzero values run from 1 to 8, matching the count of LFOs, and 0 is the default.
    for (int n = 1; n <= 64; ++n)
        b.addFloatParameter(cat("mod", n, "RateTargetV6"), cat("Route ", n, " Reference LFO Rate"), { 0.0f, 8.0f, 1.0f, 1.0f }, 0.0f);

    const ChoiceTexts waves = texts({ "Sine", "Triangle", "Saw Up", "Square", "Saw Down", "Sample and Hold" });
    for (int n = 5; n <= 8; ++n)
    {
        b.addChoiceParameter(cat("lfo", n, "WaveV6"), cat("LFO ", n, " Wave"), waves, 0);
        b.addFloatParameter(cat("lfo", n, "AmountV6"), cat("LFO ", n, " Amount"), { 0.0f, 100.0f, 0.01f, 1.0f }, 100.0f);
    }
}

// Adds the late fields of several modules: oscillator extensions, LFO timing and single switches
// and masks. Steps are kept in the order of their suffixes from V6 to V16, with the instrument
// start positions last.
void declareReferenceFieldsAndLfoTiming(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();
    const ParameterRange onOff = floatRange(0.0f, 1.0f, 1.0f);

    // The default of 0 lies below the smallest value of UnisonV2, 1, and the maximum is 16 where
    // that field stops at 8.
    for (int n = 1; n <= 4; ++n)
        b.addFloatParameter(cat("osc", n, "ReferenceUnisonV6"), cat("OSC ", n, " Extended Unison"), { 0.0f, 16.0f, 1.0f, 1.0f }, 0.0f);
    // These two families are named "FX <N>", not "FX Slot <N>".
    for (int n = 1; n <= 16; ++n)
    {
        b.addFloatParameter(cat("fxSlot", n, "ShaperTypeV6"), cat("FX ", n, " Measured Shaper"), { 0.0f, 16.0f, 1.0f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "MultibandGateV6"), cat("FX ", n, " Multiband Silent Start"), onOff, 0.0f);
    }
    // Kept apart from the unison loop above, with the slot fields between them; joining the two
    // loops would change the declaration order.
    for (int n = 1; n <= 4; ++n)
        b.addFloatParameter(cat("osc", n, "ReferenceTransposeV6"), cat("OSC ", n, " Extended Transpose"), { -96.0f, 96.0f, 1.0f, 1.0f }, 0.0f);

    const ChoiceTexts scopes = texts({ "Global", "Poly" });
    const ChoiceTexts rateModes = texts({ "Free", "Sync" });
    const ChoiceTexts polarities = texts({ "Bipolar", "Unipolar" });
    for (int n = 5; n <= 8; ++n)
    {
        // Index 1 makes Poly the default, while rate mode and polarity start at their first text.
        b.addChoiceParameter(cat("lfo", n, "ScopeV7"), cat("LFO ", n, " Scope"), scopes, 1);
        b.addChoiceParameter(cat("lfo", n, "TempoSyncV7"), cat("LFO ", n, " Rate Mode"), rateModes, 0);
        // The default is an index into a shared list, so that list needs at least 13 entries, and
        // reordering it would change which division these LFOs start with.
        b.addChoiceParameter(cat("lfo", n, "SyncDivisionV7"), cat("LFO ", n, " Division"), lists.syncDivision, 12);
        b.addChoiceParameter(cat("lfo", n, "PolarityV7"), cat("LFO ", n, " Polarity"), polarities, 0);
        b.addFloatParameter(cat("lfo", n, "SkewV7"), cat("LFO ", n, " Skew"), { -100.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("lfo", n, "DelayMsV7"), cat("LFO ", n, " Delay"), { 0.0f, 10000.0f, 0.1f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("lfo", n, "FadeInMsV7"), cat("LFO ", n, " Fade In"), { 0.0f, 10000.0f, 0.1f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("lfo", n, "SlewMsV7"), cat("LFO ", n, " Slew"), { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
        b.addFloatParameter(cat("lfo", n, "TransportRetriggerV7"), cat("LFO ", n, " Transport Retrigger"), onOff, 0.0f);
    }

    for (int n = 1; n <= 2; ++n)
        b.addFloatParameter(cat("filter", n, "BandNotchV8"), cat("Filter ", n, " Band/Notch"), onOff, 0.0f);
    b.addFloatParameter("referencePdUnipolarV9", "Unipolar Phase Distortion", onOff, 0.0f);
    for (int n = 1; n <= 16; ++n)
        b.addFloatParameter(cat("fxSlot", n, "ReferenceModeV10"), cat("FX Slot ", n, " Reference Mode"), { 0.0f, 3.0f, 1.0f, 1.0f }, 0.0f);
    // -1 lies below the MIDI note range of 0 to 127, which keeps the default distinct from note 0.
    for (int n = 1; n <= 4; ++n)
        b.addFloatParameter(cat("osc", n, "FixedPitchNoteV11"), cat("OSC ", n, " Fixed Pitch Note"), { -1.0f, 127.0f, 1.0f, 1.0f }, -1.0f);
    b.addFloatParameter("noiseSamplePlaybackV11", "Noise Sample from OSC D", onOff, 0.0f);
    // 127 is 2^7 - 1, so the range holds every combination of seven bits, as many as there are
    // audio nodes. More nodes would need a higher maximum.
    b.addFloatParameter("audioGraphSendOnlyMaskV12", "Graph Send Only Mask", { 0.0f, 127.0f, 1.0f, 1.0f }, 0.0f);
    // 15 is 2^4 - 1, enough for one bit per oscillator; for example 5 = 1 + 4 sets the first and
    // third bits.
    b.addFloatParameter("oscillatorOctaveStackMaskV13", "Oscillator Octave Stack Mask", { 0.0f, 15.0f, 1.0f, 1.0f }, 0.0f);
    b.addFloatParameter("arpHoldSingleV14", "ARP Hold Single Note", onOff, 0.0f);
    // Three states are needed, so the shared off and on texts do not fit: Off is index 1 and On is
    // index 2, one higher than in a plain two-way switch.
    const ChoiceTexts phaseLocks = texts({ "Use Sample", "Off", "On" });
    for (int n = 1; n <= 4; ++n)
        b.addChoiceParameter(cat("osc", n, "GrainPhaseLockV15"), cat("OSC ", n, " Grain Phase Lock"), phaseLocks, 0);
    // The default of -1 is kept apart from 0, which is a valid mask with no bit set. Code that
    // reads it must test for -1 before looking at bits, since a negative integer in two's
    // complement has them all set.
    b.addFloatParameter("oscillatorOwnUnisonMaskV16", "Oscillator Own Unison Mask", { -1.0f, 15.0f, 1.0f, 1.0f }, -1.0f);
    // These IDs carry no version suffix, so a search by suffix does not find them.
    for (int n = 1; n <= 4; ++n)
        b.addFloatParameter(cat("osc", n, "InstrumentStart"), cat("OSC ", n, " Instrument Start"), { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
}

} // namespace tembra::parameters
