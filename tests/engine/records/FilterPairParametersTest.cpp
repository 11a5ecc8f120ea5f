/*
 * Checks two properties of the filter pair record: the values a newly built one holds, and whether
 * comparing raw memory can tell two records apart. The first test reads the defaults field by
 * field. The second makes records by construction, by assignment and by single-field edits, and
 * passes each pair to sameBytes. That comparison covers padding as well as fields, so it works
 * only while equal records also agree in the bytes between their fields.
 */
#include "engine/records/FilterPairParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>

namespace
{
using tembra::FilterPairParameters;

bool sameBytes(const FilterPairParameters& a, const FilterPairParameters& b)
{
    // The answer is about stored bits, not numeric equality: 0.0f and -0.0f count as different
    // here although == calls them equal.
    return std::memcmp(&a, &b, sizeof(FilterPairParameters)) == 0;
}

TEST(FilterPairParameters, DefaultPairIsTwoOpenParallelFilters)
{
    static_assert(std::is_trivially_copyable_v<FilterPairParameters>);
    // A const object without an initialiser compiles only because the type supplies its own
    // defaults.
    const FilterPairParameters p;
    // Floats are compared exactly, without a tolerance, because a default is stored and never
    // computed: the field must hold the very float the literal gives.
    EXPECT_EQ(p.cutoffHz, 18000.0f);
    EXPECT_EQ(p.cutoffHzB, 18000.0f);
    EXPECT_EQ(p.model, tembra::FilterModel::clean);
    EXPECT_EQ(p.modelB, tembra::FilterModel::clean);
    EXPECT_EQ(p.mode, tembra::FilterMode::lowPass);
    EXPECT_EQ(p.drive, 1.0f);
    EXPECT_EQ(p.driveB, 1.0f);
    EXPECT_EQ(p.mix, 1.0f);
    EXPECT_EQ(p.mixB, 1.0f);
    EXPECT_EQ(p.keyTracking, 0.0f);
    EXPECT_EQ(p.keyTrackingB, 0.0f);
    EXPECT_EQ(p.resonance, 0.0f);
    EXPECT_EQ(p.driveStyle, tembra::DriveStyle::tanh);
    EXPECT_EQ(p.driveStyleB, tembra::DriveStyle::tanh);
    EXPECT_EQ(p.circuit.dcoHpf, 1);
    EXPECT_EQ(p.circuitB.dcoHpf, 1);
    EXPECT_EQ(p.circuit.circuitP1, 0.0f);
    EXPECT_EQ(p.routing, 0);
    EXPECT_EQ(p.balance, 0.5f);
    EXPECT_FALSE(p.strictSerial);
    EXPECT_EQ(p.vowelA, 0);
    EXPECT_EQ(p.vowelB, 3);
    EXPECT_EQ(p.vowelAB, 0);
    EXPECT_EQ(p.vowelBB, 3);
    for (int i = 0; i < 2; ++i)
    {
        const auto f = static_cast<std::size_t>(i);
        EXPECT_TRUE(p.stereoEnabled[f]);
        EXPECT_TRUE(p.sceneCutoffEnabled[f]);
        EXPECT_TRUE(p.vectorCombPad[f]);
        EXPECT_EQ(p.vectorOutputLevel[f], -1.0f);
        EXPECT_EQ(p.lowHighBalance[f], 0.5f);
        EXPECT_EQ(p.outputGain[f], 1.0f);
        EXPECT_EQ(p.inputGain[f], 1.0f);
        EXPECT_EQ(p.allpassStages[f], 32);
        EXPECT_EQ(p.vectorKeyCenter[f], 60.0f);
        EXPECT_EQ(p.vectorFrequencyPosition[f], 0.5f);
        EXPECT_EQ(p.vectorCombPosition[f], 0.5f);
        EXPECT_EQ(p.vectorVowelPosition[f], 0.5f);
        EXPECT_EQ(p.vectorVowelStructure[f], 0.5f);
        EXPECT_EQ(p.steepSpread[f], 0.5f);
        EXPECT_EQ(p.spectrumVowel[f], (std::array<float, 5> { 0, 0, 1, 1, -120 }));
        EXPECT_EQ(p.spectrumComb[f], (std::array<float, 6> { 0, 0, 129, 0, 8000, 0 }));
        EXPECT_EQ(p.spectrumBiquad[f], (std::array<float, 2> { 0, 2 }));
        EXPECT_EQ(p.zadedReverb[f], (std::array<float, 3> { 0, 0, 0 }));

        const auto& graphic = p.graphicFilter[f];
        EXPECT_FALSE(graphic.enabled);
        EXPECT_EQ(graphic.morph, 0.0f);
        // Walks every node of every frame, so a default that reached only the first elements of
        // these nested arrays would fail.
        for (const auto& frame : graphic.frames)
        {
            EXPECT_EQ(frame.gain, 0.5f);
            for (const auto& node : frame.nodes)
            {
                EXPECT_FALSE(node.enabled);
                EXPECT_EQ(node.position, 0.5f);
                EXPECT_EQ(node.strength, 0.5f);
                EXPECT_EQ(node.kind, 6);
            }
        }
    }
}

TEST(FilterPairParameters, EqualRecordsMatchByteForByteAndAnyChangeShows)
{
    const FilterPairParameters reference;
    FilterPairParameters fresh;
    EXPECT_TRUE(sameBytes(reference, fresh));
    FilterPairParameters copy;
    // Moves the copy away from the defaults first, so the match below can only come from the
    // assignment.
    copy.cutoffHz = 5.0f;
    copy = reference;
    EXPECT_TRUE(sameBytes(reference, copy));

    // Each entry must set a value that differs from the default, or the test fails: node kind goes
    // from 6 to 2, routing from 0 to 3. The entries mix flags, integers, floats and enums, some in
    // the second filter's half or deep in nested arrays.
    const std::function<void(FilterPairParameters&)> changes[] = {
        [](auto& p) { p.graphicFilter[1].frames[3].nodes[7].kind = 2; },
        [](auto& p) { p.graphicFilter[0].enabled = true; },
        [](auto& p) { p.combFeedforward[1] = true; },
        [](auto& p) { p.mode = tembra::FilterMode::highPass; },
        [](auto& p) { p.circuit.duoRevision = 2; },
        [](auto& p) { p.cutoffHz = 1000.0f; },
        [](auto& p) { p.slope24 = true; },
        [](auto& p) { p.spectrumComb[0][5] = 1.0f; },
        [](auto& p) { p.phaseBlend[1] = true; },
        [](auto& p) { p.modelB = tembra::FilterModel::ladder; },
        [](auto& p) { p.slopeGivenB = true; },
        [](auto& p) { p.formantShiftB = 3.0f; },
        [](auto& p) { p.routing = 3; },
        [](auto& p) { p.sceneCutoffEnabled[1] = false; },
        [](auto& p) { p.strictSerial = true; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i)
    {
        // Starts again from the reference each time. If edits piled up, one visible change would
        // hide a later one that left the bytes alike.
        FilterPairParameters changed = reference;
        changes[i](changed);
        // The number is the zero-based position in the table, so "change 3" is the switch to high
        // pass.
        EXPECT_FALSE(sameBytes(reference, changed)) << "change " << i;
    }
}
} // namespace
