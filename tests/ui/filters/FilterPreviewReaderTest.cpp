// The filter preview reader over plain parameter maps: index clamping, the
// unversioned filters 3 and 4, the circuit details it reads, the switches
// that override each other and the values it clamps.
#include "ui/filters/FilterPreviewReader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using tembra::FilterMode;
using tembra::ui::FilterPreviewState;
using tembra::ui::readFilterPreviewState;

namespace
{
// Parameter values come from a plain map instead of a processor, so a test states just the ids it
// cares about and the rest read as 0. The read helper wraps such a map, hands it to
// readFilterPreviewState with a zero-based filter index, and returns the resolved state. The tests
// then check which stored field wins when several are set, how raw values become indices and
// fractions, and where they are clamped. Ids carry a one-based filter number, so index 0 reads
// names that begin with filter1.
struct MapReader
{
    std::map<std::string, float> values;
    // Mutable because the call operator is const but still has to note the id it was asked for.
    mutable std::vector<std::string> asked;

    // A missing id gives 0 and adds no entry to the map, which is why find is used rather than the
    // index operator.
    float operator()(const char* id) const
    {
        asked.emplace_back(id);
        const auto it = values.find(id);
        return it == values.end() ? 0.0f : it->second;
    }
    bool wasAsked(const std::string& id) const { return std::find(asked.begin(), asked.end(), id) != asked.end(); }
};

FilterPreviewState read(int filter, std::map<std::string, float> values)
{
    return readFilterPreviewState(filter, MapReader { std::move(values), {} });
}
} // namespace

TEST(FilterPreviewReader, OutOfRangeIndicesReadTheNearestFilter)
{
    EXPECT_EQ(read(-3, { { "filter1ModelV2", 2.0f } }).model, 1);
    // The counter-check: the same value stored for filter 2 must leave the result at model 0,
    // which shows that index -3 did not reach that filter.
    EXPECT_EQ(read(-3, { { "filter2ModelV2", 2.0f } }).model, 0);
    // The stored value is a menu position, not the model index: position 2 gives model 1, while
    // position 3 gives model 4.
    EXPECT_EQ(read(9, { { "filter4ModelV2", 3.0f } }).model, 4);
}

TEST(FilterPreviewReader, AReaderThatKnowsNoParameter)
{
    const auto first = read(0, {});
    EXPECT_EQ(first.model, 0);
    EXPECT_EQ(first.mode, FilterMode::lowPass);
    EXPECT_TRUE(first.classicModes);
    EXPECT_EQ(first.circuitId, 1);
    // A missing stage count reads as 0 and is raised to the minimum of 1.
    EXPECT_EQ(first.allpassStages, 1);
    EXPECT_EQ(first.steepSpread, 0.0f);
    EXPECT_EQ(first.phaseBlendBalance, 0.0f);

    const auto third = read(2, {});
    EXPECT_EQ(third.model, 0);
    // With nothing stored, filter 3 differs from filter 1 in its circuit id, 101 against 1, and in
    // classicModes being off.
    EXPECT_EQ(third.circuitId, 101);
    EXPECT_FALSE(third.classicModes);
    EXPECT_EQ(third.mode, FilterMode::lowPass);
}

TEST(FilterPreviewReader, UnversionedFiltersThreeAndFourTakeTheirOldMode)
{
    const auto third = read(2, { { "sourceFilter3Mode", 1.0f } });
    EXPECT_EQ(third.circuitId, 101);
    // Mode value 1 means high-pass in the old field of filter 3, as it does in filterMode for
    // filter 1 below.
    EXPECT_EQ(third.mode, FilterMode::highPass);
    // Filter 1 resolves the same values through its oldest fields.
    const auto first = read(0, { { "filterMode", 1.0f } });
    EXPECT_EQ(first.circuitId, 1);
    EXPECT_EQ(first.mode, FilterMode::highPass);
    EXPECT_TRUE(first.classicModes);
}

TEST(FilterPreviewReader, CircuitFamiliesReadTheirOwnDetails)
{
    // Family position 3 resolves to model 9, and the detail ids carry that model number, not the
    // position. The details are stored as percentages, so 40 becomes 0.4.
    MapReader reader { { { "filter1ModelV4", 3.0f }, { "filter1Circuit9P1", 40.0f }, { "filter1Circuit9P2", 70.0f } },
                       {} };
    const auto s = readFilterPreviewState(0, reader);
    EXPECT_EQ(s.model, 9);
    EXPECT_EQ(s.circuitId, 109);
    EXPECT_NEAR(s.circuitP1, 0.4f, 1e-6f);
    EXPECT_NEAR(s.circuitP2, 0.7f, 1e-6f);

    MapReader ota { { { "filter1ModelV4", 6.0f } }, {} };
    const auto o = readFilterPreviewState(0, ota);
    // Position 6 does not follow the pattern of position 3: it lands on model 2 with circuit id 3
    // instead of an id above 100.
    EXPECT_EQ(o.model, 2);
    EXPECT_EQ(o.circuitId, 3);
    for (const auto& id : ota.asked)
        EXPECT_EQ(id.find("Circuit"), std::string::npos) << id;
}

TEST(FilterPreviewReader, LaterSwitchesOverrideEarlierOnes)
{
    const auto kernel = read(0, { { "filter1VectorRingV94", 1.0f }, { "filter1VectorOnePoleV141", 1.0f },
                                  { "filter1SlopeV2", 1.0f }, { "filter1ModelV2", 1.0f } });
    // The one-pole switch beats the ring switch and also turns the 24 dB slope off, although the
    // slope parameter is set.
    EXPECT_EQ(kernel.vectorKernel, 14);
    EXPECT_FALSE(kernel.slope24);

    const auto both = read(0, { { "filter1SteepSplitV64", 1.0f }, { "filter1PhaseBlendV66", 1.0f } });
    // With both switches stored, the steep split wins and the phase blend is dropped.
    EXPECT_TRUE(both.steepSplit);
    EXPECT_FALSE(both.phaseBlend);

    const auto peak = read(0, { { "filter1ModelV2", 1.0f }, { "filter1ResponseV2", 5.0f },
                                { "filter1SteepSplitV64", 1.0f } });
    // Response 5 would be the peak, but the steep split forces low-pass.
    EXPECT_EQ(peak.mode, FilterMode::lowPass);
}

TEST(FilterPreviewReader, FeedbackDriveKeepsThePhaseNetworkDefaults)
{
    const auto s = read(0, { { "filter1ModelV2", 1.0f }, { "filter1ResponseV2", 4.0f }, { "filter1FeedbackDrive", 1.0f },
                             { "filter1AllpassStagesV6", 40.0f }, { "filter1PhaseFeedbackV22", 50.0f },
                             { "filter1KernelV6", 2.0f } });
    EXPECT_TRUE(s.feedbackDrive);
    EXPECT_EQ(s.mode, FilterMode::lowPass);
    // The stored 40 stages, 50 percent feedback and kernel 2 are all ignored. The stage count
    // falls back to 6, not to the 1 that a zero reading is raised to.
    EXPECT_EQ(s.allpassStages, 6);
    EXPECT_EQ(s.phaseFeedback, 0.0f);
    EXPECT_EQ(s.phaseKernel, 0);
}

TEST(FilterPreviewReader, PhaseNetworkValuesAreClamped)
{
    struct Case
    {
        float stages, feedback;
        int expectedStages;
        float expectedFeedback;
    };
    // Feedback is a percentage held within plus or minus 0.98: -150 becomes -1.5 and then -0.98,
    // while 25 passes as 0.25. Stage counts are held between 1 and 128.
    for (const Case c : { Case { 0.0f, -150.0f, 1, -0.98f }, Case { 500.0f, 150.0f, 128, 0.98f },
                          Case { 12.0f, 25.0f, 12, 0.25f } })
    {
        const auto s = read(1, { { "filter2AllpassStagesV6", c.stages }, { "filter2PhaseFeedbackV22", c.feedback } });
        EXPECT_EQ(s.allpassStages, c.expectedStages);
        EXPECT_NEAR(s.phaseFeedback, c.expectedFeedback, 1e-6f);
    }
}

TEST(FilterPreviewReader, LadderCircuitRunsLowPassOrBypass)
{
    // Response 2 would select high-pass on the Clean model; here it ends as low-pass, and position
    // 9 is the one that still bypasses.
    for (const auto& [response, expected] :
         { std::pair { 9.0f, FilterMode::bypass }, std::pair { 2.0f, FilterMode::lowPass } })
    {
        const auto s = read(0, { { "filter1ModelV2", 2.0f }, { "filter1LadderCircuitV58", 1.0f },
                                 { "filter1ResponseV2", response }, { "filterMode", 2.0f } });
        EXPECT_TRUE(s.ladderCircuit);
        // No slope is stored, so the ladder circuit itself brings the 24 dB slope. It also keeps
        // the old filterMode value from switching classicModes on.
        EXPECT_TRUE(s.slope24);
        EXPECT_FALSE(s.classicModes);
        EXPECT_EQ(s.mode, expected);
    }
    // Not on another model.
    EXPECT_FALSE(read(0, { { "filter1LadderCircuitV58", 1.0f } }).ladderCircuit);
}

TEST(FilterPreviewReader, NonFiniteValuesReadAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN has to be replaced before any clamp or cast: std::clamp hands NaN back unchanged, and
    // converting it to an integer is undefined.
    const auto s = read(0, { { "filter1ModelV4", nan }, { "filter1ModelV2", nan }, { "filter1AllpassStagesV6", nan },
                             { "filter1PhaseFeedbackV22", nan }, { "filter1SteepSpreadV64", nan } });
    EXPECT_EQ(s.model, 0);
    EXPECT_EQ(s.allpassStages, 1);
    EXPECT_TRUE(std::isfinite(s.phaseFeedback));
    EXPECT_TRUE(std::isfinite(s.steepSpread));
}

TEST(FilterPreviewReader, NewerSettingsWinAsTheSoundResolvesThem)
{
    // The fields after the map are the expected results; what names the row in a failure message.
    struct Case
    {
        const char* what;
        int filter;
        std::map<std::string, float> values;
        int model, kernel;
        FilterMode mode;
        bool slope24;
    };
    // The rows with ring, shelf and one-pole show the order of strength: shelf gives kernel 12 and
    // keeps the 24 dB slope, while one-pole gives 14 and clears it. Contour gets the steep slope
    // without a stored slope, and feedback drive changes a notch into low-pass but leaves bypass
    // alone.
    const Case cases[] = {
        { "circuit Contour", 0, { { "filter1ModelV4", 2.0f }, { "filter1Circuit8P1", 40.0f } }, 8, 0, FilterMode::lowPass, true },
        { "index -1 is filter 1", -1, { { "filterMode", 1.0f } }, 0, 0, FilterMode::highPass, false },
        { "index 7 is filter 4", 7, { { "sourceFilter4Mode", 3.0f } }, 0, 0, FilterMode::notch, false },
        { "ring then shelf", 0, { { "filter1ModelV2", 1.0f }, { "filter1VectorRingV94", 1.0f }, { "filter1VectorShelfV104", 1.0f }, { "filter1SlopeV2", 1.0f } },
          0, 12, FilterMode::lowPass, true },
        { "one-pole last", 0, { { "filter1ModelV2", 1.0f }, { "filter1VectorRingV94", 1.0f }, { "filter1VectorShelfV104", 1.0f },
          { "filter1VectorOnePoleV141", 1.0f }, { "filter1SlopeV2", 1.0f } }, 0, 14, FilterMode::lowPass, false },
        { "feedback drive turns notch into LP", 1, { { "filter2ModelV2", 1.0f }, { "filter2ResponseV2", 4.0f }, { "filter2FeedbackDrive", 1.0f } },
          0, 0, FilterMode::lowPass, false },
        { "feedback drive keeps bypass", 1, { { "filter2ModelV2", 1.0f }, { "filter2ResponseV2", 9.0f }, { "filter2FeedbackDrive", 1.0f } },
          0, 0, FilterMode::bypass, false },
    };
    for (const auto& c : cases)
    {
        const auto s = read(c.filter, c.values);
        EXPECT_EQ(s.model, c.model) << c.what;
        EXPECT_EQ(s.vectorKernel, c.kernel) << c.what;
        EXPECT_EQ(s.mode, c.mode) << c.what;
        EXPECT_EQ(s.slope24, c.slope24) << c.what;
    }
    EXPECT_NEAR(read(0, { { "filter1ModelV4", 2.0f }, { "filter1Circuit8P1", 40.0f } }).circuitP1, 0.4f, 1e-6f);
    EXPECT_NEAR(read(0, { { "filter1PhaseFeedbackV22", 150.0f } }).phaseFeedback, 0.98f, 1e-6f);
    EXPECT_EQ(read(0, { { "filter1AllpassStagesV6", 0.0f } }).allpassStages, 1);
    EXPECT_EQ(read(0, { { "filter1AllpassStagesV6", 500.0f } }).allpassStages, 128);
}
