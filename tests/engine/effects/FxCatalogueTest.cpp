// Catalogue contract: type numbering, ids, names, modes, control ranges and
// defaults, core variant specs and their normalised-value laws, detail specs
// and default records. Other subsystems build host parameters and presets on
// these values, so they are checked against fixed expectations.
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tembra
{
namespace
{

// Written by hand rather than derived from the catalogue, so a slip in the engine's table shows up
// as a mismatch. EveryTypeMatchesItsSummaryRow walks the rows and looks each type up by number.
// Later tests probe single controls, then core variants, then detail specs and default records,
// which rest on the same numbering.
struct TypeRow
{
    int type;
    // Must be unique across the table and free of spaces. It may differ from the display name:
    // type 54 has the id VectorPeak but is shown as Contour Peak.
    const char* id;
    const char* displayName;
    const char* category;
    int modes;
    // SyncableSetIsExactlyTheTimedTypes states the same facts as a set of type numbers, so a
    // change to this column has to be made there too.
    bool sync;
    // For types below 34 the slots past this count hold blank records. From 34 up the main slots
    // are filled whatever the count says, so type 42 has a count of 3 but still labels the rest.
    int controls;
};

// One row per expanded type, running without gaps from 14 to 56, which makes 43 rows. A new type
// needs a row here as well as in the catalogue, or the size check fails before any row is
// compared.
const TypeRow typeRows[] = {
    {14, "Space", "Space Reverb", "Reverb", 12, false, 16},
    {15, "Echo", "Character Delay", "Delay", 10, true, 7},
    {16, "Pitch", "Pitch / Harmony", "Pitch", 7, false, 7},
    {17, "Stereo", "Stereo Tools", "Stereo", 6, false, 7},
    {18, "Motion", "Motion / Ring", "Modulation", 8, true, 7},
    {19, "Fuzz", "Fuzz / Drive", "Distortion", 4, false, 7},
    {20, "LoFi", "Lo-Fi", "Lo-Fi", 5, false, 7},
    {21, "Buffer", "Granular / Glitch", "Granular", 6, true, 7},
    {22, "Spectral", "Spectral / Formant", "Spectral", 2, false, 5},
    {23, "Ensemble", "Chorus / Ensemble", "Modulation", 6, true, 7},
    {24, "Sweep", "Phaser Extended", "Modulation", 5, true, 7},
    {25, "Comb", "Flanger Extended", "Modulation", 3, true, 7},
    {26, "ParamEQ", "4-Band Parametric EQ", "EQ / Dynamics", 5, false, 16},
    {27, "Dynamics", "Dynamics Tools", "EQ / Dynamics", 5, false, 7},
    {28, "CompV2", "Compressor Extended", "EQ / Dynamics", 4, false, 7},
    {29, "LimitV2", "Lookahead Limiter", "EQ / Dynamics", 2, false, 3},
    {30, "Resonance", "Tuned Resonance", "Pitch", 3, true, 16},
    {31, "TapField", "Tap Field", "Delay", 2, true, 14},
    {32, "Impulse", "Convolution Reverb", "Reverb", 1, false, 0},
    {33, "ToneFilter", "Tone Filter", "Filter", 7, false, 4},
    {34, "VectorSet", "Vector Effects", "Engine Sets", 7, false, 16},
    {35, "SpectrumSet", "Spectrum Effects", "Engine Sets", 9, false, 16},
    {36, "VectorSpread", "Vector Stereo", "Engine Sets", 2, false, 16},
    {37, "SpectrumMotion", "Spectrum Motion", "Engine Sets", 2, false, 16},
    {38, "SpectrumShaper", "Spectrum Shaper", "Engine Sets", 8, false, 16},
    {39, "VectorPhase", "Vector Phase", "Engine Sets", 2, false, 16},
    {40, "VectorDynamics", "Vector Dynamics", "Engine Sets", 2, false, 16},
    {41, "VectorTap", "Vector Tap Filter", "Engine Sets", 2, false, 16},
    {42, "VectorResonantPhase", "Vector Resonant Phase", "Engine Sets", 1, false, 3},
    {43, "SpectrumGainDynamics", "Spectrum Gain Dynamics", "Engine Sets", 1, false, 8},
    {44, "SpectrumPitchEcho", "Spectrum Pitch Echo", "Engine Sets", 3, true, 8},
    {45, "VectorEcho", "Vector Echo", "Engine Sets", 6, false, 7},
    {46, "VectorShift", "Vector Shift", "Engine Sets", 2, false, 10},
    {47, "VectorTone", "Vector Tone", "Engine Sets", 14, false, 4},
    {48, "VectorEqualizer", "Vector Equalizer", "Engine Sets", 1, false, 8},
    {49, "VectorRing", "Vector Ring", "Engine Sets", 1, false, 2},
    {50, "VectorFormants", "Vector Formants", "Engine Sets", 1, false, 4},
    {51, "Contour24", "Contour 24", "Engine Sets", 1, false, 4},
    {52, "ContourShelf", "Contour Shelf", "Engine Sets", 1, false, 4},
    {53, "VectorEnsemble", "Vector Ensemble", "Engine Sets", 1, false, 6},
    {54, "VectorPeak", "Contour Peak", "Engine Sets", 1, false, 4},
    {55, "VectorDiscrete", "Contour State", "Engine Sets", 6, false, 4},
    {56, "Vocoder", "Vocoder", "Spectral", 3, false, 11},
};

// Recognises a control slot that was left at its default values: empty texts, range 0 to 1,
// default 0 and step 0.001. The floats are compared exactly because they should be untouched
// constants, not results of arithmetic. The curve is not part of the comparison.
bool isRecordDefault(const FxControlSpec& c)
{
    return std::strcmp(c.label, "") == 0 && std::strcmp(c.unit, "") == 0 && c.minimum == 0.0f && c.maximum == 1.0f
           && c.defaultValue == 0.0f && c.interval == 0.001f;
}

TEST(FxCatalogue, EveryTypeMatchesItsSummaryRow)
{
    // An ASSERT rather than an EXPECT: with a differing number of rows the checks below would
    // cover the wrong set of types, so the test stops here.
    ASSERT_EQ(std::size(typeRows), static_cast<std::size_t>(expandedFxSpecCount));
    std::set<std::string> ids;
    for (const TypeRow& row : typeRows)
    {
        // Adds the type number to each failure message inside the loop, since the checks
        // themselves do not say which row they belong to.
        SCOPED_TRACE(row.type);
        const ExpandedFxSpec& spec = expandedFxSpec(row.type);
        EXPECT_STREQ(spec.id, row.id);
        EXPECT_STREQ(spec.displayName, row.displayName);
        EXPECT_STREQ(spec.category, row.category);
        // The name lookup also serves the older type numbers below 14, so it is checked against
        // the spec's own display name to keep the two in step.
        EXPECT_STREQ(fxTypeDisplayName(row.type), row.displayName);
        EXPECT_EQ(spec.modeCount, row.modes);
        EXPECT_EQ(spec.syncable, row.sync);
        EXPECT_EQ(spec.controlCount, row.controls);
        EXPECT_GT(std::strlen(spec.description), 10u);
        EXPECT_EQ(std::strchr(spec.id, ' '), nullptr);
        // insert() reports false in second when the id is already in the set, which is how a
        // repeated id is caught.
        EXPECT_TRUE(ids.insert(spec.id).second) << "duplicate id";

        // Ties the mode count to the name array from both sides. Echo has 10 modes, so slots 0 to
        // 9 need a name and slot 10 onwards must be null; a name added without raising the count
        // fails just like a count raised without a name.
        for (int m = 0; m < maxFxModes; ++m)
        {
            if (m < spec.modeCount)
            {
                EXPECT_NE(spec.modeNames[static_cast<std::size_t>(m)], nullptr) << m;
            }
            else
            {
                EXPECT_EQ(spec.modeNames[static_cast<std::size_t>(m)], nullptr) << m;
            }
        }
        // Types from 34 up carry generic normalised controls in their main slots, so their unused
        // slots are held to the same rules as the used ones instead of being expected blank.
        const bool core = row.type >= 34;
        for (int c = 0; c < maxFxMainControls; ++c)
        {
            const FxControlSpec& control = spec.controls[static_cast<std::size_t>(c)];
            if (core || c < spec.controlCount)
            {
                EXPECT_GT(std::strlen(control.label), 0u) << c;
                // Strictly less: a range of zero width would leave nothing to divide by when a
                // value is normalised.
                EXPECT_LT(control.minimum, control.maximum) << c;
                EXPECT_GE(control.defaultValue, control.minimum) << c;
                EXPECT_LE(control.defaultValue, control.maximum) << c;
                // In this table a unit brings its own leading space, as in " ms". The core variant
                // specs are looser and also use bare units such as "Hz", so the rule must not be
                // carried over to them.
                if (control.unit[0] != '\0')
                {
                    EXPECT_EQ(control.unit[0], ' ') << c;
                }
            }
            else
            {
                EXPECT_TRUE(isRecordDefault(control)) << c;
            }
        }
    }
}

// Comparing addresses shows that an out-of-range number yields the very record of the nearest end,
// not merely one with equal contents.
TEST(FxCatalogue, OutOfRangeTypesClampToTheEnds)
{
    EXPECT_EQ(&expandedFxSpec(0), &expandedFxSpec(14));
    EXPECT_EQ(&expandedFxSpec(13), &expandedFxSpec(14));
    EXPECT_EQ(&expandedFxSpec(-5), &expandedFxSpec(14));
    EXPECT_EQ(&expandedFxSpec(57), &expandedFxSpec(56));
    EXPECT_EQ(&expandedFxSpec(1000), &expandedFxSpec(56));
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // At this value an index formed as type - 14 before clamping would overflow, so the clamp has
    // to come first.
    EXPECT_STREQ(expandedFxSpec(-2147483647 - 1).id, "Space");
    EXPECT_STREQ(expandedFxSpec(2147483647).id, "Vocoder");
}

// Unlike expandedFxSpec, the name lookup does not clamp. Number 57 gives "Empty" here, while
// expandedFxSpec(57) returns the Vocoder entry, so a caller cannot swap one lookup for the other
// on unchecked numbers.
TEST(FxCatalogue, DisplayNamesIncludeLegacyTypes)
{
    const std::pair<int, const char*> cases[] = {
        {0, "Empty"},     {1, "Distortion"}, {2, "Chorus"},      {3, "Phaser"},   {4, "Delay"},
        {5, "Reverb"},    {6, "Dimension"},  {7, "Flanger"},     {8, "3-Band EQ"}, {9, "Compressor"},
        {10, "Limiter"},  {11, "Vortrix"},   {12, "FERRIX"},     {13, "GLOWMELT"}, {14, "Space Reverb"},
        {57, "Empty"},    {-1, "Empty"},     {32, "Convolution Reverb"}};
    for (const auto& [type, name] : cases)
        EXPECT_STREQ(fxTypeDisplayName(type), name) << type;
}

// Compares whole sets, so a type that wrongly gains the flag fails as surely as one that loses it.
TEST(FxCatalogue, SyncableSetIsExactlyTheTimedTypes)
{
    std::set<int> syncable;
    for (int type = 14; type <= 56; ++type)
        if (expandedFxSpec(type).syncable)
            syncable.insert(type);
    EXPECT_EQ(syncable, (std::set<int> {15, 18, 21, 23, 24, 25, 30, 31, 44}));
}

TEST(FxCatalogue, SampleControlsAndModes)
{
    const ExpandedFxSpec& echo = expandedFxSpec(15);
    // Indices 8 and 9 are the last of Echo's ten modes; inserting a mode earlier in the list would
    // shift them and fail here.
    EXPECT_STREQ(echo.modeNames[8], "Clean Echo");
    EXPECT_STREQ(echo.modeNames[9], "Diffuse Taps");
    EXPECT_STREQ(echo.controls[0].label, "TIME");
    EXPECT_STREQ(echo.controls[0].unit, " ms");
    EXPECT_EQ(echo.controls[0].minimum, 1.0f);
    EXPECT_EQ(echo.controls[0].maximum, 3000.0f);
    EXPECT_EQ(echo.controls[0].defaultValue, 375.0f);
    EXPECT_EQ(echo.controls[6].interval, 1.0f);

    const ExpandedFxSpec& space = expandedFxSpec(14);
    EXPECT_STREQ(space.controls[11].label, "MOD S&H / TRI");
    EXPECT_EQ(space.controls[11].interval, 0.1f);
    EXPECT_EQ(space.controls[15].maximum, 4000.0f);

    const ExpandedFxSpec& impulse = expandedFxSpec(32);
    EXPECT_STREQ(impulse.modeNames[0], "Impulse Response");
    // A type may have a mode and no main controls at all, so code that walks the controls must
    // cope with a count of zero.
    EXPECT_EQ(impulse.controlCount, 0);

    const ExpandedFxSpec& tone = expandedFxSpec(33);
    EXPECT_EQ(tone.controlCount, 4);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ(tone.controls[c].interval, 0.01f);
    EXPECT_EQ(tone.controls[0].maximum, 22000.0f);

    const ExpandedFxSpec& tapField = expandedFxSpec(31);
    EXPECT_STREQ(tapField.controls[13].label, "WIDTH");
    EXPECT_EQ(tapField.controls[6].maximum, 64.0f);
    // Type 47 has 14 modes, the largest count in the table, and 13 is its last index.
    EXPECT_STREQ(expandedFxSpec(47).modeNames[13], "Vocal Bands");
}

// The flag picks between two sets of defaults for otherwise matching controls. They differ in the
// first four slots at most; from the fifth on both are zero, which follows from the two conditions
// in the loop taken together.
TEST(FxCatalogue, CoreEntriesCarryNormalisedControls)
{
    const auto vector = coreFxNormalizedControls(false);
    const auto spectrum = coreFxNormalizedControls(true);
    for (std::size_t c = 0; c < 16; ++c)
    {
        // Labels count from 1 while the array counts from 0, so slot 0 reads "CONTROL 1". The
        // std::string on the right makes this a comparison of text and not of pointers.
        EXPECT_EQ(vector[c].label, std::string("CONTROL ") + std::to_string(c + 1));
        EXPECT_STREQ(vector[c].unit, "");
        EXPECT_EQ(vector[c].interval, 0.000001f);
        EXPECT_STREQ(vector[c].label, spectrum[c].label);
        if (c >= 4)
        {
            EXPECT_EQ(vector[c].defaultValue, spectrum[c].defaultValue);
        }
        if (c >= 1)
        {
            EXPECT_EQ(vector[c].defaultValue, 0.0f);
        }
    }
    EXPECT_EQ(vector[0].defaultValue, 0.3f);
    EXPECT_EQ(spectrum[0].defaultValue, 0.33333334f);
    EXPECT_EQ(spectrum[1].defaultValue, 0.375f);
    EXPECT_EQ(spectrum[2].defaultValue, 1.0f);
    EXPECT_EQ(spectrum[3].defaultValue, 0.5f);

    // Type 35 takes its defaults from the spectrum set and type 36 from the vector set, as the
    // differing values show.
    EXPECT_EQ(expandedFxSpec(35).controls[1].defaultValue, 0.375f);
    EXPECT_EQ(expandedFxSpec(36).controls[0].defaultValue, 0.3f);
    const ExpandedFxSpec& ensemble = expandedFxSpec(53);
    // These are the variant's own defaults in normalised form. VOICES runs linearly from 1 to 8
    // with default 4, so its entry is (4 - 1) / (8 - 1) = 3/7 = 0.42857143.
    const float expected[] = {0.42857143f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
    for (std::size_t c = 0; c < 6; ++c)
        EXPECT_EQ(ensemble.controls[c].defaultValue, expected[c]) << c;
}

TEST(FxCatalogue, ConcurrentFirstUseSeesTheSameCompleteTable)
{
    // The table may already be built by earlier tests; this still checks that
    // racing readers agree on the address and the contents.
    std::vector<const ExpandedFxSpec*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes t while earlier threads may still be
    // running; the vector is captured by reference so the results reach the test.
    for (std::size_t t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &expandedFxSpec(56); });
    // Joining makes the threads' writes visible to the checks below. It is also required before
    // the vector goes away, as destroying a joinable std::thread ends the program.
    for (auto& thread : threads)
        thread.join();
    for (const ExpandedFxSpec* s : seen)
    {
        EXPECT_EQ(s, seen[0]);
        EXPECT_STREQ(s->id, "Vocoder");
        EXPECT_EQ(s->controlCount, 11);
    }
}

// ---- core specs

struct CoreRow
{
    int type;
    // Selects the spec within a type and runs from 0 to the mode count less one for types 34 and
    // up.
    int variant;
    const char* name;
    int count;
    int probe;          // control index checked below
    const char* label;
    const char* unit;
    // The curve selects how a normalised value is spread over the range: 0 is linear, -1 is
    // logarithmic, and a positive number is the strength of an exponential skew.
    // LawsMapHalfwayAndRoundTrip works through one of each.
    float minimum, maximum, defaultValue, curve;
};

// Each row checks a variant's name and count but probes one control, so a variant can appear more
// than once, as 34/6 does with its first and last control. Type 30 is below 34 yet its variant 2
// also has a core spec, a 13-control Diffusion Tank.
const CoreRow coreRows[] = {
    {34, 0, "Saturation", 7, 3, "FILTER FREQUENCY", "Hz", 10, 22000, 1000, -1},
    {34, 6, "Three-Band Transfer", 29, 28, "SILENCE GATE", "", 0, 1, 1, 0},
    {34, 6, "Three-Band Transfer", 29, 0, "LOW @ -80", "dB", -60, 48, 0, 0},
    {35, 1, "Five-Band Equalizer", 16, 0, "FREQUENCY", "Hz", 50, 500, 120, 6},
    {35, 2, "Diffusion Tank", 13, 0, "PREDELAY", " ms", 0, 200, 20, 3},
    {35, 3, "Up/Down Bands", 25, 24, "KNEE", " dB", 0, 40, 20, 0},
    {35, 4, "Peak Dynamics", 7, 2, "ATTACK", " ms", 0.01f, 1000, 1, 10},
    {35, 6, "Contour Mixer", 1, 0, "LEVEL", "%", 0, 100, 66.995056f, 0},
    {30, 2, "Diffusion Tank", 13, 12, "RIGHT RATE", " x", 0.5f, 2, 1, 0},
    {36, 1, "Output Stage", 6, 5, "CUT ENABLE", "", 0, 1, 0, 0},
    {37, 1, "Inverse Chorus", 7, 2, "RATE", "Hz", 0.1f, 5, 0.58f, 1},
    {38, 0, "Exponential", 10, 1, "AUTO GAIN", "", 0, 1, 1, 0},
    {38, 7, "Phase Fold", 10, 1, "TRIANGLE", "", 0, 1, 0, 0},
    {38, 3, "Tape Curve", 10, 6, "LP / AP / HP / BP / NOTCH", "", 0, 4, 0, 0},
    {40, 0, "Linked Power Bands", 32, 31, "MAX CUT", "dB", 0, 60, 40, 0},
    {40, 1, "Linked Level Bands", 32, 18, "LOW DET ATTACK", "ms", 0.0001f, 3000, 3.5f, -1},
    {41, 1, "First Tap High Pass", 3, 0, "CUTOFF", "Hz", 8.1758f, 22093.889f, 1300, -1},
    {44, 2, "Lower Feedback", 8, 0, "TIME", "ms", 16, 2000, 122, 3},
    {45, 0, "Stereo Time", 7, 0, "LEFT", "ms", 1, 4000, 250, -1},
    {45, 0, "Stereo Time", 7, 1, "RIGHT", "ms", 1, 4000, 375, -1},
    {45, 1, "Stereo Clock", 7, 0, "LEFT", "QN", 0.0078125f, 8, 0.5f, -1},
    {45, 5, "Serial Clock", 7, 1, "RIGHT", "QN", 0.0078125f, 8, 1, -1},
    {46, 0, "Analytic Shift", 10, 5, "TIME", "ms", 1, 6800, 250, -1},
    {46, 1, "Analytic Shift", 10, 5, "TIME", "QN", 0.0078125f, 8, 1, -1},
    {47, 0, "Ladder 6", 3, 0, "CUTOFF", "Hz", 8.175799f, 22093.889f, 1000, -1},
    {47, 12, "Comb Bank", 4, 3, "LOOP COLOUR", "%", 0, 100, 50, 0},
    {47, 13, "Vocal Bands", 4, 0, "VOWEL", "%", 0, 100, 50, 0},
    {47, 13, "Vocal Bands", 4, 3, "STRUCTURE", "%", 0, 100, 50, 0},
    {53, 0, "Vector Ensemble", 6, 0, "VOICES", "", 1, 8, 4, 0},
    {55, 5, "Band 24", 4, 3, "VARIATION", "%", 0, 100, 0, 0},
    {56, 2, "Vocoder", 11, 10, "MODULATOR", "", 0, 2, 0, 0},
};

// Values are compared exactly, so the floats in the rows must be written with the same precision
// as the engine's tables; 66.995056f rounded to 67 would fail.
TEST(CoreFxSpec, VariantsMatchTheirTables)
{
    for (const CoreRow& row : coreRows)
    {
        SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.variant));
        const CoreFxSpec spec = coreFxSpec(row.type, row.variant);
        EXPECT_STREQ(spec.name, row.name);
        EXPECT_EQ(spec.controlCount, row.count);
        const FxControlSpec& c = spec.controls[static_cast<std::size_t>(row.probe)];
        EXPECT_STREQ(c.label, row.label);
        EXPECT_STREQ(c.unit, row.unit);
        EXPECT_EQ(c.minimum, row.minimum);
        EXPECT_EQ(c.maximum, row.maximum);
        EXPECT_EQ(c.defaultValue, row.defaultValue);
        EXPECT_EQ(c.curve, row.curve);
        // Slots past the count must stay blank, so a control added to a variant's table without
        // raising its count is noticed here.
        for (int i = spec.controlCount; i < maxCoreFxControls; ++i)
        {
            EXPECT_STREQ(spec.controls[static_cast<std::size_t>(i)].label, "");
            EXPECT_EQ(spec.controls[static_cast<std::size_t>(i)].curve, 0.0f);
        }
    }
}

// Covers the variants that coreRows does not probe. The loop limit comes from the catalogue's mode
// count, so a mode added there is checked here without a new row.
TEST(CoreFxSpec, EveryVariantHasValidControls)
{
    for (int type = 34; type <= 56; ++type)
        for (int v = 0; v < expandedFxSpec(type).modeCount; ++v)
        {
            const CoreFxSpec spec = coreFxSpec(type, v);
            EXPECT_GE(spec.controlCount, 1) << type << "/" << v;
            // The limit of 32 matches the sixteen main and sixteen detail controls that types 34
            // to 41 offer together; variants such as 40/0 use all of it.
            EXPECT_LE(spec.controlCount, 32) << type << "/" << v;
            EXPECT_GT(std::strlen(spec.name), 0u);
            // From type 42 up a variant must fit in the sixteen main values of the parameter
            // record. Types 42 and 56, for instance, have no detail controls to take an overflow.
            if (type >= 42)
            {
                EXPECT_LE(spec.controlCount, 16) << type;
            }
            for (int i = 0; i < spec.controlCount; ++i)
            {
                const FxControlSpec& c = spec.controls[static_cast<std::size_t>(i)];
                EXPECT_LT(c.minimum, c.maximum) << type << "/" << v << " #" << i;
                EXPECT_GE(c.defaultValue, c.minimum) << type << "/" << v << " #" << i;
                EXPECT_LE(c.defaultValue, c.maximum) << type << "/" << v << " #" << i;
            }
        }
}

TEST(CoreFxSpec, LawsMapHalfwayAndRoundTrip)
{
    // The fields are label, unit, minimum, maximum, default, step and curve, in that order. With
    // the logarithmic law the halfway point is the geometric mean, sqrt(20 * 20000) = 632.456.
    const FxControlSpec logFrequency {"F", "Hz", 20.0f, 20000.0f, 1000.0f, 0.0f, -1.0f};
    EXPECT_NEAR(coreFxMapNormalized(logFrequency, 0.5f), 632.456f, 0.01f);
    const FxControlSpec skewed {"F", "Hz", 50.0f, 500.0f, 120.0f, 0.0f, 6.0f};
    // The skewed law is minimum + span * expm1(curve * n) / expm1(curve). At n = 0.5 and curve 6
    // the fraction is about 19.09 / 402.43 = 0.0474, and 50 + 450 * 0.0474 gives 71.34. The
    // literal below guards against the formula being wrong in the same way in both places.
    const double expected = 50.0 + 450.0 * std::expm1(3.0) / std::expm1(6.0);
    EXPECT_NEAR(coreFxMapNormalized(skewed, 0.5f), expected, 1e-3);
    EXPECT_NEAR(coreFxMapNormalized(skewed, 0.5f), 71.34f, 0.01f);
    const FxControlSpec linear {"L", "dB", -24.0f, 24.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(coreFxMapNormalized(linear, 0.5f), 0.0f);

    // Ends, clamps and non-finite input.
    EXPECT_FLOAT_EQ(coreFxMapNormalized(logFrequency, 0.0f), 20.0f);
    EXPECT_FLOAT_EQ(coreFxMapNormalized(logFrequency, 1.0f), 20000.0f);
    // Input above 1 is clamped to the maximum, and NaN on the next line falls back to the minimum,
    // so neither can carry a value outside the control's range.
    EXPECT_FLOAT_EQ(coreFxMapNormalized(skewed, 2.0f), 500.0f);
    EXPECT_FLOAT_EQ(coreFxMapNormalized(skewed, NAN), 50.0f);
    // With minimum equal to maximum there is no span to divide by; the result is defined as 0
    // instead of NaN.
    EXPECT_FLOAT_EQ(coreFxNormalizeValue(FxControlSpec {"", "", 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 1.0f), 0.0f);

    // Every default of every variant survives value -> normalised -> value.
    for (int type = 34; type <= 56; ++type)
        for (int v = 0; v < expandedFxSpec(type).modeCount; ++v)
        {
            const CoreFxSpec spec = coreFxSpec(type, v);
            for (int i = 0; i < spec.controlCount; ++i)
            {
                const FxControlSpec& c = spec.controls[static_cast<std::size_t>(i)];
                const float n = coreFxNormalizeValue(c, c.defaultValue);
                EXPECT_GE(n, 0.0f);
                EXPECT_LE(n, 1.0f);
                const float back = coreFxMapNormalized(c, n);
                // The tolerance grows with the value because float error does: a default of 1000
                // may be off by 0.1. Below 1 it stays at 1e-4, so a default of 0 is not held to an
                // exact match.
                EXPECT_NEAR(back, c.defaultValue, 1e-4f * std::max(1.0f, std::fabs(c.defaultValue)))
                    << type << "/" << v << " " << c.label;
            }
        }
    const FxControlSpec ratio = coreFxSpec(35, 4).controls[1];
    // Stricter than the loop above, which would allow 4e-4 for a value of 4; here the bound is
    // 1e-4 whatever the size.
    EXPECT_NEAR(coreFxMapNormalized(ratio, coreFxNormalizeValue(ratio, 4.0f)), 4.0f, 1e-4f);
}

// The tank, bands and peak modules: the validation tables of the circuit
// fields and the core variants 35/2-4 are the same rows, each with its host
// step and its curve.
TEST(CoreFxSpec, SpectrumSetModulesShareTheirDetailTables)
{
    struct Module
    {
        int variant;
        // A bare pointer into a table handed out by the engine. It is kept beyond the call that
        // produced it, so the table has to outlive that call, and count is the only bound on
        // indexing it.
        const FxControlSpec* detail;
        int count;
    };
    const Module modules[] = {{2, fxTankControlSpecs().data(), 13},
                              {3, fxBandsControlSpecs().data(), 25},
                              {4, fxPeakControlSpecs().data(), 7}};
    for (const Module& m : modules)
    {
        const CoreFxSpec core = coreFxSpec(35, m.variant);
        // Stops before the loop if the counts differ, because the loop indexes both tables by the
        // same count.
        ASSERT_EQ(core.controlCount, m.count);
        for (int i = 0; i < m.count; ++i)
        {
            SCOPED_TRACE(std::to_string(m.variant) + "/" + std::to_string(i));
            const FxControlSpec& c = core.controls[static_cast<std::size_t>(i)];
            // Defaults are left out of this comparison; CircuitDefaultsMatchTheirCoreSpecs checks
            // them against both the core specs and the default record.
            EXPECT_STREQ(c.label, m.detail[i].label);
            EXPECT_EQ(c.minimum, m.detail[i].minimum);
            EXPECT_EQ(c.maximum, m.detail[i].maximum);
            EXPECT_EQ(c.interval, m.detail[i].interval);
            EXPECT_EQ(c.curve, m.detail[i].curve);
        }
    }
    // A ratio maps on its skew and keeps its host step.
    EXPECT_EQ(fxBandsControlSpecs()[2].curve, 9.75f);
    EXPECT_EQ(fxBandsControlSpecs()[2].interval, 0.001f);
    EXPECT_EQ(fxBandsControlSpecs()[22].interval, 1.0f);
    EXPECT_EQ(fxPeakControlSpecs()[2].curve, 10.0f);
}

// The names of the type numbers name the catalogue's entries.
TEST(FxKindNames, NameTheCatalogueEntries)
{
    // Goes from the named kind through its number to the display name, so a kind given the wrong
    // number shows another entry's name. The older numbers below 14 are sampled too.
    const std::pair<FxKind, const char*> named[] = {
        {FxKind::empty, "Empty"},
        {FxKind::vortrix, "Vortrix"},
        {FxKind::glowmelt, "GLOWMELT"},
        {FxKind::space, "Space Reverb"},
        {FxKind::echo, "Character Delay"},
        {FxKind::ensemble, "Chorus / Ensemble"},
        {FxKind::parametricEq, "4-Band Parametric EQ"},
        {FxKind::tapField, "Tap Field"},
        {FxKind::impulse, "Convolution Reverb"},
        {FxKind::toneFilter, "Tone Filter"},
        {FxKind::vectorSet, "Vector Effects"},
        {FxKind::spectrumSet, "Spectrum Effects"},
        {FxKind::vectorEnsemble, "Vector Ensemble"},
        {FxKind::vocoder, "Vocoder"},
    };
    for (const auto& [kind, name] : named)
        EXPECT_STREQ(fxTypeDisplayName(fxType(kind)), name) << fxType(kind);
    EXPECT_EQ(firstExpandedFxType, 14);
    EXPECT_EQ(lastExpandedFxType, 56);
    // A stored number compares with a name both ways.
    const FxType stored = 35;
    // A plain stored number has to compare with a kind in either operand order, without a cast at
    // the call site. The ordering on the next line is numeric: 34 < 35 < 56.
    EXPECT_TRUE(stored == FxKind::spectrumSet && FxKind::spectrumSet == stored);
    EXPECT_TRUE(stored > FxKind::vectorSet && stored < FxKind::vocoder && stored != FxKind::vectorSet);
}

// ---- detail specs and defaults

TEST(FxDetailSpec, CountsAndSharedSpecs)
{
    // A type without detail controls gives a count of zero, and so do numbers outside the
    // catalogue such as 99 and -4. This lookup does not clamp to the end types as the main one
    // does.
    const std::pair<int, int> counts[] = {{14, 22}, {15, 10}, {16, 20}, {23, 12}, {24, 8}, {25, 6}, {53, 16},
                                          {34, 16}, {41, 16}, {17, 0},  {26, 0},  {42, 0}, {56, 0},  {0, 0},
                                          {99, 0},  {33, 0},  {-4, 0}};
    for (const auto& [type, count] : counts)
        EXPECT_EQ(expandedFxDetailSpec(type).controlCount, count) << type;

    // Types 34 to 41 share a single spec object, so a change to its labels or steps reaches all
    // eight.
    for (int type = 34; type <= 41; ++type)
        EXPECT_EQ(&expandedFxDetailSpec(type), &expandedFxDetailSpec(36));
    const FxDetailSpec& core = expandedFxDetailSpec(36);
    EXPECT_STREQ(core.controls[0].label, "CONTROL 1");
    EXPECT_STREQ(core.controls[15].label, "CONTROL 16");
    // The first generic detail control defaults to 0, unlike the first main control, which starts
    // at 0.3 or 0.33333334.
    EXPECT_EQ(core.controls[0].defaultValue, 0.0f);
    EXPECT_EQ(core.controls[0].interval, 0.000001f);
    // Index 16 is the first slot past the sixteen in use and must be blank.
    EXPECT_STREQ(core.controls[16].label, "");

    const FxControlSpec& highCut = expandedFxDetailSpec(14).controls[21];
    EXPECT_STREQ(highCut.label, "HIGH CUT");
    EXPECT_EQ(highCut.minimum, 20.0f);
    EXPECT_EQ(highCut.maximum, 20000.0f);
    EXPECT_EQ(highCut.defaultValue, 20000.0f);
    EXPECT_EQ(highCut.interval, 1.0f);
    EXPECT_STREQ(expandedFxDetailSpec(15).controls[8].label, "REGEN");
    EXPECT_STREQ(expandedFxDetailSpec(15).controls[9].label, "RISE");

    const FxControlSpec& phase = expandedFxDetailSpec(53).controls[4];
    EXPECT_STREQ(phase.unit, "cycles");
    // A step of zero is allowed here, so code that divides by the step or snaps to it has to
    // handle zero.
    EXPECT_EQ(phase.interval, 0.0f);
    EXPECT_STREQ(expandedFxDetailSpec(53).controls[15].label, "REFERENCE DIMENSION");
}

TEST(FxDefaults, RecordsEqualTheStatedValues)
{
    const ExpandedFxParameters echo = expandedFxDefaults(15);
    // Braced values fill the array from the front and the remaining slots become zero, so the
    // comparison also covers the unused details. The last two stated values belong to REGEN (0)
    // and RISE (1500).
    const std::array<float, 24> echoDetails {0, 0.35f, 18000, 20, 0, 15, 0, 0, 0, 1500};
    EXPECT_EQ(echo.details, echoDetails);
    const std::array<float, 16> echoControls {375, 35, 6500, 50, 25, 50, 4};
    EXPECT_EQ(echo.controls, echoControls);

    const std::array<float, 16> eq {100, 0, 0.7f, 450, 0, 0.9f, 2000, 0, 0.9f, 8000, 0, 0.7f, 1, 1, 1, 1};
    EXPECT_EQ(expandedFxDefaults(26).controls, eq);
    EXPECT_EQ(expandedFxDefaults(26).details, (std::array<float, 24> {}));

    const ExpandedFxParameters tap = expandedFxDefaults(31);
    EXPECT_EQ(tap.controls[12], 2.0f);
    EXPECT_EQ(tap.controls[13], 100.0f);
    // Tap Field has 14 main controls, so slots 14 and 15 lie past its count and stay at zero.
    EXPECT_EQ(tap.controls[14], 0.0f);
    EXPECT_EQ(tap.controls[15], 0.0f);

    // The two lookups treat an older type differently, and the record shows both: main controls
    // clamp to type 14, while details find no spec for type 10 and stay zero. Its details
    // therefore differ from those of type 14.
    const ExpandedFxParameters legacy = expandedFxDefaults(10);
    EXPECT_EQ(legacy.controls, expandedFxDefaults(14).controls);
    EXPECT_EQ(legacy.details, (std::array<float, 24> {}));
    EXPECT_EQ(expandedFxDefaults(99).controls, expandedFxDefaults(56).controls);

    const std::array<float, 16> vectorSet {0.3f};
    EXPECT_EQ(expandedFxDefaults(34).controls, vectorSet);
    EXPECT_EQ(expandedFxDefaults(34).details, (std::array<float, 24> {}));

    // Common values shared by every type.
    for (int type : {14, 15, 27, 35, 53, 56})
    {
        const ExpandedFxParameters r = expandedFxDefaults(type);
        EXPECT_FALSE(r.stackUnison);
        EXPECT_EQ(r.stackUnisonControls, (std::array<float, 7> {5, 30, 0.5f, 100, 20, 20000, 1}));
        EXPECT_EQ(r.overdriveStages, 1);
        EXPECT_EQ(r.utilityWidthScale, 1.0f);
        EXPECT_EQ(r.mode, 0);
        EXPECT_EQ(r.division, 6);
        EXPECT_EQ(r.tempoBpm, 120.0);
        EXPECT_TRUE(r.shimmerTails);
        EXPECT_EQ(r.contourEqFrequency, 8000.0f);
        EXPECT_EQ(r.contourEqQ, 0.70710677f);
        EXPECT_EQ(r.tank, (std::array<float, 13> {20, 46, 60, 15000, 200, 1, 100, 0.27f, 1, 0, 90, 0, 1}));
        EXPECT_EQ(r.bands[0], -36.0f);
        EXPECT_EQ(r.bands[13], 1.5f);
        EXPECT_EQ(r.bands[24], 20.0f);
        EXPECT_EQ(r.peak, (std::array<float, 7> {-18, 4, 1, 100, 0, 0, 0}));
        // Held on a 0 to 1 scale, unlike the tank, bands and peak arrays, which hold display
        // units. The matching control is a percentage with default 66.995056.
        EXPECT_EQ(r.mixerLevel, 0.66995054f);
        EXPECT_EQ(r.bandWeights, (std::array<float, 3> {1, 1, 1}));
    }
}

TEST(FxDefaults, CircuitDefaultsMatchTheirCoreSpecs)
{
    // The tank, bands and peak defaults are the display-unit defaults of the
    // matching Spectrum set variants; the mixer level is the normalised one.
    const ExpandedFxParameters r = expandedFxDefaults(14);
    const CoreFxSpec tank = coreFxSpec(35, 2), bands = coreFxSpec(35, 3), peak = coreFxSpec(35, 4);
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_EQ(r.tank[i], tank.controls[i].defaultValue) << i;
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(r.bands[i], bands.controls[i].defaultValue) << i;
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(r.peak[i], peak.controls[i].defaultValue) << i;
    // Compared with a small tolerance since the stored 0.66995054 and the computed 66.995056 / 100
    // can differ in the last float digit; 1e-7 leaves room for about one step at this size.
    EXPECT_NEAR(r.mixerLevel, coreFxNormalizeValue(coreFxSpec(35, 6).controls[0], 66.995056f), 1e-7f);

    for (std::size_t i = 0; i < 13; ++i)
    {
        EXPECT_STREQ(fxTankControlSpecs()[i].label, tank.controls[i].label);
        EXPECT_EQ(fxTankControlSpecs()[i].defaultValue, r.tank[i]);
    }
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(fxBandsControlSpecs()[i].defaultValue, r.bands[i]) << i;
    // One loop serves both tables because peak and stack unison each have seven controls. The
    // stack unison defaults are checked against the record alone, with no core variant to compare
    // to here.
    for (std::size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(fxPeakControlSpecs()[i].defaultValue, r.peak[i]) << i;
        EXPECT_EQ(fxStackUnisonControlSpecs()[i].defaultValue, r.stackUnisonControls[i]) << i;
    }
}

} // namespace
} // namespace tembra
