// Modulation matrix: polarity, curves, shapes, via, macro ranges, limits,
// FX and LFO-rate targets, smoothing and additional routes.
#include "tests/support/ModulationRoute.h"
#include "engine/modulation/ModulationMatrix.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace tembra
{
namespace
{
// Exercises the modulation matrix from its small curve and polarity functions up to complete
// evaluations. A typical test prepares a matrix, fills a slot array, hands it over with setSlots,
// and then evaluates a set of source values into a global frame, a voice frame or a list of
// additional rows. The order matters, because setSlots sorts the usable routes into lists and the
// evaluations work from the result. The matrix also carries smoothing state from one evaluation to
// the next, so the smoothing tests depend on their exact sequence of calls. A parameterised table
// covers single evaluations, and the later tests look at route selection, smoothing, additional
// rows, allocation and repeated hand-over.
constexpr auto uni = ModSourcePolarity::unipolar;
constexpr auto bip = ModSourcePolarity::bipolar;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

using tembra::test::route;

// Converts a table row into a destination code. Fixed destinations end at code 92, so row 0 is
// code 93 and row 1933 is code 2026.
ModDestination additional(int row)
{
    return static_cast<ModDestination>(93 + row);
}

// ------------------------------------------------------------ free functions

struct PolarityCase
{
    float value;
    ModSourcePolarity polarity;
    // Kept as an int so that values outside the enum, such as 9 and -1, can be passed as well.
    int mode;
    float expected;
};

TEST(ModulationMatrixFunctions, PolarityModes)
{
    // Mode 0 only clamps to the range of the source. Mode 1 stretches a unipolar value, 2 * 0.25 -
    // 1 = -0.5, and mode 2 squeezes a bipolar one, (-1 + 1) / 2 = 0. Mode 3 gives 1 - 0.25 = 0.75
    // for a unipolar value but flips the sign of a bipolar one. Unknown modes act as mode 0.
    const PolarityCase cases[] = {
        {-1.0f, bip, 2, 0.0f},  {-1.0f, bip, 3, 1.0f},   {-1.0f, bip, 1, -1.0f}, {0.25f, uni, 1, -0.5f},
        {0.25f, uni, 3, 0.75f}, {0.25f, uni, 2, 0.25f},  {0.5f, bip, 0, 0.5f},   {1.5f, uni, 0, 1.0f},
        {-3.0f, bip, 0, -1.0f}, {-0.5f, uni, 0, 0.0f},   {0.5f, bip, 9, 0.5f},   {0.5f, bip, -1, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(applyModPolarity(c.value, c.polarity, static_cast<ModPolarityMode>(c.mode)), c.expected)
            << c.value << " mode " << c.mode;
    // NaN has to come through the clamp unchanged; a route case further down expects it to reach
    // the cutoff sum.
    EXPECT_TRUE(std::isnan(applyModPolarity(nan, uni, ModPolarityMode::asSource)));
}

struct CurveCase
{
    float value;
    ModSourcePolarity polarity;
    int mode;
    float amount;
    float expected;
};

TEST(ModulationMatrixFunctions, Curves)
{
    // The power exponent is 2 to the power of twice the amount: 0.5 gives 2, -0.5 gives 0.5 and 1
    // gives 4. The S-curve subtracts amount * sin(2 pi v) / (2 pi), which is zero at 0, 0.5 and 1
    // and largest at 0.25, where the result is about 0.091.
    const CurveCase cases[] = {
        {0.5f, uni, 0, 0.5f, 0.25f},              // power, exponent 2
        {-0.5f, bip, 0, 0.5f, -0.25f},            // sign kept
        {0.25f, uni, 0, -0.5f, 0.5f},             // exponent 1/2
        {0.5f, uni, 0, 7.0f, 0.0625f},            // amount clamped to 1: exponent 4
        {1.7f, uni, 0, 1e-7f, 1.7f},              // identity: not even clamped
        {1.7f, uni, 0, 0.5f, 1.0f},               // otherwise clamped
        {0.0f, uni, 1, 1.0f, 0.0f},               // S-curve keeps its ends and middle
        {0.5f, uni, 1, 1.0f, 0.5f},
        {1.0f, uni, 1, 1.0f, 1.0f},
        {0.25f, uni, 1, 1.0f, 0.25f - 1.0f / 6.2831855f},
        {0.0f, bip, 1, 1.0f, 0.0f},
        {-1.0f, bip, 1, 1.0f, -1.0f},
        {0.5f, uni, 5, 0.5f, 0.25f},              // unknown mode acts as power
    };
    for (const auto& c : cases)
        EXPECT_NEAR(applyModCurve(c.value, c.polarity, static_cast<ModCurveMode>(c.mode), c.amount), c.expected, 1e-6f)
            << c.value << " mode " << c.mode << " amount " << c.amount;

    // An amount of -0.5 gives 2 to the power -1, an exponent of 0.5.
    const auto power = prepareModCurve(ModCurveMode::power, -0.5f);
    EXPECT_FLOAT_EQ(power.exponent, 0.5f);
    EXPECT_FALSE(power.identity);
    // The S-curve does not use the exponent, so it stays at 1 whatever the amount.
    EXPECT_EQ(prepareModCurve(ModCurveMode::sCurve, 0.7f).exponent, 1.0f);
    EXPECT_TRUE(prepareModCurve(ModCurveMode::power, 1e-6f).identity);
    // A NaN amount counts as no curve at all, so it cannot spread into the values. This differs
    // from a NaN route amount, which switches the route off.
    EXPECT_TRUE(prepareModCurve(ModCurveMode::power, nan).identity);
}

// A bipolar via is mapped with (v + 1) / 2, so its centre leaves the route half open; a unipolar
// one is clamped to 0..1. A negative unipolar value therefore gives 0 here, while the matrix keeps
// the sign of a via marked as negated, as the "negated via" case shows.
TEST(ModulationMatrixFunctions, ViaDepth)
{
    EXPECT_FLOAT_EQ(modulationViaDepth(-1.0f, bip), 0.0f);
    EXPECT_FLOAT_EQ(modulationViaDepth(0.0f, bip), 0.5f);
    EXPECT_FLOAT_EQ(modulationViaDepth(0.25f, uni), 0.25f);
    EXPECT_FLOAT_EQ(modulationViaDepth(2.0f, uni), 1.0f);
    EXPECT_FLOAT_EQ(modulationViaDepth(-0.5f, uni), 0.0f);
}

// ------------------------------------------------------------ route table

struct RouteCase
{
    std::string name;
    // Stored as std::function because macroRange builds lambdas that capture its arguments; a
    // plain function pointer could not hold those.
    std::function<void(ModulationSlots&)> routes;
    std::function<void(ModulationSources&)> sources;
    // Picks the number to compare. Some cases return the sum of two fields, so that one expected
    // value also proves that the second field had the right content.
    std::function<float(const ModulationFrame&)> field;
    float expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RouteCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << c.name;
}

float cutoff1(const ModulationFrame& f) { return f.filter1Cutoff; }
float resonance1(const ModulationFrame& f) { return f.filter1Resonance; }

class ModulationRoutes : public ::testing::TestWithParam<RouteCase>
{
};

TEST_P(ModulationRoutes, GlobalEvaluation)
{
    const auto& c = GetParam();
    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    // Curve 0 is loaded for every case but used only by those with sourceCurve or viaCurve set to
    // 1; the slot numbers count from one, and 0 means no curve. The huge shape bends the segment
    // so far that it stays at 0 almost to the end: an input of 0.99 still gives 0, and 1.0 gives
    // 1.
    matrix.curves[0].pointCount = 2;
    matrix.curves[0].pointX = {0.0f, 1.0f};
    matrix.curves[0].pointY = {0.0f, 1.0f};
    matrix.curves[0].pointShape = {999.0f};
    ModulationSlots slots {};
    c.routes(slots);
    matrix.setSlots(slots);
    ModulationSources sources {};
    c.sources(sources);
    const ModulationFrame frame = matrix.evaluate(sources);
    const float value = c.field(frame);
    // NaN is unequal to everything, itself included, so a case that expects it needs this separate
    // branch.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(value));
    else
        EXPECT_FLOAT_EQ(value, c.expected);
}

RouteCase macroRange(float minimum, float maximum, float macro, float expected)
{
    return {"macro range " + std::to_string(minimum) + ".." + std::to_string(maximum) + " at " + std::to_string(macro),
            [=](ModulationSlots& s) {
                // The amount is deliberately 0: with a range enabled the two ends replace it. The
                // value is minimum + macro * (maximum - minimum), so 0.2..0.8 at 0.5 gives 0.2 +
                // 0.5 * 0.6 = 0.5. The ends may be reversed. A macro of 2 acts as 1, and with a
                // maximum of 3 the result still stops at 1.
                s[0] = route(ModSource::macro3, ModDestination::filter1Resonance, 0.0f);
                s[0].rangeEnabled = true;
                s[0].rangeMinimum = minimum;
                s[0].rangeMaximum = maximum;
            },
            [=](ModulationSources& m) { m.macros[2] = macro; }, resonance1, expected};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModulationRoutes,
    ::testing::Values(
        RouteCase {"bipolar source scaled to cutoff",
                   [](ModulationSlots& s) { s[0] = route(ModSource::lfo1, ModDestination::filter1Cutoff, 1.0f); },
                   [](ModulationSources& m) { m.lfo1 = 0.5f; }, cutoff1, 30.0f},
        RouteCase {"two full routes limited to 96",
                   [](ModulationSlots& s) {
                       // A full route adds 60 to the cutoff, so the two sum to 120 before the
                       // limit of 96 applies. Slots 0 and 5 show that routes to the same target
                       // need not be neighbours.
                       s[0] = route(ModSource::lfo1, ModDestination::filter1Cutoff, 1.0f);
                       s[5] = route(ModSource::modWheel, ModDestination::filter1Cutoff, 1.0f);
                   },
                   [](ModulationSources& m) { m.lfo1 = 1.0f; m.modWheel = 1.0f; }, cutoff1, 96.0f},
        RouteCase {"both-filter cutoff negative limit",
                   [](ModulationSlots& s) {
                       // The limit is symmetric: two routes of -60 sum to -120 and stop at -96.
                       s[0] = route(ModSource::lfo1, ModDestination::bothFilterCutoff, -1.0f);
                       s[1] = route(ModSource::lfo2, ModDestination::bothFilterCutoff, -1.0f);
                   },
                   [](ModulationSources& m) { m.lfo1 = 1.0f; m.lfo2 = 1.0f; },
                   [](const ModulationFrame& f) { return f.bothFilterCutoff; }, -96.0f},
        RouteCase {"OSC3 pitch is entry 2, three routes limited to 48",
                   [](ModulationSlots& s) {
                       // The limit of 48 applies to the sum of the three routes. Oscillator
                       // entries count from zero, so OSC3 is read from index 2.
                       for (int i = 0; i < 3; ++i)
                           s[static_cast<std::size_t>(i)] = route(ModSource::velocity, ModDestination::osc3Pitch, 1.0f);
                   },
                   [](ModulationSources& m) { m.velocity = 1.0f; },
                   [](const ModulationFrame& f) { return f.oscPitch[2]; }, 48.0f},
        RouteCase {"ENV 3 decay time", [](ModulationSlots& s) { s[0] = route(ModSource::modWheel, ModDestination::env3Decay, 0.5f); },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.envTime[2][1]; }, 2.0f},
        RouteCase {"unison detune x50",
                   [](ModulationSlots& s) { s[0] = route(ModSource::modWheel, ModDestination::unisonDetune, 0.5f); },
                   [](ModulationSources& m) { m.modWheel = 0.5f; },
                   [](const ModulationFrame& f) { return f.unisonDetune; }, 12.5f},
        RouteCase {"unipolar source clamped before the amount",
                   [](ModulationSlots& s) { s[0] = route(ModSource::velocity, ModDestination::filter1Resonance, 0.5f); },
                   [](ModulationSources& m) { m.velocity = 3.0f; }, resonance1, 0.5f},
        RouteCase {"polarity mode inverted",
                   [](ModulationSlots& s) {
                       // Inverting a bipolar source flips its sign, so -1 arrives as 1.
                       s[0] = route(ModSource::lfo1, ModDestination::filter1Resonance, 1.0f);
                       s[0].polarityMode = ModPolarityMode::inverted;
                   },
                   [](ModulationSources& m) { m.lfo1 = -1.0f; }, resonance1, 1.0f},
        RouteCase {"polarity mode bipolar on a unipolar source",
                   [](ModulationSlots& s) {
                       // The unipolar 0.25 is stretched to -1..1 before the amount applies: 2 *
                       // 0.25 - 1 = -0.5.
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 1.0f);
                       s[0].polarityMode = ModPolarityMode::bipolar;
                   },
                   [](ModulationSources& m) { m.modWheel = 0.25f; }, resonance1, -0.5f},
        RouteCase {"power curve on a bipolar value",
                   [](ModulationSlots& s) {
                       // An amount of 0.5 squares the magnitude and then restores the sign, -0.5
                       // to -0.25. The curve mode is left as the route helper sets it.
                       s[0] = route(ModSource::lfo1, ModDestination::filter1Resonance, 1.0f);
                       s[0].curveAmount = 0.5f;
                   },
                   [](ModulationSources& m) { m.lfo1 = -0.5f; }, resonance1, -0.25f},
        RouteCase {"exponential source shape",
                   [](ModulationSlots& s) {
                       // The shape bends the value with expm1(shape * v) / expm1(shape). For 0.5
                       // and shape 2 that is about 1.718 / 6.389 = 0.269, and the ends 0 and 1
                       // stay where they are.
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 1.0f);
                       s[0].sourceShape = 2.0f;
                   },
                   [](ModulationSources& m) { m.modWheel = 0.5f; }, resonance1, std::expm1(1.0f) / std::expm1(2.0f)},
        RouteCase {"exponential shape of a bipolar value",
                   [](ModulationSlots& s) {
                       // A bipolar value is moved to 0..1, shaped and moved back. Here 0 becomes
                       // 0.5, the shape limited to 20 turns that into about 0.000045, and the
                       // result is close to -0.9999.
                       s[0] = route(ModSource::lfo1, ModDestination::filter1Resonance, 1.0f);
                       s[0].sourceShape = 40.0f; // used as 20
                   },
                   [](ModulationSources& m) { m.lfo1 = 0.0f; }, resonance1,
                   2.0f * std::expm1(10.0f) / std::expm1(20.0f) - 1.0f},
        RouteCase {"custom source curve (step at the end) overrides the shape",
                   [](ModulationSlots& s) {
                       // With the shape alone 0.9 would give about 0.60. The expected 0 proves
                       // that the custom curve is used instead and not combined with it.
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 1.0f);
                       s[0].sourceCurve = 1;
                       s[0].sourceShape = 5.0f;
                   },
                   [](ModulationSources& m) { m.modWheel = 0.9f; }, resonance1, 0.0f},
        RouteCase {"Key Track curve input is the key position",
                   [](ModulationSlots& s) {
                       // The two source fields are set to opposite ends on purpose. Feeding
                       // keyTrack into the curve would end at the low point, and only keyPosition
                       // reaches the upper end and gives 1.
                       s[0] = route(ModSource::keyTrack, ModDestination::filter1Resonance, 1.0f);
                       s[0].sourceCurve = 1;
                   },
                   [](ModulationSources& m) { m.keyTrack = -1.0f; m.keyPosition = 1.0f; }, resonance1, 1.0f},
        RouteCase {"via scales the route",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::lfo1, ModDestination::filter1Resonance, 1.0f);
                       s[0].via = ModSource::modWheel;
                   },
                   [](ModulationSources& m) { m.lfo1 = 1.0f; m.modWheel = 0.25f; }, resonance1, 0.25f},
        RouteCase {"inverted via",
                   [](ModulationSlots& s) {
                       // Inversion works on the depth, so a via of 0.25 opens the route by 1 -
                       // 0.25 = 0.75.
                       s[0] = route(ModSource::lfo1, ModDestination::filter1Resonance, 1.0f);
                       s[0].via = ModSource::modWheel;
                       s[0].viaInverted = true;
                   },
                   [](ModulationSources& m) { m.lfo1 = 1.0f; m.modWheel = 0.25f; }, resonance1, 0.75f},
        RouteCase {"bipolar via at -1 closes the route",
                   [](ModulationSlots& s) {
                       // A bipolar via becomes a depth of (-1 + 1) / 2 = 0, so the full wheel
                       // value is silenced and not turned negative.
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 1.0f);
                       s[0].via = ModSource::lfo2;
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; m.lfo2 = -1.0f; }, resonance1, 0.0f},
        RouteCase {"via through a custom curve",
                   [](ModulationSlots& s) {
                       // At 0.99 the curve is still at its starting value, so the via depth is 0;
                       // unbent, the route would give 0.99.
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 1.0f);
                       s[0].via = ModSource::velocity;
                       s[0].viaCurve = 1;
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; m.velocity = 0.99f; }, resonance1, 0.0f},
        RouteCase {"via shape",
                   [](ModulationSlots& s) {
                       // A negative shape uses the same formula but rises early: a via of 0.5
                       // gives about 0.777 / 0.950 = 0.818.
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 1.0f);
                       s[0].via = ModSource::velocity;
                       s[0].viaShape = -3.0f;
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; m.velocity = 0.5f; }, resonance1,
                   std::expm1(-1.5f) / std::expm1(-3.0f)},
        RouteCase {"negated envelope keeps its shape and sign",
                   [](ModulationSlots& s) { s[0] = route(ModSource::env1, ModDestination::filter1Resonance, 1.0f); },
                   [](ModulationSources& m) {
                       m.env1 = -0.5f;
                       // The bit position is the source code, 18 for ENV 1. Without the bit, -0.5
                       // from a unipolar source would be clamped to 0; with it the magnitude is
                       // processed and the sign is put back.
                       m.negatedSources = std::uint64_t {1} << 18;
                   },
                   resonance1, -0.5f},
        RouteCase {"negated via",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 1.0f);
                       s[0].via = ModSource::env2;
                   },
                   [](ModulationSources& m) {
                       m.modWheel = 1.0f;
                       m.env2 = -0.5f;
                       // Bit 3 marks ENV 2, here used as the via. Its depth is 0.5 with the sign
                       // restored, so the full wheel value ends at -0.5.
                       m.negatedSources = std::uint64_t {1} << 3;
                   },
                   resonance1, -0.5f},
        macroRange(0.2f, 0.8f, 0.0f, 0.2f), macroRange(0.2f, 0.8f, 0.5f, 0.5f), macroRange(0.2f, 0.8f, 1.0f, 0.8f),
        macroRange(0.8f, 0.2f, 1.0f, 0.2f), macroRange(-0.5f, 0.5f, 0.5f, 0.0f), macroRange(-0.9f, -0.3f, 1.0f, -0.3f),
        macroRange(0.2f, 0.8f, 2.0f, 0.8f), macroRange(0.0f, 3.0f, 1.0f, 1.0f),
        RouteCase {"range ignored for a non-macro source",
                   [](ModulationSlots& s) {
                       // Only macros use the range. The normal amount gives 1 * 0.5 = 0.5, whereas
                       // the range would have given 0.8.
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 0.5f);
                       s[0].rangeEnabled = true;
                       s[0].rangeMinimum = 0.2f;
                       s[0].rangeMaximum = 0.8f;
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; }, resonance1, 0.5f},
        RouteCase {"three LFO-rate target routes are not limited",
                   [](ModulationSlots& s) {
                       for (int i = 0; i < 3; ++i)
                       {
                           s[static_cast<std::size_t>(i)] = route(ModSource::modWheel, ModDestination::filter1Cutoff, 1.0f);
                           // Rate targets count from one, so 2 is read at index 1. The case adds
                           // filter1Cutoff to the result to show that the rate target takes the
                           // place of the destination; otherwise the sum would be far above 3.
                           s[static_cast<std::size_t>(i)].lfoRateTarget = 2;
                       }
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.lfoRateTarget[1] + f.filter1Cutoff; }, 3.0f},
        RouteCase {"LFO rate position destination becomes a rate target",
                   [](ModulationSlots& s) { s[0] = route(ModSource::modWheel, ModDestination::lfo8RatePosition, 0.5f); },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.lfoRateTarget[7]; }, 0.5f},
        RouteCase {"FX output x12",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::modWheel, ModDestination::none, 0.5f);
                       // Code 2 is the output of slot 1, where a value of 0.5 is scaled by 12 to
                       // 6.
                       s[0].fxDestination = static_cast<FxModDestination>(2);
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.fxOutput[0]; }, 6.0f},
        RouteCase {"squared FX output unscaled",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::modWheel, ModDestination::none, 0.5f);
                       // Code 122 is the output of slot 9, read at index 8. The squared flag sends
                       // the plain 0.5 to a field of its own, and adding the normal output field
                       // shows that it stays at 0.
                       s[0].fxDestination = static_cast<FxModDestination>(122);
                       s[0].squaredFxOutput = true;
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.fxOutputSquared[8] + f.fxOutput[8]; }, 0.5f},
        RouteCase {"FX input x24 limited",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::modWheel, ModDestination::none, 1.0f);
                       s[1] = s[0];
                       // Code 22 is 1 + 3 * 7, the input of slot 8. Two routes of 24 each would
                       // give 48, and the sum stops at 24.
                       s[0].fxDestination = s[1].fxDestination = static_cast<FxModDestination>(22);
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.fxInput[7]; }, 24.0f},
        RouteCase {"FX Slot 10 Mix",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::modWheel, ModDestination::none, 0.25f);
                       // Mix is the third code of a slot, so slot 10 is 121 + 3 + 2 = 126, read at
                       // index 9. The value is not scaled.
                       s[0].fxDestination = static_cast<FxModDestination>(126);
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.fxMix[9]; }, 0.25f},
        RouteCase {"Vortrix body x4 (slot 1) beside a frame target",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 0.5f);
                       // One route feeds both targets: 0.5 * 4 = 2 for the body and 10 * 0.5 = 5
                       // for the resonance make 7. The factor 10 keeps the two parts apart, so
                       // losing either one is visible in the sum.
                       s[0].fxDestination = static_cast<FxModDestination>(26);
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.vortrixBody[0] + 10.0f * f.filter1Resonance; }, 7.0f},
        RouteCase {"Glowmelt tone of slot 16 x4",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::modWheel, ModDestination::none, 0.5f);
                       s[0].fxDestination = static_cast<FxModDestination>(240);
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.glowmeltTone[15]; }, 2.0f},
        RouteCase {"Ferrix tone of slot 9 x4",
                   [](ModulationSlots& s) {
                       s[0] = route(ModSource::modWheel, ModDestination::none, 0.5f);
                       // Code 178 is the second Ferrix code of slot 9, in the block that starts at
                       // 177. It shows that the upper slots reach index 8 onwards and do not fall
                       // back to slot 1.
                       s[0].fxDestination = static_cast<FxModDestination>(178);
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.ferrixTone[8]; }, 2.0f},
        RouteCase {"generic FX parameter unlimited",
                   [](ModulationSlots& s) {
                       for (int i = 0; i < 3; ++i)
                       {
                           s[static_cast<std::size_t>(i)] = route(ModSource::modWheel, ModDestination::none, 1.0f);
                           // The last code is parameter 16 of slot 16, index 15 in both
                           // dimensions. The three routes add up to 3 because this sum has no
                           // limit.
                           s[static_cast<std::size_t>(i)].fxDestination = FxModDestination::last;
                       }
                   },
                   [](ModulationSources& m) { m.modWheel = 1.0f; },
                   [](const ModulationFrame& f) { return f.fxParameter[15][15]; }, 3.0f},
        RouteCase {"non-finite LFO phase sum becomes 0",
                   [](ModulationSlots& s) { s[0] = route(ModSource::lfo1, ModDestination::lfo1Phase, 1.0f); },
                   [](ModulationSources& m) { m.lfo1 = nan; },
                   [](const ModulationFrame& f) { return f.lfoPhase[0]; }, 0.0f},
        RouteCase {"a NaN sum passes the other limits",
                   [](ModulationSlots& s) { s[0] = route(ModSource::lfo1, ModDestination::filter1Cutoff, 1.0f); },
                   [](ModulationSources& m) { m.lfo1 = nan; }, cutoff1, nan},
        RouteCase {"a non-finite amount disables the route",
                   [](ModulationSlots& s) { s[0] = route(ModSource::lfo1, ModDestination::filter1Cutoff, nan); },
                   [](ModulationSources& m) { m.lfo1 = 1.0f; }, cutoff1, 0.0f},
        RouteCase {"amount used clamped to 1",
                   [](ModulationSlots& s) { s[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 4.0f); },
                   [](ModulationSources& m) { m.modWheel = 0.5f; }, resonance1, 0.5f}),
    [](const ::testing::TestParamInfo<RouteCase>& testInfo) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in these names, so everything
        // else is replaced. The cast is needed because isalnum is undefined for negative char
        // values.
        for (char ch : testInfo.param.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        // Names have to be unique, and different texts can become equal once their signs are
        // replaced; the index rules that out. "ENV 3 decay time", for example, becomes
        // ENV_3_decay_time_4.
        return name + "_" + std::to_string(testInfo.index);
    });

// ------------------------------------------------------------ route selection

TEST(ModulationMatrix, RoutesThatCannotContributeAreNotListed)
{
    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    ModulationSlots slots {};
    slots[0] = route(ModSource::lfo1, ModDestination::filter1Cutoff, 0.0f);  // amount 0
    slots[1] = route(ModSource::none, ModDestination::filter1Cutoff, 1.0f);  // no source
    slots[2] = route(ModSource::lfo1, ModDestination::none, 1.0f);           // no target
    slots[3] = route(ModSource::macro1, ModDestination::filter1Cutoff, 1.0f); // range with both ends 0
    slots[3].rangeEnabled = true;
    slots[4] = route(ModSource::lfo1, ModDestination::filter1Cutoff, 1.0f);
    slots[4].enabled = false;
    slots[5] = route(static_cast<ModSource>(-4), ModDestination::filter1Cutoff, 1.0f);
    slots[6] = route(ModSource::lfo1, static_cast<ModDestination>(-7), 1.0f);
    matrix.setSlots(slots);
    EXPECT_EQ(matrix.frameRouteCount, 0);
    EXPECT_EQ(matrix.additionalRouteCount, 0);
    // The mask is built from listed routes only, so the LFO and macro named in the rejected slots
    // leave no bit behind.
    EXPECT_EQ(matrix.usedSources, 0u);

    slots[7] = route(ModSource::mseg4, ModDestination::filter1Cutoff, 1.0f);
    slots[7].via = ModSource::velocity;
    // This slot and the next differ only in the FX target, which is what decides between the
    // additional list and the frame list.
    slots[8] = route(ModSource::lfo2, additional(10), 1.0f);
    slots[9] = route(ModSource::lfo2, additional(10), 1.0f);
    slots[9].fxDestination = static_cast<FxModDestination>(5); // an FX target keeps it in the frame list
    matrix.setSlots(slots);
    EXPECT_EQ(matrix.frameRouteCount, 2);
    EXPECT_EQ(matrix.additionalRouteCount, 1);
    EXPECT_TRUE(matrix.hasAdditionalRoutes);
    EXPECT_EQ(matrix.routeOrder[0], 7);
    EXPECT_EQ(matrix.routeOrder[1], 9);
    // One array holds both lists: frame routes are stored from index 0 in slot order, and the
    // additional route is found at index 71 instead of behind them.
    EXPECT_EQ(matrix.routeOrder[71], 8);
    // Sources and vias share the mask, one bit per source code: 43 for MSEG 4, 5 for the velocity
    // via and 2 for LFO 2.
    EXPECT_EQ(matrix.usedSources, (std::uint64_t {1} << 43) | (std::uint64_t {1} << 5) | (std::uint64_t {1} << 2));
    // Slot 8 has nothing between source and amount and counts as direct, while the via of slot 7
    // rules that out.
    EXPECT_TRUE(matrix.prepared[8].direct);
    EXPECT_FALSE(matrix.prepared[7].direct);
}

TEST(ModulationMatrix, RatePositionBesideAnFxTargetKeepsOnlyTheFxTarget)
{
    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    ModulationSlots slots {};
    // A rate position becomes an LFO rate target in setSlots, but only if some route has one
    // without an FX target. This slot has both, so by itself it does not trigger the conversion.
    slots[0] = route(ModSource::modWheel, ModDestination::lfo1RatePosition, 0.5f);
    slots[0].fxDestination = static_cast<FxModDestination>(3); // slot 1 mix
    matrix.setSlots(slots);
    EXPECT_EQ(matrix.slots[0].destination, ModDestination::lfo1RatePosition) << "no route alone: not remapped";
    EXPECT_EQ(matrix.frameRouteCount, 1);

    ModulationSources sources {};
    sources.modWheel = 1.0f;
    auto frame = matrix.evaluate(sources);
    EXPECT_FLOAT_EQ(frame.fxMix[0], 0.5f);
    EXPECT_FLOAT_EQ(frame.lfoRateTarget[0], 0.0f);

    // Code 1805 is two after LFO 1 Rate Position at 1803. Having no FX target, this route triggers
    // the conversion for the whole table, including slot 0.
    slots[1] = route(ModSource::modWheel, static_cast<ModDestination>(1805), 0.25f); // LFO 3 Rate Position
    matrix.setSlots(slots);
    // The conversion drops the rate position of slot 0 without setting a rate target, so just its
    // mix route remains. The change is made in the slots of the matrix; the local array keeps its
    // destination.
    EXPECT_EQ(matrix.slots[0].destination, ModDestination::none);
    EXPECT_EQ(matrix.slots[0].lfoRateTarget, 0);
    EXPECT_EQ(matrix.slots[1].lfoRateTarget, 3);
    // Converted rate positions are delivered through the frame, although their codes lie in the
    // additional range.
    EXPECT_FALSE(matrix.hasAdditionalRoutes);
    frame = matrix.evaluate(sources);
    EXPECT_FLOAT_EQ(frame.fxMix[0], 0.5f);
    // Rate target 3 counts from one and lands at index 2.
    EXPECT_FLOAT_EQ(frame.lfoRateTarget[2], 0.25f);
}

TEST(ModulationMatrix, VoiceEvaluationIgnoresFxTargets)
{
    ModulationMatrix matrix;
    matrix.prepare(44100.0);
    ModulationSlots slots {};
    slots[0] = route(ModSource::modWheel, ModDestination::osc2Level, 0.5f);
    slots[0].fxDestination = static_cast<FxModDestination>(3);
    matrix.setSlots(slots);
    ModulationSources sources {};
    sources.modWheel = 1.0f;
    // A route with two targets still reaches its voice destination. The global evaluation below
    // uses the same slots and fills both the oscillator level and the FX mix.
    const VoiceModulationFrame voice = matrix.evaluateVoice(sources);
    EXPECT_FLOAT_EQ(voice.oscLevel[1], 0.5f);
    const ModulationFrame global = matrix.evaluate(sources);
    EXPECT_FLOAT_EQ(global.oscLevel[1], 0.5f);
    EXPECT_FLOAT_EQ(global.fxMix[0], 0.5f);
}

TEST(ModulationMatrix, SourceValueReadsEveryCode)
{
    ModulationSources sources {};
    float* values = reinterpret_cast<float*>(&sources);
    // Give every float of the record a distinct value, then read each code back.
    for (std::size_t k = 0; k < offsetof(ModulationSources, negatedSources) / sizeof(float); ++k)
        values[k] = static_cast<float>(k + 1);
    // These values have a fraction, unlike the whole numbers filled in above, so a code that reads
    // a neighbouring field cannot match by chance.
    sources.keyPosition = 0.125f;
    sources.lfo1LorenzZ = 47.5f;
    sources.lfo2LorenzZ = 48.5f;
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::none, sources), 0.0f);
    // Code 57 is the first one past the last custom lane. Codes outside the table read as 0, just
    // as none does.
    EXPECT_EQ(ModulationMatrix::sourceValue(static_cast<ModSource>(57), sources), 0.0f);
    EXPECT_EQ(ModulationMatrix::sourceValue(static_cast<ModSource>(-1), sources), 0.0f);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::customLane1, sources), sources.customLanes[0]);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::customLane8, sources), sources.customLanes[7]);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::env1, sources), sources.env1);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::macro5, sources), sources.macros[4]);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::noteRandom2, sources), sources.noteRandom2);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::gate, sources), sources.gate);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::mpePressure, sources), sources.mpePressure);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::lfo7, sources), sources.lfo7);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::env8, sources), sources.env8);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::mseg4, sources), sources.mseg4);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::lfo1LorenzZ, sources), 47.5f);
    EXPECT_EQ(ModulationMatrix::sourceValue(ModSource::lfo2LorenzZ, sources), 48.5f);
}

// ------------------------------------------------------------ smoothing

TEST(ModulationMatrix, SmoothingTakesTheFirstValueThenGlides)
{
    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    ModulationSlots slots {};
    slots[0] = route(ModSource::modWheel, ModDestination::filter1Resonance, 1.0f);
    slots[0].smoothingSeconds = 0.01f;
    matrix.setSlots(slots);
    // The coefficient is 1 - exp(-1 / (seconds * rate)). With 0.01 s at 48000 Hz that is 480
    // samples and a step of about 0.0021.
    const float c = static_cast<float>(1.0 - std::exp(-1.0 / 480.0));
    EXPECT_FLOAT_EQ(matrix.smoothingCoefficient[0], c);

    ModulationSources sources {};
    sources.modWheel = 1.0f;
    // The first evaluation has no earlier value to glide from, so it takes the target at once. The
    // next one moves a single step from 1 towards 0 and gives 1 - c.
    EXPECT_FLOAT_EQ(matrix.evaluate(sources).filter1Resonance, 1.0f);
    sources.modWheel = 0.0f;
    EXPECT_FLOAT_EQ(matrix.evaluate(sources).filter1Resonance, 1.0f - c);

    // Amount changes keep gliding; a new source restarts the smoother.
    slots[0].amount = 0.5f;
    matrix.setSlots(slots);
    EXPECT_TRUE(matrix.hasSmoothedValue[0]);
    slots[0].source = ModSource::velocity;
    matrix.setSlots(slots);
    EXPECT_FALSE(matrix.hasSmoothedValue[0]);

    // prepare follows the new rate and clears the smoothers.
    matrix.evaluate(sources);
    // The coefficient has to follow from the slots already held, 0.01 * 96000 = 960 samples,
    // without another setSlots. The evaluation just above filled the smoother again; without it
    // the check that prepare clears the state would prove nothing.
    matrix.prepare(96000.0);
    EXPECT_FLOAT_EQ(matrix.smoothingCoefficient[0], static_cast<float>(1.0 - std::exp(-1.0 / 960.0)));
    EXPECT_FALSE(matrix.hasSmoothedValue[0]);
}

TEST(ModulationMatrix, SmoothingOverSeveralSteps)
{
    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    ModulationSlots slots {};
    slots[0] = route(ModSource::modWheel, additional(0), 1.0f);
    slots[0].smoothingSeconds = 0.01f;
    matrix.setSlots(slots);
    // Computed in double because it is raised to the 32nd power below, where a rounding error in
    // the step would grow.
    const double c = 1.0 - std::exp(-1.0 / 480.0);

    ModulationSources sources {};
    sources.modWheel = 1.0f;
    auto result = matrix.evaluateAdditional(sources, 32);
    ASSERT_EQ(result.count, 1);
    EXPECT_FLOAT_EQ(result.entries[0].value, 1.0f); // first value at once

    sources.modWheel = 0.0f;
    result = matrix.evaluateAdditional(sources, 32);
    // Additional routes are evaluated once per block, so the 32 steps are taken together. The
    // remaining value is (1 - c) to the power 32, which equals exp(-32 / 480), about 0.936.
    EXPECT_NEAR(result.entries[0].value, std::pow(1.0 - c, 32.0), 1e-5);

    // Copied first, because the next call overwrites the result.
    const float before = result.entries[0].value;
    result = matrix.evaluateAdditional(sources, 0); // counts as one step
    EXPECT_NEAR(result.entries[0].value, before * (1.0 - c), 1e-6);
}

// ------------------------------------------------------------ additional routes

TEST(ModulationMatrix, AdditionalRoutesSumPerRowInFirstMetOrder)
{
    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    ModulationSlots slots {};
    // Rows 543, 12 and 1933 are out of numeric order on purpose: the entries have to follow the
    // slots and not the row numbers. Slot 9 meets row 543 again and adds to the first entry, 0.75
    // + 0.75 = 1.5, which is then clamped to 1.
    slots[2] = route(ModSource::modWheel, additional(543), 0.75f);
    slots[4] = route(ModSource::modWheel, additional(12), 0.5f);
    slots[9] = route(ModSource::velocity, additional(543), 0.75f);
    slots[11] = route(ModSource::velocity, additional(1933), -0.25f);
    slots[12] = route(ModSource::modWheel, ModDestination::filter1Cutoff, 1.0f);
    matrix.setSlots(slots);
    EXPECT_EQ(matrix.additionalRouteCount, 4);
    EXPECT_EQ(matrix.frameRouteCount, 1);

    ModulationSources sources {};
    sources.modWheel = 1.0f;
    sources.velocity = 1.0f;
    const auto result = matrix.evaluateAdditional(sources, 32);
    // Four routes give three entries, as two of them share a row. The assertion stops the test
    // here, because the lines below read the entries.
    ASSERT_EQ(result.count, 3);
    EXPECT_EQ(result.entries[0].row, 543);
    EXPECT_FLOAT_EQ(result.entries[0].value, 1.0f); // 1.5 clamped
    EXPECT_EQ(result.entries[1].row, 12);
    EXPECT_FLOAT_EQ(result.entries[1].value, 0.5f);
    EXPECT_EQ(result.entries[2].row, 1933);
    EXPECT_FLOAT_EQ(result.entries[2].value, -0.25f);

    // The frame never sees additional destinations.
    const auto frame = matrix.evaluate(sources);
    EXPECT_FLOAT_EQ(frame.filter1Cutoff, 60.0f);
}

TEST(ModulationMatrix, NoAdditionalRoutesGivesAnEmptyList)
{
    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    ModulationSlots slots {};
    slots[0] = route(ModSource::modWheel, ModDestination::filter1Cutoff, 1.0f);
    matrix.setSlots(slots);
    ModulationSources sources {};
    sources.modWheel = 1.0f;
    // A fixed destination is delivered in the frame and produces no entry here.
    EXPECT_EQ(matrix.evaluateAdditional(sources, 32).count, 0);
}

// ------------------------------------------------------------ real-time safety

TEST(ModulationMatrix, EvaluationAllocatesNothing)
{
    ModulationMatrix matrix;
    matrix.prepare(48000.0);
    // Slots with sourceCurve 4 use this curve, as the slot numbers count from one while the array
    // starts at zero.
    matrix.curves[3].pointCount = 3;
    matrix.curves[3].pointX = {0.0f, 0.5f, 1.0f};
    matrix.curves[3].pointY = {0.0f, 0.8f, 1.0f};
    ModulationSlots slots {};
    for (int i = 0; i < modulationSlotCount; ++i)
    {
        auto& s = slots[static_cast<std::size_t>(i)];
        // Sources run through codes 1 to 56. Every third slot, starting with slot 2, gets an
        // additional row, for example 93 + 2 * 20 = 133, and the others get fixed destinations
        // from 1 to 92.
        s = route(static_cast<ModSource>(1 + i % 56), static_cast<ModDestination>(i % 3 == 2 ? 93 + i * 20 : 1 + i % 92), 0.3f);
        s.via = static_cast<ModSource>(i % 5 == 0 ? 6 : 0);
        s.curveAmount = (i % 4) * 0.2f;
        s.smoothingSeconds = (i % 2) * 0.005f;
        s.sourceCurve = i % 7 == 0 ? 4 : 0;
        // FX targets go to multiples of 6 only. Those slots never hold an additional destination,
        // so the additional routes are not pulled into the frame list by an FX target.
        s.fxDestination = static_cast<FxModDestination>(i % 6 == 0 ? 1 + i * 6 : 0);
    }
    ModulationSources sources {};
    sources.lfo1 = 0.3f;
    sources.modWheel = 0.6f;
    ModulationFrame frame;
    VoiceModulationFrame voiceFrame;
    AdditionalModulation additionalResult;

    // Everything that may allocate is set up before the guard. From here on setSlots counts as
    // well, and the evaluations write into the frames declared above.
    tembra::test::AllocationGuard guard;
    matrix.setSlots(slots);
    for (int n = 0; n < 64; ++n)
    {
        sources.lfo1 = std::sin(0.1f * static_cast<float>(n));
        matrix.evaluate(sources, frame);
        matrix.evaluateVoice(sources, voiceFrame);
        // Runs at n = 0 and n = 32, so the smoothed additional routes take both their first value
        // and a gliding step.
        if (n % 32 == 0)
            matrix.evaluateAdditional(sources, 32, additionalResult);
    }
    EXPECT_EQ(guard.allocations(), 0u);
    // Both lists have to be in use, or the zero above could come from a matrix with nothing to do.
    EXPECT_GT(matrix.frameRouteCount, 0);
    EXPECT_GT(matrix.additionalRouteCount, 0);
    EXPECT_GT(additionalResult.count, 0);
}
TEST(ModulationMatrix, TheSameRoutesHandedOverAgainChangeNothing)
{
    // A smoothed route, a curve, a range and a rate position: setting the
    // same slots again between evaluations must leave every frame as it was.
    ModulationSlots slots {};
    slots[0] = route(ModSource::lfo1, ModDestination::filter1Cutoff, 0.7f);
    slots[0].smoothingSeconds = 0.02f;
    slots[1] = route(ModSource::modWheel, ModDestination::osc2Level, -0.4f);
    slots[1].curveMode = ModCurveMode::sCurve;
    slots[1].curveAmount = 0.3f;
    slots[2] = route(ModSource::macro1, ModDestination::filter2Cutoff, 1.0f);
    slots[2].rangeEnabled = true;
    slots[2].rangeMinimum = -0.5f;
    slots[2].rangeMaximum = 0.8f;
    slots[3] = route(ModSource::modWheel, static_cast<ModDestination>(1805), 0.25f); // LFO 3 Rate Position
    // Both matrices get the same start. From then on only one of them receives the slots again
    // before each evaluation, so a difference can only come from that extra call.
    ModulationMatrix once, again;
    for (ModulationMatrix* m : { &once, &again })
    {
        m->prepare(48000.0);
        m->setSlots(slots);
    }
    ModulationSources sources {};
    for (int i = 0; i < 200; ++i)
    {
        sources.lfo1 = std::sin(0.1f * static_cast<float>(i));
        // The wheel rises while the macro falls and the LFO swings, so the curve, the range and
        // the smoother get new input in every pass.
        sources.modWheel = 0.005f * static_cast<float>(i);
        sources.macros[0] = 1.0f - 0.004f * static_cast<float>(i);
        again.setSlots(slots);
        const ModulationFrame a = once.evaluate(sources);
        const ModulationFrame b = again.evaluate(sources);
        // Compares whole frames byte by byte, which also catches a smoother that was restarted or
        // a field that no route should touch. The assertion ends the loop at the first difference.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "evaluation " << i;
    }
    EXPECT_EQ(again.frameRouteCount, once.frameRouteCount);
    EXPECT_EQ(again.usedSources, once.usedSources);
    // A changed amount is taken.
    slots[1].amount = 0.9f;
    again.setSlots(slots);
    // At 1 the S-curve leaves the wheel value as it is, so the old amount of -0.4 and the new 0.9
    // give clearly different levels. A wheel at 0 would hide the change.
    sources.modWheel = 1.0f;
    const ModulationFrame a = once.evaluate(sources);
    const ModulationFrame b = again.evaluate(sources);
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
}

} // namespace
} // namespace tembra
