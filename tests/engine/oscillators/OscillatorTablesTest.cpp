// Oscillator constant tables: the shared sine table and its lookup, engine
// names, architecture parameter specs and the control specs' sanitising.
#include "engine/oscillators/OscillatorTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

using namespace tembra;

// Entries are compared for exact equality, so the table has to hold the sine worked out in double
// precision and rounded once to float; a sine computed in float could miss by a bit.
TEST(SourceSines, EntriesAreTheRoundedSineOfEachStep)
{
    for (int k = 0; k < 2048; ++k)
        ASSERT_EQ(sourceSines[static_cast<std::size_t>(k)], static_cast<float>(std::sin(2.0 * std::numbers::pi * k / 2048.0)))
            << k;
    // Entry 2048 repeats entry 0, so a read between entry 2047 and its neighbour needs no wrap of
    // the index.
    EXPECT_EQ(sourceSines[2048], sourceSines[0]);
}

TEST(SourceSines, LookupWrapsAndInterpolates)
{
    struct Case { double phase; float expected; };
    // 0.99999 x 2048 is 2047.97952, so this read falls between entry 2047 and the repeated entry
    // 2048, at a fraction of 0.97952.
    const float between = sourceSines[2047] + (sourceSines[2048] - sourceSines[2047]) * static_cast<float>(0.99999 * 2048.0 - 2047.0);
    // Negative phases wrap upwards, -0.25 to 0.75, and non-finite ones read as phase 0. The value
    // at 0.5 comes from the table because the rounded sine of pi is tiny but not zero, which a
    // relative comparison with 0 would reject.
    const Case cases[] = {
        {0.0, 0.0f},       {0.25, 1.0f},      {0.5, sourceSines[1024]}, {0.75, -1.0f},
        {1.0, 0.0f},       // wraps to 0
        {1.25, 1.0f},      {-0.25, -1.0f},    {0.99999, between},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f}, {std::numeric_limits<double>::infinity(), 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(sourceSine(c.phase), c.expected) << c.phase;
    // Halfway between two entries.
    EXPECT_FLOAT_EQ(sourceSine(10.5 / 2048.0), 0.5f * (sourceSines[10] + sourceSines[11]));
}

// The stepped read (the FM operators' sine, in one sample and in lanes)
// must give the lookup's bits for every phase it can meet: each entry at
// its ends and between, in far and negative periods, phases that wrap to
// exactly 1, random phases and values that are not finite.
TEST(SourceSines, SteppedReadIsTheLookupBitForBit)
{
    // Bit patterns are compared because == would accept +0 for -0 and would reject two identical
    // NaNs.
    const auto same = [](double phase) {
        return std::bit_cast<std::uint32_t>(steppedSourceSine(phase)) == std::bit_cast<std::uint32_t>(sourceSine(phase));
    };
    // Near 4.5e15 doubles are 0.5 apart, so the added fraction of a period rounds to 0, 0.5 or 1.
    const double periods[] = {0.0, 1.0, -1.0, -3.0, 7.0, 1048576.0, -1048577.0, 4.5e15};
    const double fractions[] = {0.0, 0x1p-40, 0.25, 0.5, 0.75, 1.0 - 0x1p-30, 1.0 - 0x1p-52};
    for (int k = 0; k < 2048; ++k)
        for (const double period : periods)
            for (const double f : fractions)
            {
                const double phase = period + (k + f) / 2048.0;
                ASSERT_TRUE(same(phase)) << k << " " << period << " " << f;
            }
    // 1 - 2^-53 is the largest double below 1, and 2^-1074 the smallest above 0. Adding 1 to
    // -2^-54 rounds to exactly 1, so a wrapped phase may equal 1 as well as lie below it.
    const double edges[] = {-0.0, -1.0e-300, -0x1p-60, -0x1p-54, 1.0 - 0x1p-53, -1.0 + 0x1p-53, 0x1p-1074, -0x1p-1074,
                            1.0e300, -1.0e300, std::numeric_limits<double>::max(), std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const double phase : edges)
        EXPECT_TRUE(same(phase)) << phase;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(steppedSourceSine(-1.0e-300)), 0u); // wraps to 1: entry 2048, +0
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (int n = 0; n < 400000; ++n)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits of the state become a number in [0, 1). Even rounds spread it over [-8,
        // 8); odd ones pack it into [-0.001, 0.001), around the point where phases start to wrap.
        const double phase = (static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * (n % 2 == 0 ? 16.0 : 0.002);
        ASSERT_TRUE(same(phase)) << phase;
    }
}

TEST(OscillatorEngineTables, NamesOfAllFourteenEngines)
{
    const char* expected[] = {"Wavetable", "Vintage", "Hard Digital", "Electric", "FM Operators", "Voltage", "Poly Circuit",
                              "Reed",      "Ember",   "Crosswind",    "Foundry",  "Prism",        "Zaded",   "Overtone"};
    for (int e = 0; e < 14; ++e)
        EXPECT_STREQ(oscillatorEngineName(e), expected[e]);
    // Numbers on either side of 0..13 give an empty string rather than null, which EXPECT_STREQ
    // tells apart.
    EXPECT_STREQ(oscillatorEngineName(14), "");
    EXPECT_STREQ(oscillatorEngineName(-1), "");
}

TEST(OscillatorEngineTables, DetailTraitsAndArchitectureSpecs)
{
    EXPECT_STREQ(oscillatorEngineTraits[0].title, "SPECTRAL COLOR");
    EXPECT_STREQ(oscillatorEngineTraits[1].detail1Label, "SUB LEVEL");
    EXPECT_FLOAT_EQ(oscillatorEngineTraits[1].detail1Default, 0.2f);
    EXPECT_FLOAT_EQ(oscillatorEngineTraits[6].detail2Default, 0.12f);
    EXPECT_STREQ(oscillatorEngineTraits[6].detail2Label, "REGEN");

    // This table starts at Reed, engine 7, so its index is the engine number less 7: Foundry,
    // engine 10, is entry 3 and Overtone, engine 13, is entry 6.
    const auto& reed = sourceArchitectureTraits[0];
    EXPECT_STREQ(reed.name, "Reed");
    EXPECT_TRUE(reed.parameters[1].isChoice);
    EXPECT_EQ(reed.parameters[1].choiceCount, 3);
    EXPECT_STREQ(reed.parameters[1].choices[2], "-2 OCT PULSE");
    EXPECT_FALSE(reed.parameters[0].isChoice);
    EXPECT_EQ(reed.parameters[0].choices[0], nullptr);

    const auto& foundry = sourceArchitectureTraits[3];
    EXPECT_FLOAT_EQ(foundry.parameters[0].defaultValue, -0.07f);
    EXPECT_FLOAT_EQ(foundry.defaultDrift, 0.6f);

    // Overtone "PARTIALS": 1..256 in steps of 1, so (v - 1) / 255 spans 0..1.
    const auto& partials = sourceArchitectureTraits[6].parameters[1];
    EXPECT_STREQ(sourceArchitectureTraits[6].name, "Overtone");
    EXPECT_STREQ(partials.label, "PARTIALS");
    EXPECT_EQ(partials.minimum, 1.0f);
    EXPECT_EQ(partials.maximum, 256.0f);
    EXPECT_EQ(partials.step, 1.0f);
    EXPECT_STREQ(partials.unit, "");
    // (256 - 1) / (256 - 1) is exactly 1 in float, since these whole numbers are represented
    // exactly, so plain equality holds at both ends.
    const auto normalise = [&](float v) { return (v - partials.minimum) / (partials.maximum - partials.minimum); };
    EXPECT_EQ(normalise(1.0f), 0.0f);
    EXPECT_EQ(normalise(256.0f), 1.0f);

    // Every spec is well formed.
    for (const auto& a : sourceArchitectureTraits)
        for (const auto& p : a.parameters)
        {
            EXPECT_LT(p.minimum, p.maximum) << a.name << " " << p.label;
            EXPECT_GE(p.defaultValue, p.minimum) << a.name << " " << p.label;
            EXPECT_LE(p.defaultValue, p.maximum) << a.name << " " << p.label;
            EXPECT_GT(std::strlen(p.help), 10u) << a.name << " " << p.label;
        }
}

TEST(OscillatorControlSpecs, NonFiniteValuesBecomeTheDefaultAndOthersClamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_STREQ(waveCircuitControls[16].label, "MIXER LEVEL");
    EXPECT_FLOAT_EQ(waveCircuitControls[16].sanitise(nan), 0.669950544834137f);
    EXPECT_STREQ(waveCircuitControls[18].label, "PULSE WIDTH");
    EXPECT_FLOAT_EQ(waveCircuitControls[18].sanitise(nan), 0.5f);
    EXPECT_FLOAT_EQ(waveCircuitControls[18].sanitise(0.0f), 0.01f);
    // Infinity counts as non-finite and gives the default 0.5, not the upper limit that a plain
    // clamp would choose.
    EXPECT_FLOAT_EQ(waveCircuitControls[18].sanitise(std::numeric_limits<float>::infinity()), 0.5f);
    EXPECT_STREQ(waveCircuitControls[39].label, "STACK INTERVAL");
    EXPECT_FLOAT_EQ(waveCircuitControls[37].sanitise(-5.0f), -1.0f); // STACK DETUNE
    EXPECT_STREQ(partialStructureControls[0].label, "PARTIALS");
    EXPECT_FLOAT_EQ(partialStructureControls[0].sanitise(1000.0f), 512.0f);
    EXPECT_STREQ(partialStructureControls[37].label, "MOD WAVE");
    // A default has to pass through its own sanitising unchanged; one lying outside its control's
    // range would be moved by the clamp and fail here.
    for (const auto& c : waveCircuitControls)
        EXPECT_EQ(c.sanitise(c.defaultValue), c.defaultValue) << c.label;
    for (const auto& c : partialStructureControls)
        EXPECT_EQ(c.sanitise(c.defaultValue), c.defaultValue) << c.label;
}
