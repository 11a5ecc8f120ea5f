// Voice, engine and route extensions that follow the custom scene lanes: the
// voice limit, lane curves, noise texture, the FINISH stage, filter spreads,
// the oscillator engines with the shared and per-oscillator FM operator banks,
// the filter, scene, source and velocity switches, the shimmer controls of
// the FX slots, the three widening fields of each route's synth-target code,
// the modulator amounts and extensions, the recorded vector path, the engine
// and model layers and the echo engine of every FX slot.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "engine/effects/FxCatalogue.h"
#include "plugin/parameters/ParameterChoiceLists.h"
#include "plugin/parameters/EngineChoiceLists.h"

namespace tembra::parameters
{
namespace
{
// Oscillator and operator letters: "A" for 1 up to "D" for 4.
char letterOf(int number) noexcept
{
    // In ASCII 64 + 1 is 65, the letter A. There is no range check, and the callers pass 1 to 4.
    return static_cast<char>(64 + number);
}

// Default record of one FM operator as the bank holds it: ratio, level and
// sustain as fractions, times in seconds. The host parameters show level and
// sustain in percent and times in milliseconds (single-precision products).
struct FmOperatorDefaults
{
    // The six fields share one type and are filled by position, so two swapped values in a table
    // row would still compile. Keep each row in this order.
    float ratio, level, attack, decay, sustain, release;
};

constexpr FmOperatorDefaults fmOperatorDefaults[4] = {
    { 1.0f, 1.0f, 0.005f, 0.3f, 0.75f, 0.25f },
    { 2.0f, 0.7f, 0.005f, 0.3f, 0.25f, 0.25f },
    { 3.0f, 0.45f, 0.005f, 0.2f, 0.1f, 0.2f },
    { 1.0f, 0.35f, 0.005f, 0.2f, 0.0f, 0.2f },
};

// The six operator fields, each ID and name built from the given stems.
void declareFmOperator(ParameterLayoutBuilder& b, const std::string& idStem, const std::string& nameStem, int op)
{
    // op counts from 1 and is not checked, so it must stay within 1 to 4; 0 would read before the
    // table.
    const FmOperatorDefaults& d = fmOperatorDefaults[op - 1];
    const ParameterRange ratio = floatRange(0.125f, 16.0f, 0.001f);
    const ParameterRange percent = floatRange(0.0f, 100.0f, 0.01f);
    // Starts at 1 ms, so operator times cannot reach zero, unlike the amplifier envelope times.
    // The shortest table value, 0.005 s, becomes 5 ms and fits.
    const ParameterRange time = floatRange(1.0f, 10000.0f, 0.1f, 0.35f);
    // The stems are joined without a separator, so nameStem must bring its own trailing space
    // while idStem must not. "fm4Op2" and "FM Operator B " give "fm4Op2Ratio" and "FM Operator B
    // Ratio".
    b.addFloatParameter(idStem + "Ratio", nameStem + "Ratio", ratio, d.ratio);
    // For operator 3 the stored 0.45 becomes a default of about 45.
    b.addFloatParameter(idStem + "Level", nameStem + "Level", percent, d.level * 100.0f);
    b.addFloatParameter(idStem + "Attack", nameStem + "Attack", time, d.attack * 1000.0f);
    b.addFloatParameter(idStem + "Decay", nameStem + "Decay", time, d.decay * 1000.0f);
    b.addFloatParameter(idStem + "Sustain", nameStem + "Sustain", percent, d.sustain * 100.0f);
    b.addFloatParameter(idStem + "Release", nameStem + "Release", time, d.release * 1000.0f);
}
} // namespace

// Built on the first call and then kept for the life of the program, so the returned reference
// stays valid. The shared bank and the four oscillator banks use this one list, which keeps their
// algorithm indices identical.
const ChoiceTexts& fmAlgorithmList()
{
    static const ChoiceTexts list = texts({ "Serial D>C>B>A", "D+B+C > A", "D>C / B>A", "D>C+B > A", "D+C>B>A", "Four Carriers" });
    return list;
}

// The 17 entries run in blocks: LFO n sits at index n, ENV n at n + 3, Macro n at n + 7 and
// Velocity at 16. ENV 3 is therefore index 6 and Macro 1 index 8. Inserting an entry inside a
// block breaks these offsets for the entries after it.
const ChoiceTexts& fmIndexSourceList()
{
    static const ChoiceTexts list = texts({ "Off", "LFO 1", "LFO 2", "LFO 3", "LFO 4", "ENV 2", "ENV 3", "ENV 4", "Macro 1", "Macro 2",
                                            "Macro 3", "Macro 4", "Macro 5", "Macro 6", "Macro 7", "Macro 8", "Velocity" });
    return list;
}

const ChoiceTexts& sourceShapeList()
{
    static const ChoiceTexts list = texts({ "Saw", "Pulse", "Triangle", "Sine" });
    return list;
}

// Covers the voice limit, lane curves, noise texture, finishing stage and filter spreads, and ends
// with the narrowest of the route target fields.
void declarePolyphonyFinishAndSpreads(ParameterLayoutBuilder& b)
{
    // The value is a list position, with index i standing for 4 << i voices, so the default of 2
    // means 16.
    b.addChoiceParameter("voiceLimit", "Polyphony", texts({ "4", "8", "16", "32", "64" }), 2);

    // The lane numbers 1 to 8 must match those used for "sceneCustom" targets and corners, since
    // the shared number is what ties a curve to its lane.
    const ChoiceTexts laneCurves = texts({ "Linear", "Ease In", "Ease Out", "Smooth", "Stepped" });
    for (int n = 1; n <= 8; ++n)
        b.addChoiceParameter(cat("sceneCustom", n, "Curve"), cat("Custom Scene Lane ", n, " Curve"), laneCurves, 0);

    // Separate from the "noiseType" choice, which keeps its own list of White, Pink and Brown;
    // index 0 here is the Legacy entry.
    b.addChoiceParameter("noiseExtension", "Noise Texture",
                         texts({ "Legacy", "Blue", "Violet", "Air", "Dark", "Crackle", "Geiger", "Rain", "Wind", "Ocean", "Digital", "Radio", "Steam" }), 0);

    // The stage starts disabled, and its controls rest at neutral points: 0 for body, air, density
    // and trim, and 100 for width, the middle of its 0 to 200 range.
    b.addBool("finishEnabled", "Finish Enabled", false);
    b.addFloatParameter("finishBody", "Finish Body", { -6.0f, 6.0f, 0.01f, 1.0f }, 0.0f);
    b.addFloatParameter("finishAir", "Finish Air", { -6.0f, 6.0f, 0.01f, 1.0f }, 0.0f);
    b.addFloatParameter("finishDensity", "Finish Density", { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    b.addFloatParameter("finishWidth", "Finish Width", { 0.0f, 200.0f, 0.01f, 1.0f }, 100.0f);
    b.addFloatParameter("finishMonoBass", "Finish Mono Bass", { 0.0f, 300.0f, 1.0f, 1.0f }, 0.0f);
    b.addBool("finishGainMatch", "Finish Gain Match", true);
    b.addFloatParameter("finishMix", "Finish Mix", { 0.0f, 100.0f, 0.01f, 1.0f }, 100.0f);
    b.addFloatParameter("finishTrim", "Finish Trim", { -12.0f, 12.0f, 0.01f, 1.0f }, 0.0f);

    // The spreads are signed and centred on 0, so both directions are available and the default
    // spreads nothing.
    b.addFloatParameter("filterStereoSpread", "Filter Stereo Spread", { -100.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    b.addFloatParameter("filter1CutoffSpread", "Filter 1 Cutoff Spread", { -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f);
    b.addFloatParameter("filter2CutoffSpread", "Filter 2 Cutoff Spread", { -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f);

    // The code is a whole number from 0 to 3 carried in a float parameter, with an interval of 1.
    // The later "SynthTargetWide" and "SynthTargetV2" fields reach higher codes under new IDs,
    // leaving this range as it is.
    for (int n = 1; n <= 64; ++n)
        b.addFloatParameter(cat("mod", n, "SynthTargetCode"), cat("Mod ", n, " Stereo Filter Target"), { 0.0f, 3.0f, 1.0f, 1.0f }, 0.0f);
}

// Declares the engine controls of the four oscillators, then the one FM bank they can share. Its
// operators go through declareFmOperator, which also serves the per-oscillator banks, so their
// ranges and defaults match.
void declareOscillatorEnginesAndFmBank(ParameterLayoutBuilder& b)
{
    const ChoiceTexts engines = texts({ "Wavetable", "Vintage", "Hard Digital", "Electric", "FM Operators" });
    for (int n = 1; n <= 4; ++n)
    {
        // The ID uses the number and the display name the letter: n = 2 gives "osc2Engine" shown
        // as "OSC B Engine".
        const char letter = letterOf(n);
        b.addChoiceParameter(cat("osc", n, "Engine"), cat("OSC ", letter, " Engine"), engines, 0);
        b.addChoiceParameter(cat("osc", n, "SourceShape"), cat("OSC ", letter, " Source Shape"), sourceShapeList(), 0);
        b.addFloatParameter(cat("osc", n, "Character"), cat("OSC ", letter, " Character"), { 0.0f, 100.0f, 0.01f, 1.0f }, 35.0f);
        b.addFloatParameter(cat("osc", n, "Drift"), cat("OSC ", letter, " Drift"), { 0.0f, 12.0f, 0.01f, 1.0f }, 0.0f);
    }

    b.addChoiceParameter("fm4Algorithm", "FM Operator Algorithm", fmAlgorithmList(), 0);
    b.addFloatParameter("fm4Index", "FM Operator Index", { 0.0f, 100.0f, 0.01f, 1.0f }, 35.0f);
    b.addFloatParameter("fm4Feedback", "FM Operator Feedback", { 0.0f, 90.0f, 0.01f, 1.0f }, 0.0f);
    b.addChoiceParameter("fm4ModSource", "FM Index Mod Source", fmIndexSourceList(), 0);
    b.addFloatParameter("fm4ModDepth", "FM Index Mod Depth", { -100.0f, 100.0f, 0.01f, 1.0f }, 0.0f);

    // Operator 3 passes the stems "fm4Op3" and "FM Operator C " and gets the third row of
    // defaults.
    for (int k = 1; k <= 4; ++k)
        declareFmOperator(b, cat("fm4Op", k), cat("FM Operator ", letterOf(k), " "), k);
}

// Mixes on/off switches with a few ranged values. The filter, oscillator, sub and noise enables
// start on, while the scene options and fixed velocity start off.
void declareSwitchesAndWideRouteTargets(ParameterLayoutBuilder& b)
{
    for (int n = 1; n <= 2; ++n)
        b.addBool(cat("filter", n, "StereoEnabled"), cat("Filter ", n, " Stereo Enabled"), true);
    // Kept as a second loop, so both stereo switches are declared before both cutoff switches.
    // Merging the loops would alternate them and change the order.
    for (int n = 1; n <= 2; ++n)
        b.addBool(cat("filter", n, "SceneCutoffEnabled"), cat("Filter ", n, " Scene Cutoff Enabled"), true);

    b.addBool("sceneCustomRelativeControls", "Relative Scene Controls", false);
    b.addBool("sceneGlobalSculpt", "Global Scene Sculpt", false);
    // The four depths declared next count from 0 in the ID and from 1 in the display name, so
    // "sceneLayerDepth0" appears as "Stored Scene Depth 1".
    b.addBool("sceneLayered", "Scene Layers", false);
    // Continuous (interval 0), constructed directly.
    for (int d = 0; d <= 3; ++d)
        b.addDirectFloat(cat("sceneLayerDepth", d), cat("Stored Scene Depth ", d + 1), { 0.0f, 100.0f, 0.0f, 1.0f }, 0.0f);
    b.addBool("sceneRelativeTone", "Relative Tone Scene", false);
    b.addBool("sceneRelativeFx", "Relative FX Scene", false);

    b.addBool("fixedVelocityEnabled", "Fixed Velocity Enabled", false);
    // Covers the MIDI velocity range in whole steps and includes 0; the default of 100 waits
    // behind a switch that starts off.
    b.addFloatParameter("fixedVelocityLevel", "Fixed Velocity Level", { 0.0f, 127.0f, 1.0f, 1.0f }, 100.0f);

    for (int n = 1; n <= 4; ++n)
    {
        const char letter = letterOf(n);
        b.addBool(cat("osc", n, "Enabled"), cat("OSC ", letter, " Enabled"), true);
        b.addFloatParameter(cat("osc", n, "Wave"), cat("OSC ", letter, " Wave"), { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    }
    b.addBool("subEnabled", "Sub Enabled", true);
    b.addBool("noiseEnabled", "Noise Enabled", true);

    // Extends the whole-number target codes from 3 to 80 for the same 64 routes.
    for (int n = 1; n <= 64; ++n)
        b.addFloatParameter(cat("mod", n, "SynthTargetWide"), cat("Mod ", n, " Extended Synth Target"), { 0.0f, 80.0f, 1.0f, 1.0f }, 0.0f);
}

// Builds the shimmer controls of 16 slots from the effect catalogue instead of a local table, then
// adds the filter routes for sub and noise.
void declareShimmerControlsAndSourceRoutes(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();
    // Main controls 1 to 9 of the space reverb are slot fields declared
    // earlier; the shimmer section continues its numbering from 10.
    const ExpandedFxSpec& space = expandedFxSpec(14);
    // Control numbers count from 1 and the controls array from 0, so control 10 is read at index
    // 9.
    constexpr int firstShimmerControl = 10;

    for (int s = 1; s <= 16; ++s)
    {
        const std::string namePrefix = cat("FX Slot ", s, " Shimmer ");
        // The bound comes from the catalogue and is inclusive, so one more control there adds a
        // parameter to each of the 16 slots. With fewer than 10 controls the loop does nothing.
        for (int c = firstShimmerControl; c <= space.controlCount; ++c)
        {
            const FxControlSpec& control = space.controls[static_cast<std::size_t>(c - 1)];
            // Slot 3 and control 10 give the ID "fxSlot3SpaceP10"; the name, limits, interval and
            // default come from the catalogue entry, so editing that entry changes this parameter
            // as well.
            b.addFloatParameter(cat("fxSlot", s, "SpaceP", c), namePrefix + control.label,
                                floatRange(control.minimum, control.maximum, control.interval), control.defaultValue);
        }
        b.addChoiceParameter(cat("fxSlot", s, "ShimmerGate"), namePrefix + "Gate", lists.offOn, 0);
        // Tails starts at entry 1 of the off/on list, the opposite of Gate just above.
        b.addChoiceParameter(cat("fxSlot", s, "ShimmerTails"), namePrefix + "Tails", lists.offOn, 1);
    }

    b.addChoiceParameter("subFilterRoute", "Sub Filter Route", lists.filterRoute, 2);
    b.addChoiceParameter("noiseFilterRoute", "Noise Filter Route", lists.filterRoute, 2);
}

// Gives each oscillator its own copy of the FM bank controls, then adds the cascade switches and
// the widest route target field. An oscillator accounts for 31 parameters: two flags, five bank
// controls and four operators of six fields.
void declareOwnFmBanksAndRouteTargetsV2(ParameterLayoutBuilder& b)
{
    for (int n = 1; n <= 4; ++n)
    {
        const std::string idPrefix = cat("osc", n);
        const std::string namePrefix = cat("OSC ", letterOf(n), " FM ");
        b.addBool(idPrefix + "FmOwn", namePrefix + "Own Bank", false);
        // Set by the editor's bank operations only, so hidden from automation.
        b.addBool(idPrefix + "FmOwnInitialized", namePrefix + "Own Bank Initialized", false, false);

        const std::string bank = idPrefix + "Fm4";
        // These five bank controls repeat the ranges and defaults of the shared "fm4" bank by
        // hand, so a change to one set has to be made in the other to keep them alike. The
        // operator fields need no such care because both banks use declareFmOperator.
        b.addChoiceParameter(bank + "Algorithm", namePrefix + "Algorithm", fmAlgorithmList(), 0);
        b.addFloatParameter(bank + "Index", namePrefix + "Index", { 0.0f, 100.0f, 0.01f, 1.0f }, 35.0f);
        b.addFloatParameter(bank + "Feedback", namePrefix + "Feedback", { 0.0f, 90.0f, 0.01f, 1.0f }, 0.0f);
        b.addChoiceParameter(bank + "ModSource", namePrefix + "Index Mod Source", fmIndexSourceList(), 0);
        b.addFloatParameter(bank + "ModDepth", namePrefix + "Index Mod Depth", { -100.0f, 100.0f, 0.01f, 1.0f }, 0.0f);

        // Operators show numbers here but letters in the shared bank: oscillator 2, operator 3 is
        // "osc2Fm4Op3Ratio", shown as "OSC B FM Operator 3 Ratio".
        for (int k = 1; k <= 4; ++k)
            declareFmOperator(b, cat(bank, "Op", k), cat(namePrefix, "Operator ", k, " "), k);
    }

    for (int s = 1; s <= 16; ++s)
        b.addBool(cat("fxSlot", s, "ShimmerCascade"), cat("FX Slot ", s, " Shimmer Feedback Cascade"), false);

    // Whole codes up to 65535 fill an unsigned 16-bit range, and a single-precision float holds
    // each of them exactly.
    for (int r = 1; r <= 64; ++r)
        b.addFloatParameter(cat("mod", r, "SynthTargetV2"), cat("Mod ", r, " Synth Target V2"), { 0.0f, 65535.0f, 1.0f, 1.0f }, 0.0f);
}

// Adds later controls beside ones declared elsewhere, using new IDs on the same stems such as
// "lfo", "env", "osc" and "fxSlot".
void declareModulatorAndEngineLayers(ParameterLayoutBuilder& b)
{
    for (int n = 1; n <= 4; ++n)
        b.addFloatParameter(cat("lfo", n, "Amount"), cat("LFO ", n, " Amount"), { 0.0f, 100.0f, 0.01f, 1.0f }, 100.0f);
    // Stands outside the loop because its ID breaks the numbering and its default is 0, while
    // envelopes 2 to 4 start at 100.
    b.addFloatParameter("ampEnvAmount", "ENV 1 Amount", { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    for (int n = 2; n <= 4; ++n)
        b.addFloatParameter(cat("env", n, "Amount"), cat("ENV ", n, " Amount"), { 0.0f, 100.0f, 0.01f, 1.0f }, 100.0f);

    const ChoiceTexts cycleModes = texts({ "Loop", "One Shot" });
    for (int n = 1; n <= 4; ++n)
    {
        // The ID says OneShot, but this is a choice: index 0 is Loop and index 1 is One Shot.
        b.addChoiceParameter(cat("lfo", n, "OneShot"), cat("LFO ", n, " Cycle Mode"), cycleModes, 0);
        b.addFloatParameter(cat("lfo", n, "Skew"), cat("LFO ", n, " Skew"), { -100.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    }

    // Envelope 1 is the amplitude envelope and keeps its "ampEnv" prefix.
    const ChoiceTexts envelopeModes = texts({ "AHDSR", "AD" });
    for (int n = 1; n <= 4; ++n)
    {
        // For n = 1 the IDs become "ampEnvDelayMs", "ampEnvADMode" and "ampEnvLoopSpeed", although
        // the names shown still say ENV 1; for n = 2 they start with "env2".
        const std::string e = n == 1 ? std::string("ampEnv") : cat("env", n);
        b.addFloatParameter(cat(e, "DelayMs"), cat("ENV ", n, " Delay"), { 0.0f, 10000.0f, 0.1f, 1.0f }, 0.0f);
        b.addChoiceParameter(cat(e, "ADMode"), cat("ENV ", n, " Mode"), envelopeModes, 0);
        b.addFloatParameter(cat(e, "LoopSpeed"), cat("ENV ", n, " Loop Speed"), { -100.0f, 100.0f, 0.01f, 1.0f }, 0.0f);
    }

    // Playback is on by default while the recorded shape is off, so the two switches have to be
    // read separately.
    b.addBool("vectorMotionRecorded", "Vector Motion Recorded Shape", false);
    b.addBool("vectorMotionPathPlay", "Vector Motion Path Play", true);
    b.addFloatParameter("vectorMotionReturn", "Vector Motion Smooth Return", { 0.0f, 50.0f, 0.1f, 1.0f }, 20.0f);
    b.addFloatParameter("vectorMotionSmooth", "Vector Path Smooth", { 0.0f, 100.0f, 0.1f, 1.0f }, 0.0f);
    b.addFloatParameter("vectorMotionRotate", "Vector Path Rotate", { -180.0f, 180.0f, 0.1f, 1.0f }, 0.0f);
    b.addBool("vectorMotionFlipX", "Vector Path Flip X", false);
    b.addBool("vectorMotionFlipY", "Vector Path Flip Y", false);
    b.addChoiceParameter("vectorMotionPlayback", "Vector Path Playback", texts({ "Loop", "Ping Pong", "One Shot" }), 0);
    b.addFloatParameter("vectorMotionAmount", "Vector Motion Amount", { 0.0f, 100.0f, 0.1f, 1.0f }, 100.0f);
    b.addChoiceParameter("vectorMotionBoundary", "Vector Motion Edges", texts({ "Clamp", "Mirror" }), 0);
    // Start stops at 99 and end begins at 1, but each range stands alone: 99 with 1 is a legal
    // pair, so readers cannot assume that start lies before end.
    b.addFloatParameter("vectorMotionStart", "Vector Path Start", { 0.0f, 99.0f, 0.1f, 1.0f }, 0.0f);
    b.addFloatParameter("vectorMotionEnd", "Vector Path End", { 1.0f, 100.0f, 0.1f, 1.0f }, 100.0f);

    // Index 0 is "Saved engine", which pushes the familiar engines up by one: Vintage is 1 in
    // "osc1Engine" but 2 in "osc1EngineV2". An index must not be copied between the two without
    // that shift, and Voltage at 6 has no match in the older list.
    const ChoiceTexts extendedEngines = texts({ "Saved engine", "Wavetable", "Vintage", "Hard Digital", "Electric", "FM Operators", "Voltage" });
    for (int n = 1; n <= 4; ++n)
        b.addChoiceParameter(cat("osc", n, "EngineV2"), cat("OSC ", n, " Extended Engine"), extendedEngines, 0);
    // Index 0, "Saved model", is likewise the default, so a filter starts without Voltage LP
    // selected.
    const ChoiceTexts voltageModels = texts({ "Saved model", "Voltage LP" });
    for (int n = 1; n <= 2; ++n)
        b.addChoiceParameter(cat("filter", n, "ModelV3"), cat("Filter ", n, " Voltage Model"), voltageModels, 0);

    b.addFloatParameter("ampOutputDb", "Amplifier Level", { -12.0f, 18.0f, 0.01f, 1.0f }, 0.0f);

    // Each of the 16 slots gets this choice whatever effect it holds, starting at Character Modes.
    const ChoiceTexts echoEngines = texts({ "Character Modes", "Clean Echo", "Diffuse Taps" });
    for (int s = 1; s <= 16; ++s)
        b.addChoiceParameter(cat("fxSlot", s, "EchoVariant"), cat("FX Slot ", s, " Echo Engine"), echoEngines, 0);
}

} // namespace tembra::parameters
