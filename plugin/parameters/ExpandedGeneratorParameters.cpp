// The expanded generator block of the layout: 496 parameters declared only
// through the float and choice declarers handed in, always in this order.
#include "plugin/parameters/ExpandedGeneratorParameters.h"

#include "plugin/parameters/ParameterChoiceLists.h"
#include "plugin/parameters/ParameterLayoutSections.h"

#include <string>

namespace tembra
{
// Builds the layout entries for envelopes 5 to 8, two MSEGs, the routes and the signed levels from
// one table and a series of loops. Each loop joins a number and a suffix into an ID and a display
// name, then passes them with a range or a text list to one of the two declarers. The table below
// drives only the envelope part, where its row order is also the declaration order. Nothing is
// kept between calls, and the shared choice lists are only read.
const std::array<ExtraEnvelopeControl, extraEnvelopeControlCount> extraEnvelopeControls = { {
    { "AttackMs", "Attack", ExtraEnvelopeControlKind::floating, 0.0f, 5000.0f, 10.0f, 0.01f },
    { "DecayMs", "Decay", ExtraEnvelopeControlKind::floating, 0.0f, 5000.0f, 250.0f, 0.01f },
    { "Sustain", "Sustain", ExtraEnvelopeControlKind::floating, 0.0f, 100.0f, 0.0f, 0.01f },
    { "ReleaseMs", "Release", ExtraEnvelopeControlKind::floating, 0.0f, 10000.0f, 250.0f, 0.01f },
    { "DelayMs", "Delay", ExtraEnvelopeControlKind::floating, 0.0f, 10000.0f, 0.0f, 0.01f },
    { "HoldMs", "Hold", ExtraEnvelopeControlKind::floating, 0.0f, 10000.0f, 0.0f, 0.01f },
    { "AttackCurve", "Attack Curve", ExtraEnvelopeControlKind::floating, -100.0f, 100.0f, 0.0f, 0.01f },
    { "DecayCurve", "Decay Curve", ExtraEnvelopeControlKind::floating, -100.0f, 100.0f, 0.0f, 0.01f },
    { "ReleaseCurve", "Release Curve", ExtraEnvelopeControlKind::floating, -100.0f, 100.0f, 0.0f, 0.01f },
    { "Velocity", "Velocity", ExtraEnvelopeControlKind::floating, -100.0f, 100.0f, 0.0f, 0.01f },
    { "Retrigger", "Retrigger", ExtraEnvelopeControlKind::choice, 0.0f, 1.0f, 0.0f, 1.0f },
    { "Loop", "Loop", ExtraEnvelopeControlKind::choice, 0.0f, 1.0f, 0.0f, 1.0f },
    { "Amount", "Base Level", ExtraEnvelopeControlKind::floating, -100.0f, 100.0f, 100.0f, 0.01f },
    { "ADMode", "Mode", ExtraEnvelopeControlKind::choice, 0.0f, 1.0f, 0.0f, 1.0f },
    { "LoopSpeed", "Loop Speed", ExtraEnvelopeControlKind::floating, -100.0f, 100.0f, 0.0f, 0.01f },
    { "TimeScale", "Time Scale", ExtraEnvelopeControlKind::floating, 1.0f, 12.0f, 1.0f, 0.001f },
} };
} // namespace tembra

namespace tembra::parameters
{
namespace
{
// Default times of the 32 MSEG points: 100 (k - 1) / 31 rounded to
// thousandths, as single-precision values.
constexpr float msegTimeDefaults[32] = {
    0.0f,       3.226f,     6.452f,     9.677f,     12.903001f, 16.129002f, 19.355001f, 22.581001f,
    25.806002f, 29.032001f, 32.258003f, 35.484f,    38.710003f, 41.935f,    45.161003f, 48.387f,
    51.613003f, 54.839f,    58.065002f, 61.290005f, 64.51601f,  67.742004f, 70.968f,    74.194f,
    77.41901f,  80.645004f, 83.871f,    87.09701f,  90.323006f, 93.548004f, 96.774f,    100.0f,
};
// Point k takes entry k - 1, so Point2 starts at 100 and Point8 at 0. Points 9 to 32 do not use
// this table and are declared at 0.
constexpr float msegPointDefaults[8] = { 0.0f, 100.0f, 60.0f, 20.0f, 75.0f, 35.0f, 55.0f, 0.0f };

// Picks the two texts of a choice row by its ID suffix. The last return has no test, so it serves
// any suffix other than Retrigger and Loop, which in the present table means ADMode. A new choice
// row needs its own branch here unless AHDSR and AD suit it.
ChoiceTexts envelopeSwitchTexts(const ExtraEnvelopeControl& row)
{
    // The std::string makes == compare characters; between two plain char pointers it would
    // compare addresses.
    const std::string suffix = row.idSuffix;
    if (suffix == "Retrigger")
        return texts({ "From Zero", "From Current" });
    if (suffix == "Loop")
        return sharedChoiceLists().offOn;
    return texts({ "AHDSR", "AD" });
}
} // namespace

// Declares four groups in turn: 4 envelopes of 16 rows (64), 2 MSEGs of 146 fields (292), 64
// routes of 2 fields (128) and 12 signed levels, which add up to 496. Adding, dropping or moving a
// declaration changes that total or the position of what follows.
void appendExpandedGeneratorParameters(const FloatDeclarer& addFloatParameter, const ChoiceDeclarer& addChoiceParameter)
{
    for (int n = firstExtraEnvelope; n <= lastExtraEnvelope; ++n)
        for (const ExtraEnvelopeControl& row : extraEnvelopeControls)
        {
            // The ID and the name use different suffixes, so one cannot be derived from the other:
            // the Amount row with n = 5 gives env5Amount but ENV 5 Base Level. Choice rows use
            // neither the row's range nor its default; they are declared with index 0.
            const std::string id = cat("env", n, row.idSuffix);
            const std::string name = cat("ENV ", n, " ", row.nameSuffix);
            if (row.kind == ExtraEnvelopeControlKind::choice)
                addChoiceParameter(id, name, envelopeSwitchTexts(row), 0);
            else
                addFloatParameter(id, name, floatRange(row.minimum, row.maximum, row.step), row.defaultValue);
        }

    // MSEG fields: the name repeats the ID suffix as it stands.
    const SharedChoiceLists& lists = sharedChoiceLists();
    const ChoiceTexts& numbers = lists.pointNumber;
    const ParameterRange level = floatRange(-100.0f, 100.0f, 0.01f);
    for (int n = 3; n <= 4; ++n)
    {
        const std::string idPrefix = cat("mseg", n);
        const std::string namePrefix = cat("MSEG ", n, " ");
        // Mode with n = 3 becomes mseg3Mode and MSEG 3 Mode. Both helpers hold the prefixes by
        // reference, so they are valid only within this pass of the loop.
        const auto addFloat = [&](const std::string& suffix, ParameterRange range, float defaultValue)
        { addFloatParameter(idPrefix + suffix, namePrefix + suffix, range, defaultValue); };
        // The texts arrive by value, so the move empties only this copy and the shared lists can
        // be passed again for the next field.
        const auto addChoice = [&](const std::string& suffix, ChoiceTexts choices, int defaultIndex)
        { addChoiceParameter(idPrefix + suffix, namePrefix + suffix, std::move(choices), defaultIndex); };

        addChoice("Mode", texts({ "One Shot", "Loop" }), 0);
        addChoice("RateMode", texts({ "Free", "Sync" }), 0);
        // The only range in this function with a fourth argument. DurationMs2 further down is a
        // separate field with wider limits, 10 to 60000, and a plain range.
        addFloat("DurationMs", floatRange(50.0f, 20000.0f, 0.1f, 0.29807654f), 2000.0f);
        addChoice("SyncRate", lists.motionSyncRate, 2);
        addChoice("Retrigger", lists.retrigger, 1);
        // Points and curves are each declared in two runs, 1 to 8 and 1 to 7 here and the rest
        // after the mode fields. Joining the runs would move every field between them.
        for (int k = 1; k <= 8; ++k)
            addFloat(cat("Point", k), level, msegPointDefaults[k - 1]);
        for (int k = 1; k <= 7; ++k)
            addFloat(cat("Curve", k), level, 0.0f);
        addChoice("Scope", lists.globalPoly, 1);
        addChoice("EnvelopeMode", texts({ "Legacy", "Envelope" }), 0);
        addChoice("TransportRetrigger", texts({ "Legacy", "Transport" }), 0);
        addChoice("Polarity", texts({ "Bipolar", "Unipolar" }), 0);
        addChoice("PointCount", lists.pointCount, 6);
        addChoice("UsePointTimes", texts({ "Equal", "Custom" }), 0);
        addChoice("Grid", texts({ "Off", "1/4", "1/8", "1/16", "1/32" }), 0);
        addChoice("LoopStart", numbers, 0);
        // Defaults are indexes from 0, so 7 selects the eighth entry and the shared list must hold
        // at least eight.
        addChoice("LoopEnd", numbers, 7);
        addChoice("SustainPoint", numbers, 4);
        addChoice("SyncExtension", texts({ "Legacy", "8 Bars", "16 Bars", "1/32", "1/64" }), 0);
        addFloat("DurationMs2", floatRange(10.0f, 60000.0f, 0.1f), 2000.0f);
        addChoice("UseDurationMs2", texts({ "Legacy", "Extended" }), 0);
        for (int k = 9; k <= 32; ++k)
            addFloat(cat("Point", k), level, 0.0f);
        // The default times spread over all 32 points, not over the first eight: Time8 starts at
        // 22.581 and only Time32 reaches 100.
        for (int k = 1; k <= 32; ++k)
            addFloat(cat("Time", k), floatRange(0.0f, 100.0f, 0.001f), msegTimeDefaults[k - 1]);
        // These curves move in steps of 0.1, while curves 1 to 7 use 0.01, so the shared level
        // range cannot replace this one. There are 31 curves and segment types for 32 points, one
        // between each neighbouring pair.
        for (int k = 8; k <= 31; ++k)
            addFloat(cat("Curve", k), floatRange(-100.0f, 100.0f, 0.1f), 0.0f);
        const ChoiceTexts segmentTypes = texts({ "Smooth", "Linear", "Step" });
        for (int k = 1; k <= 31; ++k)
            addChoice(cat("SegmentType", k), segmentTypes, 0);
        addChoice("CurveLawV27", texts({ "Saved power", "Exponential" }), 0);
        addChoice("InstantTimesV27", texts({ "Separated", "Instant edges" }), 0);
    }

    // Seven whole values, 0 to 6, held in a float parameter; 0 is the default for both fields.
    const ParameterRange code = floatRange(0.0f, 6.0f, 1.0f);
    for (int i = 1; i <= 64; ++i)
    {
        // Source and via alternate route by route: mod1SourceV47, mod1ViaV47, mod2SourceV47. Two
        // separate loops would give another order.
        addFloatParameter(cat("mod", i, "SourceV47"), cat("Route ", i, " Expanded Source"), code, 0.0f);
        addFloatParameter(cat("mod", i, "ViaV47"), cat("Route ", i, " Expanded Via"), code, 0.0f);
    }

    // 101 (one above the signed range) marks "no signed level".
    const ParameterRange signedLevel = floatRange(-100.0f, 101.0f, 0.01f);
    // Envelope 1 stands outside the loop because its ID starts with ampEnv and has no number. The
    // default equals the range's maximum, so narrowing the range to 100 would leave the default
    // outside it.
    addFloatParameter("ampEnvLevelV47", "ENV 1 Signed Base Level", signedLevel, 101.0f);
    for (int n = 2; n <= 4; ++n)
        addFloatParameter(cat("env", n, "LevelV47"), cat("ENV ", n, " Signed Base Level"), signedLevel, 101.0f);
    for (int n = 1; n <= 8; ++n)
        addFloatParameter(cat("lfo", n, "LevelV47"), cat("LFO ", n, " Signed Source Level"), signedLevel, 101.0f);
}

} // namespace tembra::parameters
