// Performance and modulator parameters: pitch bend, macros, tempo, arpeggiator,
// chord memory, the step sequencer, oscillators 3 and 4, the vector pad, MSEG 1
// and 2, the 64 modulation routes, modulator scopes, LFO 3 and 4, ENV 4, the
// route curve modes, the LFO, envelope and MSEG extension fields, and the MIDI
// input, MPE and filter mix, chain and model fields.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "plugin/parameters/ParameterChoiceLists.h"

namespace tembra::parameters
{
// Declares consecutive runs of parameters, one builder call per parameter, through functions that
// must be called in the order the sections header gives. Nothing is returned: the result is the
// builder's growing layout, and since position is call order, adding, removing or moving a call
// shifts everything after it. Loops count from 1 and use cat to form the ID and the display name.
// Choice defaults are zero-based indices into their lists, several of which are shared between
// parameters through sharedChoiceLists. No ID here begins "fxSlot1", so the only working list
// these functions feed is the filter-2 list.
void declarePerformanceControls(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addInt("pitchBendRange", "Pitch Bend Range", 1, 48, 2);

    // Each macro is followed by its MIDI CC choice.
    for (int n = 1; n <= 8; ++n)
    {
        // Macro n takes positions 126 + 2n and 127 + 2n: 128 and 129 for macro 1, 142 and 143 for
        // macro 8.
        b.addDirectFloat(cat("macro", n), cat("Macro ", n), {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        b.addDirectChoice(cat("macro", n, "CC"), cat("Macro ", n, " MIDI CC"), lists.macroCc, 0);
    }

    b.addFloatParameter("performanceTempoBpm", "Performance Tempo", {40.0f, 240.0f, 0.01f, 1.0f}, 120.0f);
    b.addChoiceParameter("arpEnabled", "Arpeggiator", texts({"Off", "On"}), 0);
    b.addChoiceParameter("arpMode", "Arpeggiator Mode", texts({"Up", "Down", "Up/Down", "Random", "Order"}), 0);
    b.addDirectChoice("arpRate", "Arpeggiator Rate", lists.arpRate, 2);
    b.addInt("arpOctaves", "Arpeggiator Octaves", 1, 4, 1);
    b.addFloatParameter("arpGate", "Arpeggiator Gate", {5.0f, 100.0f, 0.01f, 1.0f}, 75.0f);
    b.addFloatParameter("arpSwing", "Arpeggiator Swing", {0.0f, 75.0f, 0.01f, 1.0f}, 0.0f);
    b.addChoiceParameter("chordEnabled", "Chord Memory", lists.offOn, 0);
    b.addInt("chordTranspose", "Chord Transpose", -24, 24, 0);

    // IDs count from 1 and the array from 0, so chordInterval3 reads entry 2 and defaults to 7.
    constexpr int intervalDefaults[4] = { 0, 4, 7, 12 };
    for (int n = 1; n <= 4; ++n)
        b.addInt(cat("chordInterval", n), cat("Chord Interval ", n), -24, 24, intervalDefaults[n - 1]);
}

void declareStepSequencer(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addChoiceParameter("seqEnabled", "Step Sequencer", texts({"Off", "On"}), 0);
    // Uses the same list and default index as arpRate, so editing that list alters both
    // parameters.
    b.addDirectChoice("seqRate", "Step Sequencer Rate", lists.arpRate, 2);
    b.addInt("seqLength", "Step Sequencer Length", 1, 32, 16);

    // All 32 steps are declared whatever value seqLength holds, which defaults to 16. With six
    // fields a step, step n starts at position 160 + 6(n - 1), so step 32 begins at 346 and ends
    // the section at 351.
    for (int n = 1; n <= 32; ++n)
    {
        b.addInt(cat("seq", n, "Pitch"), cat("Step ", n, " Pitch"), -24, 24, 0);
        b.addFloatParameter(cat("seq", n, "Velocity"), cat("Step ", n, " Velocity"), {0.0f, 100.0f, 0.01f, 1.0f}, 100.0f);
        b.addFloatParameter(cat("seq", n, "Gate"), cat("Step ", n, " Gate"), {5.0f, 100.0f, 0.01f, 1.0f}, 80.0f);
        b.addFloatParameter(cat("seq", n, "Probability"), cat("Step ", n, " Probability"), {0.0f, 100.0f, 0.01f, 1.0f}, 100.0f);
        b.addInt(cat("seq", n, "Ratchet"), cat("Step ", n, " Ratchet"), 1, 4, 1);
        b.addFloatParameter(cat("seq", n, "Mod"), cat("Step ", n, " Mod Lane"), {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    }
}

void declareOscillatorsThreeFourAndVectorPad(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    // Nine fields per oscillator fill positions 352 to 360 and 361 to 369; the vector parameters
    // follow from 370.
    for (int n = 3; n <= 4; ++n)
    {
        b.addFloatParameter(cat("osc", n, "WavetablePosition"), cat("OSC", n, " Wavetable Position"), {0.0f, 100.0f, 0.01f, 1.0f}, n == 3 ? 33.0f : 100.0f);
        b.addFloatParameter(cat("osc", n, "PhaseDegrees"), cat("OSC", n, " Phase"), {0.0f, 360.0f, 0.01f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("osc", n, "Pan"), cat("OSC", n, " Pan"), {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        b.addInt(cat("osc", n, "CoarseSemitones"), cat("OSC", n, " Coarse"), -24, 24, 0);
        b.addFloatParameter(cat("osc", n, "FineCents"), cat("OSC", n, " Fine"), {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("osc", n, "Gain"), cat("OSC", n, " Level"), {-100.0f, 0.0f, 0.01f, 1.0f}, -100.0f);
        b.addChoiceParameter(cat("osc", n, "WarpMode"), cat("OSC", n, " Warp Mode"), lists.warpMode, 0);
        b.addFloatParameter(cat("osc", n, "WarpAmount"), cat("OSC", n, " Warp Amount"), {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        b.addChoiceParameter(cat("osc", n, "FilterRoute"), cat("OSC", n, " Filter Route"), texts({"Filter 1", "Filter 2", "Both", "Direct"}), 0);
    }

    b.addFloatParameter("vectorX", "Vector X", {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
    b.addFloatParameter("vectorY", "Vector Y", {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
    b.addFloatParameter("vectorAmount", "Vector Morph", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addChoiceParameter("vectorMotionEnabled", "Vector Motion", texts({"Off", "On"}), 0);
    b.addChoiceParameter("vectorMotionShape", "Vector Motion Shape", texts({"Orbit", "Figure 8", "Diamond", "Random Smooth"}), 0);
    b.addChoiceParameter("vectorMotionRateMode", "Vector Motion Rate Mode", texts({"Free", "Sync"}), 0);
    // In a JUCE range, skew is log(0.5) / log((mid - start) / (end - start)). Here 0.49 / 19.99
    // gives 0.1869, so half of the control's travel covers 0.01 to 0.5 and low rates can be set
    // finely.
    b.addFloatParameter("vectorMotionRateHz", "Vector Motion Rate", {0.01f, 20.0f, 0.001f, 0.18690357f}, 0.2f);
    b.addChoiceParameter("vectorMotionSyncRate", "Vector Motion Sync Rate", lists.motionSyncRate, 2);
    b.addFloatParameter("vectorMotionDepthX", "Vector Motion Depth X", {0.0f, 100.0f, 0.01f, 1.0f}, 100.0f);
    b.addFloatParameter("vectorMotionDepthY", "Vector Motion Depth Y", {0.0f, 100.0f, 0.01f, 1.0f}, 100.0f);
    b.addFloatParameter("vectorMotionPhaseDegrees", "Vector Motion Phase", {0.0f, 360.0f, 0.01f, 1.0f}, 0.0f);
    b.addChoiceParameter("vectorMotionRetrigger", "Vector Motion Retrigger", texts({"Free", "Retrig"}), 0);
    b.addChoiceParameter("vectorMotionDirection", "Vector Motion Direction", texts({"Clockwise", "Counter-clockwise"}), 0);
}

void declareMsegsAndModulationRoutes(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    // Indexed by MSEG, then point, both less one: mseg2Point2 reads [1][1] and defaults to -60.
    // Both rows start and end at 0.
    constexpr float pointDefaults[2][8] = {
        { 0.0f, 100.0f, 60.0f, 20.0f, 75.0f, 35.0f, 55.0f, 0.0f },
        { 0.0f, -60.0f, 80.0f, -20.0f, 60.0f, -80.0f, 30.0f, 0.0f },
    };

    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("mseg", n, "Mode"), cat("MSEG ", n, " Mode"), texts({"One Shot", "Loop"}), 0);
        b.addChoiceParameter(cat("mseg", n, "RateMode"), cat("MSEG ", n, " Rate Mode"), texts({"Free", "Sync"}), 0);
        // The skew puts mid-travel at 2000, which is also the default: log(0.5) / log(1950 /
        // 19950) is 0.298.
        b.addFloatParameter(cat("mseg", n, "DurationMs"), cat("MSEG ", n, " Duration"), {50.0f, 20000.0f, 0.1f, 0.29807654f}, 2000.0f);
        b.addDirectChoice(cat("mseg", n, "SyncRate"), cat("MSEG ", n, " Sync Rate"), lists.motionSyncRate, 2);
        b.addChoiceParameter(cat("mseg", n, "Retrigger"), cat("MSEG ", n, " Retrigger"), texts({"Free", "Retrig"}), 1);
        for (int k = 1; k <= 8; ++k)
            b.addFloatParameter(cat("mseg", n, "Point", k), cat("MSEG ", n, " Point ", k), {-100.0f, 100.0f, 0.01f, 1.0f}, pointDefaults[n - 1][k - 1]);
        // One curve for each gap between neighbouring points, hence seven for eight points.
        // declareModulatorExtensions goes on from curve 8 and point 9, so raising a bound here
        // would declare an ID twice.
        for (int k = 1; k <= 7; ++k)
            b.addFloatParameter(cat("mseg", n, "Curve", k), cat("MSEG ", n, " Curve ", k), {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    }

    // Routes 1 to 8 got source, destination and amount with the legacy core.
    for (int n = 1; n <= 64; ++n)
    {
        // Without this test the first eight routes would declare three IDs a second time. Routes 1
        // to 8 therefore add five parameters and the others eight: 40 + 448 = 488, which with the
        // 40 for the MSEGs makes the section's 528.
        if (n >= 9)
        {
            b.addDirectChoice(cat("mod", n, "Source"), cat("Mod ", n, " Source"), lists.modSource, 0);
            b.addDirectChoice(cat("mod", n, "Destination"), cat("Mod ", n, " Destination"), lists.modDestination, 0);
            b.addDirectFloat(cat("mod", n, "Amount"), cat("Mod ", n, " Amount"), {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        }
        b.addBool(cat("mod", n, "Enabled"), cat("Mod ", n, " On"), true);
        b.addDirectChoice(cat("mod", n, "Via"), cat("Mod ", n, " Via"), lists.modSource, 0);
        b.addChoiceParameter(cat("mod", n, "Polarity"), cat("Mod ", n, " Polarity"), texts({"Native", "Bipolar", "Unipolar", "Invert"}), 0);
        b.addFloatParameter(cat("mod", n, "Curve"), cat("Mod ", n, " Curve"), {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        // Mid-travel lies at 30, since log(0.5) / log(30 / 200) is 0.365.
        b.addFloatParameter(cat("mod", n, "SmoothingMs"), cat("Mod ", n, " Smoothing"), {0.0f, 200.0f, 0.01f, 0.36536813f}, 0.0f);
    }
}

void declareModulatorScopesAndRouteCurveModes(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    // Index 1 selects Poly, the default for the four scopes here and for LFO 3 and 4 below.
    b.addChoiceParameter("lfo1Scope", "LFO 1 Scope", texts({"Global", "Poly"}), 1);
    b.addChoiceParameter("lfo2Scope", "LFO 2 Scope", texts({"Global", "Poly"}), 1);
    b.addChoiceParameter("mseg1Scope", "MSEG 1 Scope", texts({"Global", "Poly"}), 1);
    b.addChoiceParameter("mseg2Scope", "MSEG 2 Scope", texts({"Global", "Poly"}), 1);

    for (int n = 3; n <= 4; ++n)
    {
        b.addChoiceParameter(cat("lfo", n, "Wave"), cat("LFO ", n, " Wave"), lists.lfoWave, n == 3 ? 0 : 1);
        // Skew 0.2306 places mid-travel at 1.0, from 0.99 / 19.99. LFO 3 defaults to 0.18 and LFO
        // 4 to 2.0; declareModulatorExtensions repeats these two values for the extended rate.
        b.addFloatParameter(cat("lfo", n, "RateHz"), cat("LFO ", n, " Rate"), {0.01f, 20.0f, 0.001f, 0.23064294f}, n == 3 ? 0.18f : 2.0f);
        b.addFloatParameter(cat("lfo", n, "PhaseDegrees"), cat("LFO ", n, " Phase"), {0.0f, 360.0f, 0.01f, 1.0f}, n == 3 ? 180.0f : 0.0f);
        b.addChoiceParameter(cat("lfo", n, "Retrigger"), cat("LFO ", n, " Retrigger"), texts({"Free", "Retrig"}), 1);
        b.addChoiceParameter(cat("lfo", n, "Scope"), cat("LFO ", n, " Scope"), texts({"Global", "Poly"}), 1);
    }

    b.addFloatParameter("env4AttackMs", "ENV 4 Attack", {0.0f, 5000.0f, 0.1f, 1.0f}, 5.0f);
    b.addFloatParameter("env4DecayMs", "ENV 4 Decay", {0.0f, 5000.0f, 0.1f, 1.0f}, 300.0f);
    b.addFloatParameter("env4Sustain", "ENV 4 Sustain", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("env4ReleaseMs", "ENV 4 Release", {0.0f, 10000.0f, 0.1f, 1.0f}, 500.0f);
    b.addChoiceParameter("modMidiCcNumber", "Modulation MIDI CC", lists.ccNumber, 2);

    // The modes form one block, with route n at position 929 + n, from 930 to 993. Moving this
    // call into the loop that declares the other route fields would renumber the parameters from
    // there on.
    for (int n = 1; n <= 64; ++n)
        b.addChoiceParameter(cat("mod", n, "CurveMode"), cat("Mod ", n, " Curve Mode"), texts({"Power", "S-Curve"}), 0);
}

void declareModulatorExtensions(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    // Entries 2 and 3 match the lfo3RateHz and lfo4RateHz defaults, so the older and the extended
    // rate start out equal for those two LFOs.
    constexpr float extendedRateDefaults[4] = { 1.0f, 0.35f, 0.18f, 2.0f };
    for (int n = 1; n <= 4; ++n)
    {
        b.addChoiceParameter(cat("lfo", n, "WaveExtension"), cat("LFO ", n, " Wave Extension"), texts({"Legacy", "Saw Down", "Sample & Hold"}), 0);
        b.addChoiceParameter(cat("lfo", n, "TransportRetrigger"), cat("LFO ", n, " Transport Retrigger"), texts({"Legacy", "Transport"}), 0);
        // Reaches 40 with no skew, whereas lfo3RateHz and lfo4RateHz stop at 20 and are skewed.
        // Both rates stay declared, and UseRateHz2 below defaults to Legacy.
        b.addFloatParameter(cat("lfo", n, "RateHz2"), cat("LFO ", n, " Extended Rate"), {0.01f, 40.0f, 0.001f, 1.0f}, extendedRateDefaults[n - 1]);
        b.addChoiceParameter(cat("lfo", n, "UseRateHz2"), cat("LFO ", n, " Extended Rate Active"), texts({"Legacy", "Extended"}), 0);
        b.addChoiceParameter(cat("lfo", n, "TempoSync"), cat("LFO ", n, " Rate Mode"), texts({"Free", "Sync"}), 0);
        // The default is a zero-based index, so the list must hold at least 13 entries.
        b.addChoiceParameter(cat("lfo", n, "SyncDivision"), cat("LFO ", n, " Division"), lists.syncDivision, 12);
        b.addChoiceParameter(cat("lfo", n, "Polarity"), cat("LFO ", n, " Polarity"), texts({"Bipolar", "Unipolar"}), 0);
        b.addFloatParameter(cat("lfo", n, "DelayMs"), cat("LFO ", n, " Delay"), {0.0f, 10000.0f, 0.1f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("lfo", n, "FadeInMs"), cat("LFO ", n, " Fade In"), {0.0f, 10000.0f, 0.1f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("lfo", n, "SlewMs"), cat("LFO ", n, " Slew"), {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    }

    struct Envelope
    {
        const char* prefix;
        const char* label;
        // Decides whether the Velocity field is declared. AMP ENV goes without it and gets five
        // fields, the others six, 23 in all.
        bool hasVelocity;
    };
    constexpr Envelope envelopes[] = {
        { "ampEnv", "AMP ENV", false },
        { "env2", "ENV 2", true },
        { "env3", "ENV 3", true },
        { "env4", "ENV 4", true },
    };
    for (const Envelope& envelope : envelopes)
    {
        const char* prefix = envelope.prefix;
        const char* label = envelope.label;
        // The prefix forms the ID and the label the name: ampEnvHoldMs shows as AMP ENV Hold.
        b.addFloatParameter(cat(prefix, "HoldMs"), cat(label, " Hold"), {0.0f, 10000.0f, 0.1f, 1.0f}, 0.0f);
        b.addFloatParameter(cat(prefix, "AttackCurve"), cat(label, " Attack Curve"), {-100.0f, 100.0f, 0.1f, 1.0f}, 0.0f);
        b.addFloatParameter(cat(prefix, "DecayCurve"), cat(label, " Decay Curve"), {-100.0f, 100.0f, 0.1f, 1.0f}, 0.0f);
        b.addFloatParameter(cat(prefix, "ReleaseCurve"), cat(label, " Release Curve"), {-100.0f, 100.0f, 0.1f, 1.0f}, 0.0f);
        if (envelope.hasVelocity)
            b.addFloatParameter(cat(prefix, "Velocity"), cat(label, " Velocity"), {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        b.addChoiceParameter(cat(prefix, "Retrigger"), cat(label, " Retrigger"), texts({"From Zero", "From Current"}), 0);
    }

    // Each MSEG adds 123 parameters here: 12 settings, 24 points, 32 times, 24 curves and 31
    // segment types. MSEG 1 takes positions 1,057 to 1,179 and MSEG 2 takes 1,180 to 1,302.
    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("mseg", n, "EnvelopeMode"), cat("MSEG ", n, " Envelope Mode"), texts({"Legacy", "Envelope"}), 0);
        b.addChoiceParameter(cat("mseg", n, "TransportRetrigger"), cat("MSEG ", n, " Transport Retrigger"), texts({"Legacy", "Transport"}), 0);
        b.addChoiceParameter(cat("mseg", n, "Polarity"), cat("MSEG ", n, " Polarity"), texts({"Bipolar", "Unipolar"}), 0);
        b.addChoiceParameter(cat("mseg", n, "PointCount"), cat("MSEG ", n, " Point Count"), lists.pointCount, 6);
        b.addChoiceParameter(cat("mseg", n, "UsePointTimes"), cat("MSEG ", n, " Point Times"), texts({"Equal", "Custom"}), 0);
        b.addChoiceParameter(cat("mseg", n, "Grid"), cat("MSEG ", n, " Grid"), texts({"Off", "1/4", "1/8", "1/16", "1/32"}), 0);
        b.addChoiceParameter(cat("mseg", n, "LoopStart"), cat("MSEG ", n, " Loop Start"), lists.pointNumber, 0);
        // Index 7 is the eighth entry of the point list, and the sustain default below, index 4,
        // is the fifth.
        b.addChoiceParameter(cat("mseg", n, "LoopEnd"), cat("MSEG ", n, " Loop End"), lists.pointNumber, 7);
        b.addChoiceParameter(cat("mseg", n, "SustainPoint"), cat("MSEG ", n, " Sustain Point"), lists.pointNumber, 4);
        b.addChoiceParameter(cat("mseg", n, "SyncExtension"), cat("MSEG ", n, " Sync Extension"), texts({"Legacy", "8 Bars", "16 Bars", "1/32", "1/64"}), 0);
        b.addFloatParameter(cat("mseg", n, "DurationMs2"), cat("MSEG ", n, " Extended Duration"), {10.0f, 60000.0f, 0.1f, 1.0f}, 2000.0f);
        b.addChoiceParameter(cat("mseg", n, "UseDurationMs2"), cat("MSEG ", n, " Extended Duration Active"), texts({"Legacy", "Extended"}), 0);
        // Points 1 to 8 come from declareMsegsAndModulationRoutes, so this starts at 9 to keep the
        // IDs unique. The times below start at 1 because that function declares none.
        for (int k = 9; k <= 32; ++k)
            b.addFloatParameter(cat("mseg", n, "Point", k), cat("MSEG ", n, " Point ", k), {-100.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        // Point 1 defaults to 0, point 2 to 100 / 31, about 3.226, and point 32 to 100.
        for (int k = 1; k <= 32; ++k)
            b.addFloatParameter(cat("mseg", n, "Time", k), cat("MSEG ", n, " Time ", k), {0.0f, 100.0f, 0.001f, 1.0f}, evenPointPosition(k));
        // Curves 1 to 7 have a step of 0.01 and these 0.1, so the loops cannot be merged without
        // changing a range. The last curve is 31, as 32 points have 31 gaps.
        for (int k = 8; k <= 31; ++k)
            b.addFloatParameter(cat("mseg", n, "Curve", k), cat("MSEG ", n, " Curve ", k), {-100.0f, 100.0f, 0.1f, 1.0f}, 0.0f);
        for (int k = 1; k <= 31; ++k)
            b.addChoiceParameter(cat("mseg", n, "SegmentType", k), cat("MSEG ", n, " Segment ", k, " Type"), texts({"Smooth", "Linear", "Step"}), 0);
    }
}

void declareMidiAndFilterFields(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addChoiceParameter("midiInputMode", "MIDI Input Mode", texts({"Omni", "Channel", "MPE Lower", "MPE Upper"}), 0);
    b.addChoiceParameter("midiInputChannel", "MIDI Input Channel", lists.channelNumber, 0);
    b.addChoiceParameter("mpeMemberChannels", "MPE Member Channels", lists.memberChannels, 14);
    b.addInt("mpeMemberBendRange", "MPE Member Bend Range", 0, 96, 48);
    b.addInt("mpeMasterBendRange", "MPE Master Bend Range", 0, 24, 2);
    b.addFloatParameter("filter1Mix", "Filter 1 Mix", {0.0f, 100.0f, 0.01f, 1.0f}, 100.0f);
    // Starts with "filter2", so addToLayout notes it and the later clone pass makes filter3Mix and
    // filter4Mix from it. filter1Mix and filterBalance have no such copies.
    b.addFloatParameter("filter2Mix", "Filter 2 Mix", {0.0f, 100.0f, 0.01f, 1.0f}, 100.0f);
    b.addFloatParameter("filterBalance", "Filter Balance", {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
    b.addChoiceParameter("filterSplitMode", "Filter Split Mode", texts({"Off", "Split"}), 0);
    b.addChoiceParameter("filterStrictSerial", "Filter Serial Chain", texts({"Legacy Inject", "Strict Chain"}), 0);

    // Seven fields per filter. Those of filter 2 are noted for cloning and none has a skipped
    // suffix, so a field added here also adds one to filters 3 and 4 and shifts the positions
    // after the clone pass further.
    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("filter", n, "ModelV2"), cat("Filter ", n, " Model 2"), lists.filterModelV2, 0);
        b.addChoiceParameter(cat("filter", n, "ResponseV2"), cat("Filter ", n, " Response 2"), lists.filterResponseV2, 0);
        b.addChoiceParameter(cat("filter", n, "SlopeV2"), cat("Filter ", n, " Slope"), lists.filterSlope, 1);
        b.addChoiceParameter(cat("filter", n, "VowelA"), cat("Filter ", n, " Vowel A"), lists.vowel, 0);
        // Vowels A and B default to different entries, 0 and 3, of one shared list.
        b.addChoiceParameter(cat("filter", n, "VowelB"), cat("Filter ", n, " Vowel B"), lists.vowel, 3);
        b.addFloatParameter(cat("filter", n, "VowelMorph"), cat("Filter ", n, " Vowel Morph"), {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("filter", n, "FormantShift"), cat("Filter ", n, " Formant Shift"), {-24.0f, 24.0f, 0.01f, 1.0f}, 0.0f);
    }
}

} // namespace tembra::parameters
