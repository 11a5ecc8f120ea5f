// Sound-design and scene parameters: envelope loop switches, noise colour,
// vector sculpt, the Dezuv EDU controls, the HOME scene bank, the TONE and FX
// scene corner targets, the Dorazi grain cloud, and the scene modes, XY
// positions, anchors and custom scene lanes.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "plugin/parameters/ParameterChoiceLists.h"

namespace tembra::parameters
{
// Registers its parameters through b in textual order, building the numbered and lettered IDs with
// cat. The tables are locals that exist just to supply stems, ranges and defaults during the call,
// so once it returns the builder is the sole holder of the result.
void declareSoundDesignAndSceneTargets(ParameterLayoutBuilder& b)
{
    // Keeps the ID stem apart from the display stem because they do not follow one pattern: the
    // first envelope is "ampEnv" while the others are numbered from "env2", so a counting loop
    // could not produce the IDs.
    struct Stem
    {
        const char* id;
        const char* label;
    };
    // The first entry yields the ID "ampEnvLoop" with the name "AMP ENV Loop", the second
    // "env2Loop" with "ENV 2 Loop". All four switches start off.
    constexpr Stem envelopes[] = { { "ampEnv", "AMP ENV" }, { "env2", "ENV 2" }, { "env3", "ENV 3" }, { "env4", "ENV 4" } };
    for (const Stem& envelope : envelopes)
        b.addBool(cat(envelope.id, "Loop"), cat(envelope.label, " Loop"), false);

    // The last argument of a choice is a zero-based index into its texts, so 0 selects White here.
    // Inserting a text before the default entry would silently move the default to another
    // meaning.
    b.addChoiceParameter("noiseType", "Noise Type", texts({"White", "Pink", "Brown"}), 0);
    // The mode starts at Off while the amount below already stands at 60, so picking a mode for
    // the first time starts from 60 rather than from zero.
    b.addChoiceParameter("vectorSculptMode", "Vector Sculpt Mode", texts({"Off", "Sharpen", "Round", "Flatten", "Invert"}), 0);
    b.addFloatParameter("vectorSculptAmount", "Vector Sculpt Amount", {0.0f, 100.0f, 0.01f, 1.0f}, 60.0f);
    // ID and display name are independent strings: these controls show "Dezuv EDU" but must be
    // looked up by their "soundDna" IDs.
    b.addFloatParameter("soundDnaMass", "Dezuv EDU Mass", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("soundDnaGrain", "Dezuv EDU Grain", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("soundDnaMotion", "Dezuv EDU Motion", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    b.addBool("soundDnaKeepLow", "Dezuv EDU Keep Low", true);
    b.addChoiceParameter("homeSceneBank", "HOME Scene Bank", texts({"OSC MIX", "TONE", "FX"}), 0);

    // TONE and FX scene corners. The defaults come from per-letter tables in
    // target order; fractions are scaled by 100 in single precision (0.15
    // becomes 15.000001), cutoffs stay in Hz and drives are scaled by 1.
    enum class Scale
    {
        percent,
        unchanged,
    };
    // Describes one column of a default table: the caption ends the display name and scale says
    // how the raw table value becomes a parameter value. Scale must match the unit used in that
    // column; marking a fraction as unchanged would register 0.15 instead of 15, which still lies
    // inside 0 to 100 and so would not stand out.
    struct Target
    {
        const char* caption;
        ParameterRange range;
        Scale scale;
    };
    const ParameterRange percentRange = floatRange(0.0f, 100.0f, 0.01f);
    const ParameterRange driveRange = floatRange(0.0f, 24.0f, 0.01f);
    // Position in this array is the number in the ID and the column in toneValues, so the three
    // must be reordered together. "sceneToneA2", for example, takes the second entry, Cutoff.
    const Target toneTargets[4] = {
        { "WT Position", percentRange, Scale::percent },
        { "Cutoff", floatRange(20.0f, 20000.0f, 0.01f, 0.28f), Scale::unchanged },
        { "Sculpt", percentRange, Scale::percent },
        { "Drive", driveRange, Scale::unchanged },
    };
    // Drive comes first here but fourth in toneTargets, so "sceneFxA1" and "sceneToneA4" are the
    // two Drive targets of corner A.
    const Target fxTargets[4] = {
        { "Drive", driveRange, Scale::unchanged },
        { "Delay Mix", percentRange, Scale::percent },
        { "Reverb Mix", percentRange, Scale::percent },
        { "Chorus Mix", percentRange, Scale::percent },
    };
    // Rows are corners A to D and columns follow toneTargets. Row B registers 65, 8000, 35 and 4
    // after scaling.
    constexpr float toneValues[4][4] = {
        { 0.15f, 18000.0f, 0.0f, 0.0f },
        { 0.65f, 8000.0f, 0.35f, 4.0f },
        { 0.45f, 2000.0f, 0.6f, 8.0f },
        { 0.9f, 12000.0f, 0.15f, 2.0f },
    };
    // Same layout, with columns following fxTargets. The first column is a drive and is used as
    // written, while the other three are fractions, so row D registers 2, 35, 48 and 55.
    constexpr float fxValues[4][4] = {
        { 0.0f, 0.08f, 0.12f, 0.1f },
        { 9.0f, 0.12f, 0.06f, 0.25f },
        { 14.0f, 0.28f, 0.16f, 0.1f },
        { 2.0f, 0.35f, 0.48f, 0.55f },
    };
    // Scaling by the target's own flag lets one table row mix fractions with absolute values: 0.35
    // for Sculpt becomes 35, while 18000 for Cutoff passes through.
    const auto sceneDefault = [](const Target& target, float value)
    {
        return target.scale == Scale::percent ? value * 100.0f : value;
    };

    // TONE and FX share this loop, so the declaration order alternates: sceneToneA1, sceneFxA1,
    // sceneToneA2, sceneFxA2 and so on. Splitting it into one loop per bank would keep the IDs but
    // change that order.
    for (int l = 0; l < 4; ++l)
    {
        const char letter = static_cast<char>('A' + l);
        // Counts from 1 because t becomes part of the ID; the tables count from 0, hence t - 1 in
        // the lookups.
        for (int t = 1; t <= 4; ++t)
        {
            // With l = 1 and t = 2 this gives "sceneToneB2", shown as "Tone Scene B Cutoff", with
            // a default of 8000.
            const Target& tone = toneTargets[t - 1];
            b.addFloatParameter(cat("sceneTone", letter, t), cat("Tone Scene ", letter, " ", tone.caption), tone.range,
                                sceneDefault(tone, toneValues[l][t - 1]));
            const Target& fx = fxTargets[t - 1];
            b.addFloatParameter(cat("sceneFx", letter, t), cat("FX Scene ", letter, " ", fx.caption), fx.range,
                                sceneDefault(fx, fxValues[l][t - 1]));
        }
    }

    // Amount starts at 0 while size, spread and travel already hold working values, so raising the
    // amount alone starts from those settings.
    b.addFloatParameter("doraziAmount", "Dorazi Amount", {0.0f, 100.0f, 0.01f, 1.0f}, 0.0f);
    // The range begins at 15, so a grain size of zero cannot be set through this parameter.
    b.addFloatParameter("doraziSize", "Dorazi Grain Size", {15.0f, 250.0f, 0.1f, 0.5f}, 80.0f);
    b.addFloatParameter("doraziSpread", "Dorazi Pitch / Stereo Spread", {0.0f, 100.0f, 0.01f, 1.0f}, 65.0f);
    b.addFloatParameter("doraziTravel", "Dorazi Grain Travel", {0.0f, 100.0f, 0.01f, 1.0f}, 35.0f);
}

// Registers the two scene switches, then the mode positions and anchors, then the custom lanes.
// Modes and anchors count from 0 but lanes count from 1, and both numberings are baked into the
// IDs.
void declareSceneModesAndCustomLanes(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addChoiceParameter("sceneCustomEnabled", "Scene Custom Mode", lists.offOn, 0);
    b.addChoiceParameter("sceneOwnXY", "Scene Independent XY", texts({"Linked", "Per Mode"}), 0);

    // Scene modes and anchors count from 0. Anchor defaults are 100 times the
    // fractions (X, Y) of anchors 0 to 3: the corners of the pad.
    constexpr float anchorFractions[8] = { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f };
    // Each mode adds ten parameters, five per axis, which makes 40 in total. Within a mode the
    // order is position X, the four anchor X values, position Y, then the four anchor Y values.
    for (int mode = 0; mode <= 3; ++mode)
    {
        for (int a = 0; a < 2; ++a)
        {
            const char axis = a == 0 ? 'X' : 'Y';
            b.addFloatParameter(cat("scenePosition", mode, axis), cat("Scene ", mode, " Position ", axis), {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
            // The fraction table stores X and Y in pairs, so 2 * anchor + a selects one
            // coordinate: anchor 1 on X reads index 2 and gets 100, anchor 2 on Y reads index 5
            // and gets 0. Mode and anchor stand side by side in the ID, as in "sceneAnchor21X" for
            // mode 2, anchor 1; this stays unambiguous while both are single digits.
            for (int anchor = 0; anchor <= 3; ++anchor)
                b.addFloatParameter(cat("sceneAnchor", mode, anchor, axis), cat("Scene ", mode, " Anchor ", anchor, axis),
                                    {0.0f, 100.0f, 0.01f, 1.0f}, anchorFractions[2 * anchor + a] * 100.0f);
        }
    }

    // Zero-based positions in lists.homeSceneTarget, one per lane. The list needs at least 44
    // entries for lane 8's default of 43, and inserting an entry earlier in it would shift what
    // these defaults select.
    constexpr int laneTargetDefaults[8] = { 1, 2, 10, 11, 6, 7, 23, 43 };
    for (int lane = 1; lane <= 8; ++lane)
    {
        b.addChoiceParameter(cat("sceneCustom", lane, "Target"), cat("Custom Scene Lane ", lane, " Target"),
                             lists.homeSceneTarget, laneTargetDefaults[lane - 1]);
        // The four corners of a lane start at the same value, 50, so a new lane holds no
        // difference between corners. Lane 3 yields "sceneCustom3A" to "sceneCustom3D" after its
        // "sceneCustom3Target".
        for (const char corner : { 'A', 'B', 'C', 'D' })
            b.addFloatParameter(cat("sceneCustom", lane, corner), cat("Custom Scene Lane ", lane, " Corner ", corner),
                                {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
    }
}

} // namespace tembra::parameters
