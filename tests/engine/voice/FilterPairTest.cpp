// Filter pair configuration as the voice applies it: centre cutoffs with key
// tracking, contour, vector frequency, comb design and reference mode; the
// stereo spread (and stereo off); resonance; default slopes; filters 3/4
// ignoring the voice frame but taking their additional modulation; skipping
// unchanged inputs; and finite settings for extreme records.
#include "tests/engine/voice/VoiceTestSupport.h"

#include "engine/modulation/AdditionalModDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

namespace tembra
{
namespace
{
struct Cutoffs
{
    float aLeft, aRight, bLeft, bRight, resonanceA;
};

class FilterPairFixture : public ::testing::Test
{
protected:
    void SetUp() override { voice = test::makeVoice(48000.0, QualityMode::eco); }

    // Applies a record with the knob cutoff (Hz), resonance, spread and stereo
    // switch of filter A as the smoothers hold them, at a pitch.
    Cutoffs configure(const std::function<void(FilterPairParameters&)>& edit, double note, float knobHz,
                      float resonance = 0.0f, float spread = 0.0f, float stereo = 1.0f,
                      const VoiceModulationFrame& frame = {})
    {
        SynthVoiceParameters p;
        edit(p.filterPair12);
        voice->setParameters(p);
        auto& s = test::probe(*voice).smoothers();
        s.filterCutoff[0].reset(std::log2(knobHz));
        s.filterCutoff[1].reset(std::log2(knobHz));
        s.filterResonance[0].reset(resonance);
        s.filterCutoffSpread[0].reset(spread);
        s.filterStereoSwitch[0].reset(stereo);
        test::probe(*voice).currentPitch() = note;
        test::probe(*voice).modulationFrame() = frame;
        test::probe(*voice).updateFilterParameters(false);
        return { test::probe(*voice).filter1Left().currentCutoffHz(), test::probe(*voice).filter1Right().currentCutoffHz(),
                 test::probe(*voice).filter2Left().currentCutoffHz(), test::probe(*voice).filter2Right().currentCutoffHz(),
                 test::probe(*voice).filter1Left().currentResonance() };
    }

    std::unique_ptr<Voice> voice;
};

struct CentreCase
{
    const char* name;
    std::function<void(FilterPairParameters&)> edit;
    double note;
    float knob;
    double expected;
};

TEST_F(FilterPairFixture, CentreCutoffFollowsKnobKeyTrackingContourAndReference)
{
    const double contourExpected = [] {
        const double e = std::expm1(7.1);
        const double x = std::log1p((1000.0 - 20.0) / 19980.0 * e) / 7.1 + 0.1;
        return 20.0 + 19980.0 * std::expm1(7.1 * x) / e;
    }();
    const std::vector<CentreCase> cases = {
        { "knob", [](FilterPairParameters&) {}, 60.0, 1000.0f, 1000.0 },
        { "no key tracking ignores the note", [](FilterPairParameters&) {}, 96.0, 1000.0f, 1000.0 },
        { "full key tracking, an octave up", [](FilterPairParameters& p) { p.keyTracking = 1.0f; }, 72.0, 1000.0f, 2000.0 },
        { "half key tracking", [](FilterPairParameters& p) { p.keyTracking = 0.5f; }, 84.0, 1000.0f, 2000.0 },
        { "key centre moves the pivot",
          [](FilterPairParameters& p) {
              p.keyTracking = 1.0f;
              p.vectorKeyCenter[0] = 48.0f;
          },
          60.0, 1000.0f, 2000.0 },
        { "contour", [](FilterPairParameters& p) { p.contour[0] = 0.1f; }, 60.0, 1000.0f, contourExpected },
        { "contour far down stops at 20 Hz", [](FilterPairParameters& p) { p.contour[0] = -2.0f; }, 60.0, 1000.0f, 20.0 },
        { "vector frequency at 0.5",
          [](FilterPairParameters& p) {
              p.vectorFrequencyEnabled[0] = true;
              p.vectorFrequencyPosition[0] = 0.5f;
          },
          60.0, 5000.0f, 8.175799 * std::exp2(5.7) },
        { "comb design takes its own frequency",
          [](FilterPairParameters& p) {
              p.model = FilterModel::comb;
              p.spectrumComb[0] = { 1.0f, 0.0f, 300.0f, 40.0f, 8000.0f, 0.0f };
          },
          60.0, 5000.0f, 300.0 },
        { "reference below 20 Hz is off", [](FilterPairParameters& p) { p.manualReferenceHz[0] = 19.0f; }, 60.0, 700.0f, 700.0 },
        { "knob at the reference keeps the tracked centre",
          [](FilterPairParameters& p) {
              p.manualReferenceHz[0] = 1000.0f;
              p.keyTracking = 1.0f;
          },
          72.0, 1000.0f, 2000.0 },
        { "knob an octave below the reference halves the centre",
          [](FilterPairParameters& p) { p.manualReferenceHz[0] = 1000.0f; }, 60.0, 500.0f, 500.0 },
        { "knob at 20 Hz moves the centre to 20 Hz",
          [](FilterPairParameters& p) { p.manualReferenceHz[0] = 1000.0f; }, 60.0, 20.0f, 20.0 },
        { "reference below 400 Hz acts as 400",
          [](FilterPairParameters& p) { p.manualReferenceHz[0] = 100.0f; }, 60.0, 400.0f, 100.0 },
    };
    for (const auto& c : cases)
    {
        const auto r = configure(c.edit, c.note, c.knob);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(r.aLeft, c.expected, c.expected * 2.0e-4);
        EXPECT_NEAR(r.aRight, c.expected, c.expected * 2.0e-4);
        EXPECT_NEAR(test::probe(*voice).filterTelemetryCutoff()[0], std::max(c.expected, 10.0), c.expected * 2.0e-4);
    }
}

struct SpreadCase
{
    const char* name;
    float spread;
    float stereo;
    float spreadModulation;
    double left, right;
};

TEST_F(FilterPairFixture, StereoSpreadPutsLeftAndRightApartAroundTheCentre)
{
    const std::vector<SpreadCase> cases = {
        { "no spread", 0.0f, 1.0f, 0.0f, 1000.0, 1000.0 },
        { "twelve semitones", 12.0f, 1.0f, 0.0f, 1000.0 / std::sqrt(2.0), 1000.0 * std::sqrt(2.0) },
        { "negative spread swaps", -12.0f, 1.0f, 0.0f, 1000.0 * std::sqrt(2.0), 1000.0 / std::sqrt(2.0) },
        { "thirty acts as twenty-four", 30.0f, 1.0f, 0.0f, 500.0, 2000.0 },
        { "stereo off keeps both equal", 12.0f, 0.0f, 6.0f, 1000.0, 1000.0 },
        { "modulation adds to the spread", 6.0f, 1.0f, 6.0f, 1000.0 / std::sqrt(2.0), 1000.0 * std::sqrt(2.0) },
        { "half-way stereo switch halves it", 24.0f, 0.5f, 0.0f, 1000.0 / std::sqrt(2.0), 1000.0 * std::sqrt(2.0) },
    };
    for (const auto& c : cases)
    {
        VoiceModulationFrame frame;
        frame.filter1CutoffSpread = c.spreadModulation;
        const auto r = configure([](FilterPairParameters&) {}, 60.0, 1000.0f, 0.0f, c.spread, c.stereo, frame);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(r.aLeft, c.left, 0.05);
        EXPECT_NEAR(r.aRight, c.right, 0.05);
        EXPECT_NEAR(test::probe(*voice).filterTelemetryCutoff()[0], 1000.0, 0.05); // telemetry shows the centre
        // Filter B has no spread of its own.
        EXPECT_NEAR(r.bLeft, 1000.0, 0.05);
        EXPECT_NEAR(r.bRight, 1000.0, 0.05);
    }
    // Spread clamps to 10 Hz .. 20 kHz.
    const auto low = configure([](FilterPairParameters&) {}, 60.0, 12.0f, 0.0f, 24.0f);
    EXPECT_FLOAT_EQ(low.aLeft, 10.0f);
}

TEST_F(FilterPairFixture, ModulationMovesCutoffAndResonance)
{
    VoiceModulationFrame frame;
    frame.filter1Cutoff = 12.0f;
    frame.bothFilterCutoff = 12.0f;
    frame.filter1Resonance = 0.2f;
    frame.bothFilterResonance = 0.1f;
    auto r = configure([](FilterPairParameters&) {}, 60.0, 1000.0f, 0.3f, 0.0f, 1.0f, frame);
    EXPECT_NEAR(r.aLeft, 4000.0, 0.5);
    EXPECT_NEAR(r.bLeft, 2000.0, 0.5); // filter B takes only "Both"
    EXPECT_NEAR(r.resonanceA, 0.6f, 1.0e-6);
    EXPECT_NEAR(test::probe(*voice).filterTelemetryResonance()[0], 0.6f, 1.0e-6);

    frame.filter1KeyTrack = 2.0f; // key-track offset, limited to 2 in all
    r = configure([](FilterPairParameters& p) { p.keyTracking = 1.0f; }, 66.0, 1000.0f, 0.9f, 0.0f, 1.0f, frame);
    EXPECT_NEAR(r.aLeft, 1000.0 * std::exp2((12.0 + 24.0) / 12.0), 1.0);
    EXPECT_FLOAT_EQ(r.resonanceA, 1.0f);

    // The comb design's fourth value is its resonance, in percent.
    r = configure(
        [](FilterPairParameters& p) {
            p.model = FilterModel::comb;
            p.spectrumComb[0] = { 1.0f, 0.0f, 300.0f, 40.0f, 8000.0f, 0.0f };
        },
        60.0, 5000.0f, 0.9f);
    EXPECT_NEAR(r.resonanceA, 0.4f, 1.0e-6);
}

TEST_F(FilterPairFixture, SlopeDefaultsToTwentyFourDecibelsForTheLadderOnly)
{
    // The default record: the clean model at 12 dB for both filters.
    configure([](FilterPairParameters&) {}, 60.0, 1000.0f);
    EXPECT_EQ(test::probe(*voice).filter1Left().currentModel(), FilterModel::clean);
    EXPECT_EQ(test::probe(*voice).filter2Right().currentModel(), FilterModel::clean);
    EXPECT_FALSE(test::probe(*voice).filter1Left().isSlope24());
    EXPECT_FALSE(test::probe(*voice).filter2Left().isSlope24());

    struct SlopeCase
    {
        FilterModel model;
        bool given, slope24, expected;
    };
    const std::vector<SlopeCase> cases = {
        { FilterModel::ladder, false, false, true },
        { FilterModel::clean, false, true, false },
        { FilterModel::ota12, false, false, false },
        { FilterModel::ladder, true, false, false },
        { FilterModel::clean, true, true, true },
    };
    for (const auto& c : cases)
    {
        configure(
            [&](FilterPairParameters& p) {
                p.model = p.modelB = c.model;
                p.slopeGiven = p.slopeGivenB = c.given;
                p.slope24 = p.slope24B = c.slope24;
            },
            60.0, 1000.0f);
        EXPECT_EQ(test::probe(*voice).filter1Left().isSlope24(), c.expected) << static_cast<int>(c.model);
        EXPECT_EQ(test::probe(*voice).filter1Right().isSlope24(), c.expected);
        EXPECT_EQ(test::probe(*voice).filter2Left().isSlope24(), c.expected);
        EXPECT_EQ(test::probe(*voice).filter1Left().currentModel(), c.model);
        EXPECT_EQ(test::probe(*voice).filter2Right().currentModel(), c.model);
    }
}

std::int32_t rowNamed(std::string_view name)
{
    for (std::size_t i = 0; i < additionalModDestinationDescriptors.size(); ++i)
        if (name == additionalModDestinationDescriptors[i].name)
            return static_cast<std::int32_t>(i);
    return -1;
}

TEST(FilterPair34, IgnoresTheVoiceFrameButTakesItsAdditionalModulation)
{
    SynthVoiceParameters p;
    p.filter34Input = 1;
    p.sourceFilter3Cutoff = 1000.0f;
    p.sourceFilter4Cutoff = 2000.0f;
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    auto& s = test::probe(*voice).smoothers();
    s.filter34Cutoff[0].reset(std::log2(1000.0f));
    s.filter34Cutoff[1].reset(std::log2(2000.0f));
    s.filter34Resonance[0].reset(0.0f);
    s.filter34Resonance[1].reset(0.0f);
    s.filter34Drive[0].reset(2.0f);
    s.filter34Mix[0].reset(0.5f);
    test::probe(*voice).currentPitch() = 60.0;
    test::probe(*voice).modulationFrame().bothFilterCutoff = 24.0f;
    test::probe(*voice).modulationFrame().bothFilterResonance = 1.0f;
    test::probe(*voice).additionalEntryCount() = 0;
    test::probe(*voice).updateFilterParameters(false);
    EXPECT_NEAR(test::probe(*voice).filters34()[0].currentCutoffHz(), 1000.0f, 0.1f);
    EXPECT_NEAR(test::probe(*voice).filters34()[3].currentCutoffHz(), 2000.0f, 0.1f);
    EXPECT_NEAR(test::probe(*voice).filters34()[0].currentResonance(), 0.0f, 1.0e-6f);

    // "Filter 3 Cutoff" 0.1 is one octave; drive x 2^(4 v); mix + v.
    auto& list = test::probe(*voice).rememberedAdditional();
    list.entries[0] = { rowNamed("Filter 3 Cutoff"), 0.1f };
    list.entries[1] = { rowNamed("Filter 3 Drive"), 0.25f };
    list.entries[2] = { rowNamed("Filter 3 Mix"), 0.25f };
    list.entries[3] = { rowNamed("Filter 4 Resonance"), 0.5f };
    list.count = 4;
    test::probe(*voice).additionalEntryCount() = 4;
    test::probe(*voice).updateFilterParameters(false);
    EXPECT_NEAR(test::probe(*voice).filters34()[0].currentCutoffHz(), 2000.0f, 0.2f);
    EXPECT_NEAR(test::probe(*voice).filters34()[1].currentCutoffHz(), 2000.0f, 0.2f);
    EXPECT_NEAR(test::probe(*voice).filter34Drive()[0], 4.0f, 1.0e-5f);
    EXPECT_NEAR(test::probe(*voice).filter34Mix()[0], 0.75f, 1.0e-6f);
    EXPECT_NEAR(test::probe(*voice).filters34()[2].currentResonance(), 0.5f, 1.0e-6f);

    // Cutoff modulation stops at 20 kHz.
    list.entries[0].value = 1.0f;
    test::probe(*voice).updateFilterParameters(false);
    EXPECT_NEAR(test::probe(*voice).filters34()[0].currentCutoffHz(), 20000.0f, 2.0f);
}

TEST(FilterPair34, OutputGainFollowsOutputLevelAndContour)
{
    SynthVoiceParameters p;
    p.filter34Input = 1;
    p.filterPair34.outputGain = { 0.5f, 1.0f };
    p.filterPair34.vectorOutputLevel = { -1.0f, 0.5f }; // 4 x 0.25 = unity
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    test::probe(*voice).updateFilterParameters(false);
    EXPECT_FLOAT_EQ(test::probe(*voice).filter34OutputGain()[0], 0.5f);
    EXPECT_FLOAT_EQ(test::probe(*voice).filter34OutputGain()[1], 1.0f);

    // A contour of 0 leaves the gain; a positive contour raises a quiet gain.
    p.filterPair34.vectorOutputLevel = { -1.0f, -1.0f };
    p.filterPair34.outputGain = { 0.1f, 0.1f };
    p.filterPair34.levelContour = { 0.0f, 0.3f };
    voice->setParameters(p);
    test::probe(*voice).updateFilterParameters(false);
    EXPECT_FLOAT_EQ(test::probe(*voice).filter34OutputGain()[0], 0.1f);
    EXPECT_GT(test::probe(*voice).filter34OutputGain()[1], 0.1f);
    // The law by hand.
    const double x = (20.0 * std::log10(0.1) + 70.0) / 82.0;
    const double y = std::clamp(0.3 - 0.5 * std::log1p(x * std::expm1(-2.0)), 0.0, 1.0);
    const double expected = std::pow(10.0, (82.0 * std::expm1(-2.0 * y) / std::expm1(-2.0) - 70.0) / 20.0);
    EXPECT_NEAR(test::probe(*voice).filter34OutputGain()[1], expected, 1.0e-6);
}

TEST_F(FilterPairFixture, UnchangedInputsSkipTheConfiguration)
{
    configure([](FilterPairParameters&) {}, 60.0, 1000.0f);
    // A record change alone (without intake) is not seen by a skipping update...
    test::probe(*voice).parameters().filterPair12.model = FilterModel::ladder;
    test::probe(*voice).updateFilterParameters(true);
    EXPECT_EQ(test::probe(*voice).filter1Left().currentModel(), FilterModel::clean);
    // ...but a moved smoother is, and a forced update always is.
    test::probe(*voice).smoothers().filterCutoff[0].reset(std::log2(2000.0f));
    test::probe(*voice).updateFilterParameters(true);
    EXPECT_EQ(test::probe(*voice).filter1Left().currentModel(), FilterModel::ladder);
    EXPECT_NEAR(test::probe(*voice).filter1Left().currentCutoffHz(), 2000.0f, 0.2f);
    test::probe(*voice).parameters().filterPair12.model = FilterModel::ota12;
    test::probe(*voice).filterConfigurationValid() = false; // what the control block does when the additional list changes
    test::probe(*voice).updateFilterParameters(true);
    EXPECT_EQ(test::probe(*voice).filter1Left().currentModel(), FilterModel::ota12);
}

TEST_F(FilterPairFixture, ExtremeRecordsGiveFiniteSettings)
{
    const float bad[] = { NAN, INFINITY, -INFINITY, 1.0e30f, -1.0e30f };
    for (float v : bad)
    {
        VoiceModulationFrame frame;
        frame.filter1Cutoff = v;
        frame.filter1CutoffSpread = v;
        frame.bothFilterResonance = v;
        const auto r = configure(
            [v](FilterPairParameters& p) {
                p.contour = { v, v };
                p.manualReferenceHz = { v, v };
                p.keyTracking = v;
                p.vectorKeyCenter = { v, v };
                p.loopDrive = { v, v };
                p.phaseFeedback = { v, v };
                p.vectorKernel = { 99, -5 };
                p.allpassStages = { 100000, -3 };
                p.spectrumComb[1] = { 1.0f, v, v, v, v, v };
                p.model = FilterModel::comb;
                p.modelB = FilterModel::formant;
            },
            v > 0.0f ? 127.0 : 0.0, 1000.0f, 0.5f, v, 1.0f, frame);
        SCOPED_TRACE(v);
        for (float c : { r.aLeft, r.aRight, r.bLeft, r.bRight, r.resonanceA })
            EXPECT_TRUE(std::isfinite(c));
        EXPECT_TRUE(std::isfinite(test::probe(*voice).filterTelemetryCutoff()[0]));
        EXPECT_TRUE(std::isfinite(test::probe(*voice).filterTelemetryCutoff()[1]));
        EXPECT_EQ(test::probe(*voice).filter1Left().vectorKernelIndex(), 14);
        EXPECT_EQ(test::probe(*voice).filter2Left().vectorKernelIndex(), 0);
    }
}
} // namespace
} // namespace tembra
